// The portal's shortcut as a state machine: connect, register the application,
// check that the desktop has global shortcuts, create a session, bind the
// shortcut and confirm it; then presses, and the portal going away or coming back.
#include "platform/PortalKeyGrab.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// Errors that mean an older portal without the registry: it identifies the
// application some other way, so there is nothing to register.
bool isMissingRegistry(const PortalCallResult& result)
{
    // registerApplication treats these three as success and goes on to readVersion.
    return result.errorName == "org.freedesktop.DBus.Error.UnknownMethod"
        || result.errorName == "org.freedesktop.DBus.Error.UnknownInterface"
        || result.errorName == "org.freedesktop.DBus.Error.UnknownObject";
}

// Errors that mean no portal service at all.
bool isMissingPortal(const PortalCallResult& result)
{
    // Keeps a desktop without a portal (unavailable) apart from a portal that rejects the
    // application id (unknownApplication), since trustBarrier reports them differently.
    return result.errorName == "org.freedesktop.DBus.Error.ServiceUnknown"
        || result.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner"
        || result.errorName == "org.freedesktop.DBus.Error.Spawn.ChildExited"
        || result.errorName == "org.freedesktop.DBus.Error.Spawn.Failed";
}

} // namespace

// Builds the trigger that bind sends to the portal: super and shift with "AD03" give
// "LOGO+SHIFT+e". A key outside the letters and digits gives an empty string, and bind then sends
// its request with an empty trigger.
std::string portalTrigger(const Shortcut& shortcut)
{
    const std::string_view key = usLayoutKey(shortcut.keyName);
    if (key.empty())
        return {};
    std::string trigger;
    if (shortcut.modifiers & modifier::control)
        trigger += "CTRL+";
    if (shortcut.modifiers & modifier::alt)
        trigger += "ALT+";
    if (shortcut.modifiers & modifier::super)
        trigger += "LOGO+";
    if (shortcut.modifiers & modifier::shift)
        trigger += "SHIFT+";
    trigger += key;
    return trigger;
}

// What the held grab shares with the machine: whom to hand presses to, and
// whether the portal binds the shortcut now.
struct PortalKeyGrab::Delivery {
    Shortcut shortcut;
    KeyHandler onKey;
    // Set while a PortalKeyEventSource exists; onActivated drops presses without it.
    bool watching = false;
    // The holder's wish, changed only by enable and disable.
    bool enabled = false;
    // The portal's side, written by settle; it is kept apart from enabled so that a lost shortcut
    // comes back without another call to enable.
    bool bound = false;
};

namespace {

class PortalKeyEventSource final : public KeyEventSource {
public:
    explicit PortalKeyEventSource(std::shared_ptr<PortalKeyGrab::Delivery> delivery) : delivery_(std::move(delivery))
    {
        delivery_->watching = true;
    }
    // Leaves enabled alone, so the grab still counts as in place and a later source starts the
    // presses again.
    ~PortalKeyEventSource() override { delivery_->watching = false; }

private:
    // Shared ownership lets the source outlive the grab without a dangling pointer.
    std::shared_ptr<PortalKeyGrab::Delivery> delivery_;
};

// The portal cannot let a bound shortcut go for a while without ending the
// session, so disabling only stops the presses from being handed on.
class PortalShortcutGrab final : public ShortcutGrab {
public:
    explicit PortalShortcutGrab(std::shared_ptr<PortalKeyGrab::Delivery> delivery) : delivery_(std::move(delivery)) {}

    std::unique_ptr<KeyEventSource> watchKeyEvents() override
    {
        return std::make_unique<PortalKeyEventSource>(delivery_);
    }
    void enable() override { delivery_->enabled = true; }
    void disable() override { delivery_->enabled = false; }
    bool isEnabled() const override { return delivery_->enabled && delivery_->bound; }

private:
    std::shared_ptr<PortalKeyGrab::Delivery> delivery_;
};

} // namespace

PortalKeyGrab::PortalKeyGrab(std::unique_ptr<ShortcutsPortal> portal, std::string applicationId, Log& log)
    : portal_(std::move(portal))
    , applicationId_(std::move(applicationId))
    , log_(log)
{
}

PortalKeyGrab::~PortalKeyGrab() = default;

