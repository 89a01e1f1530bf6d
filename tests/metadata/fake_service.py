#!/usr/bin/env python3
"""Stand-in for the web services the metadata code talks to, on 127.0.0.1 only.

    fake_service.py DIR [LIFETIME_SECONDS]

DIR/routes.json is read again for every request, so a test can change the
replies between calls. It maps "path?query" or "path" to a reply:
    {"status": 200, "headers": {...}, "body": "text" | "json": value |
     "image": "png"|"jpeg"|"jpeg-bad3"|"gif"|"webp", "size": bytes (filler or image length),
     "redirect": url ("{port}" is this server's port), "delay": seconds,
     "no_length": true (no Content-Length, the connection close ends the body),
     "announce": bytes (Content-Length sent instead of the real one, then close),
     "trickle": seconds (the body is sent one byte at a time, this long apart),
     "trickle_headers": seconds (a header is sent one byte at a time, "size" bytes, and never ends)}
Unknown paths get 404. Every request is appended to DIR/requests.log as one
JSON line {"path", "query", "headers"} before it is answered. The chosen port
goes to DIR/port.txt. GET /__quit ends the server; it also ends by itself
after LIFETIME_SECONDS.
"""
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DIR = sys.argv[1]
LIFETIME = float(sys.argv[2]) if len(sys.argv) > 2 else 600.0
LOG_LOCK = threading.Lock()


def log_request(path, query, headers):
    line = json.dumps({"path": path, "query": query,
                       "headers": {k.lower(): v for k, v in headers.items()}})
    with LOG_LOCK:
        with open(os.path.join(DIR, "requests.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")


def load_routes():
    try:
        with open(os.path.join(DIR, "routes.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def image_bytes(kind, size):
    magic = {"png": b"\x89PNG\r\n\x1a\n", "jpeg": b"\xff\xd8\xff\xe0",
             "jpeg-bad3": b"\xff\xd8\x00\xe0", "gif": b"GIF89a",
             "webp": b"RIFF\x00\x00\x00\x00WEBP"}.get(kind, b"")
    size = max(size, len(magic))
    return magic + b"\x00" * (size - len(magic))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        log_request(parts.path, parts.query, dict(self.headers.items()))
        if parts.path == "/__quit":
            self.reply(200, {}, b"bye")
            os._exit(0)
        routes = load_routes()
        canned = routes.get(self.path) or routes.get(parts.path)
        if canned is None:
            self.reply(404, {}, b'{"error":"not found"}')
            return
        if canned.get("delay"):
            time.sleep(float(canned["delay"]))
        if canned.get("trickle_headers"):
            self.trickle_headers(float(canned["trickle_headers"]), int(canned.get("size", 400)))
            return
        status = int(canned.get("status", 200))
        headers = dict(canned.get("headers", {}))
        if "redirect" in canned:
            port = self.server.server_address[1]
            headers["Location"] = canned["redirect"].replace("{port}", str(port))
            status = int(canned.get("status", 302))
            body = b""
        elif "json" in canned:
            body = json.dumps(canned["json"]).encode("utf-8")
            headers.setdefault("Content-Type", "application/json")
        elif "image" in canned:
            body = image_bytes(canned["image"], int(canned.get("size", 4096)))
            headers.setdefault("Content-Type", "image/" + canned["image"])
        elif "size" in canned:
            body = b"x" * int(canned["size"])
        else:
            body = canned.get("body", "").encode("utf-8")
        self.reply(status, headers, body, bool(canned.get("no_length")), canned.get("announce"),
                   float(canned.get("trickle", 0)))

    def trickle_headers(self, gap, count):
        self.close_connection = True
        try:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Slow: ")
            self.wfile.flush()
            for _ in range(count):
                time.sleep(gap)
                self.wfile.write(b"a")
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def reply(self, status, headers, body, no_length=False, announce=None, trickle=0.0):
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            if no_length or announce is not None:
                self.send_header("Connection", "close")
                self.close_connection = True
            if announce is not None:
                self.send_header("Content-Length", str(int(announce)))
            elif not no_length:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if trickle > 0:
                self.wfile.flush()
                for i in range(len(body)):
                    time.sleep(trickle)
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            else:
                self.wfile.write(body)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def detach_std_streams():
    # The parent's output pipes must not wait for this process to end.
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    os.close(null)


def main():
    detach_std_streams()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    timer = threading.Timer(LIFETIME, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    tmp = os.path.join(DIR, "port.txt.tmp")
    with open(tmp, "w", encoding="ascii") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, os.path.join(DIR, "port.txt"))
    server.serve_forever()


if __name__ == "__main__":
    main()
