"""Compiles long and deep forms in one mode of kelvo on a 1 MiB stack and
prints one line per form: `ok` when the program printed the value worked
out here, `error at its line: MESSAGE` when kelvo refused it with exactly
one error, located at the line of the statement that passes a limit, else
what went wrong (another output, another line, more errors, a signal).
Ends by counting the session folders left in TMPDIR.

    long_form_neighbours.py build|file|cells FOLDER
"""

import os
import re
import subprocess
import sys

from small_stack import limit_stack


def nested_structs(depth):
    """`S0` holding an `S1` ... holding an `Int`, built from the inside
    out, and read through the whole chain of fields."""
    decls = []
    for i in range(depth):
        decls += ["@fieldwise_init", "struct S%d(Copyable, Movable):" % i,
                  "    var s: S%d" % (i + 1) if i + 1 < depth
                  else "    var v: Int"]
    body = ["var x%d = S%d(7)" % (depth - 1, depth - 1)]
    body += ["var x%d = S%d(x%d^)" % (i, i, i + 1)
             for i in range(depth - 2, -1, -1)]
    return decls, body, "x0" + ".s" * (depth - 1) + ".v", "7"


def trait_methods(count):
    decls = ["trait T:"] + ["    def m%d(self) -> Int: ..." % i
                            for i in range(count)]
    decls += ["@fieldwise_init", "struct A(T, Copyable, Movable):",
              "    var k: Int"]
    for i in range(count):
        decls += ["    def m%d(self) -> Int:" % i,
                  "        return self.k * %d" % (i % 5)]
    decls += ["def use[X: T](x: X) -> Int:",
              "    return x.m1() + x.m%d()" % (count - 1)]
    return decls, [], "use(A(3))", str(3 * 1 + 3 * ((count - 1) % 5))


def extensions(count):
    decls = ["@fieldwise_init", "struct B(Copyable, Movable):",
             "    var k: Int"]
    for i in range(count):
        decls += ["__extension B:", "    def e%d(self) -> Int:" % i,
                  "        return self.k + %d" % i]
    return (decls, ["var b = B(2)"], "b.e0() + b.e%d()" % (count - 1),
            str(2 + 2 + count - 1))


