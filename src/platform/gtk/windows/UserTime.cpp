// The time of the latest input that asked for a window to come forward.
#include "platform/gtk/windows/UserTime.h"

#include <utility>

namespace platform::gtk {

namespace {
guint32 notedTime = 0;
std::string notedToken;
} // namespace

void noteUserTime(guint32 time) { notedTime = time; }

guint32 takeUserTime()
{
    const guint32 time = notedTime;
    notedTime = 0;
    return time;
}

void noteActivationToken(std::string token) { notedToken = std::move(token); }

std::string takeActivationToken() { return std::exchange(notedToken, std::string()); }

} // namespace platform::gtk
