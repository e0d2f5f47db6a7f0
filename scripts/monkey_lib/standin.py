"""The stand-in for every web service the program reaches (the weather, the
news, the update server, the theme store, the file-type table, the feedback
address), on 127.0.0.1."""
import http.server
import threading
import time


class StandIn(http.server.ThreadingHTTPServer):
    """Every web service the program reaches: answers 404 at once, except the
    feedback address, which holds a report for `hold` seconds first (a
    feedback run is then in progress whenever the program ends)."""
    daemon_threads = True

    def __init__(self, hold):
        self.hold = hold
        self.requests = []
        self.lock = threading.Lock()
        self.closing = threading.Event()
        super().__init__(("127.0.0.1", 0), StandInHandler)


class StandInHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        with self.server.lock:
            self.server.requests.append((self.command, self.path, len(body), time.time()))
        if self.path.startswith("/feedback"):
            self.server.closing.wait(self.server.hold)
            data = b'{"ok":true}'
            self.send_response(200)
        else:
            data = b"not here"
            self.send_response(404)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass

    do_GET = do_POST = do_PUT = do_HEAD = _answer

