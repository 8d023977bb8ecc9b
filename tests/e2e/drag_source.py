#!/usr/bin/python3
"""A small window that offers the files named on its command line as a drag source
("text/uri-list"), the way a file manager does. Prints "ready <x> <y>" (its centre on the screen)
once it is mapped; the test then drags from there with the pointer."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gio, Gtk  # noqa: E402

Gtk.init([])
uris = [Gio.File.new_for_path(path).get_uri() for path in sys.argv[1:]]
window = Gtk.Window(title="drag source")
window.move(20, 20)
window.set_default_size(160, 120)
box = Gtk.EventBox()
box.add(Gtk.Label(label="files"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))
window.connect("destroy", Gtk.main_quit)


def announce():
    x, y = window.get_position()
    width, height = window.get_size()
    print(f"ready {x + width // 2} {y + height // 2}", flush=True)
    return False


window.connect("map-event", lambda *args: GLib.timeout_add(200, announce) and False)
window.show_all()
Gtk.main()
