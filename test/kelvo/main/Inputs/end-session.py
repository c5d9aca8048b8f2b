"""Ends a kelvo session with a signal once it is running a cell.

Usage: end-session.py WORKDIR MODE SIGNAL, MODE one of "-e", "file" and
"repl". The cell prints a line and then loops; once the line arrived the
signal is sent. Prints how the process ended and what is left in its own
temporary folder.
"""

import os
import pty
import resource
import signal
import subprocess
import sys

workdir, mode, name = sys.argv[1:4]
number = getattr(signal, name)
tmp = os.path.join(workdir, "tmp-%s-%s" % (mode.strip("-"), name))
os.makedirs(tmp)
code = 'print("ready")\nwhile True:\n    pass\n'
if mode == "-e":
    argv, stdin = ["kelvo", "-e", code], b""
elif mode == "file":
    path = os.path.join(workdir, "loop.zarn")
    with open(path, "w") as f:
        f.write(code)
    argv, stdin = ["kelvo", path], b""
else:
    argv, stdin = ["kelvo"], code.encode() + b"\n"

# lit's workers ignore SIGINT (and a shell run without a terminal may
# ignore SIGHUP and SIGQUIT); an ignored signal stays so in a child. SIGQUIT
# makes no core file here.
signal.signal(signal.SIGINT, signal.SIG_DFL)
signal.signal(signal.SIGHUP, signal.SIG_DFL)
signal.signal(signal.SIGQUIT, signal.SIG_DFL)
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
env = dict(os.environ, TMPDIR=tmp)
# A terminal, so that the line arrives as it is printed.
leader, follower = pty.openpty()
process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=follower,
                           env=env)
os.close(follower)
process.stdin.write(stdin)
process.stdin.close()
seen = b""
while b"ready" not in seen:
    try:
        chunk = os.read(leader, 4096)
    except OSError:
        chunk = b""
    if not chunk:
        sys.exit("the session ended before the cell ran: %r" % seen)
    seen += chunk
process.send_signal(number)
status = process.wait()
os.close(leader)
print("%s %s: status %d, left %s" % (mode, name, status,
                                     sorted(os.listdir(tmp))))
