"""Builds and runs long and wide forms (many parameters, keyword arguments,
locals, fields, functions, literals, imports, comment lines, one very long
line; unary and tuple chains and `with` statements of many managers on
either side of the nesting limit) in one mode of kelvo on a 2 MiB stack,
and prints one line per form: `ok` when the program printed what this
script worked out for it, else what it printed or its first error with the
number of errors after it, or how kelvo died.

    long_declarations.py build|file FOLDER
"""

import os
import re
import subprocess
import sys

from small_stack import limit_stack


def params(n):
    # Every parameter is used, so a misplaced argument changes the sum.
    decl = ["def f(" + ", ".join("a%d: Int" % i for i in range(n)) +
            ") -> Int:",
            "    return " + " + ".join("a%d * %d" % (i, i % 3 + 1)
                                       for i in range(n))]
    call = "f(" + ", ".join(str(i) for i in range(n)) + ")"
    return decl, [], call, str(sum(i * (i % 3 + 1) for i in range(n)))


def keywords(n):
    # Named in the reverse order of the declaration.
    decl = ["def f(" + ", ".join("a%d: Int" % i for i in range(n)) +
            ") -> Int:", "    return a0 - a%d + a%d * 3" % (n - 1, n // 2)]
    call = "f(" + ", ".join("a%d=%d" % (i, 2 * i)
                            for i in reversed(range(n))) + ")"
    return decl, [], call, str(0 - 2 * (n - 1) + 2 * (n // 2) * 3)


def locals_(n):
    decl = (["def g() -> Int:"] +
            ["    var v%d = %d" % (i, i * 7 % 1000) for i in range(n)] +
            ["    return v0 + v%d + v%d" % (n - 1, n // 3)])
    value = 0 + (n - 1) * 7 % 1000 + (n // 3) * 7 % 1000
    return decl, [], "g()", str(value)


def fields(n):
    decl = (["struct S(Copyable, Movable):"] +
            ["    var f%d: Int" % i for i in range(n)] +
            ["    def __init__(out self):"] +
            ["        self.f%d = %d" % (i, i * 3) for i in range(n)])
    return (decl, ["var s = S()"], "s.f1 + s.f%d + s.f%d" % (n - 1, n // 2),
            str(3 + 3 * (n - 1) + 3 * (n // 2)))


def functions(n):
    decl = []
    for i in range(n):
        decl += ["def f%d() -> Int:" % i, "    return %d" % (i * 11 % 997)]
    picks = (0, n // 2, n - 1)
    return (decl, [], " + ".join("f%d()" % i for i in picks),
            str(sum(i * 11 % 997 for i in picks)))


def strings(n):
    listed = "[" + ", ".join('"s%d"' % i for i in range(n)) + "]"
    return ([], ["var l = " + listed],
            "len(l), l[%d], l[%d]" % (n - 1, n // 2),
            "%d s%d s%d" % (n, n - 1, n // 2))


def long_line(chars):
    # One line of at least `chars` characters: a list of numbers.
    count, length = 0, 0
    while length < chars:
        length += len(str(count)) + 2
        count += 1
    listed = "[" + ", ".join(str(i) for i in range(count)) + "]"
    return ([], ["var l = " + listed], "len(l), l[len(l) - 1]",
            "%d %d" % (count, count - 1))


def imports(n):
    return (["from std.sys import argv"] * n, [], "len(argv()) > 0", "True")


def comments(n):
    return (["# comment %d" % i for i in range(n)], [], "6 * 7", "42")


def negations(n):
    return [], ["var x = 3"], "- " * n + "x", str(3 if n % 2 == 0 else -3)


def inversions(n):
    return [], ["var x = 5"], "~" * n + "x", str(5 if n % 2 == 0 else -6)


def tuples(n):
    return ([], ["var t = " + "(" * n + "9" + ",)" * n], "t" + "[0]" * n,
            "9")


GUARD = ["struct G:", "    var k: Int", "    def __init__(out self, k: Int):",
         "        self.k = k", "    def __enter__(self) -> Int:",
         "        return self.k", "    def __exit__(self):", "        pass"]


def managers(n):
    # One `with` of n managers, each entering its own number.
    return (GUARD, ["var x = 0", "with " + ", ".join(
        "G(%d) as g%d" % (i, i) for i in range(n)) + ":",
        "    x = g1 + g%d" % (n - 1)], "x", str(1 + n - 1))


FORMS = [
    ("params-2000", params(2000)),
    ("keywords-2000", keywords(2000)),
    ("locals-10000", locals_(10000)),
    ("fields-5000", fields(5000)),
    ("functions-10000", functions(10000)),
    ("strings-5000", strings(5000)),
    ("line-100000", long_line(100000)),
    ("imports-10000", imports(10000)),
    ("comments-1000000", comments(1000000)),
    ("negations-250", negations(250)),
    ("inversions-251", inversions(251)),
    ("tuples-120", tuples(120)),
    ("negations-300", negations(300)),
    ("tuples-300", tuples(300)),
    ("managers-200", managers(200)),
    ("managers-2000", managers(2000)),
]


def module_text(decls, body, value, mode):
    """A `main` for a build, top-level statements for a file."""
    body = body + ["print(%s)" % value]
    if mode == "build":
        body = ["def main():"] + ["    " + line for line in body]
    return "\n".join(decls + [""] + body) + "\n"


def describe(result, output, expected):
    errors = [line for line in result.stderr.splitlines()
              if re.search(r"(\.zarn|Zarn cell \d+):\d+:\d+: error: ", line)]
    if result.returncode < 0 or "Stack dump" in result.stderr:
        return "died (status %d)" % result.returncode
    if errors:
        more = " (+%d more)" % (len(errors) - 1) if len(errors) > 1 else ""
        return re.sub(r"^.*?([\w-]+\.zarn|Zarn cell \d+):", r"\1:",
                      errors[0]) + more
    if result.returncode != 0:
        return "exit %d: %s" % (result.returncode,
                                result.stderr.strip()[:200])
    if output != expected:
        return "printed %r, expected %r" % (output[:200], expected[:200])
    return "ok"


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    limit_stack(2 << 20)
    os.chdir(folder)
    for name, (decls, body, value, expected) in FORMS:
        source = "%s.zarn" % name
        with open(source, "w") as out:
            out.write(module_text(decls, body, value, mode))
        if mode == "build":
            result = subprocess.run(["kelvo", "build", "-O0", source, "-o",
                                     name], capture_output=True, text=True)
            output = ""
            if result.returncode == 0:
                output = subprocess.run(["./" + name], capture_output=True,
                                        text=True).stdout.strip()
        else:
            result = subprocess.run(["kelvo", source], capture_output=True,
                                    text=True)
            output = result.stdout.strip()
        print("%s: %s" % (name, describe(result, output, expected)),
              flush=True)


if __name__ == "__main__":
    main()
