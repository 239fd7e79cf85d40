// Every desktop facility the application uses, handed to it as one bundle.
#pragma once

#include "platform/Alerts.h"
#include "platform/Application.h"
#include "platform/Autostart.h"
#include "platform/Bundle.h"
#include "platform/DesktopSettings.h"
#include "platform/Files.h"
#include "platform/KeptFiles.h"
#include "platform/KeyGrab.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Panels.h"
#include "platform/Pasteboard.h"
#include "platform/RecentFiles.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

namespace platform {

// Holds references only, so it owns nothing: the objects behind them must outlive the bundle and
// its copies, which all share the same instances and cannot be reassigned.
struct Services {
    // Aggregate initialization follows this member order, so adding or moving a member means
    // changing the places that build the bundle; a reference left without an initializer does not
    // compile.
    Log& log;
    MainQueue& mainQueue;
    Application& application;
    Screens& screens;
    Bundle& bundle;
    Files& files;
    Panels& panels;
    Pasteboard& pasteboard;
    Alerts& alerts;
    Workspace& workspace;
    KeyGrab& keyGrab;
    Autostart& autostart;
    RecentFiles& recentFiles;
    KeptFiles& keptFiles;
    DesktopSettings& desktopSettings;
};

} // namespace platform
