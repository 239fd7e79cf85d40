// The running instance's window on the root window, and the message to it.
#include "platform/gtk/desktop/GtkX11Instance.h"

#include "platform/gtk/GtkGuard.h"
#include "platform/gtk/desktop/GtkX11.h"

#include <X11/Xatom.h>

namespace platform::gtk {

namespace {

constexpr const char* kInstanceProperty = "_TARNWICK_INSTANCE_WINDOW";
constexpr const char* kShowMessage = "_TARNWICK_SHOW";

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
        window_ = XCreateSimpleWindow(x, root, -1, -1, 1, 1, 0, 0, 0);
        XChangeProperty(x, root, property_, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window_), 1);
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
    // nothing but the request.
    static gboolean onXEvent(GdkDisplay*, gpointer xeventPointer, gpointer data)
    {
        auto* self = static_cast<Beacon*>(data);
        const auto* event = static_cast<const XEvent*>(xeventPointer);
        if (event->type != ClientMessage || event->xclient.window != self->window_
            || static_cast<Atom>(event->xclient.message_type) != self->show_)
            return FALSE;
        guarded("a request to show the window", [self] { self->onShow_(); });
        return TRUE;
    }

    GdkDisplay* display_;
    std::function<void()> onShow_;
    Atom property_ = None;
    Atom show_ = None;
    ::Window window_ = 0;
    gulong handler_ = 0;
};

} // namespace

std::unique_ptr<X11InstanceBeacon> advertiseX11Instance(GdkDisplay* display, std::function<void()> onShow)
{
    if (!x11::isX11(display))
        return nullptr;
    return std::make_unique<Beacon>(display, std::move(onShow));
}

bool askX11InstanceToShow(GdkDisplay* display)
{
    if (!x11::isX11(display))
        return false;
    Display* x = x11::xdisplay(display);
    const ::Window root = x11::rootWindow(display);
    const Atom property = XInternAtom(x, kInstanceProperty, True);
    if (property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(x, root, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &value) != Success
        || !value || type != XA_WINDOW || format != 32 || count != 1) {
        if (value)
            XFree(value);
        return false;
    }
    const ::Window target = *reinterpret_cast<const ::Window*>(value);
    XFree(value);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(x, kShowMessage, False);
    event.xclient.format = 32;
    // A window left behind by an instance that died is gone: the send fails
    // with BadWindow, which is trapped rather than fatal.
    x11::trapErrors(display);
    XSendEvent(x, target, False, NoEventMask, &event);
    XSync(x, False);
    return x11::untrapErrors(display) == 0;
}

} // namespace platform::gtk
