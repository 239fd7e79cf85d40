// Entry into the real desktop platform: GTK 4, WebKitGTK 6.0 and GIO.
#pragma once

#include "platform/Application.h"
#include "platform/Services.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gtk {

using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>(Services&)>;

// Runs the application with the files named on the command line until it
// terminates and returns the process's exit status. Without a display it says
// so on standard error and returns non-zero. A hidden launch that finds
// Tarnwick already running without files to hand over leaves it as it is.
int runApplication(const std::string& program, const std::vector<std::string>& files, LaunchMode mode,
                   const DelegateFactory& makeDelegate);

} // namespace platform::gtk
