"""Writes a long program of one of two forms to SOURCE, and the line it
prints to EXPECTED, worked out here by running the same statements:

- `mixed`: a `main` of COUNT lines cycling through a new local, an update of
  one of 16 variables, an `if`/`else`, a `for` loop of three turns, an
  append to a list, an append to a text and a call; every value starts from
  the argument count, known only at run time.
- `functions`: COUNT four-line functions, each summing a `for` loop, called
  50 to a caller; `generic` has one function with a parameter instead,
  instantiated at COUNT values.

With `--run` a last line calls `main()`, as a file run needs; with
`--in-loop` the mixed lines are the body of a loop of one turn."""

import sys

kind, count, source, expected = (sys.argv[1], int(sys.argv[2]), sys.argv[3],
                                 sys.argv[4])
run = "--run" in sys.argv[5:]
indent = "    " if "--in-loop" in sys.argv[5:] else ""
out = ["from std.sys import argv\n\n\n"]

if kind in ("functions", "generic"):
    def weight(f):
        return f if kind == "generic" else f % 7 + 1
    if kind == "functions":
        for f in range(count):
            out.append(f"def f{f}(k: Int) -> Int:\n    var t = 0\n"
                       f"    for i in range(k):\n        t += i * {weight(f)}\n"
                       "    return t\n\n\n")
    else:
        out.append("def g[n: Int](k: Int) -> Int:\n    var t = 0\n"
                   "    for i in range(k):\n        t += i * n\n"
                   "    return t\n\n\n")
    callers = (count + 49) // 50
    for c in range(callers):
        out.append(f"def caller{c}(k: Int) -> Int:\n    var t = 0\n")
        for f in range(c * 50, min(count, c * 50 + 50)):
            out.append(f"    t += f{f}(k)\n" if kind == "functions" else
                       f"    t += g[{f}](k)\n")
        out.append("    return t\n\n\n")
    out.append("def main():\n    var k = len(argv()) + 2\n    var t = 0\n")
    for c in range(callers):
        out.append(f"    t += caller{c}(k)\n")
    out.append("    print(t)\n")
    # With no arguments k is 3, and each loop adds 0 + 1 + 2 times its weight.
    result = str(sum(3 * weight(f) for f in range(count)))
else:
    out.append("def helper(a: Int, b: Int) -> Int:\n    return a * 3 + b\n\n\n"
               "def main():\n    var v = len(argv())\n")
    # The values the program computes, with no arguments.
    v = 1
    vs = [v + j for j in range(16)]
    for j in range(16):
        out.append(f"    var v{j} = v + {j}\n")
    out.append("    var xs = List[Int]()\n    var s = String()\n")
    if indent:
        out.append("    for _ in range(1):\n")
    xs, s = [], ""
    lines, i = 0, 0
    while lines < count:
        j = i % 16
        step = i % 7
        if step == 0:
            text = f"    var w{i} = v{j} + {i}\n    v += w{i}\n"
            v += vs[j] + i
        elif step == 1:
            text = f"    v{j} += v{(j + 1) % 16} % 100 + {i}\n"
            vs[j] += vs[(j + 1) % 16] % 100 + i
        elif step == 2:
            text = (f"    if v{j} % 3 == 0:\n        v += {i}\n"
                    "    else:\n        v += 1\n")
            v += i if vs[j] % 3 == 0 else 1
        elif step == 3:
            text = f"    for i{i} in range(3):\n        v{j} += i{i}\n"
            vs[j] += 3
        elif step == 4:
            text = "    xs.append(v % 97)\n"
            xs.append(v % 97)
        elif step == 5:
            text = "    s += String(v % 10)\n"
            s += str(v % 10)
        else:
            text = f"    v = helper(v % 1000, v{j})\n"
            v = v % 1000 * 3 + vs[j]
        out.append("".join(indent + line + "\n"
                           for line in text.splitlines()))
        lines += text.count("\n")
        i += 1
    total = " + ".join(f"v{j}" for j in range(16))
    out.append("    var listed = 0\n    for x in xs:\n        listed += x\n"
               f"    print(v, len(xs), listed, len(s), {total})\n")
    result = f"{v} {len(xs)} {sum(xs)} {len(s)} {sum(vs)}"

if run:
    out.append("\n\nmain()\n")
with open(source, "w") as f:
    f.write("".join(out))
with open(expected, "w") as f:
    f.write(result + "\n")
