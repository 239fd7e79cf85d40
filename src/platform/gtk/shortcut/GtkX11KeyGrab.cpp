// The global shortcut as a passive key grab on the X11 root window, made on
// GDK's own X connection; its key events arrive through GDK's "xevent" signal.
#include "platform/gtk/shortcut/GtkX11KeyGrab.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/desktop/GtkX11.h"
#include "platform/gtk/windows/UserTime.h"

#include <X11/XKBlib.h>

#include <array>
#include <cstring>
#include <optional>

namespace platform::gtk {

namespace {

// Caps Lock (Lock) and Num Lock (Mod2 on every common keymap) must not matter,
// so each grab is made once for every combination of the two.
constexpr unsigned kLockCombinations[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned toX11(ModifierMask modifiers)
{
    unsigned state = 0;
    state |= (modifiers & modifier::shift) ? ShiftMask : 0;
    state |= (modifiers & modifier::control) ? ControlMask : 0;
    state |= (modifiers & modifier::alt) ? Mod1Mask : 0;
    state |= (modifiers & modifier::super) ? Mod4Mask : 0;
    state |= (modifiers & modifier::capsLock) ? LockMask : 0;
    state |= (modifiers & modifier::numLock) ? Mod2Mask : 0;
    return state;
}

ModifierMask fromX11(unsigned state)
{
    ModifierMask modifiers = 0;
    modifiers |= (state & ShiftMask) ? modifier::shift : 0;
    modifiers |= (state & ControlMask) ? modifier::control : 0;
    modifiers |= (state & Mod1Mask) ? modifier::alt : 0;
    modifiers |= (state & Mod4Mask) ? modifier::super : 0;
    modifiers |= (state & LockMask) ? modifier::capsLock : 0;
    modifiers |= (state & Mod2Mask) ? modifier::numLock : 0;
    return modifiers;
}

using KeyName = std::array<char, XkbKeyNameLength>;
using KeyNames = std::array<KeyName, 256>;

struct XkbDescFree {
    void operator()(XkbDescPtr description) const { XkbFreeKeyboard(description, 0, True); }
};

// The XKB position name of every keycode; all empty if the server has no XKB.
KeyNames readKeyNames(Display* xdisplay)
{
    KeyNames names {};
    std::unique_ptr<XkbDescRec, XkbDescFree> keyboard(XkbGetMap(xdisplay, 0, XkbUseCoreKbd));
    if (!keyboard || XkbGetNames(xdisplay, XkbKeyNamesMask, keyboard.get()) != Success || !keyboard->names
        || !keyboard->names->keys)
        return names;
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < 256; ++code)
        std::memcpy(names[code].data(), keyboard->names->keys[code].name, XkbKeyNameLength);
    return names;
}

std::string_view nameOf(const KeyName& name)
{
    return std::string_view(name.data(), strnlen(name.data(), name.size()));
}

std::optional<KeyCode> keycodeNamed(const KeyNames& names, const std::string& keyName)
{
    for (std::size_t code = 8; code < names.size(); ++code) {
        if (nameOf(names[code]) == keyName)
            return static_cast<KeyCode>(code);
    }
    return std::nullopt;
}

// What a grab needs of the X server: GDK's display when it is an X11 one.
struct X11Session {
    GObjectPtr<GdkDisplay> display;
    Display* xdisplay = nullptr;
    ::Window root = 0;
    KeyNames names {};
    KeyCode keycode = 0;
    unsigned modifiers = 0;
};

std::optional<X11Session> openSession(const Shortcut& shortcut)
{
    GdkDisplay* display = gdk_display_get_default();
    // A Wayland session offers no global grab.
    if (!x11::isX11(display))
        return std::nullopt;
    X11Session session;
    session.display = retain(display);
    session.xdisplay = x11::xdisplay(display);
    session.root = x11::rootWindow(display);
    session.names = readKeyNames(session.xdisplay);
    std::optional<KeyCode> keycode = keycodeNamed(session.names, shortcut.keyName);
    if (!keycode)
        return std::nullopt;
    session.keycode = *keycode;
    session.modifiers = toX11(shortcut.modifiers);
    return session;
}

void ungrabKeys(const X11Session& session)
{
    x11::trapErrors(session.display.get());
    for (unsigned locks : kLockCombinations)
        XUngrabKey(session.xdisplay, session.keycode, session.modifiers | locks, session.root);
    x11::untrapErrorsIgnored(session.display.get());
}

// Another client holding any of the combinations makes the server answer
// BadAccess, which the trap catches (untrapped, GDK would end the process).
bool grabKeys(const X11Session& session)
{
    x11::trapErrors(session.display.get());
    for (unsigned locks : kLockCombinations)
        XGrabKey(session.xdisplay, session.keycode, session.modifiers | locks, session.root, False, GrabModeAsync,
                 GrabModeAsync);
    if (x11::untrapErrors(session.display.get()) == 0)
        return true;
    ungrabKeys(session);
    return false;
}

struct GrabState {
    X11Session session;
    KeyHandler onKey;
    std::shared_ptr<int> heldGrabs;
    bool enabled = false;
};

// Key events of the root window come only from our passive grab: the server
// has already matched keycode and modifiers and hands them to us alone.
gboolean onXEvent(GdkDisplay*, gpointer xeventPointer, gpointer data)
{
    const auto* xevent = static_cast<const XEvent*>(xeventPointer);
    auto* state = static_cast<GrabState*>(data);
    if ((xevent->type != KeyPress && xevent->type != KeyRelease) || xevent->xkey.window != state->session.root)
        return FALSE;
    const unsigned keycode = xevent->xkey.keycode;
    KeyEvent event;
    event.kind = xevent->type == KeyPress ? KeyEvent::Kind::press : KeyEvent::Kind::release;
    event.keyName = keycode < state->session.names.size() ? nameOf(state->session.names[keycode]) : std::string_view();
    event.modifiers = fromX11(xevent->xkey.state);
    if (event.kind == KeyEvent::Kind::press)
        noteUserTime(static_cast<guint32>(xevent->xkey.time));
    if (state->onKey)
        state->onKey(event);
    return TRUE;
}

class GtkKeyEventSource final : public KeyEventSource {
public:
    GtkKeyEventSource(std::shared_ptr<GrabState> state, gulong handler) : state_(std::move(state)), handler_(handler) {}
    ~GtkKeyEventSource() override { g_signal_handler_disconnect(state_->session.display.get(), handler_); }

private:
    std::shared_ptr<GrabState> state_;
    gulong handler_;
};

class GtkShortcutGrab final : public ShortcutGrab {
public:
    explicit GtkShortcutGrab(std::shared_ptr<GrabState> state) : state_(std::move(state)) {}
    ~GtkShortcutGrab() override { disable(); }