// Ties a reply to the attempt under way when its call was made. Raising attempt_ makes the pending
// replies stale: one wrapped at attempt 3 does nothing once the count is 4, so an old session's
// answer cannot move the new one's stage. Signals are not wrapped, because they have to work
// across attempts.
template <typename F>
auto PortalKeyGrab::current(F&& handler)
{
    return [this, attempt = attempt_, handler = std::forward<F>(handler)](auto&&... arguments) {
        if (attempt == attempt_)
            handler(std::forward<decltype(arguments)>(arguments)...);
    };
}

// Answers from the current stage without waiting. While the key is taken, a call also starts a
// check in the background, so a later call can return true once the user has assigned a key.
bool PortalKeyGrab::isTrusted(const Shortcut&)
{
    // Repeated calls do not pile up checks, as a pending one of the same attempt is left to
    // finish. If another step has raised attempt_ since, that check's reply will be dropped, so a
    // new one is started.
    if (stage_ == Stage::taken && !(keyCheckPending_ && keyCheckAttempt_ == attempt_)) {
        ++attempt_;
        keyCheckPending_ = true;
        keyCheckAttempt_ = attempt_;
        confirm(0);
    }
    return stage_ == Stage::bound;
}

std::unique_ptr<ShortcutGrab> PortalKeyGrab::grabShortcut(const Shortcut& shortcut, KeyHandler onKey)
{
    if (stage_ != Stage::bound)
        return nullptr;
    auto delivery = std::make_shared<Delivery>();
    delivery->shortcut = shortcut;
    delivery->onKey = std::move(onKey);
    delivery->bound = true;
    // The machine can reach the delivery only through lock(), so the grab and its event source
    // decide how long it lives. A later grab takes this place, and an earlier one then gets no
    // more presses or updates of bound.
    delivery_ = delivery;
    auto grab = std::make_unique<PortalShortcutGrab>(std::move(delivery));
    grab->enable();
    return grab;
}

// The portal is started once, by the first call. A later call replaces both handlers but not the
// shortcut: it is answered at once if the answer is known, otherwise when the running attempt
// settles.
void PortalKeyGrab::watchTrust(const Shortcut& shortcut, std::function<void()> answered, std::function<void()> changed)
{
    answered_ = std::move(answered);
    changed_ = std::move(changed);
    if (hasAnswered_) {
        // The handler is cleared before it runs, so it runs once and may itself call watchTrust.
        if (auto handler = std::exchange(answered_, nullptr))
            handler();
        return;
    }
    if (stage_ != Stage::idle)
        return;
    shortcut_ = shortcut;
    start();
}

TrustBarrier PortalKeyGrab::trustBarrier() const
{
    switch (stage_) {
    case Stage::unavailable:
    case Stage::lost:
        return TrustBarrier::noGlobalShortcuts;
    case Stage::unknownApplication:
        return TrustBarrier::applicationUnknown;
    case Stage::taken:
        return TrustBarrier::keyTaken;
    // Covers a refusal and also the stages still waiting for an answer.
    default:
        return TrustBarrier::approvalRefused;
    }
}

bool PortalKeyGrab::askAgain()
{
    switch (stage_) {
    case Stage::refused:
        // Only a refusal is worth a new session; the answer arrives later through settle.
        rebind();
        return true;
    case Stage::connecting:
    case Stage::registering:
    case Stage::readingVersion:
    case Stage::creatingSession:
    case Stage::binding:
    case Stage::confirming:
        // The question is already under way, so nothing more is sent, but an answer will still
        // come.
        return true;
    default:
        return false;
    }
}

void PortalKeyGrab::start()
{
    // Runs once for the life of the object. The signal handlers set here serve each later session
    // too, which is why a returning portal is picked up at registerApplication and not here.
    stage_ = Stage::connecting;
    PortalSignals signals;
    signals.activated = [this](const std::string& id) { onActivated(id, KeyEvent::Kind::press); };
    signals.deactivated = [this](const std::string& id) { onActivated(id, KeyEvent::Kind::release); };
    signals.shortcutsChanged = [this] { onShortcutsChanged(); };
    signals.sessionClosed = [this] { onSessionClosed(); };
    signals.presenceChanged = [this](bool present) { onPresenceChanged(present); };
    portal_->connect(std::move(signals), current([this](const PortalCallResult& result) {
        if (!result.ok) {
            log_.line("Global shortcuts portal: no session bus: " + result.error);
            settle(Stage::unavailable);
            return;
        }
        registerApplication();
    }));
}

