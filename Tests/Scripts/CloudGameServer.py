#!/usr/bin/env python3
"""The HTTP server of the cloud services game: listens on 127.0.0.1 at a port
the system picks, writes the port to PORT_FILE, records every request as one
JSON line in LOG_FILE, and serves:
  /events     POST: 200 "{}" when the body is JSON, else 400
  /received   200, how many event posts with a JSON body it has had
  /file       200 "remote body" with the ETag "e2e-1", or 304 when the
              request's If-None-Match is that ETag
  CloudGameServer.py PORT_FILE LOG_FILE
"""
import http.server
import json
import sys
import threading
import time

ETAG = '"e2e-1"'
lock = threading.Lock()
posted = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("latin-1")}
        with lock, open(sys.argv[2], "a") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self, status, body, extra=()):
        data = body.encode()
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if status != 304:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status != 304:
            self.wfile.write(data)

    def do_GET(self):
        self.record(b"")
        if self.path == "/received":
            with lock:
                count = posted[0]
            self.answer(200, str(count))
        elif self.path == "/file":
            if self.headers.get("If-None-Match") == ETAG:
                self.answer(304, "", [("ETag", ETAG)])
            else:
                self.answer(200, "remote body", [("ETag", ETAG)])
        else:
            self.answer(404, "none")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        self.record(body)
        try:
            json.loads(body)
        except ValueError:
            self.answer(400, "not json")
            return
        with lock:
            posted[0] += 1
        # Counted before it is answered, and answered late, as on a loaded
        # machine: a game must not take the count for the dispatcher's end.
        time.sleep(0.5)
        self.answer(200, "{}")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
