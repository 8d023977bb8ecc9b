"""A private X display (Xvfb) and what the tests read from it and do on it.

There is no window manager: the program's windows are direct children of the root window, so the
geometry of a top-level window is its content area, and closing a window means sending it the
WM_DELETE_WINDOW message a window manager would send for the close box.
"""

import os
import subprocess
import sys
import threading
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.protocol import event as xevent

SCREEN = (1920, 1080)


class XServer:
    def __init__(self, log_path, size=SCREEN):
        self.size = size
        read_end, write_end = os.pipe()
        self._log = open(log_path, "wb")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=self._log, stderr=subprocess.STDOUT,
            start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError(f"Xvfb did not start; see {log_path}")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.connection = xdisplay.Display(self.name)

    def titles_of(self, pid):
        """The titles of the windows of process `pid` that were mapped, as far as they could
        still be read (a window gone by the time its map event is read has neither)."""
        return [title for _, owner, title in self.mapped if owner == pid and title]

    def stop(self):
        try:
            self.connection.close()
        finally:
            self.process.terminate()
            self.process.wait(10)
            self._log.close()

    # Inspection --------------------------------------------------------------------------------

    def _atom(self, name):
        return self.connection.intern_atom(name)

    def toplevels(self):
        """Mapped children of the root window, as Window objects."""
        root = self.connection.screen().root
        found = []
        for child in root.query_tree().children:
            try:
                if child.get_attributes().map_state == X.IsViewable:
                    found.append(Window(self, child))
            except xerror.BadWindow:
                continue
        return found

    def wait_window(self, timeout=20, pid=None, title=None, process=None):
        """The first mapped top-level window with this _NET_WM_PID and/or title."""
        deadline = time.monotonic() + timeout
        while True:
            for window in self.toplevels():
                try:
                    if pid is not None and window.pid() != pid:
                        continue
                    if title is not None and window.title() != title:
                        continue
                except xerror.BadWindow:
                    continue
                return window
            if process is not None and process.poll() is not None:
                raise AssertionError(
                    f"the program ended with status {process.returncode} before its window "
                    f"appeared")
            if time.monotonic() > deadline:
                raise AssertionError(
                    f"no window (pid {pid}, title {title!r}) appeared within {timeout} s; "
                    f"windows: {[w.describe() for w in self.toplevels()]}")
            time.sleep(0.05)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True,
                       timeout=30)
        return path

    def pointer(self):
        reply = self.connection.screen().root.query_pointer()
        return (reply.root_x, reply.root_y)

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen and waits until it is there. (xdotool's own
        --sync waits forever when the pointer is already in place.)"""
        self.xdotool("mousemove", x, y)
        deadline = time.monotonic() + 5
        while self.pointer() != (x, y):
            if time.monotonic() > deadline:
                raise AssertionError(f"the pointer did not move to {(x, y)}: {self.pointer()}")
            time.sleep(0.01)

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env={**os.environ,
                                "DISPLAY": self.name}, capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))} failed: {result.stderr}")
        return result.stdout


class Window:
    def __init__(self, server, xwindow):
        self.server = server
        self.xwindow = xwindow
        self.id = xwindow.id

    def _property(self, name, kind=X.AnyPropertyType):
        # A window listed a moment ago may be gone by now (a dialog that closed): it has no
        # properties any more.
        try:
            reply = self.xwindow.get_full_property(self.server._atom(name), kind)
        except xerror.BadWindow:
            return None
        return None if reply is None else reply.value

    def title(self):
        value = self._property("_NET_WM_NAME", self.server._atom("UTF8_STRING"))
        if value is None:
            return None
        return value.decode("utf-8") if isinstance(value, bytes) else value

    def pid(self):
        value = self._property("_NET_WM_PID", Xatom.CARDINAL)
        return None if value is None else int(value[0])

    def geometry(self):
        """(x, y, width, height) of the window on the screen."""
        geometry = self.xwindow.get_geometry()
        origin = self.xwindow.translate_coords(self.server.connection.screen().root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def size(self):
        return self.geometry()[2:]

    def normal_hints(self):
        return self.xwindow.get_wm_normal_hints()

    def icons(self):
        """The _NET_WM_ICON images as {(width, height): [ARGB pixel, ...]}."""
        value = list(self._property("_NET_WM_ICON", Xatom.CARDINAL) or [])
        images = {}
        while len(value) >= 2:
            width, height = value[0], value[1]
            images[(width, height)] = value[2:2 + width * height]
            value = value[2 + width * height:]
        return images

    def window_type(self):
        value = self._property("_NET_WM_WINDOW_TYPE", Xatom.ATOM)
        return [self.server.connection.get_atom_name(atom) for atom in value or []]

    def transient_for(self):
        value = self._property("WM_TRANSIENT_FOR", Xatom.WINDOW)
        return None if not value else int(value[0])

    def describe(self):
        try:
            return f"0x{self.id:x} {self.title()!r} pid {self.pid()} {self.geometry()}"
        except xerror.BadWindow:
            return f"0x{self.id:x} (gone)"

    # Actions -----------------------------------------------------------------------------------

    def close(self):
        """What a window manager does when the user clicks the close box."""
        connection = self.server.connection
        message = xevent.ClientMessage(
            window=self.xwindow, client_type=self.server._atom("WM_PROTOCOLS"),
            data=(32, [self.server._atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.xwindow.send_event(message, event_mask=X.NoEventMask)
        connection.flush()

    def resize(self, width, height):
        self.server.xdotool("windowsize", "--sync", self.id, width, height)

    def focus(self):
        self.server.xdotool("windowfocus", "--sync", self.id)

    def click(self, x, y, button=1, modifiers=()):
        """A real pointer click at (x, y) of the window's content, with keys held."""
        xd = self.server.xdotool
        self.server.move_pointer(self.geometry()[0] + int(x), self.geometry()[1] + int(y))
        for key in modifiers:
            xd("keydown", key)
        try:
            xd("click", button)
        finally:
            for key in reversed(modifiers):
                xd("keyup", key)


