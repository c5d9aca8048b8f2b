#!/usr/bin/python3
"""Damages a bytecode file and reads it back with zarn-opt.

    damage.py truncate ZARN_OPT FILE
        Reads every proper non-empty prefix of FILE (an empty file is an
        empty module in text); each must fail with an error message and exit
        status 1, never a crash. Prints a summary.
    damage.py patch ZARN_OPT FILE MARKER SKIP HEX
        Finds the only occurrence of the hexadecimal MARKER, replaces the
        bytes SKIP bytes after its end with HEX, reads the result and prints
        zarn-opt's exit status and error output.
"""
import os
import subprocess
import sys
import tempfile


def read(zarn_opt, data):
    with tempfile.NamedTemporaryFile(suffix=".mlirbc", delete=False) as out:
        out.write(data)
        path = out.name
    try:
        return subprocess.run([zarn_opt, "-allow-unregistered-dialect", path],
                              capture_output=True, text=True,
                              errors="replace")
    finally:
        os.unlink(path)


def main():
    mode, zarn_opt, path = sys.argv[1:4]
    data = open(path, "rb").read()
    if mode == "truncate":
        bad = 0
        for size in range(1, len(data)):
            run = read(zarn_opt, data[:size])
            if run.returncode != 1 or "error" not in run.stderr:
                bad += 1
                print("prefix of %d bytes: status %d" % (size, run.returncode))
        print("%d truncations, %d not failing cleanly" % (len(data) - 1, bad))
        return
    marker = bytes.fromhex(sys.argv[4])
    skip = int(sys.argv[5])
    replacement = bytes.fromhex(sys.argv[6])
    if data.count(marker) != 1:
        sys.exit("marker found %d times" % data.count(marker))
    at = data.index(marker) + len(marker) + skip
    damaged = data[:at] + replacement + data[at + len(replacement):]
    run = read(zarn_opt, damaged)
    print("status %d" % run.returncode)
    sys.stdout.write(run.stderr)


main()
