#!/usr/bin/env python3
"""Drives `kelvo` in a terminal through tmux, as a user types at it: waits
for each prompt, types a cell, and finally prints the screen.

    terminal.py SOCKET-FOLDER

Each wait is for text to appear on the screen; a wait that sees nothing new
for a minute ends the run with what the screen held."""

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


def wait_for_prompt(number):
    """Waits for the prompt of input `number`; the screen keeps no blank
    after it."""
    deadline = time.monotonic() + 60
    while not any(line.startswith(f"{number}>")
                  for line in screen().splitlines()):
        if time.monotonic() > deadline:
            sys.stdout.write(screen())
            sys.exit(f"terminal.py: never saw prompt {number}")
        time.sleep(0.05)


def type_line(line):
    tmux("send-keys", "-t", "kelvo", "-l", line)
    tmux("send-keys", "-t", "kelvo", "Enter")


def pane(format):
    return tmux("display-message", "-p", "-t", "kelvo", format).strip()


tmux("new-session", "-d", "-s", "kelvo", "-x", "100", "-y", "30",
     "kelvo; echo exit status: $?")
try:
    # The pane stays when kelvo ends, so that its last screen can be read.
    tmux("set-option", "-t", "kelvo", "remain-on-exit", "on")
    wait_for_prompt(1)
    type_line("var x = 41")
    type_line("")
    wait_for_prompt(2)
    type_line("print(x)")
    type_line("x + 1")
    type_line("")
    wait_for_prompt(3)
    # Like any input, ":quit" ends at a blank line.
    type_line(":quit")
    type_line("")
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
