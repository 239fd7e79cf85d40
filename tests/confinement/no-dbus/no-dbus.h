// Included before every file that must not speak D-Bus itself: GIO is read
// first, then its D-Bus entry points are poisoned, so a call to any of them
// in the file stops the build. The global-shortcuts portal and KDE's
// kglobalaccel are D-Bus peers, and their code stays in platform/gtk/shortcut;
// the settings portal's in platform/gtk/portals.
#pragma once

#include <gio/gio.h>

#pragma GCC poison g_bus_get g_bus_get_sync g_bus_get_finish g_bus_own_name g_bus_own_name_on_connection
#pragma GCC poison g_bus_watch_name g_bus_watch_name_on_connection g_dbus_address_get_for_bus_sync
#pragma GCC poison g_dbus_connection_new g_dbus_connection_new_sync g_dbus_connection_new_for_address
#pragma GCC poison g_dbus_connection_new_for_address_sync g_application_get_dbus_connection
#pragma GCC poison g_dbus_connection_call g_dbus_connection_call_sync g_dbus_connection_call_with_unix_fd_list
#pragma GCC poison g_dbus_connection_signal_subscribe g_dbus_connection_send_message
#pragma GCC poison g_dbus_connection_send_message_with_reply g_dbus_connection_send_message_with_reply_sync
#pragma GCC poison g_dbus_connection_register_object g_dbus_proxy_new g_dbus_proxy_new_sync
#pragma GCC poison g_dbus_proxy_new_for_bus g_dbus_proxy_new_for_bus_sync g_dbus_proxy_call g_dbus_proxy_call_sync
