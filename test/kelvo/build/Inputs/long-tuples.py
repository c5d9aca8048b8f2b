"""Writes a program around one long tuple or one long call with a pack of
arguments, and the output it must print, worked out here.

    long-tuples.py KIND N PROGRAM EXPECTED [--call-main]

KIND is `ints` (N integers), `mixed` (integers, texts, floats and truth
values in turn) or `pack` (a call with N arguments of those kinds to a
function of a variadic pack). With --call-main the program ends with a call
of `main`, as a file run or a cell needs."""

import sys


def mixed_value(k):
    kind = k % 4
    if kind == 0:
        return str(7 * k), str(7 * k)
    if kind == 1:
        return '"w%d"' % k, "w%d" % k
    if kind == 2:
        return "%d.5" % k, "%d.5" % k
    return ("True", "True") if k % 8 == 3 else ("False", "False")


def main():
    kind, n, program, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    call_main = "--call-main" in sys.argv[5:]
    lines = []
    if kind == "ints":
        values = [3 * k + 1 for k in range(n)]
        body = [
            "    var t = (%s)" % ", ".join(str(v) for v in values),
            "    print(t[0], t[%d], t[%d], len(t))" % (n // 2, n - 1),
            "    print(t == t)",
        ]
        lines = ["%d %d %d %d" % (values[0], values[n // 2], values[n - 1], n), "True"]
    elif kind == "mixed":
        shown = [mixed_value(k) for k in range(n)]
        body = [
            "    var t = (%s)" % ", ".join(s for s, _ in shown),
            "    print(t[%d], t[%d], t[%d], t[%d], len(t))" % (n - 4, n - 3, n - 2, n - 1),
        ]
        lines = [" ".join(p for _, p in shown[n - 4:]) + " %d" % n]
    elif kind == "pack":
        shown = [mixed_value(k) for k in range(n)]
        body = [
            "    print(count(%s))" % ", ".join(s for s, _ in shown),
            "    print(last(%s))" % ", ".join(s for s, _ in shown),
        ]
        lines = [str(n), shown[-1][1]]
    else:
        raise SystemExit("unknown kind " + kind)
    head = []
    if kind == "pack":
        head = [
            "def count[*Ts: AnyType](*args: *Ts) -> Int:",
            "    return type_of(args).__len__()",
            "",
            "",
            "def last[*Ts: Stringable](*args: *Ts) -> String:",
            "    return args[type_of(args).__len__() - 1].__str__()",
            "",
            "",
        ]
    text = "\n".join(head + ["def main():"] + body) + "\n"
    if call_main:
        text += "\n\nmain()\n"
    with open(program, "w") as f:
        f.write(text)
    with open(expected, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
