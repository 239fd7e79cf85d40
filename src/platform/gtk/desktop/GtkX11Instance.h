// A second launch that cannot reach the running instance over the session bus
// still brings its window forward under X11: the running instance advertises
// a window of its own on the root window, and the second launch sends it a
// message there.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>

namespace platform::gtk {

// Held by the running instance; onShow runs on the main loop for every
// request of a second launch.
class X11InstanceBeacon {
public:
    virtual ~X11InstanceBeacon() = default;
};

std::unique_ptr<X11InstanceBeacon> advertiseX11Instance(GdkDisplay* display, std::function<void()> onShow);

// Asks the instance that advertises itself on the display to show its window
// and waits a while for its answer; true only when it answered.
bool askX11InstanceToShow(GdkDisplay* display);

} // namespace platform::gtk
