// The global shortcut and its permission monitor.
#include "hotkey/HotkeyManager.h"

#include "platform/Translate.h"

#include <chrono>
#include <string>

namespace hotkey {

namespace {

// The modifiers that decide a match. Any other bit an event carries is masked away, so it cannot
// keep the shortcut from matching.
constexpr platform::ModifierMask kTestedModifiers =
    platform::modifier::shift | platform::modifier::control | platform::modifier::alt | platform::modifier::super;
constexpr platform::ModifierMask kRequiredModifiers = platform::modifier::shift | platform::modifier::super;
constexpr auto kPermissionPollInterval = std::chrono::seconds(2);

const char* describe(bool value) { return value ? "true" : "false"; }

// What the alert tells the user depends on what keeps the shortcut away, and
// names the keys as the desktop does (its label of the shortcut). None speaks
// of a permission: no Linux desktop has one for this; each says what helps.
platform::AlertContent permissionAlert(platform::TrustBarrier barrier, const std::string& keys)
{
    using platform::fillIn;
    using platform::tr;
    // Each alert puts its helpful action first and "Later" second, because presentPermissionAlert
    // acts on button 0 alone. Only approvalRefused may offer "Ask Again" there: for the other
    // barriers that button opens the keyboard settings, so a changed label needs a matching change
    // in the completion.
    switch (barrier) {
    case platform::TrustBarrier::approvalRefused:
        return platform::AlertContent {
            .messageText = tr("Global Shortcut Not Allowed"),
            .informativeText = fillIn(tr("The desktop did not allow Tarnwick the global shortcut {keys}, which brings "
                                         "its window forward from any application.\n"
                                         "\n"
                                         "To allow it, choose \u201cAsk Again\u201d and add the shortcut in the "
                                         "desktop's dialog, or allow it in the desktop's settings."),
                                      {{"keys", keys}}),
            .style = platform::AlertStyle::informational,
            .buttons = {tr("Ask Again"), tr("Later")},
        };
    case platform::TrustBarrier::noGlobalShortcuts:
        return platform::AlertContent {
            .messageText = tr("Global Shortcut Unavailable"),
            .informativeText = fillIn(tr("This desktop offers applications no global shortcut, so Tarnwick cannot "
                                         "bring its window forward with {keys} by itself.\n"
                                         "\n"
                                         "A custom keyboard shortcut in the desktop's settings that runs the command "
                                         "\u201ctarnwick\u201d does the same: starting Tarnwick again brings its "
                                         "running window forward."),
                                      {{"keys", keys}}),
            .style = platform::AlertStyle::informational,
            .buttons = {tr("Open Keyboard Settings"), tr("Later")},
        };
    case platform::TrustBarrier::applicationUnknown:
        return platform::AlertContent {
            .messageText = tr("Global Shortcut Unavailable"),
            .informativeText = fillIn(tr("The desktop does not know Tarnwick as an installed application (its entry "
                                         "com.tarnwick.Tarnwick.desktop was not found), so it cannot give it the "
                                         "global shortcut {keys}.\n"
                                         "\n"
                                         "Install Tarnwick, or add a custom keyboard shortcut in the desktop's "
                                         "settings that runs the command \u201ctarnwick\u201d: starting Tarnwick "
                                         "again brings its running window forward."),
                                      {{"keys", keys}}),
            .style = platform::AlertStyle::informational,
            .buttons = {tr("Open Keyboard Settings"), tr("Later")},
        };
    case platform::TrustBarrier::keyTaken:
        return platform::AlertContent {
            .messageText = tr("Global Shortcut in Use"),
            .informativeText = fillIn(tr("The desktop gave {keys}, the global shortcut that brings the Tarnwick "
                                         "window forward from any application, to another program, so Tarnwick's "
                                         "has no key.\n"
                                         "\n"
                                         "In the desktop's keyboard settings, give Tarnwick's shortcut a key, or "
                                         "free {keys}: Tarnwick takes it as soon as it has one."),
                                      {{"keys", keys}}),
            .style = platform::AlertStyle::informational,
            .buttons = {tr("Open Keyboard Settings"), tr("Later")},
        };
    // Leaves the switch for the alert below it, which also serves a value outside the enumerators,
    // so the function returns an alert on every path.
    case platform::TrustBarrier::grabRefused:
        break;
    }
    return platform::AlertContent {
        .messageText = platform::tr("Global Shortcut in Use"),
        .informativeText = platform::fillIn(
            platform::tr("Another application holds {keys}, the global shortcut that brings the Tarnwick window "
                         "forward from any application.\n"
                         "\n"
                         "Free it in the desktop's keyboard settings: Tarnwick takes it as soon as it is free."),
            {{"keys", keys}}),
        .style = platform::AlertStyle::informational,
        .buttons = {platform::tr("Open Keyboard Settings"), platform::tr("Later")},
    };
}

} // namespace

// Built on the first call and kept, so the description stays in the language in force at that
// moment; translations have to be bound before anything calls this. The grab, the trust questions
// and the event test all use this one object and so cannot disagree about the keys.
const platform::Shortcut& globalShortcut()
{
    // The description is the desktop's name for the shortcut in its settings.
    static const platform::Shortcut shortcut {"AD03", kRequiredModifiers, "show-main-window",
                                              platform::tr("Bring the Tarnwick window forward")};
    return shortcut;
}

bool matchesShortcut(const platform::KeyEvent& event)
{
    // Only the press counts, so letting the key go does not run the action a second time. The
    // masked modifiers must equal the required ones exactly: Shift+Super matches,
    // Shift+Super+Control keeps an extra bit and fails, and Super alone lacks one and fails.
    return event.kind == platform::KeyEvent::Kind::press && event.keyName == globalShortcut().keyName
        && (event.modifiers & kTestedModifiers) == kRequiredModifiers;
}

void hotkeyEventCallback(const platform::KeyEvent& event, HotkeyManager& manager)
{
    if (!matchesShortcut(event) || !manager.services_)
        return;
    // Queued rather than called here, so the grab's handler returns before any window work begins.
    manager.services_->mainQueue.async(manager.bringToFront_);
}

// The constructor is public for make_shared, but its Private argument can be named only inside the
// class. Every manager is therefore owned by a shared_ptr, which shared_from_this and
// weak_from_this rely on.
std::shared_ptr<HotkeyManager> HotkeyManager::create() { return std::make_shared<HotkeyManager>(Private {}); }

HotkeyManager& HotkeyManager::shared()
{
    static const std::shared_ptr<HotkeyManager> instance = create();
    return *instance;
}

// Keeps a plain pointer, so the services must outlive the manager's use of them. Until this has
// run, the methods that need services see null and return without doing anything.
void HotkeyManager::attach(platform::Services& services, std::function<void()> bringToFront)
{
    services_ = &services;
    bringToFront_ = std::move(bringToFront);
}

void HotkeyManager::setupGlobalHotkey()
{
    if (!services_)
        return;
    // A desktop that asks the user answers whenever the user has chosen; the
    // setup goes on then, and the status block is printed again if the one of
    // the launch came before the answer. When the session later
    // withdraws or gives back the shortcut on its own, the block says so too.
    std::weak_ptr<HotkeyManager> weakSelf = weak_from_this();
    // Tells an answer given while watchTrust is still running from one that comes later. During
    // the call the flag is true and the status block is not repeated; afterwards it is false, and
    // an answer prints the block again if it was printed before. It is shared because the callback
    // can outlive this function's frame.
    auto settingUp = std::make_shared<bool>(true);
    services_->keyGrab.watchTrust(
        globalShortcut(),
        [weakSelf, settingUp] {
            std::shared_ptr<HotkeyManager> self = weakSelf.lock();
            if (!self)
                return;
            // The setup goes on before the block is printed, so the block shows whether the
            // shortcut was taken just now.
            self->continueGlobalHotkeySetup();
            if (!*settingUp && self->hasPrintedStatus_)
                self->printHotkeyStatus();
        },
        [weakSelf] {
            // A later change of the session only reports; it neither takes the shortcut nor gives
            // it up.
            if (std::shared_ptr<HotkeyManager> self = weakSelf.lock())
                self->printHotkeyStatus();
        });
    *settingUp = false;
}

void HotkeyManager::continueGlobalHotkeySetup()
{
    if (!services_)
        return;
    // With trust the shortcut is taken at once and there is no alert or poll. Without it the user
    // is told once, and the poll waits for the answer to change.
    if (services_->keyGrab.isTrusted(globalShortcut())) {
        installEventTap();
        return;
    }
    services_->log.line("Accessibility permissions required for global hotkey.");
    showPermissionAlertOnce();
    startPermissionPolling();
}

void HotkeyManager::installEventTap()
{
    // Both the setup and the poll can arrive here, so a grab already held is kept instead of
    // asking for a second one.
    if (eventTap || !services_)
        return;
    // The grab lives in eventTap, which this manager owns, so the handler's
    // reference to it never outlives it.
    std::unique_ptr<platform::ShortcutGrab> tap = services_->keyGrab.grabShortcut(
        globalShortcut(), [this](const platform::KeyEvent& event) { hotkeyEventCallback(event, *this); });
    // Without a grab eventTap stays empty, so the guard above lets a later call try again.
    if (!tap) {
        services_->log.line("Failed to create event tap - accessibility permissions may be required");
        return;
    }
    eventTap = std::move(tap);
    runLoopSource = eventTap->watchKeyEvents();
    if (!runLoopSource)
        return;
    // Enabled last, once the grab is stored and its key events have a source.
    eventTap->enable();
    services_->log.line("Global hotkey Cmd+Shift+E registered");
}

void HotkeyManager::showPermissionAlertOnce()
{
    if (hasShownPermissionAlert || !services_)
        return;
    // Set before the alert is queued, so a second call made before the queue runs does not queue
    // another. Teardown does not clear it: a manager that is set up again stays silent.
    hasShownPermissionAlert = true;
    // The queued call owns the manager until the alert has been presented.
    services_->mainQueue.async([self = shared_from_this()] { self->presentPermissionAlert(); });
}

void HotkeyManager::presentPermissionAlert()
{
    if (!services_)
        return;
    // The completion keeps the manager alive until the alert has closed.
    const platform::TrustBarrier barrier = services_->keyGrab.trustBarrier();
    const std::string keys = services_->application.shortcutLabel(globalShortcut());
    // The barrier is captured so that the button does what this alert's label said, even if the
    // desktop's answer has changed while the alert was open.
    services_->alerts.runModal(permissionAlert(barrier, keys), [self = shared_from_this(), barrier](int button) {
        // "Later" gives 1 and a dismissal gives -1; both leave things as they are, and a running
        // poll goes on.
        if (button != 0 || !self->services_)
            return;
        // Where the desktop asks the user, the first button asks again; the
        // poll sees the answer.
        if (barrier == platform::TrustBarrier::approvalRefused)
            self->services_->keyGrab.askAgain();
        else
            self->services_->workspace.openKeyboardShortcutSettings();
    });
}

void HotkeyManager::startPermissionPolling()
{
    if (!services_)
        return;
    // The old timer goes before the new one is made, so calling this twice does not leave two
    // polls running.
    permissionCheckTimer.reset();
    // The tick refers to the services directly, not through the manager, so they must outlive the
    // timer. The manager is held weakly because it owns the timer: a strong hold in the tick would
    // be a cycle that keeps both alive.
    platform::Services& services = *services_;
    permissionCheckTimer = services.mainQueue.every(
        kPermissionPollInterval,
        [&services, weakSelf = weak_from_this()] { pollAccessibilityPermission(services, weakSelf); });
}

void HotkeyManager::pollAccessibilityPermission(platform::Services& services,
                                                const std::weak_ptr<HotkeyManager>& weakManager)
{
    // A modal alert holds the poll, as it holds a timer of the main loop's
    // default mode; the first tick after it has closed goes on.
    if (services.alerts.hasModalAlert())
        return;
    // Trust is asked afresh on each tick that gets this far, and the answer is logged whether or
    // not it has changed.
    const bool trusted = services.keyGrab.isTrusted(globalShortcut());
    services.log.line(std::string("Checking accessibility permission: ") + describe(trusted));
    if (!trusted)
        return;
    // The lock keeps the manager alive through both calls, and gives nothing if it has already
    // gone.
    if (std::shared_ptr<HotkeyManager> manager = weakManager.lock()) {
        // Ends the polling, since trust has been given. This is the timer whose tick is running,
        // so what follows uses the manager locked above and the services, and does not read
        // weakManager again.
        manager->permissionCheckTimer.reset();
        manager->installEventTap();
    }
    services.log.line("Accessibility permission granted - hotkey now active");
}

void HotkeyManager::printHotkeyStatus()
{
    if (!services_)
        return;
    // Remembered so that an answer from the session arriving after this prints the block again;
    // without an earlier print, the late answer stays quiet.
    hasPrintedStatus_ = true;
    platform::Log& log = services_->log;
    log.line("=== HotkeyManager Status ===");
    // Asked now, while the lines below show what the manager holds. The two can differ for a
    // while: after the user allows the shortcut, this may say true and the tap still be missing
    // until the next tick, up to two seconds later.
    log.line(std::string("Accessibility trusted: ") + describe(services_->keyGrab.isTrusted(globalShortcut())));
    log.line(std::string("Event tap exists: ") + describe(eventTap != nullptr));
    log.line(std::string("RunLoop source exists: ") + describe(runLoopSource != nullptr));
    // Only a grab that exists can be asked, so this line is missing from the block when there is
    // none.
    if (eventTap)
        log.line(std::string("Event tap enabled: ") + describe(eventTap->isEnabled()));
    log.line("============================");
}

// The timer goes first so that no tick can take the shortcut again. The grab is then disabled, and
// the event source is released before the grab it was obtained from. With nothing held the resets
// do nothing, so a second call is harmless. Afterwards eventTap is empty, and installEventTap can
// take the shortcut anew.
void HotkeyManager::teardownGlobalHotkey()
{
    permissionCheckTimer.reset();
    if (eventTap)
        eventTap->disable();
    runLoopSource.reset();
    eventTap.reset();
}

} // namespace hotkey
