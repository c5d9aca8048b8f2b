"""Writes a program holding one `if` of N arms in another setting, and the
lines it must print.

    elif-forms.py FORM N PROGRAM EXPECTED [--run]

FORM is `loop` (the chain in a loop body, each arm adding to a total),
`method` (a method whose arms return, reading the receiver) or `strings`
(arms comparing a `String`). With `--run` the program calls `main` itself.
"""
import sys

form, n, program, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
lines, answers = [], []
if form == "loop":
    lines += ["def main():", "    var total = 0", f"    for i in range({n + 1}):",
              "        if i == 0:", "            total += 1"]
    for i in range(1, n):
        lines += [f"        elif i == {i}:", f"            total += {i + 1}"]
    lines += ["        else:", "            total -= 1", "    print(total)"]
    answers = [sum(range(1, n + 1)) - 1]
elif form == "method":
    lines += ["@fieldwise_init", "struct Table(Movable):", "    var base: Int", "",
              "    def pick(self, x: Int) -> Int:", "        if x == 0:",
              "            return self.base"]
    for i in range(1, n):
        lines += [f"        elif x == {i}:", f"            return self.base + {2 * i}"]
    lines += ["        else:", "            return -1", "", "def main():",
              "    var table = Table(7)"]
    asked = [0, n // 2, n - 1, n]
    lines += [f"    print(table.pick({x}))" for x in asked]
    answers = [7 + 2 * x if x < n else -1 for x in asked]
elif form == "strings":
    lines += ["def pick(s: String) -> Int:", '    if s == "w0":', "        return 0"]
    for i in range(1, n):
        lines += [f'    elif s == "w{i}":', f"        return {i}"]
    lines += ["    else:", "        return -1", "", "def main():"]
    asked = [0, n // 2, n - 1, n]
    lines += [f'    print(pick("w{x}"))' for x in asked]
    answers = [x if x < n else -1 for x in asked]
else:
    sys.exit(f"unknown form {form}")
if "--run" in sys.argv[5:]:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write("".join(f"{a}\n" for a in answers))
