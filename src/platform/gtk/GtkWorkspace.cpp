// The desktop's default handlers for addresses.
#include "platform/gtk/GtkWorkspace.h"

#include <gio/gio.h>

namespace platform::gtk {

bool GtkWorkspace::openURL(const std::string& address)
{
    return g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
}

} // namespace platform::gtk
