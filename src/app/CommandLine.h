// What the command line asks for: help, the version, or a run with files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Exit statuses of the tarnwick command.
inline constexpr int kExitSuccess = 0;
// A FILE could not be opened, or the running instance could not be reached.
inline constexpr int kExitFailure = 1;
// The command line itself was wrong (an unknown option).
inline constexpr int kExitUsage = 2;

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    // FILE arguments, in order, exactly as given.
    std::vector<std::string> files = {};
    // --hidden: start without showing the window (as at login), so that the
    // global shortcut finds the editor ready.
    bool hidden = false;
    // For a usage error: what was wrong, in words.
    std::string error = {};
};

// Options: -h/--help, --version, --hidden, and "--", after which every argument is a
// FILE even when it starts with "-". A lone "-" is a FILE. The first argument
// (the program's name) is not included.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// The text --help prints, for the program named so.
std::string usageText(std::string_view program);

// The line --version prints.
std::string versionText();

} // namespace app
