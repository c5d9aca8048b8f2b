#!/usr/bin/python3
"""Writes a damaged copy of a file.

    patch.py FILE MARKER SKIP HEX OUT
        Finds the only occurrence of the hexadecimal MARKER in FILE, replaces
        the bytes SKIP bytes after its end with HEX and writes the result to
        OUT, as damage.py's patch mode does before it reads the file back.
"""
import sys

path, marker, skip, replacement, out = sys.argv[1:6]
data = open(path, "rb").read()
marker = bytes.fromhex(marker)
replacement = bytes.fromhex(replacement)
if data.count(marker) != 1:
    sys.exit("marker found %d times" % data.count(marker))
at = data.index(marker) + len(marker) + int(skip)
open(out, "wb").write(data[:at] + replacement + data[at + len(replacement):])
