"""Runs a program while a loopback HTTP receiver takes the OTLP requests
the program posts, then prints each request's path, content type, whether
its body is empty and the event names it carries.

    otlp_receiver.py HOME PROGRAM ARGS...

HOME gets a vantrel.cfg that turns telemetry on and points its logs at the
receiver, whose port the system picks.
"""

import http.server
import os
import re
import subprocess
import sys
import threading

requests = []


class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        requests.append((self.path, self.headers.get("Content-Type"), body))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


home, program = sys.argv[1], sys.argv[2:]
server = http.server.HTTPServer(("127.0.0.1", 0), Receiver)
threading.Thread(target=server.serve_forever, daemon=True).start()
folder = os.path.join(home, ".config", "vantrel")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "vantrel.cfg"), "w") as config:
    config.write("[telemetry]\nenabled = true\n")
    config.write("exporters.logs.http_endpoint = http://127.0.0.1:%d\n"
                 % server.server_port)
environment = dict(os.environ, HOME=home, NO_PROXY="*")
ran = subprocess.run(program, env=environment)
server.shutdown()
print("exit", ran.returncode)
for path, kind, body in requests:
    events = sorted(set(re.findall(rb"program\.[a-z_]+", body)))
    print(" ".join([path, kind, "body" if body else "empty"] +
                   [event.decode() for event in events]))
