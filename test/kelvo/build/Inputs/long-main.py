# Writes a `main` of N lines that update 16 variables and new locals, all
# computed from `len(argv())`, and the line it prints when the program gets
# ARGC arguments in all, worked out here. With `--run` the program calls
# `main` itself.
import sys

n, argc, program, expected = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
lines = ["from std.sys import argv", "", "", "def main():", "    var v = len(argv())"]
v = argc
vs = [v + j for j in range(16)]
lines += [f"    var v{j} = v + {j}" for j in range(16)]
for i in range(n):
    j, k = i % 16, (i + 1) % 16
    if i % 2 == 0:
        lines += [f"    var w{i} = v{j} + {i}", f"    v += w{i}"]
        v += vs[j] + i
    else:
        lines.append(f"    v{j} += v{k} % 100 + {i}")
        vs[j] += vs[k] % 100 + i
lines.append("    print(v, " + " + ".join(f"v{j}" for j in range(16)) + ")")
if "--run" in sys.argv[5:]:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write(f"{v} {sum(vs)}\n")
