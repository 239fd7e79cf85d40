"""A stand-in for the desktop's portals on the session bus. GlobalShortcuts: it
registers any application, grants every bind, and emits Activated for the
bound shortcut when a line "activate TOKEN" arrives on its standard input
("activate" alone: without an activation token). FileChooser: SaveFile prints
the folder and name the dialog was asked to start with ("SaveFile {json}") and
answers with the file of a line "answer-save PATH" received before it, else as
cancelled. Prints "ready", then one line per method call it answers."""

import json

import sys
import threading

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="ListShortcuts"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
state = {"session": None, "client": None, "shortcuts": [], "save_answers": []}


def request_path(sender, token, kind="request"):
    return f"{PATH}/{kind}/{sender[1:].replace('.', '_')}/{token}"


def respond(connection, sender, path, results, code=0):
    # After the method's reply, as a real portal answers.
    GLib.idle_add(lambda: connection.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                                 GLib.Variant("(ua{sv})", (code, results))) and False)


def text_of(value):
    """A portal byte string (ay, with its closing NUL) as text."""
    return bytes(value).rstrip(b"\0").decode(errors="replace") if value is not None else None


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "SaveFile":
        options = parameters.unpack()[2]
        print("SaveFile " + json.dumps({"current_folder": text_of(options.get("current_folder")),
                                        "current_name": options.get("current_name")}), flush=True)
        handle = request_path(sender, options.get("handle_token", "t"))
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        if state["save_answers"]:
            uri = Gio.File.new_for_path(state["save_answers"].pop(0)).get_uri()
            respond(connection, sender, handle, {"uris": GLib.Variant("as", [uri])})
        else:
            # Cancelled. GTK 4.18 reads "uris" from any answer, a cancelled
            # one too: without it, it takes a stray pointer for the list.
            respond(connection, sender, handle, {"uris": GLib.Variant("as", [])}, code=1)
        return
    print(method, flush=True)
    if method == "Register":
        invocation.return_value(None)
        return
    options = parameters.unpack()[-1]
    handle = request_path(sender, options["handle_token"])
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if method == "CreateSession":
        state["session"] = request_path(sender, options["session_handle_token"], "session")
        state["client"] = sender
        respond(connection, sender, handle, {"session_handle": GLib.Variant("s", state["session"])})
    elif method == "BindShortcuts":
        state["shortcuts"] = [(sid, {"description": GLib.Variant("s", props["description"]),
                                     "trigger_description": GLib.Variant("s", "Shift+Super+E")})
                              for sid, props in parameters.unpack()[1]]
        respond(connection, sender, handle, {"shortcuts": GLib.Variant("a(sa{sv})", state["shortcuts"])})
    elif method == "ListShortcuts":
        respond(connection, sender, handle, {"shortcuts": GLib.Variant("a(sa{sv})", state["shortcuts"])})


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call,
                                   lambda connection, sender, path, name, *rest:
                                   GLib.Variant("u", 4 if name == "org.freedesktop.portal.FileChooser" else 1), None)

    def acquired(*args):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   acquired, None)

    def read_commands():
        for line in sys.stdin:
            words = line.split()
            if words and words[0] == "answer-save":
                state["save_answers"].append(line.split(" ", 1)[1].rstrip("\n"))
                print("answer noted", flush=True)
            elif words and words[0] == "activate":
                options = {"activation_token": GLib.Variant("s", words[1])} if len(words) > 1 else {}

                def emit(options=options):
                    for signal in ("Activated", "Deactivated"):
                        connection.emit_signal(state["client"], PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
                                               GLib.Variant("(osta{sv})", (state["session"], state["shortcuts"][0][0],
                                                                           0, options if signal == "Activated" else {})))
                    return False
                GLib.idle_add(emit)
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    main()
