#!/usr/bin/env python3
"""Writes a program whose `main` reads one list literal of COUNT items, and
the output it must print: the length, a sum over the items, the first and
the last item. The items are the integers 0 to COUNT - 1 (`ints`), the
texts "s0" to "s<COUNT - 1>" (`strings`, the sum is of their lengths) or
the calls f(0) to f(COUNT - 1) of a function returning 2 * i + 1 (`calls`).
With SCRIPT, the program is also written there with a last line calling
`main`, as `kelvo FILE` runs it.

    long_literal.py [--kind=ints|strings|calls] COUNT PROGRAM EXPECTED [SCRIPT]"""

import sys


def main():
    args = sys.argv[1:]
    kind = "ints"
    if args and args[0].startswith("--kind="):
        kind = args.pop(0)[len("--kind="):]
    count, source, expected = int(args[0]), args[1], args[2]
    script = args[3] if len(args) > 3 else None
    header = ""
    if kind == "ints":
        values = list(range(count))
        items = [str(i) for i in values]
        total = sum(values)
        measure = "x"
        shown = [str(values[0]), str(values[-1])]
    elif kind == "strings":
        values = [f"s{i}" for i in range(count)]
        items = [f'"{v}"' for v in values]
        total = sum(len(v) for v in values)
        measure = "len(x)"
        shown = [values[0], values[-1]]
    elif kind == "calls":
        header = "def f(i: Int) -> Int:\n    return 2 * i + 1\n\n\n"
        values = [2 * i + 1 for i in range(count)]
        items = [f"f({i})" for i in range(count)]
        total = sum(values)
        measure = "x"
        shown = [str(values[0]), str(values[-1])]
    else:
        sys.exit(f"unknown kind '{kind}'")
    program = (header + "def main():\n"
               f"    var xs = [{', '.join(items)}]\n"
               "    var total = 0\n"
               "    for x in xs:\n"
               f"        total += {measure}\n"
               "    print(len(xs), total, xs[0], xs[len(xs) - 1])\n")
    with open(source, "w") as f:
        f.write(program)
    if script:
        with open(script, "w") as f:
            f.write(program + "\n\nmain()\n")
    with open(expected, "w") as f:
        f.write(f"{count} {total} {shown[0]} {shown[1]}\n")


main()