    std::unique_ptr<KeyEventSource> watchKeyEvents() override
    {
        gulong handler = g_signal_connect(state_->session.display.get(), "xevent", G_CALLBACK(onXEvent), state_.get());
        if (handler == 0)
            return nullptr;
        return std::make_unique<GtkKeyEventSource>(state_, handler);
    }

    void enable() override
    {
        if (state_->enabled || !grabKeys(state_->session))
            return;
        state_->enabled = true;
        ++*state_->heldGrabs;
    }

    void disable() override
    {
        if (!state_->enabled)
            return;
        ungrabKeys(state_->session);
        state_->enabled = false;
        --*state_->heldGrabs;
    }

    bool isEnabled() const override { return state_->enabled; }

private:
    std::shared_ptr<GrabState> state_;
};

} // namespace

bool GtkX11KeyGrab::isTrusted(const Shortcut& shortcut)
{
    if (*heldGrabs_ > 0)
        return true;
    std::optional<X11Session> session = openSession(shortcut);
    if (!session || !grabKeys(*session))
        return false;
    ungrabKeys(*session);
    return true;
}

std::unique_ptr<ShortcutGrab> GtkX11KeyGrab::grabShortcut(const Shortcut& shortcut, KeyHandler onKey)
{
    std::optional<X11Session> session = openSession(shortcut);
    if (!session)
        return nullptr;
    auto state = std::make_shared<GrabState>();
    state->session = std::move(*session);
    state->onKey = std::move(onKey);
    state->heldGrabs = heldGrabs_;
    auto grab = std::make_unique<GtkShortcutGrab>(std::move(state));
    grab->enable();
    if (!grab->isEnabled())
        return nullptr;
    return grab;
}

} // namespace platform::gtk
