"""Ends `kelvo build` with a signal while its linker runs.

Usage: end-build.py WORKDIR SIGNAL. The linker driver is a script that says
it started, then waits for kelvo to end; once it has started, the signal
goes to kelvo alone. Prints how kelvo ended, what is left in its own
temporary folder and whether it printed LLVM's crash report.
"""

import os
import resource
import signal
import subprocess
import sys
import time

workdir, name = sys.argv[1:3]
number = getattr(signal, name)
box = os.path.join(workdir, name)
tmp = os.path.join(box, "tmp")
os.makedirs(tmp)
started = os.path.join(box, "started")
driver = os.path.join(box, "driver.sh")
with open(driver, "w") as f:
    f.write('#!/bin/sh\n: > "%s"\nwhile kill -0 $PPID 2>/dev/null; do '
            'sleep 0.1; done\n' % started)
os.chmod(driver, 0o755)
source = os.path.join(box, "app.zarn")
with open(source, "w") as f:
    f.write("def main():\n    print(1)\n")

# lit's workers ignore SIGINT (and a shell run without a terminal may ignore
# SIGHUP and SIGQUIT); an ignored signal stays so in a child. No core file.
for ignored in (signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
    signal.signal(ignored, signal.SIG_DFL)
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
env = dict(os.environ, TMPDIR=tmp, VANTREL_ZARN_QEL_LINKER_DRIVER=driver,
           HOME=box, XDG_CACHE_HOME=os.path.join(box, "cache"))
process = subprocess.Popen(["kelvo", "build", source, "-o",
                            os.path.join(box, "app")],
                           stderr=subprocess.PIPE, env=env, cwd=box)
# Polled, not timed: the signal waits for the linker, however long the
# compilation takes; an early end is said.
while not os.path.exists(started):
    if process.poll() is not None:
        sys.exit("kelvo ended before it linked: %r" % process.stderr.read())
    time.sleep(0.05)
process.send_signal(number)
said = process.stderr.read().decode(errors="replace")
status = process.wait()
print("%s: status %d, left %s, stack dump %s" % (
    name, status, sorted(os.listdir(tmp)), "Stack dump:" in said))
