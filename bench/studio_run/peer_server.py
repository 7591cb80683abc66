"""The peer of the Studio run benchmark: a ThreadingHTTPServer whose POST runs
the body with exec() and answers its printed lines as JSON.  Listens on
127.0.0.1 at the port given and prints "siap" once it does."""
import contextlib
import io
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body go out in two writes; without this the second
    # waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def do_POST(self):
        source = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            result = exec(source, {})
        body = json.dumps({"sukses": True, "hasil": repr(result), "output": out.getvalue().splitlines()}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
print("siap", flush=True)
server.serve_forever()
