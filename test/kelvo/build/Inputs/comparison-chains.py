"""Writes a program whose one expression chains N calls that each note
their argument in a list, and the lines it must print.

    comparison-chains.py FORM N PROGRAM EXPECTED

FORM is `chain` (`f(log, 0) < f(log, 1) < ...`, every link true), `and`
(comparisons of calls joined by `and`, every one true), `or` (joined by
`or`, every one false), `elif` (an `if` whose arms each compare two calls,
none true), `method` (the chain in a method, over a field of the receiver)
or `cells` (a session's cells: the function, the list, the chain and the
count). Every call runs, so the program prints the answer and N (2 N for
`elif`).
"""
import sys

form, n, program, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
note = ["def f(mut log: List[Int], x: Int) -> Int:", "    log.append(x)",
        "    return x", ""]
chain = " < ".join(f"f(log, {i})" for i in range(n))
lines, answers = list(note), ["True", str(n)]
if form == "cells":
    lines += ["var log = List[Int]()", "", f"print({chain})", "",
              "print(len(log))", ""]
else:
    if form == "method":
        lines += ["struct Checker:", "    var base: Int", "",
                  "    def __init__(out self, base: Int):",
                  "        self.base = base", "",
                  "    def check(self, mut log: List[Int]) -> Bool:",
                  "        return " + " < ".join(
                      f"f(log, self.base + {i})" for i in range(n)), ""]
    lines += ["def main():", "    var log = List[Int]()"]
    if form == "chain":
        lines += [f"    print({chain})"]
    elif form == "and":
        lines += ["    print(" + " and ".join(
            f"f(log, {i}) < {i + 1}" for i in range(n)) + ")"]
    elif form == "or":
        lines += ["    print(" + " or ".join(
            f"f(log, {i}) > {i + 1}" for i in range(n)) + ")"]
        answers = ["False", str(n)]
    elif form == "elif":
        for i in range(n):
            lines += [f"    {'if' if i == 0 else 'elif'} "
                      f"f(log, {2 * i}) > f(log, {2 * i + 1}):",
                      f"        print({i})"]
        lines += ["    else:", "        print(-1)"]
        answers = ["-1", str(2 * n)]
    elif form == "method":
        lines += ["    var checker = Checker(0)", "    print(checker.check(log))"]
    else:
        sys.exit(f"unknown form '{form}'")
    lines += ["    print(len(log))"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write("\n".join(answers) + "\n")
