"""Writes a program that uses N distinct string literals in each form a
literal takes (a `String`, a long `String`, a concatenation, an append, a
comparison, a span, a raised error, a method of the literal), and what it
prints.

    literal-forms.py N PROGRAM EXPECTED [--run]

With --run the program ends with a call of `main`, as a file run or
session cells read it."""

import sys

count, program, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3]
run = "--run" in sys.argv[4:]
LONG = "a literal longer than a text kept in place "

lines = ["def pick(k: Int) -> String:", '    if k == 0:', '        return "s0"']
for i in range(1, count):
    lines += [f"    elif k == {i}:", f'        return "s{i}"']
lines += ["    else:", '        return "none"', ""]
lines += ["def long(k: Int) -> String:", '    if k == 0:',
          f'        return "{LONG}0"']
for i in range(1, count):
    lines += [f"    elif k == {i}:", f'        return "{LONG}{i}"']
lines += ["    else:", '        return ""', ""]
lines += ["def fails(k: Int) raises -> Int:"]
for i in range(count):
    lines += [f"    if k == {i}:", f'        raise "error {i}"']
lines += ["    return k", ""]
lines += ["def main():", "    var total = 0", "    var s = String()"]
for i in range(count):
    lines += [f'    var a{i} = pick({i}) + "+{i}"',
              f'    s += "{i},"',
              f'    if a{i} == "s{i}+{i}":',
              "        total += 1",
              f'    var span{i} = StringSpan("span {i}")',
              f'    total += len(String(span{i})) + "find {i}".find("{i}")']
lines += [f"    for k in range({count + 1}):",
          "        total += len(pick(k)) + len(long(k))",
          "        try:",
          "            total += fails(k)",
          "        except e:",
          "            total += len(String(e))",
          f"    print(total, len(s), a0, a{count - 1}, pick({count // 2}),"
          f" long({count - 1}))"]
if run:
    lines += ["", "main()"]
open(program, "w").write("\n".join(lines) + "\n")

total = count
for i in range(count):
    total += len(f"span {i}") + len(f"find {i}") - len(str(i))
for k in range(count):
    total += len(f"s{k}") + len(f"{LONG}{k}") + len(f"error {k}")
total += len("none") + count
appended = sum(len(f"{i},") for i in range(count))
with open(expected, "w") as out:
    out.write(f"{total} {appended} s0+0 s{count - 1}+{count - 1} "
              f"s{count // 2} {LONG}{count - 1}\n")
