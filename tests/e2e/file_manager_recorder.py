#!/usr/bin/python3
"""A file manager that only records: owns org.freedesktop.FileManager1 on the session bus named by
DBUS_SESSION_BUS_ADDRESS and appends one JSON line per method call to the log given as argument.
Prints "ready" once it owns the name."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.log = log

    def _record(self, method, uris, startup_id):
        with open(self.log, "a") as out:
            out.write(json.dumps({"method": method, "uris": [str(u) for u in uris],
                                  "startup_id": str(startup_id)}) + "\n")

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self._record("ShowFolders", uris, startup_id)

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self._record("ShowItems", uris, startup_id)

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup_id):
        self._record("ShowItemProperties", uris, startup_id)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    manager = FileManager(bus, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    main()