void PortalKeyGrab::registerApplication()
{
    stage_ = Stage::registering;
    portal_->registerApplication(applicationId_, current([this](const PortalCallResult& result) {
        // The registry test comes first, so an older portal is not taken for one that does not
        // know the application.
        if (result.ok || isMissingRegistry(result)) {
            readVersion();
            return;
        }
        if (isMissingPortal(result)) {
            log_.line("Global shortcuts portal: no desktop portal: " + result.error);
            settle(Stage::unavailable);
            return;
        }
        log_.line("Global shortcuts portal: the desktop does not know " + applicationId_ + ": " + result.error);
        settle(Stage::unknownApplication);
    }));
}

void PortalKeyGrab::readVersion()
{
    stage_ = Stage::readingVersion;
    portal_->readVersion(current([this](std::optional<std::uint32_t> version, const PortalCallResult& result) {
        if (!version) {
            log_.line("Global shortcuts portal: this desktop offers no global shortcuts: " + result.error);
            settle(Stage::unavailable);
            return;
        }
        log_.line("Global shortcuts portal: version " + std::to_string(*version));
        createSession();
    }));
}

void PortalKeyGrab::createSession()
{
    stage_ = Stage::creatingSession;
    portal_->createSession(current([this](const PortalResponse& response) {
        // The call itself can fail, or the portal can answer with a code other than 0. Both end as
        // refused, from which askAgain or a change in the desktop's settings can try again.
        if (!response.call.ok || response.code != 0) {
            log_.line("Global shortcuts portal: no session ("
                      + (response.call.ok ? "response " + std::to_string(response.code) : response.call.error) + ")");
            settle(Stage::refused);
            return;
        }
        // Set before binding, so that a session closed while the user is still being asked is
        // noticed by onSessionClosed.
        hasSession_ = true;
        bind();
    }));
}

void PortalKeyGrab::bind()
{
    stage_ = Stage::binding;
    PortalShortcutRequest request {shortcut_.id, shortcut_.description, portalTrigger(shortcut_)};
    portal_->bindShortcuts({request}, current([this](const PortalResponse& response) {
        if (!response.call.ok) {
            log_.line("Global shortcuts portal: binding failed: " + response.call.error);
            settle(Stage::refused);
            return;
        }
        // Some portals answer a granted bind with a failure code, so the list
        // of the session's shortcuts decides.
        confirm(response.code);
    }));
}

// Starts over with a fresh session but keeps the connection and the registration.
void PortalKeyGrab::rebind()
{
    // Raised before the old session is closed, so none of its replies can reach the new one.
    ++attempt_;
    if (hasSession_) {
        portal_->closeSession();
        // Until createSession succeeds, onSessionClosed ignores a closing signal because of this.
        hasSession_ = false;
    }
    createSession();
}

// Reads the session's list to learn whether the shortcut is bound. The code is only logged;
// callers that read the list again without binding pass 0.
void PortalKeyGrab::confirm(std::uint32_t bindCode)
{
    // A bound shortcut stays usable while its list is read again, and one
    // without a key keeps telling why.
    if (stage_ != Stage::bound && stage_ != Stage::taken)
        stage_ = Stage::confirming;
    portal_->listShortcuts(current([this, bindCode](const PortalResponse& response) {
        // Points into the response, so it is good only during this callback; confirmKey's reply
        // works on its own copy of the trigger.
        const PortalShortcut* bound = nullptr;
        if (response.call.ok && response.code == 0 && response.shortcuts) {
            for (const PortalShortcut& shortcut : *response.shortcuts) {
                if (shortcut.id == shortcut_.id)
                    bound = &shortcut;
            }
        }
        if (!bound) {
            log_.line("Global shortcuts portal: the shortcut is not bound (response " + std::to_string(bindCode) + ")");
            settle(Stage::refused);
            return;
        }
        confirmKey(bound->triggerDescription);
    }));
}

void PortalKeyGrab::confirmKey(const std::string& trigger)
{
    portal_->confirmKey(applicationId_, shortcut_.id, current([this, trigger](std::optional<bool> hasKey) {
        // Cleared whatever the answer, so the next isTrusted call may check again while the key is
        // still taken.
        keyCheckPending_ = false;
        // True only for a definite no. When the desktop cannot tell, the optional is empty and the
        // shortcut counts as bound.
        if (hasKey == false) {
            // Logged on entering the stage only, as isTrusted may repeat this check many times.
            if (stage_ != Stage::taken)
                log_.line("Global shortcuts portal: the desktop gave " + (trigger.empty() ? std::string("the key") : trigger)
                          + " to another program; the shortcut has no key");
            settle(Stage::taken);
            return;
        }
        log_.line("Global shortcuts portal: bound to " + (trigger.empty() ? std::string("no key yet") : trigger));
        // The exchange comes first so that the flag is used up by the first binding after a
        // return, whether or not the warning applies.
        if (std::exchange(rebindingAfterReturn_, false) && portal_->dropsPressesAfterPortalRestart())
            log_.line("Global shortcuts portal: bound again, but this desktop's portal backend still sends the key to "
                      "the session of the portal that left, so the shortcut may not fire until the desktop session "
                      "restarts (a fault of the desktop's portal, not of Tarnwick)");
        settle(Stage::bound);
    }));
}

