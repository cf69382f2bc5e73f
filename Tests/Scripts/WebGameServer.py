#!/usr/bin/env python3
"""The HTTP server of the web request game: listens on 127.0.0.1 at a port
the system picks, writes the port to PORT_FILE, records every request as one
JSON line in LOG_FILE, and serves:
  /redirect      302 with the relative location "landing"
  /landing       200 "hello web"
  /echo          200 with the request body
  /picture.png   200 a 4 x 2 RGBA PNG
  /slow          200 announcing 100000 bytes, sending 5, then holding until
                 the client goes (at most 20 s)
  /HWStats.cgi   200 "ok" (the statistics report)
  /endless       200 announcing 10 GB, then sending until the client goes
  /endless-chunked  200 chunked, sending chunks until the client goes
  WebGameServer.py PORT_FILE LOG_FILE [CERTIFICATE KEY]
With a certificate and its key it speaks HTTPS.
"""
import http.server
import json
import struct
import sys
import threading
import time
import os
import zlib


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    # One filter byte a row, then its pixels.
    raw = b"".join(b"\x00" + b"".join(bytes([x * 60, y * 120, 200, 255]) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


PICTURE = png(4, 2)
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("latin-1")}
        with lock, open(sys.argv[2], "a") as log:
            log.write(json.dumps(entry) + "\n")

    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip(), 16)
                data += self.rfile.read(size)
                self.rfile.readline()
                if size == 0:
                    return data
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def reply(self, status, data, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def serve(self):
        data = self.body()
        self.record(data)
        if self.path == "/redirect":
            self.reply(302, b"moved", [("Location", "landing")])
        elif self.path == "/landing":
            self.reply(200, b"hello web")
        elif self.path == "/echo":
            self.reply(200, data)
        elif self.path == "/picture.png":
            self.reply(200, PICTURE, [("Content-Type", "image/png")])
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"slow.")
            self.wfile.flush()
            end = time.time() + 20
            self.connection.settimeout(0.1)
            while time.time() < end:
                try:
                    if not self.connection.recv(1):
                        break
                except OSError as e:
                    if "timed out" not in str(e):
                        break
            self.close_connection = True
        elif self.path in ("/endless", "/endless-chunked"):
            chunked = self.path == "/endless-chunked"
            self.send_response(200)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(10 * 1000 * 1000 * 1000))
            self.end_headers()
            piece = b"e" * (1 << 20)
            if chunked:
                piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
            try:
                for _ in range(10000):
                    self.wfile.write(piece)
            except OSError:
                pass
            self.close_connection = True
        else:
            self.reply(200 if self.path == "/HWStats.cgi" else 404, b"ok")

    do_GET = do_POST = do_PUT = do_HEAD = serve


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 4:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
