// The running instance's window on the root window, and the message to it.
#include "platform/gtk/desktop/GtkX11Instance.h"

#include "platform/gtk/GtkGuard.h"
#include "platform/gtk/desktop/GtkX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <optional>

namespace platform::gtk {

namespace {

constexpr const char* kInstanceProperty = "_TARNWICK_INSTANCE_WINDOW";
constexpr const char* kShowMessage = "_TARNWICK_SHOW";
constexpr const char* kShownMessage = "_TARNWICK_SHOWN";
// A second launch made while the instance that took the lock is still
// starting finds no window of it yet: it looks again for this long.
constexpr gint64 kBeaconPatienceMs = 2000;
// How long a second launch waits for the instance to answer that it has shown
// its window: a busy instance answers late, a hung one never.
constexpr gint64 kAnswerPatienceMs = 5000;

// The window a window property names, when it names exactly one. A window
// that is gone is no answer (its BadWindow is trapped).
std::optional<::Window> windowProperty(GdkDisplay* display, ::Window window, Atom property)
{
    Display* x = x11::xdisplay(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* value = nullptr;
    x11::trapErrors(display);
    const int status = XGetWindowProperty(x, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                                          &value);
    const bool failed = x11::untrapErrors(display) != 0 || status != Success;
    std::optional<::Window> result;
    if (!failed && value && type == XA_WINDOW && format == 32 && count == 1)
        result = static_cast<::Window>(*reinterpret_cast<const unsigned long*>(value));
    if (value)
        XFree(value);
    return result;
}

class Beacon final : public X11InstanceBeacon {
public:
    Beacon(GdkDisplay* display, std::function<void()> onShow)
        : display_(GDK_DISPLAY(g_object_ref(display)))
        , onShow_(std::move(onShow))
    {
        Display* x = x11::xdisplay(display_);
        const ::Window root = x11::rootWindow(display_);
        property_ = XInternAtom(x, kInstanceProperty, False);
        show_ = XInternAtom(x, kShowMessage, False);
        shown_ = XInternAtom(x, kShownMessage, False);
        window_ = XCreateSimpleWindow(x, root, -1, -1, 1, 1, 0, 0, 0);
        // The window names itself as well as being named on the root window,
        // so a second launch can tell it from a window the root's property
        // was made to name by someone else, or one that took a gone
        // instance's id.
        const unsigned long value = window_;
        for (::Window holder : {window_, root})
            XChangeProperty(x, holder, property_, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(x);
        handler_ = g_signal_connect(display_, "xevent", G_CALLBACK(onXEvent), this);
    }

    ~Beacon() override
    {
        g_signal_handler_disconnect(display_, handler_);
        Display* x = x11::xdisplay(display_);
        XDestroyWindow(x, window_);
        XFlush(x);
        g_object_unref(display_);
    }

    Beacon(const Beacon&) = delete;
    Beacon& operator=(const Beacon&) = delete;

private:
    // Only a message to our own window, of our own type, is taken; it carries
    // nothing but the request and the window the answer goes to.
    static gboolean onXEvent(GdkDisplay*, gpointer xeventPointer, gpointer data)
    {
        auto* self = static_cast<Beacon*>(data);
        const auto* event = static_cast<const XEvent*>(xeventPointer);
        if (event->type != ClientMessage || event->xclient.window != self->window_
            || static_cast<Atom>(event->xclient.message_type) != self->show_ || event->xclient.format != 32)
            return FALSE;
        guarded("a request to show the window", [self] { self->onShow_(); });
        self->answer(static_cast<::Window>(event->xclient.data.l[0]));
        return TRUE;
    }

    // Tells the second launch that the window was shown; one that has gone
    // meanwhile is no error.
    void answer(::Window to)
    {
        if (to == None)
            return;
        Display* x = x11::xdisplay(display_);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = shown_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window_);
        x11::trapErrors(display_);
        XSendEvent(x, to, False, NoEventMask, &event);
        x11::untrapErrorsIgnored(display_);
    }

    GdkDisplay* display_;
    std::function<void()> onShow_;
    Atom property_ = None;
    Atom show_ = None;
    Atom shown_ = None;
    ::Window window_ = 0;
    gulong handler_ = 0;
};

// The running instance's window: the one the root window names, if it names
// itself too.
std::optional<::Window> instanceWindow(GdkDisplay* display, Atom property)
{
    const std::optional<::Window> named = windowProperty(display, x11::rootWindow(display), property);
    if (!named || windowProperty(display, *named, property) != named)
        return std::nullopt;
    return named;
}

// Waits for the instance's answer on our own window, leaving every other
// event where GDK will find it.
bool waitForAnswer(Display* x, ::Window from, ::Window replyWindow, Atom shown)
{
    const gint64 deadline = g_get_monotonic_time() + kAnswerPatienceMs * 1000;
    for (;;) {
        XEvent event {};
        while (XCheckTypedWindowEvent(x, replyWindow, ClientMessage, &event)) {
            if (static_cast<Atom>(event.xclient.message_type) == shown && event.xclient.format == 32
                && static_cast<::Window>(event.xclient.data.l[0]) == from)
                return true;
        }
        const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
        if (left <= 0)
            return false;
        pollfd connection {ConnectionNumber(x), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(std::min<gint64>(left, 100)));
    }
}

} // namespace

std::unique_ptr<X11InstanceBeacon> advertiseX11Instance(GdkDisplay* display, std::function<void()> onShow)
{
    if (!x11::isX11(display))
        return nullptr;
    return std::make_unique<Beacon>(display, std::move(onShow));
}

// True only when the running instance answered that it showed its window:
// a window that is not its own, or an instance that does not answer, is no
// window brought forward.
bool askX11InstanceToShow(GdkDisplay* display)
{
    if (!x11::isX11(display))
        return false;
    Display* x = x11::xdisplay(display);
    const Atom property = XInternAtom(x, kInstanceProperty, False);
    std::optional<::Window> target = instanceWindow(display, property);
    for (const gint64 deadline = g_get_monotonic_time() + kBeaconPatienceMs * 1000;
         !target && g_get_monotonic_time() < deadline;) {
        g_usleep(50 * 1000);
        target = instanceWindow(display, property);
    }
    if (!target)
        return false;
    const ::Window replyWindow = XCreateSimpleWindow(x, x11::rootWindow(display), -1, -1, 1, 1, 0, 0, 0);
    const Atom shown = XInternAtom(x, kShownMessage, False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = *target;
    event.xclient.message_type = XInternAtom(x, kShowMessage, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(replyWindow);
    // The instance may end between the look and the send: its window is then
    // gone and the send fails with BadWindow, which is trapped.
    x11::trapErrors(display);
    XSendEvent(x, *target, False, NoEventMask, &event);
    XSync(x, False);
    const bool sent = x11::untrapErrors(display) == 0;
    const bool answered = sent && waitForAnswer(x, *target, replyWindow, shown);
    XDestroyWindow(x, replyWindow);
    XFlush(x);
    return answered;
}

} // namespace platform::gtk
