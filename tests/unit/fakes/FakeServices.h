// The whole fake desktop, wired into one Services bundle.
#pragma once

#include "fakes/FakeAlerts.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeFiles.h"
#include "fakes/FakeKeptFiles.h"
#include "fakes/FakeLog.h"
#include "fakes/FakeMainQueue.h"
#include "fakes/FakePanels.h"
#include "fakes/FakePasteboard.h"
#include "platform/Services.h"

namespace fakes {

// Owns one of each fake and builds the Services bundle from them. A test hands services to the
// code it runs, then plants outcomes and checks records through the other members.
struct FakeDesktop {
    FakeLog log;
    FakeMainQueue mainQueue;
    FakeApplication application;
    FakeScreens screens;
    FakeBundle bundle;
    FakeFiles files;
    FakePanels panels;
    FakePasteboard pasteboard;
    FakeAlerts alerts;
    FakeWorkspace workspace;
    FakeKeyGrab keyGrab;
    FakeAutostart autostart;
    FakeRecentFiles recentFiles;
    FakeKeptFiles keptFiles;
    FakeDesktopSettings desktopSettings;
    // Must stay last: members are initialised in declaration order, so the fakes exist before the
    // bundle is built from them.
    platform::Services services {log,       mainQueue, application, screens,     bundle,    files,
                                 panels,    pasteboard, alerts,     workspace,   keyGrab,   autostart,
                                 recentFiles, keptFiles, desktopSettings};
};

} // namespace fakes
