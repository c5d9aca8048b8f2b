"""Writes a program whose functions update one variable on COUNT lines, and
the output it prints to EXPECTED: `main` updates a variable that starts at
a constant, `bump` one that starts at its argument, given at run time, so
that the chain does not start from a known value. The updates cycle through
`+=`, `-=` and `^=` with small constants. With `--run` a last line calls
`main()`, as a file run needs."""

import sys

count, source, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3]
updates = [("+=", lambda x, k: x + k, 3), ("-=", lambda x, k: x - k, 1),
           ("^=", lambda x, k: x ^ k, 2), ("+=", lambda x, k: x + k, 1)]
lines = []
value = 0
for i in range(count):
    op, apply, k = updates[i % len(updates)]
    lines.append(f"    x {op} {k}\n")
    value = apply(value, k)
body = "".join(lines)
start = 7
bumped = start
for i in range(count):
    op, apply, k = updates[i % len(updates)]
    bumped = apply(bumped, k)
with open(source, "w") as out:
    out.write("from std.sys import argv\n\n\n")
    out.write(f"def bump(start: Int) -> Int:\n    var x = start\n{body}"
              "    return x\n\n\n")
    out.write(f"def main() raises:\n    var x = 0\n{body}    print(x)\n"
              f"    print(bump(len(argv()) + {start - 1}))\n")
    if "--run" in sys.argv:
        out.write("\n\nmain()\n")
with open(expected, "w") as out:
    out.write(f"{value}\n{bumped}\n")
