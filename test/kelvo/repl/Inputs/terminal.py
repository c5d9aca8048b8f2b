#!/usr/bin/env python3
"""Drives `kelvo` in a terminal through tmux, as a user types at it: waits
for each prompt, types a cell, and finally prints the screen.

    terminal.py SOCKET-FOLDER

Like a user, it types a line only once kelvo shows the prompt for it: a
line typed earlier is echoed by the terminal ahead of the prompt. Each wait
is for text to appear on the screen; a wait that sees nothing new for a
minute ends the run with what the screen held."""

import os
import subprocess
import sys
import time

folder = sys.argv[1]
socket = os.path.join(folder, "tmux.socket")


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-S", socket, *args], check=check,
                          capture_output=True, text=True).stdout


def screen():
    # From the start of the history: nothing that scrolled off is lost.
    return tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "kelvo")


def wait_until(seen, what):
    deadline = time.monotonic() + 60
    while not seen(screen().splitlines()):
        if time.monotonic() > deadline:
            sys.stdout.write(screen())
            sys.exit(f"terminal.py: never saw {what}")
        time.sleep(0.05)


def wait_for_prompt(number):
    """Waits for the prompt of input `number`."""
    wait_until(lambda rows: any(row.startswith(f"{number}>") for row in rows),
               f"prompt {number}")


def continuation_prompts(rows):
    return sum(1 for row in rows if row.startswith(".."))


def type_line(line):
    tmux("send-keys", "-t", "kelvo", "-l", line)
    tmux("send-keys", "-t", "kelvo", "Enter")


def type_cell(*lines):
    """Types the lines of one cell, each after the prompt for it, then the
    blank line that ends the cell."""
    for line in lines:
        before = continuation_prompts(screen().splitlines())
        type_line(line)
        wait_until(lambda rows: continuation_prompts(rows) > before,
                   f"the prompt after {line!r}")
    type_line("")


def pane(format):
    return tmux("display-message", "-p", "-t", "kelvo", format).strip()


tmux("new-session", "-d", "-s", "kelvo", "-x", "100", "-y", "30",
     "kelvo; echo exit status: $?")
try:
    # The pane stays when kelvo ends, so that its last screen can be read.
    tmux("set-option", "-t", "kelvo", "remain-on-exit", "on")
    wait_for_prompt(1)
    type_cell("var x = 41")
    wait_for_prompt(2)
    type_cell("print(x)", "x + 1")
    wait_for_prompt(3)
    # Like any input, ":quit" ends at a blank line.
    type_cell(":quit")
    deadline = time.monotonic() + 60
    while pane("#{pane_dead}") != "1":
        if time.monotonic() > deadline:
            sys.stdout.write(screen())
            sys.exit("terminal.py: kelvo did not end after :quit")
        time.sleep(0.05)
    # The screen without the blanks that pad its rows and the empty rows
    # below its text.
    rows = [row.rstrip() for row in screen().splitlines()]
    while rows and not rows[-1]:
        rows.pop()
    sys.stdout.write("".join(row + "\n" for row in rows))
finally:
    subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)
