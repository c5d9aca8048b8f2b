"""Writes a function whose `if` has N - 1 `elif` arms, arm i answering 2 * i,
and a `main` that prints its answer for the first arm, a middle one, the
last one and a value no arm takes, and the answers it must print.

    elif-chain.py N PROGRAM EXPECTED [--run]

With `--run` the program calls `main` itself, as a file run or a session's
cell needs.
"""
import sys

n, program, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3]
lines = ["def pick(x: Int) -> Int:", "    if x == 0:", "        return 0"]
for i in range(1, n):
    lines += [f"    elif x == {i}:", f"        return {2 * i}"]
lines += ["    else:", "        return -1", "", "def main():"]
asked = [0, n // 2, n - 1, n]
lines += [f"    print(pick({x}))" for x in asked]
if "--run" in sys.argv[4:]:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write("".join(f"{2 * x if x < n else -1}\n" for x in asked))
