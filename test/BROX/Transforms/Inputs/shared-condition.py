#!/usr/bin/env python3
"""Writes a function of COUNT conditionals one after the other, all testing
the same condition and none using it inside its branches: the kind of body a
long `main` gives that takes one value's remainder on line after line, each
remainder's sign test a conditional of the one comparison. With `--used`
each branch uses the condition as well, once in the then branch and twice in
the else branch, as a long `main` does that tests one comparison on line
after line and again inside the branches.

    shared-condition.py [--used] COUNT

With `--growth N1 FILE1 N2 FILE2 N3 FILE3` it reads instead what the
condition propagation examined (its `condition propagation examined:` debug
lines, summed) at three sizes stepping as N3 - N2 = 2 * (N2 - N1) and prints
`examined: linear` when the second step adds at most 2.5 times what the first
added (a square adds 4 times as much), else `examined: faster` with the
sums."""
import re
import sys

if sys.argv[1] == "--growth":
    sizes = [int(sys.argv[i]) for i in (2, 4, 6)]
    if sizes[2] - sizes[1] != 2 * (sizes[1] - sizes[0]):
        sys.exit("the sizes must step as N3 - N2 = 2 * (N2 - N1)")
    sums = []
    for name in (sys.argv[i] for i in (3, 5, 7)):
        found = re.findall(r"condition propagation examined (\d+)",
                           open(name).read())
        if not found:
            sys.exit(f"{name}: no 'condition propagation examined' line")
        sums.append(sum(map(int, found)))
    first, second = sums[1] - sums[0], sums[2] - sums[1]
    if first > 0 and second <= 2.5 * first:
        print("examined: linear")
    else:
        print("examined: faster " + " ".join(map(str, sums)))
    sys.exit(0)

used = sys.argv[1] == "--used"
count = int(sys.argv[2 if used else 1])
lines = ["brox.func @shared(%c: !brox.scalar<bool>, %x: index) {"]
for n in range(count):
    if used:
        then = [f'    "test.use"(%x, %c) {{line = {n}}} : '
                "(index, !brox.scalar<bool>) -> ()"]
        other = [f'    "test.other"(%c, %x, %c) {{line = {n}}} : '
                 "(!brox.scalar<bool>, index, !brox.scalar<bool>) -> ()"]
    else:
        then = [f'    "test.use"(%x) {{line = {n}}} : (index) -> ()']
        other = [f'    "test.other"(%x) {{line = {n}}} : (index) -> ()']
    lines += ["  hlcf.if %c {", *then, "    hlcf.yield", "  } else {", *other,
              "    hlcf.yield", "  }"]
lines += ['  "test.use"(%c) : (!brox.scalar<bool>) -> ()', "  brox.return",
          "}"]
print("\n".join(lines))