// The stages in which an attempt comes to rest; the others are steps on the way or not started.
bool PortalKeyGrab::isAnswer(Stage stage) const
{
    return stage == Stage::bound || stage == Stage::refused || stage == Stage::taken || stage == Stage::unavailable
        || stage == Stage::unknownApplication || stage == Stage::lost;
}

// Every outcome passes through here. The first one runs answered_ and never changed_; after that
// changed_ runs only when trust is gained or lost, so moving from taken to refused is silent.
void PortalKeyGrab::settle(Stage stage)
{
    // Read before stage_ is overwritten. Since confirm leaves a bound stage alone, a check that
    // finds the shortcut still bound makes no change to report.
    const bool wasTrusted = stage_ == Stage::bound;
    stage_ = stage;
    const bool trusted = stage_ == Stage::bound;
    // Updated before the handlers run, so they see isTrusted and isEnabled agree.
    if (std::shared_ptr<Delivery> delivery = delivery_.lock())
        delivery->bound = trusted;
    if (!hasAnswered_) {
        if (!isAnswer(stage))
            return;
        hasAnswered_ = true;
        if (auto handler = std::exchange(answered_, nullptr))
            handler();
        return;
    }
    if (wasTrusted != trusted && changed_)
        changed_();
}

void PortalKeyGrab::onActivated(const std::string& id, KeyEvent::Kind kind)
{
    std::shared_ptr<Delivery> delivery = delivery_.lock();
    // Only our own shortcut of the live session; the portal names it by id.
    if (stage_ != Stage::bound || id != shortcut_.id || !delivery || !delivery->watching || !delivery->enabled
        || !delivery->onKey)
        return;
    KeyEvent event;
    event.kind = kind;
    // A view into the delivery's own string, valid only while the handler runs. Key and modifiers
    // come from the grabbed shortcut because the signal carries just an id.
    event.keyName = delivery->shortcut.keyName;
    event.modifiers = delivery->shortcut.modifiers;
    // The handler may drop the grab; it keeps the delivery alive meanwhile.
    delivery->onKey(event);
}

void PortalKeyGrab::onShortcutsChanged()
{
    // The user changed the shortcuts in the desktop's settings: a bound one
    // may be gone, a refused one may be allowed now.
    if (stage_ == Stage::bound || stage_ == Stage::taken) {
        // Drops the reply of a list read before this change, so the newest list decides.
        ++attempt_;
        confirm(0);
    } else if (stage_ == Stage::refused) {
        rebind();
    }
}

void PortalKeyGrab::onSessionClosed()
{
    // Without a session there is nothing to lose: rebind or the portal's departure has already
    // dealt with it.
    if (!hasSession_)
        return;
    hasSession_ = false;
    // Replies to a bind or list call of the closed session must not settle the stage afterwards.
    ++attempt_;
    log_.line("Global shortcuts portal: the session was closed; the shortcut is off");
    settle(Stage::refused);
}

void PortalKeyGrab::onPresenceChanged(bool present)
{
    if (!present) {
        // These stages hold nothing that the portal's departure could take away, and leaving them
        // as they are keeps the reason trustBarrier gives.
        if (stage_ == Stage::idle || stage_ == Stage::connecting || stage_ == Stage::unavailable
            || stage_ == Stage::unknownApplication || stage_ == Stage::lost)
            return;
        // The session went with the portal, so a later rebind must not try to close it.
        hasSession_ = false;
        ++attempt_;
        log_.line("Global shortcuts portal: the portal left the bus; the shortcut is off until it returns");
        settle(Stage::lost);
        return;
    }
    // A new portal knows nothing of this connection: register again and bind
    // again; a desktop that has the user's approval does not ask again.
    if (stage_ != Stage::lost)
        return;
    ++attempt_;
    log_.line("Global shortcuts portal: the portal is back");
    // Lets confirmKey know that the next binding follows a return of the portal.
    rebindingAfterReturn_ = true;
    registerApplication();
}

} // namespace platform
