"""Prints a program of N distinct functions, each calling the one before it,
whose `main` prints the value at the end of the chain: N. With `--cell` the
definitions have no blank line between them, so that the REPL reads them as
one cell."""

import sys

count = int(sys.argv[1])
gap = "" if "--cell" in sys.argv else "\n"
print(f"def f0() -> Int:\n    return 1\n{gap}", end="")
for i in range(1, count):
    print(f"def f{i}() -> Int:\n    return f{i - 1}() + 1\n{gap}", end="")
print(f"def main():\n    print(f{count - 1}())")
