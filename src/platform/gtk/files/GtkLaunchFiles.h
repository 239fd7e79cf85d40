// The files named on the command line, checked by this launch before it hands
// them to the application's run.
#pragma once

#include <string>
#include <vector>

namespace platform::gtk {

struct LaunchFiles {
    // One URI per file, for GApplication's "open": a URI never reads as an
    // option, whatever the file is called.
    std::vector<std::string> uris;
    // Whether every file could be opened as far as this launch can tell.
    bool allOpenable = true;
};

// Resolves each argument as GIO does (a path, relative to the current folder,
// or a URI) and writes a line on standard error for each that is missing,
// unreadable, a folder or not a local file. Every file is still handed over,
// so the window that opens them tells its user too.
LaunchFiles checkLaunchFiles(const std::vector<std::string>& arguments);

} // namespace platform::gtk
