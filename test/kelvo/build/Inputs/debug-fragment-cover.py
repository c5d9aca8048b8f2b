"""Summarises what llvm-dwarfdump says of the location of one variable.

Reads `llvm-dwarfdump --name=VAR` output and prints, for the first variable
of that name, either "single location" or the number of location-list
entries, and then for the widest entry the number of pieces that have a
location and the bytes they describe.

usage: debug-fragment-cover.py LABEL < dump
"""
import re
import sys

text = sys.stdin.read()
start = text.index("DW_AT_location")
end = text.index("DW_AT_name", start)
location = text[start:end]
entries = re.findall(r"\[0x[0-9a-f]+, 0x[0-9a-f]+\): ([^\n]*)", location)
if entries:
    kind = f"{len(entries)} entries"
else:
    entries = [location[location.index("(") + 1:location.rindex(")")]]
    kind = "single location"


def described(entry):
    pieces, size = 0, 0
    located = False
    for op in (part.strip() for part in entry.split(",")):
        if op.startswith("DW_OP_piece"):
            if located:
                pieces += 1
                size += int(op.split()[1].rstrip(")"), 0)
            located = False
        else:
            located = True
    return pieces, size


pieces, size = max(described(entry) for entry in entries)
print(f"{sys.argv[1]}: {kind}; {pieces} pieces located, {size} bytes")
