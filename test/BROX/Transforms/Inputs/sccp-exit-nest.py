#!/usr/bin/env python3
"""Writes a function whose body is a nest of DEPTH loops, labelled l0 to
l<DEPTH - 1>, each leaving the outermost loop from a conditional and then
holding the next: the loops a deeply nested search with an early exit
gives.

    sccp-exit-nest.py DEPTH

With `--growth N1 FILE1 N2 FILE2 N3 FILE3` it reads instead the operations
the analysis looked at (its `operations looked at:` debug line) at three
depths stepping as N3 - N2 = 2 * (N2 - N1) and prints `looked at: linear`
when the second step adds at most 2.5 times what the first added (a square
adds 4 times as much), else `looked at: faster` with the counts."""
import re
import sys

if sys.argv[1] == "--growth":
    sizes = [int(sys.argv[i]) for i in (2, 4, 6)]
    if sizes[2] - sizes[1] != 2 * (sizes[1] - sizes[0]):
        sys.exit("the sizes must step as N3 - N2 = 2 * (N2 - N1)")
    counts = []
    for name in (sys.argv[i] for i in (3, 5, 7)):
        found = re.findall(r"operations looked at: (\d+)", open(name).read())
        if len(found) != 1:
            sys.exit(f"{name}: expected one 'operations looked at' line")
        counts.append(int(found[0]))
    first, second = counts[1] - counts[0], counts[2] - counts[1]
    if first > 0 and second <= 2.5 * first:
        print("looked at: linear")
    else:
        print("looked at: faster " + " ".join(map(str, counts)))
    sys.exit(0)

depth = int(sys.argv[1])
lines = ["brox.func @nest(%b: !brox.scalar<bool>) {"]
indent = "  "
for k in range(depth):
    lines += [f'{indent}hlcf.loop "l{k}" {{',
              f"{indent}  hlcf.if %b {{",
              f'{indent}    hlcf.break "l0"',
              f"{indent}  }} else {{",
              f"{indent}    hlcf.yield",
              f"{indent}  }}"]
    indent += "  "
for k in reversed(range(depth)):
    lines.append(f"{indent}hlcf.break")
    indent = indent[:-2]
    lines.append(f"{indent}}}")
lines += ["  brox.return", "}"]
print("\n".join(lines))
