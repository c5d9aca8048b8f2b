"""Writes a `main` that calls a function of the program's own with COUNT
arguments to PROGRAM, and the line it prints to EXPECTED.

    pack-calls.py KIND COUNT PROGRAM EXPECTED

KIND `list` sums the integers 0 to COUNT - 1 through `*xs: Int`; `pack`
adds the lengths of their texts through a borrowed `*values: *Ts`; `owned`
does the same through an owned `var *values: *Ts` of texts and integers
made for the call.
"""
import sys

kind, count, program, expected = (sys.argv[1], int(sys.argv[2]), sys.argv[3],
                                  sys.argv[4])
if kind == "list":
    head = ["def f(*xs: Int) -> Int:", "    var total = 0", "    for x in xs:",
            "        total += x", "    return total"]
    values = [str(i) for i in range(count)]
    result = sum(range(count))
else:
    convention = "var " if kind == "owned" else ""
    head = [f"def f[*Ts: Stringable]({convention}*values: *Ts) -> Int:",
            "    var total = 0",
            "    comptime for i in range(type_of(values).__len__()):",
            "        total += len(values[i].__str__())", "    return total"]
    if kind == "owned":
        values = [f'String("t{i}")' if i % 2 else str(i) for i in range(count)]
        result = sum(len(f"t{i}") if i % 2 else len(str(i))
                     for i in range(count))
    else:
        values = [str(i) for i in range(count)]
        result = sum(len(str(i)) for i in range(count))
lines = head + ["", "", "def main():", f"    print(f({', '.join(values)}))"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write(f"{result}\n")
