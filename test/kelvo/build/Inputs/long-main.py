# Writes a `main` of N lines that update 16 variables and new locals, all
# computed from `len(argv())`, and the line it prints when the program gets
# ARGC arguments in all, worked out here. With `--run` the program calls
# `main` itself. With `--kinds=mixed` the lines also hold conditionals (one
# on a comparison every one of them repeats, which is taken again inside
# their branches, and one on a value the lines change), short `for` loops,
# appends to a list, appends to a string and calls; the program then prints
# the list's length and sum and the string as well.
#
#   long-main.py N ARGC PROGRAM EXPECTED [--run] [--kinds=plain|mixed]
import sys

n, argc, program, expected = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
options = sys.argv[5:]
kinds = "plain"
for option in options:
    if option.startswith("--kinds="):
        kinds = option[len("--kinds="):]
if kinds not in ("plain", "mixed"):
    sys.exit(f"unknown kinds '{kinds}'; use plain or mixed")
mixed = kinds == "mixed"

lines = ["from std.sys import argv", "", ""]
if mixed:
    lines += ["def mix(a: Int, b: Int) -> Int:", "    return a % 1000 + b",
              "", ""]
lines += ["def main():", "    var v = len(argv())"]
v = argc
vs = [v + j for j in range(16)]
lines += [f"    var v{j} = v + {j}" for j in range(16)]
if mixed:
    lines += ["    var n = v", "    var xs = List[Int]()", "    var s = String()"]
xs, s = [], ""
for i in range(n):
    j, k = i % 16, (i + 1) % 16
    kind = i % 8 if mixed else i % 2
    if kind == 0:
        lines += [f"    var w{i} = v{j} + {i}", f"    v += w{i}"]
        v += vs[j] + i
    elif kind == 1:
        lines.append(f"    v{j} += v{k} % 100 + {i}")
        vs[j] += vs[k] % 100 + i
    elif kind == 2:
        # The same comparison on every such line, and again in the branches.
        lines += ["    if n % 3 == 0:",
                  f"        v{j} += {i} if n % 3 == 0 else 1",
                  "    else:",
                  f"        v{k} += 2 if n % 3 == 0 else {i % 5}"]
        if argc % 3 == 0:
            vs[j] += i
        else:
            vs[k] += i % 5
    elif kind == 3:
        lines += ["    for t in range(3):", f"        v{j} += t + v{k} % 7"]
        for t in range(3):
            vs[j] += t + vs[k] % 7
    elif kind == 4:
        lines.append(f"    xs.append(v{j} % 97)")
        xs.append(vs[j] % 97)
    elif kind == 5:
        lines.append(f"    s += String(v{k} % 10)")
        s += str(vs[k] % 10)
    elif kind == 6:
        lines.append(f"    v{j} = mix(v{j}, {i})")
        vs[j] = vs[j] % 1000 + i
    else:
        lines += [f"    if v{j} % 3 == 0:", f"        v{k} += {i}", "    else:",
                  f"        v{k} += 1"]
        vs[k] += i if vs[j] % 3 == 0 else 1
lines.append("    print(v, " + " + ".join(f"v{j}" for j in range(16)) + ")")
if mixed:
    lines += ["    var total = 0", "    for t in range(len(xs)):",
              "        total += xs[t]", "    print(len(xs), total)",
              "    print(s)"]
if "--run" in options:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write(f"{v} {sum(vs)}\n")
    if mixed:
        out.write(f"{len(xs)} {sum(xs)}\n{s}\n")
