// The time of the latest input that asked for a window to come forward.
#include "platform/gtk/UserTime.h"

namespace platform::gtk {

namespace {
guint32 notedTime = 0;
}

void noteUserTime(guint32 time) { notedTime = time; }

guint32 takeUserTime()
{
    const guint32 time = notedTime;
    notedTime = 0;
    return time;
}

} // namespace platform::gtk
