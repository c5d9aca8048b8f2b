"""Writes a program holding one nest N deep, and the lines it must print.

    manager-nest.py FORM N PROGRAM EXPECTED [--run]

FORM is `with` (one `with` of N managers, each nested in the one before,
whose targets the body reads and two of which are read after it, left each
way a body can leave: its end, `return`, `break`, `continue` and an error)
or `if` (N ifs nested one in the other, each assigning a variable read only
in the innermost, which assigns eight more read after the nest) or `loopif`
(such a nest of N ifs as a loop's body, each variable assigned on every turn
before the innermost reads it). With `--run` the program calls `main`
itself.
"""
import sys

form, n, program, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
lines, answers = ["from std.sys import argv", ""], []
if form == "with":
    lines += [
        "struct G:",
        "    var k: Int",
        "",
        "    def __init__(out self, k: Int):",
        "        self.k = k",
        "",
        "    def __enter__(self) -> Int:",
        "        return self.k + 1",
        "",
        "    def __exit__(self):",
        "        print(\"exit\", self.k)",
        "",
        "",
        "def fail(k: Int) raises -> Int:",
        "    raise Error(\"failed at \" + String(k))",
        "",
        "",
        "def run(how: Int) raises -> Int:",
        "    var s = 0",
        "    var last = 0",
    ]
    lines += [f"    var g{i}: Int" for i in range(n)]
    lines += ["    for turn in range(2):",
              "        with " + ", ".join(f"G({i}) as g{i}" for i in range(n)) + ":"]
    lines += [f"            s += g{i}" for i in range(n)]
    lines += [
        "            if how == 1:",
        "                return s",
        "            if how == 2:",
        "                break",
        "            if how == 3 and turn == 0:",
        "                continue",
        "            if how == 4:",
        f"                s += fail(g{n - 1})",
        "            s += 1",
        f"        last = g0 + g{n - 1}",
        "    print(\"last\", last)",
        "    return s",
        "",
        "",
        "def main():",
        "    for how in range(5):",
        "        try:",
        "            print(\"run\", how, run(how))",
        "        except e:",
        "            print(\"caught\", e)",
    ]
    total = n * (n + 1) // 2
    exits = [f"exit {k}" for k in range(n - 1, -1, -1)]
    answers += exits * 2 + [f"last {n + 1}", f"run 0 {2 * total + 2}"]
    answers += exits + [f"run 1 {total}"]
    answers += exits + ["last 0", f"run 2 {total}"]
    answers += exits * 2 + [f"last {n + 1}", f"run 3 {2 * total + 1}"]
    answers += exits + [f"caught failed at {n}"]
elif form == "if":
    k = 1  # len(argv()) with no arguments
    lines += ["def run(k: Int) -> Int:", "    var s = 0"]
    lines += [f"    var x{j} = 0" for j in range(8)]
    lines += [f"    var y{i}: Int" for i in range(n)]
    for i in range(n):
        lines += [" " * (4 + i) + f"if k < {1000 + i}:",
                  " " * (5 + i) + f"y{i} = k + {i}"]
    lines += [" " * (4 + n) + f"s += y{i}" for i in range(n)]
    lines += [" " * (4 + n) + f"x{j} = k + {j}" for j in range(8)]
    lines += [f"    s += x{j}" for j in range(8)]
    lines += ["    return s", "", "", "def main():",
              "    print(\"if\", run(len(argv())))"]
    answers = [f"if {n * k + n * (n - 1) // 2 + 8 * k + 28}"]
elif form == "loopif":
    k = 1  # len(argv()) with no arguments
    lines += ["def run(k: Int) -> Int:", "    var s = 0"]
    lines += [f"    var y{i}: Int" for i in range(n)]
    lines.append("    for turn in range(3):")
    for i in range(n):
        lines += [" " * (8 + i) + f"if k < {1000 + i}:",
                  " " * (9 + i) + f"y{i} = k + {i} + turn"]
    lines += [" " * (8 + n) + f"s += y{i}" for i in range(n)]
    lines += ["    return s", "", "", "def main():",
              "    print(\"loopif\", run(len(argv())))"]
    answers = [f"loopif {3 * (n * k + n * (n - 1) // 2) + 3 * n}"]
else:
    sys.exit("unknown form " + form)
if "--run" in sys.argv[5:]:
    lines += ["", "", "main()"]
with open(program, "w") as f:
    f.write("\n".join(lines) + "\n")
with open(expected, "w") as f:
    f.write("".join(f"{line}\n" for line in answers))
