"""Writes a program holding one `if` of N arms in another setting, and the
lines it must print.

    elif-forms.py FORM N PROGRAM EXPECTED [--run]

FORM is `loop` (the chain in a loop body, each arm adding to a total),
`method` (a method whose arms return, reading the receiver), `strings`
(arms comparing a `String`), `exits` (in a loop body, arms that continue,
break or add), `returns` (in a loop body, arms returning from the function),
`texts` (arms answering a `String`), `assigns` (arms assigning a text
literal to a `String` variable), `appends` (arms appending a text literal to
a `String`), `textloop` (in a loop body, arms appending to a `String`),
`generic` (a function with a compile-time parameter whose arms answer from
it, asked at two values), `whiles` (in a `while` loop, arms returning from
the function), `looping` (in a method's loop, arms comparing with a field
read before it and returning) or `nested` (in a loop of a nested function,
arms comparing with a captured value and returning). With `--run` the
program calls `main` itself.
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
elif form == "exits":
    # Multiples of 3 continue, the arm of n - 1 breaks, the others add.
    lines += ["def main():", "    var total = 0", f"    for i in range({n + 5}):",
              "        if i == 0:", "            continue"]
    total = 0
    for i in range(1, n):
        lines.append(f"        elif i == {i}:")
        if i == n - 1:
            lines.append("            break")
        elif i % 3 == 0:
            lines.append("            continue")
        else:
            lines.append(f"            total += {i}")
            total += i
    lines += ["        else:", "            total -= 1000", "    print(total)"]
    answers = [total]
elif form == "returns":
    lines += ["def find(x: Int) -> Int:", "    for turn in range(3):",
              "        if x == 0:", "            return turn"]
    for i in range(1, n):
        lines += [f"        elif x == {i} + turn:", f"            return {i} * 10 + turn"]
    lines += ["        else:", "            continue", "    return -1", "",
              "def main():"]
    asked = [0, n // 2, n - 1, n, n + 1, n + 5]
    lines += [f"    print(find({x}))" for x in asked]
    for x in asked:
        answer = -1
        for turn in range(3):
            if x == 0:
                answer = turn
                break
            hit = [i for i in range(1, n) if x == i + turn]
            if hit:
                answer = hit[0] * 10 + turn
                break
        answers.append(answer)
elif form in ("whiles", "looping", "nested"):
    # Arm i matches `i + turn` in turns 0 to 2, with the value asked shifted
    # by 5 in the method.
    base = 5 if form == "looping" else 0
    if form == "whiles":
        lines += ["def find(x: Int) -> Int:", "    var turn = 0",
                  "    while turn < 3:"]
    elif form == "looping":
        lines += ["@fieldwise_init", "struct Table(Movable):",
                  "    var base: Int", "", "    def find(self, x: Int) -> Int:",
                  "        var base = self.base", "        for turn in range(3):"]
    else:
        lines += ["def find(x: Int) -> Int:",
                  "    def inner(turns: Int) {imm x} -> Int:",
                  "        for turn in range(turns):"]
    indent = "        " if form == "whiles" else "            "
    shift = "base + " if form == "looping" else ""
    lines += [f"{indent}if x == {shift}turn:", f"{indent}    return turn"]
    for i in range(1, n):
        lines += [f"{indent}elif x == {shift}{i} + turn:",
                  f"{indent}    return {i} * 10 + turn"]
    if form == "whiles":
        lines += ["        turn += 1", "    return -1"]
    elif form == "looping":
        lines += ["        return -1"]
    else:
        lines += ["        return -1", "    return inner(3)"]
    lines += ["", "def main():"]
    if form == "looping":
        lines.append("    var table = Table(5)")
    asked = [0, 2, n // 2, n - 1, n + 1, n + 2, -1]
    call = "table.find" if form == "looping" else "find"
    lines += [f"    print({call}({x + base}))" for x in asked]
    for x in asked:
        answer = -1
        for turn in range(3):
            if x == turn:
                answer = turn
                break
            if 1 <= x - turn < n:
                answer = (x - turn) * 10 + turn
                break
        answers.append(answer)
elif form == "texts":
    lines += ["def name(x: Int) -> String:", "    if x == 0:", '        return "w0"']
    for i in range(1, n):
        lines += [f"    elif x == {i}:", f'        return "w{i}"']
    lines += ["    else:", '        return "none"', "", "def main():"]
    asked = [0, n // 2, n - 1, n]
    lines += [f"    print(name({x}))" for x in asked]
    answers = [f"w{x}" if x < n else "none" for x in asked]
elif form in ("assigns", "appends"):
    # Arm i gives "w<i>", assigned or appended to "a".
    first = "var s: String" if form == "assigns" else 'var s = String("a")'
    op, start = ("=", "") if form == "assigns" else ("+=", "a")
    lines += ["def name(x: Int) -> String:", f"    {first}", "    if x == 0:",
              f'        s {op} "w0"']
    for i in range(1, n):
        lines += [f"    elif x == {i}:", f'        s {op} "w{i}"']
    lines += ["    else:", f'        s {op} "none"', "    return s^", "",
              "def main():"]
    asked = [0, n // 2, n - 1, n]
    lines += [f"    print(name({x}))" for x in asked]
    answers = [start + (f"w{x}" if x < n else "none") for x in asked]
elif form == "textloop":
    # Turn k appends "w<k>" for the first n turns, then "-".
    turns = n + 2
    lines += ["def main():", "    var s = String()", f"    for k in range({turns}):",
              "        if k == 0:", '            s += "w0"']
    for i in range(1, n):
        lines += [f"        elif k == {i}:", f'            s += "w{i}"']
    lines += ["        else:", '            s += "-"', "    print(s)"]
    answers = ["".join(f"w{i}" for i in range(n)) + "--"]
elif form == "generic":
    lines += ["def pick[k: Int](x: Int) -> Int:", "    var r: Int", "    if x == 0:",
              "        r = k"]
    for i in range(1, n):
        lines += [f"    elif x == {i}:", f"        r = k + {i}"]
    lines += ["    else:", "        r = -k", "    return r", "", "def main():"]
    asked = [(3, 0), (3, n - 1), (5, n // 2), (5, n)]
    lines += [f"    print(pick[{k}]({x}))" for k, x in asked]
    answers = [k + x if x < n else -k for k, x in asked]
else:
    sys.exit(f"unknown form {form}")
if "--run" in sys.argv[5:]:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write("".join(f"{a}\n" for a in answers))
