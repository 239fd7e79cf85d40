"""A stand-in for the settings portal on the session bus, as desktops other
than GNOME's settings offer it: org.freedesktop.appearance's contrast is the
first argument (0 normal, 1 higher), and each line "contrast N" on standard
input changes it and tells SettingChanged. Prints "ready" once it has its name."""

import sys
import threading

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
NAMESPACE = "org.freedesktop.appearance"
contrast = [int(sys.argv[1])]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if parameters.unpack() == (NAMESPACE, "contrast"):
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("u", contrast[0]),)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")


def changed():
    bus.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                    GLib.Variant("(ssv)", (NAMESPACE, "contrast", GLib.Variant("u", contrast[0]))))
    return False


def read_commands():
    for line in sys.stdin:
        contrast[0] = int(line.split()[1])
        GLib.idle_add(changed)


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call,
                    lambda *args: GLib.Variant("u", 2), None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               lambda *args: print("ready", flush=True), None)
threading.Thread(target=read_commands, daemon=True).start()
GLib.MainLoop().run()
