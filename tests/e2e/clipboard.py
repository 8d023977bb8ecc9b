"""Reads the X clipboard as a program on the display would: what the user copied last."""

import time

from Xlib import X, display as xdisplay, error as xerror


def clipboard_text(server, timeout=2):
    """The CLIPBOARD selection as UTF-8 text; None when it has no text, or its owner does not
    answer within `timeout` seconds, or the server drops the connection meanwhile (callers poll)."""
    connection = xdisplay.Display(server.name)
    try:
        return _read_clipboard(connection, timeout)
    except xerror.ConnectionClosedError:
        return None
    finally:
        try:
            connection.close()
        except xerror.ConnectionClosedError:
            pass


def _read_clipboard(connection, timeout):
    screen = connection.screen()
    window = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth)
    target = connection.intern_atom("UTF8_STRING")
    landing = connection.intern_atom("E2E_CLIPBOARD")
    window.convert_selection(connection.intern_atom("CLIPBOARD"), target, landing,
                             X.CurrentTime)
    connection.flush()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while connection.pending_events():
            event = connection.next_event()
            if event.type != X.SelectionNotify:
                continue
            if event.property == X.NONE:
                return None
            reply = window.get_full_property(landing, X.AnyPropertyType)
            value = reply.value if reply else b""
            return value.decode("utf-8") if isinstance(value, bytes) else str(value)
        time.sleep(0.02)
    return None