def drag(x_server, start, path):
    """Presses the first button at `start`, moves through `path` and releases at its end."""
    xd = x_server.xdotool
    x_server.move_pointer(*start)
    xd("mousedown", 1)
    previous = start
    for point in path:
        # Small steps, as a hand would move, so that both programs see motion on the way.
        for step in range(1, 9):
            x = previous[0] + (point[0] - previous[0]) * step // 8
            y = previous[1] + (point[1] - previous[1]) * step // 8
            xd("mousemove", x, y)
            time.sleep(0.02)
        previous = point
        time.sleep(0.3)
    xd("mouseup", 1)


class DragSource:
    """A small window that offers `files` as a drag source, the way a file manager does
    (drag_source.py); `drag_to` drags them from it through screen points. A context manager."""

    def __init__(self, x_server, files):
        self.x_server = x_server
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "drag_source.py"), *files],
            env={**os.environ, "DISPLAY": x_server.name, "NO_AT_BRIDGE": "1"},
            stdout=subprocess.PIPE, text=True, start_new_session=True)

    def __enter__(self):
        ready = self.process.stdout.readline().split()
        if not ready or ready[0] != "ready":
            self.__exit__()
            raise AssertionError(f"the drag source did not start: {ready}")
        self.start = (int(ready[1]), int(ready[2]))
        return self

    def drag_to(self, *points):
        """Out of the source window first, then through `points`, releasing at the last."""
        drag(self.x_server, self.start, [(self.start[0] + 30, self.start[1] + 30), *points])

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)
        return False


class MapWatcher:
    """Records every top-level window that gets mapped while it runs, however briefly."""

    def __init__(self, server):
        self._connection = xdisplay.Display(server.name)
        root = self._connection.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._connection.sync()
        self._stop = threading.Event()
        self.mapped = []  # (window id, pid, title) in the order the windows were mapped
        self.errors = []  # X errors met while watching
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _pid(self, window):
        atom = self._connection.intern_atom("_NET_WM_PID")
        try:
            reply = window.get_full_property(atom, Xatom.CARDINAL)
            return reply.value[0] if reply is not None and len(reply.value) else None
        except xerror.XError:
            return None

    def _title(self, window):
        atom = self._connection.intern_atom("_NET_WM_NAME")
        utf8 = self._connection.intern_atom("UTF8_STRING")
        try:
            reply = window.get_full_property(atom, utf8)
            if reply is None:
                return window.get_wm_name()
            value = reply.value
            return value.decode("utf-8") if isinstance(value, bytes) else value
        except xerror.XError:
            # The window may be gone (or not yet titled) by the time its map event is read.
            return None

    def _drain(self):
        """Records the map events that have arrived; False once the connection is gone."""
        root = self._connection.screen().root
        try:
            while self._connection.pending_events():
                event = self._connection.next_event()
                if event.type == X.MapNotify and event.event == root:
                    self.mapped.append((event.window.id, self._pid(event.window),
                                        self._title(event.window)))
        except xerror.ConnectionClosedError as error:
            self.errors.append(repr(error))
            return False
        except Exception as error:  # noqa: BLE001 - recorded and shown by the caller
            # One bad reply must not end the watch: a silent, empty record would hide
            # every window mapped afterwards.
            self.errors.append(repr(error))
        return True

    def _run(self):
        while not self._stop.is_set() and self._drain():
            time.sleep(0.01)

    def titles_of(self, pid):
        """The titles of the windows of process `pid` that were mapped, as far as they could
        still be read (a window gone by the time its map event is read has neither)."""
        return [title for _, owner, title in self.mapped if owner == pid and title]

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        # A round trip first: every event the server sent before it has then arrived, and is
        # recorded even when the watching thread stopped before reading it.
        if self._thread.is_alive():
            self.errors.append("the watching thread did not stop")
        else:
            try:
                self._connection.sync()
                self._drain()
            except xerror.ConnectionClosedError as error:
                self.errors.append(repr(error))
        self._connection.close()
        return self.mapped
