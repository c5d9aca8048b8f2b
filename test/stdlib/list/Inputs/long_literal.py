#!/usr/bin/env python3
"""Writes a program whose `main` sums one list literal of the integers 0 to
COUNT - 1, and the output it must print: the length, the sum, the first
and the last element.

    long_literal.py COUNT PROGRAM EXPECTED"""

import sys


def main():
    count, source, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    items = ", ".join(str(i) for i in range(count))
    with open(source, "w") as f:
        f.write("def main():\n"
                f"    var xs = [{items}]\n"
                "    var total = 0\n"
                "    for x in xs:\n"
                "        total += x\n"
                "    print(len(xs), total, xs[0], xs[len(xs) - 1])\n")
    with open(expected, "w") as f:
        f.write(f"{count} {sum(range(count))} 0 {count - 1}\n")


main()
