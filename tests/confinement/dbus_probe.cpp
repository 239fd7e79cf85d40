// Asks for the session bus as a file outside platform/gtk/shortcut would: the
// confinement check must refuse it.
#include <gio/gio.h>

int main()
{
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection == nullptr ? 1 : 0;
}
