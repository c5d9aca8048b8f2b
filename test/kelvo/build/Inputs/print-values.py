"""Writes a `main` holding one `print` of COUNT values to PROGRAM, and the
line it prints to EXPECTED.

    print-values.py KIND COUNT PROGRAM EXPECTED [--run] [--loop]

KIND `ints` prints the integers 0 to COUNT - 1; `texts` the texts `t0` to
`tCOUNT-1` written as literals; `mixed` cycles through an
integer, a negative one, a text and a truth value; `typed` through an `Int`,
a `String` made for the call and a `Float64` variable; `dropped` through a
value whose type prints when it is destroyed and three truth values, and
EXPECTED then also holds what the destroyed values print, last first. With
`--run` the program calls `main` itself, as a file run or a session's cell
needs; with `--loop` the `print` runs in a loop of three turns, its turn
first.
"""
import sys

kind, count, program, expected = (sys.argv[1], int(sys.argv[2]), sys.argv[3],
                                  sys.argv[4])
values, shown, lines = [], [], ["def main():"]
dropped = []
if kind == "dropped":
    lines = [
        "struct Noisy(Stringable, Movable):",
        "    var name: String",
        "",
        "    def __init__(out self, var name: String):",
        "        self.name = name^",
        "",
        "    def __str__(self) -> String:",
        "        return self.name.copy()",
        "",
        "    def __deinit__(deinit self):",
        '        print("drop", self.name)',
        "",
        "",
    ] + lines
loop = "--loop" in sys.argv[5:]
if kind == "typed":
    lines += ["    var f: Float64 = 2.5"]
for i in range(count):
    if kind == "typed":
        value, text = [(str(i), str(i)), (f'String("t{i}")', f"t{i}"),
                       ("f", "2.5")][i % 3]
        values.append(value), shown.append(text)
        continue
    if kind == "dropped":
        if i % 4 == 0:
            values.append(f'Noisy("n{i}")'), shown.append(f"n{i}")
            dropped.append(f"drop n{i}")
        else:
            truth = "True" if i % 8 == 3 else "False"
            values.append(truth), shown.append(truth)
        continue
    form = {"ints": 0, "texts": 2}.get(kind, i % 4)
    if form == 0:
        values.append(str(i)), shown.append(str(i))
    elif form == 1:
        values.append(f"-{i}"), shown.append(f"-{i}")
    elif form == 2:
        values.append(f'"t{i}"'), shown.append(f"t{i}")
    else:
        truth = "True" if i % 8 == 3 else "False"
        values.append(truth), shown.append(truth)
if loop:
    lines += ["    for turn in range(3):", f"        print(turn, {', '.join(values)})"]
else:
    lines += [f"    print({', '.join(values)})"]
if "--run" in sys.argv[5:]:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    for turn in range(3) if loop else [None]:
        out.write(" ".join(([str(turn)] if loop else []) + shown) + "\n")
        out.writelines(line + "\n" for line in reversed(dropped))
