#!/usr/bin/env python3
"""Writes a function whose body is COUNT short counted loops one after the
other, each adding its induction variable to a sum it starts from the one
before: the kind of body a long `main` of small `for` loops gives.

    sccp-long-body.py COUNT

With `--growth N1 FILE1 N2 FILE2 N3 FILE3` it reads instead the lattices the
analysis held (its `lattices held:` debug line) at three sizes stepping as
N3 - N2 = 2 * (N2 - N1) and prints `held: linear` when the second step adds
at most 2.5 times what the first added (a square adds 4 times as much), else
`held: faster` with the counts."""
import sys

import count_growth

if sys.argv[1] == "--growth":
    count_growth.check("lattices held", "held", sys.argv[2:])
    sys.exit(0)

count = int(sys.argv[1])
lines = ["brox.func @body(%x: index) {", "  %c0 = index.constant 0",
         "  %c1 = index.constant 1", "  %c3 = index.constant 3"]
previous = "%c0"
for n in range(count):
    lines += [f"  %w{n} = index.add %x, {previous}",
              f"  %r{n} = hlcf.for [%c0 to %c3 step %c1 slt add] "
              f"(%i{n} = %c0 : index, %a{n} = %c0 : index) -> index {{",
              f"    %n{n} = index.add %i{n}, %c1",
              f"    %s{n} = index.add %a{n}, %i{n}",
              f"    hlcf.for.yield [induction_var (%n{n} : index)] "
              f"[retvals (%s{n} : index)] [iterargs ()]",
              "  }"]
    previous = f"%r{n}"
lines += [f'  "test.use"({previous}) : (index) -> ()', "  brox.return", "}"]
print("\n".join(lines))
