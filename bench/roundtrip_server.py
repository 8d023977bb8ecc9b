"""The local service for the engine benchmarks: serves the benchmark page at "/" over https and
appends every figure the page posts to /report to the file given as the second argument. The
file given as the third argument names the page "/" is: "startup", "memory" (the memory-after-use
workload, whose documents are "/" with any query), or "roundtrip COUNT" or "flight COUNT" (the
round-trip page with its mode and call count); it is read at every request,
so the benchmark can change it between runs."""

import http.server
import os
import socket
import ssl
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read(name):
    with open(os.path.join(HERE, name), "rb") as source:
        return source.read()


def front_page():
    with open(sys.argv[3]) as mode_file:
        mode = mode_file.read().split()
    if mode[0] == "startup":
        return read("startup_page.html")
    if mode[0] == "memory":
        return read("memory_page.html")
    page = read("roundtrip_page.html")
    return page.replace(b"__MODE__", mode[0].encode()).replace(b"__COUNT__", mode[1].encode())


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/":
            body, kind = front_page(), "text/html"
        elif path == "/roundtrip_loop.js":
            body, kind = read("roundtrip_loop.js"), "text/javascript"
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind + "; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        with open(sys.argv[2], "a") as out:
            out.write(body + "\n")
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


certs = sys.argv[1]
server = Server(("::", 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(certs, "cert.pem"), os.path.join(certs, "key.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
