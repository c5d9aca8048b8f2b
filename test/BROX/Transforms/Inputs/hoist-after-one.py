#!/usr/bin/env python3
"""Writes a function of COUNT conditionals one after the other, each holding
a product of the two values the function computes first: every product is
hoisted to just after the later of them, which the pass tells by their order, the place a long `main` hoists the remainders of
one value to, line after line.

    hoist-after-one.py COUNT

With `--growth N1 FILE1 N2 FILE2 N3 FILE3` it reads instead how many keys
the pass gave to keep the order (its `keys given` debug line) at three sizes
and prints `given: linear` or `given: faster` (see count_growth.py)."""
import sys

import count_growth

if sys.argv[1] == "--growth":
    count_growth.check("keys given", "given", sys.argv[2:])
    sys.exit(0)

count = int(sys.argv[1])
lines = ["brox.func @one(%c: !brox.scalar<bool>, %x: index) {",
         "  %r = index.add %x, %x", "  %p = index.mul %x, %x"]
for n in range(count):
    lines += ["  hlcf.if %c {", f"    %q{n} = index.mul %p, %r",
              f'    "test.use"(%q{n}) : (index) -> ()', "    hlcf.yield",
              "  } else {", "    hlcf.yield", "  }"]
lines += ["  brox.return", "}"]
print("\n".join(lines))
