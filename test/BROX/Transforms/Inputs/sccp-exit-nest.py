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
import sys

import count_growth

if sys.argv[1] == "--growth":
    count_growth.check("operations looked at", "looked at", sys.argv[2:])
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
