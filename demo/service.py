#!/usr/bin/python3
"""The demo service: the pages of demo/site, served on loopback at the address compiled into
tavrel-demo, so that the program can be seen at work without the class-management service. It
stands in for that service only as far as the demo goes and knows nothing of it.

  demo/service.py http://tavrel.demo.localhost:47291/

Prints "ready" once it serves, then serves until it gets SIGTERM or SIGINT. scripts/run.sh starts
it, runs tavrel-demo and stops it again.
"""

import errno
import http.server
import os
import signal
import socket
import sys
import threading
import urllib.parse

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")


class DemoHandler(http.server.SimpleHTTPRequestHandler):
    """The site's files, to requests for the demo's own host only, never cached (the pages change
    with the checkout, not with the run)."""

    host = ""  # "name:port", as the program sends it

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=SITE, **kwargs)

    def _ours(self):
        if self.headers.get("Host", "").lower() == self.host:
            return True
        self.send_error(421, "this service answers only " + self.host)
        return False

    def do_GET(self):
        if self._ours():
            super().do_GET()

    def do_HEAD(self):
        if self._ours():
            super().do_HEAD()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class _Server6(_Server):
    address_family = socket.AF_INET6


def serve(address, handler=DemoHandler):
    """Starts serving `address` (http://NAME.localhost:PORT/) on 127.0.0.1 and, where the system
    has it, ::1, since the name resolves to both; returns the servers. Raises OSError when the port
    is taken."""
    parsed = urllib.parse.urlsplit(address)
    if parsed.scheme != "http" or not parsed.hostname.endswith(".localhost") or not parsed.port:
        raise ValueError(f"not a loopback address with a port: {address}")
    handler = type("Handler", (handler,), {"host": f"{parsed.hostname}:{parsed.port}"})
    servers = [_Server(("127.0.0.1", parsed.port), handler)]
    if socket.has_ipv6:
        try:
            servers.append(_Server6(("::1", parsed.port), handler))
        except OSError as error:
            # No IPv6 loopback on this machine: 127.0.0.1 is enough. A port taken there is not.
            if error.errno not in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT):
                for server in servers:
                    server.server_close()
                raise
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return servers


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        servers = serve(sys.argv[1])
    except (OSError, ValueError) as error:
        print(f"demo service: cannot serve {sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    stop = threading.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: stop.set())
    print("ready", flush=True)
    stop.wait()
    for server in servers:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
