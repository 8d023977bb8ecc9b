"""The local service for the round-trip benchmark: serves the benchmark page at "/" over https
and appends every rate the page posts to /report to the file given as the second argument."""

import http.server
import os
import socket
import ssl
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = {"/": "roundtrip_page.html", "/roundtrip_loop.js": "roundtrip_loop.js"}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = FILES.get(self.path.split("?")[0])
        if not name:
            self.send_error(404)
            return
        with open(os.path.join(HERE, name), "rb") as source:
            body = source.read()
        kind = "text/html" if name.endswith(".html") else "text/javascript"
        self.send_response(200)
        self.send_header("Content-Type", kind + "; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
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
