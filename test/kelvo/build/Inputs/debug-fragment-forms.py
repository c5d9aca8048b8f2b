"""Writes a program that builds a value of N Int fields and prints three.

usage: debug-fragment-forms.py struct|tuple N OUT.zarn
"""
import sys

kind, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
values = ", ".join(str(3 * i + 1) for i in range(n))
lines = []
if kind == "struct":
    lines += ["@fieldwise_init", "struct S(Copyable):"]
    lines += [f"    var f{i}: Int" for i in range(n)]
    lines += ["", "def main():", f"    var v = S({values})"]
    lines += [f"    print(v.f0, v.f{n // 2}, v.f{n - 1})"]
else:
    lines += ["def main():", f"    var v = ({values})"]
    lines += [f"    print(v[0], v[{n // 2}], v[{n - 1}])"]
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
