"""Writes a program whose struct S<i> holds S<i-1> twice, S0 holding one Int
(a value of S<n> has 2^n leaves), with `main` building x0 .. x<n> from
copies, then the lines of the file given second, then a call of `main`
when asked (`--call`)."""
import sys

depth = int(sys.argv[1])
lines = ["@fieldwise_init", "struct S0(Copyable):", "    var v: Int", ""]
for level in range(1, depth + 1):
    lines += ["@fieldwise_init", f"struct S{level}(Copyable):",
              f"    var a: S{level - 1}", f"    var b: S{level - 1}", ""]
lines += ["", "def main():", "    var x0 = S0(7)"]
for level in range(1, depth + 1):
    lines.append(f"    var x{level} = S{level}(x{level - 1}.copy(), "
                 f"x{level - 1}.copy())")
with open(sys.argv[2]) as tail:
    lines += ["    " + line.rstrip("\n") for line in tail if line.strip()]
if "--call" in sys.argv[3:]:
    lines += ["", "", "main()"]
print("\n".join(lines))
