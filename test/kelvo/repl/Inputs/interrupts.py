#!/usr/bin/env python3
"""Types at `kelvo` in a pseudo-terminal, Ctrl-C among the keys, and prints
what the terminal showed, one step at a time.

    interrupts.py STEPS-FILE

Each line of STEPS-FILE is a step: the keys to type (Python escapes, `\\x03`
is Ctrl-C, `\\x04` Ctrl-D), a tab, and the text whose appearance at the end
of the screen ends the step (`<exit>`: the end of kelvo). Every wait reads
what kelvo writes until that text comes, for at most a minute; the output
of each step follows a line `== KEYS`, with the status kelvo ended with
last."""

import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time

steps = []
with open(sys.argv[1]) as lines:
    for line in lines:
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        keys, until = line.split("\t")
        steps.append((keys.encode().decode("unicode_escape").encode(),
                      until.encode().decode("unicode_escape")))

controller, terminal = os.openpty()


def become_terminal_session():
    """kelvo leads a session of its own whose terminal is the pseudo-
    terminal, so that Ctrl-C there sends it SIGINT, and takes SIGINT as a
    shell starts a program (lit's workers ignore it, and a process started
    so keeps ignoring it)."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGINT, signal.SIG_DFL)


kelvo = subprocess.Popen(["kelvo"], stdin=terminal, stdout=terminal,
                         stderr=terminal, start_new_session=True,
                         preexec_fn=become_terminal_session)
os.close(terminal)

seen = ""


def wait_for(until):
    """Reads until the screen ends with `until`, or until kelvo ends."""
    global seen
    deadline = time.monotonic() + 60
    while True:
        if until != "<exit>" and seen.endswith(until):
            return True
        # What kelvo wrote before it ended is still to be read.
        ended = kelvo.poll() is not None
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        # A process kelvo started may keep the terminal open after kelvo
        # ended: its end is looked at between reads.
        ready, _, _ = select.select([controller], [], [], min(left, 0.1))
        chunk = b""
        if ready:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                pass
        if chunk:
            seen += chunk.decode(errors="replace").replace("\r", "")
        elif ended or ready:
            return until == "<exit>"


wait_for("1> ")
sys.stdout.write(seen)
for keys, until in steps:
    seen = ""
    os.write(controller, keys)
    found = wait_for(until)
    sys.stdout.write(f"== {keys!r}\n{seen}\n")
    if not found:
        sys.exit(f"interrupts.py: never saw {until!r}")
print(f"exit status: {kelvo.wait(timeout=60)}")
