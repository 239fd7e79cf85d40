// Entry into the real desktop platform: GTK 4, WebKitGTK 6.0 and GIO.
#pragma once

#include "platform/Application.h"
#include "platform/Services.h"

#include <functional>
#include <memory>

namespace platform::gtk {

using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>(Services&)>;

// Runs the application until it terminates and returns the process's exit
// status. Without a display it says so on standard error and returns non-zero.
int runApplication(int argc, char** argv, const DelegateFactory& makeDelegate);

} // namespace platform::gtk
