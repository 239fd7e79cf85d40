"""Another application's window that offers one file for dragging, as a file
manager does: a GTK 4 file list, which other processes read as text/uri-list.
Prints "ready" once shown and "dropped" when the drag has ended."""

import sys

import gi
gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

TITLE = "drag-source"


def on_activate(app, path):
    window = Gtk.ApplicationWindow(application=app, title=TITLE)
    label = Gtk.Label(label="drag me")
    label.set_size_request(200, 200)
    source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
    source.connect("prepare", lambda *_: Gdk.ContentProvider.new_for_value(
        Gdk.FileList.new_from_list([Gio.File.new_for_path(path)])))
    source.connect("drag-end", lambda *_: print("dropped", flush=True))
    label.add_controller(source)
    window.set_child(label)
    window.present()
    print("ready", flush=True)


app = Gtk.Application(flags=Gio.ApplicationFlags.NON_UNIQUE)
app.connect("activate", on_activate, sys.argv[1])
app.run([])