def fields(count):
    # Built field by field, copied, and the copy changed: the original
    # keeps its value.
    decls = ["@fieldwise_init", "struct W(Copyable, Movable):"]
    decls += ["    var f%d: Int" % i for i in range(count)]
    body = ["var w = W(%s)" % ", ".join(str(i * 3) for i in range(count)),
            "var c = w.copy()", "c.f%d += 1" % (count - 1)]
    last = 3 * (count - 1)
    return (decls, body, "w.f%d, c.f%d, c.f%d" % (count - 1, count - 1,
                                                  count // 2),
            "%d %d %d" % (last, last + 1, 3 * (count // 2)))


def raises_through(depth):
    decls = ["def r(n: Int) raises -> Int:", "    if n == 0:",
             '        raise "bottom %d"' % depth, "    return r(n - 1) + 1"]
    body = ["var got = String()", "try:", "    got = String(r(%d))" % depth,
            "except e:", "    got = String(e)"]
    return decls, body, "got", "bottom %d" % depth


def comptime_recursion(depth):
    decls = ["def f(n: Int) -> Int:", "    if n == 0:", "        return 0",
             "    return f(n - 1) + 2", "comptime R = f(%d)" % depth]
    return decls, [], "R", str(2 * depth)


def text_sum(count):
    return [], ["var s = " + " + ".join(['"ab"'] * count)], "len(s)", \
        str(2 * count)


def parameter_sum(count):
    decls = ["def g[n: Int]() -> Int:", "    return n"]
    return decls, [], "g[" + " + ".join(["1"] * count) + "]()", str(count)


def default_sum(count):
    decls = ["def d(x: Int = %s) -> Int:" % " + ".join(["2"] * count),
             "    return x"]
    return decls, [], "d()", str(2 * count)


def powers(count):
    # Right-associative: each level nests the next.
    return [], ["var one = 1"], " ** ".join(["one"] * count), "1"


def literal_list(count):
    return ([], ["var l = [" + ", ".join(str(i % 977) for i in range(count))
                 + "]"], "len(l), l[%d]" % (count - 1),
            "%d %d" % (count, (count - 1) % 977))


def literal_dict(count):
    return ([], ["var d = {" + ", ".join('%d: %d' % (i, i * 2)
                                         for i in range(count)) + "}"],
            "len(d)", str(count))


def long_string(count):
    return [], ['var s = "' + "xy" * (count // 2) + '"'], "len(s)", \
        str(count)


def long_name(count):
    name = "n" * count
    return [], ["var %s = 40" % name], name + " + 2", "42"


def comptime_for(count):
    return ([], ["var t = 0", "comptime for i in range(%d):" % count,
                 "    t += i * 2"], "t", str(2 * sum(range(count))))


def semicolons(count):
    return [], ["var x = 0", "; ".join(["x += 3"] * count)], "x", \
        str(3 * count)


def continued(count):
    lines = ["var x = 0 \\"] + ["    + 1 \\"] * (count - 1) + ["    + 1"]
    return [], lines, "x", str(count)


def bracket_lines(count):
    lines = ["var l = ["] + ["    %d," % (i % 10) for i in range(count)]
    return [], lines + ["]"], "len(l), l[%d]" % (count - 1), \
        "%d %d" % (count, (count - 1) % 10)


def docstring(count):
    decls = ["def f() -> Int:", '    """' + "\n".join(
        ["    line of a long docstring"] * count) + '"""', "    return 5"]
    return decls, [], "f()", "5"


OPERATORS = ("expression is too deep; the limit is 4096 nested operators; "
             "split it into several statements")
NESTING = ("nesting is too deep; the limit is 256 nested blocks and "
           "brackets; move the inner part into a function of its own")

# Each form: its name, its parts, and when it passes a limit the one error
# it must end in with the start of the line it stands at (None: the line
# of the statement that passes it). None when it must print its value.
FORMS = [
    ("text-sum-400", text_sum(400), None),
    ("text-sum-5000", text_sum(5000), (OPERATORS, None)),
    ("field-chain-100", nested_structs(100), None),
    ("trait-methods-2000", trait_methods(2000), None),
    ("extensions-2000", extensions(2000), None),
    ("fields-5000", fields(5000), None),
    ("raise-10000", raises_through(10000), None),
    ("comptime-recursion-1000", comptime_recursion(1000), None),
    ("comptime-recursion-100000", comptime_recursion(100000),
     ("interpreter is 10001 levels deep - infinite recursion?", "def f(")),
    ("parameter-sum-4000", parameter_sum(4000), None),
    ("parameter-sum-5000", parameter_sum(5000), (OPERATORS, None)),
    ("default-sum-4000", default_sum(4000), None),
    ("default-sum-5000", default_sum(5000), (OPERATORS, None)),
    ("powers-250", powers(250), None),
    ("powers-5000", powers(5000), (NESTING, None)),
    ("list-100000", literal_list(100000), None),
    ("dict-20000", literal_dict(20000), None),
    ("string-1000000", long_string(1000000), None),
    ("name-100000", long_name(100000), None),
    ("comptime-for-10000", comptime_for(10000), None),
    ("semicolons-10000", semicolons(10000), None),
    ("continued-4000", continued(4000), None),
    ("continued-10000", continued(10000), (OPERATORS, None)),
    ("bracket-lines-10000", bracket_lines(10000), None),
    ("docstring-10000", docstring(10000), None),
]


def program(decls, body, value, mode):
    """The source: a build declares the statements in `main`, a file and
    a cell at the top level."""
    statements = body + ["print(%s)" % value]
    if mode == "build":
        return "\n".join(decls) + "\n\ndef main():\n" + "\n".join(
            "    " + s for s in statements) + "\n"
    return "\n".join(decls) + "\n\n" + "\n".join(statements) + "\n"


def limit_lines(text, marker):
    """The 1-based lines where the error must stand: the first line that
    starts with `marker`, or the statement that passes the limit, the
    longest line with the lines a backslash continues it on."""
    lines = text.splitlines()
    if marker:
        first = next(i for i, l in enumerate(lines) if l.startswith(marker))
        return first + 1, first + 1
    first = max(range(len(lines)), key=lambda i: len(lines[i]))
    last = first
    while lines[last].endswith("\\") and last + 1 < len(lines):
        last += 1
    return first + 1, last + 1


def outcome(name, result, output, expected, error, line):
    errors = [m for m in re.finditer(
        r"(?:[\w-]+\.zarn|Zarn cell \d+):(\d+):\d+: error: (.*)",
        result.stderr)]
    if result.returncode < 0 or "Stack dump" in result.stderr:
        return "died (status %d)" % result.returncode
    if error is None:
        if errors:
            return "error: " + errors[0].group(2)
        if output != expected:
            return "printed %r, expected %r" % (output[-200:], expected)
        return "ok"
    if len(errors) != 1:
        return "%d errors, first %r" % (
            len(errors), errors[0].group(0) if errors else result.stderr[-300:])
    at, message = int(errors[0].group(1)), errors[0].group(2)
    if message != error[0]:
        return "error %r" % message
    if not line[0] <= at <= line[1]:
        return "error at line %d, not %d to %d: %s" % (at, line[0], line[1],
                                                      message)
    return "error at its line: " + message


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    limit_stack(1 << 20)
    os.chdir(folder)
    for name, (decls, body, value, expected), error in FORMS:
        text = program(decls, body, value, mode)
        if mode == "cells":
            # Blank lines end a cell: the form's own are left out.
            text = "\n".join(l for l in text.splitlines() if l.strip()) + "\n"
        line = limit_lines(text, error[1]) if error else None
        source = name + ".zarn"
        with open(source, "w") as out:
            out.write(text)
        if mode == "build":
            result = subprocess.run(["kelvo", "build", "-O0", source, "-o",
                                     name], capture_output=True, text=True)
            output = ""
            if result.returncode == 0:
                output = subprocess.run(["./" + name], capture_output=True,
                                        text=True).stdout.strip()
        elif mode == "file":
            result = subprocess.run(["kelvo", source], capture_output=True,
                                    text=True)
            output = result.stdout.strip()
        else:
            # One cell, then one that must be answered after it.
            result = subprocess.run(
                ["kelvo"], input=text + '\nprint("next cell")\n\n',
                capture_output=True, text=True)
            lines = [re.sub(r"^(\d+> |\.\. )+", "", l)
                     for l in result.stdout.splitlines()[2:]]
            lines = [l for l in lines if l.strip()]
            if not lines or lines[-1] != "next cell":
                print("%s: the next cell went unanswered" % name)
            output = "\n".join(lines[:-1]).strip()
        print("%s: %s" % (name, outcome(name, result, output, expected,
                                         error, line)), flush=True)
    left = [entry for entry in os.listdir(os.environ["TMPDIR"])
            if entry.startswith("kelvo-session.")]
    print("session folders left: %d" % len(left))


if __name__ == "__main__":
    main()
