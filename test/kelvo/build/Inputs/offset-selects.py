"""Counts the selects in LLVM IR that choose between a value and that value
offset (`select c, x + y, x`, `select c, x, x - y`, ...).

    offset-selects.py FILE

Prints `offset selects: N`. An operand is looked up among the definitions
above the select in its function, where the IR of a body in order has it.
"""
import re
import sys

DEFINITION = re.compile(r"^\s*(%[\w.]+) = (add|sub)(?: nuw| nsw)* i64 (%[\w.]+|-?\d+), (%[\w.]+|-?\d+)$")
SELECT = re.compile(r"^\s*%[\w.]+ = select i1 [^,]+, i64 (%[\w.]+), i64 (%[\w.]+)$")

offsets = {}
count = 0
for line in open(sys.argv[1]):
    line = line.rstrip()
    if line.startswith("define "):
        offsets = {}
    found = DEFINITION.match(line)
    if found:
        name, op, lhs, rhs = found.groups()
        offsets[name] = {lhs, rhs} if op == "add" else {lhs}
        continue
    found = SELECT.match(line)
    if found:
        a, b = found.groups()
        count += b in offsets.get(a, ()) or a in offsets.get(b, ())
print(f"offset selects: {count}")
