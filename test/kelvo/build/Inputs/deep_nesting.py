"""Builds and runs forms nested by indentation or brackets, at depths on
both sides of the parser's nesting limit, in one mode of kelvo on a 1 MiB
stack, and prints one line per form and depth: what the program printed,
or its first error with the number of errors after it, or how kelvo died.
Ends by counting the session folders left in TMPDIR.

    deep_nesting.py build|build-O3|file|cells FOLDER DEPTH...
    deep_nesting.py limits FOLDER FORM...

A cell run ends with a second cell; a line says so when it went unanswered.
The limits mode finds the deepest nest of each form named that builds,
between 40 and 300 levels, and says whether a file run and a session's
cells (one cell, or its first variables in a cell before it) take that nest
with the same value and refuse one level more with the build's error at the
same line.
"""

import concurrent.futures
import os
import re
import subprocess
import sys

from small_stack import limit_stack


def ind(level):
    # One space a level keeps a nest of thousands of levels small.
    return " " * level


def blocks(depth, open_line, inner, before=None):
    lines = []
    for i in range(depth):
        if before:
            lines.append(ind(i) + before(i))
        lines.append(ind(i) + open_line(i))
        lines.append(ind(i + 1) + inner(i))
    return lines


def nested_closures(depth):
    lines = ["def run() -> Int:", " var x = 0"]
    for i in range(depth):
        lines += [ind(i + 1) + "def c%d() {mut x}:" % i, ind(i + 2) + "x += 1"]
    lines += [ind(i + 1) + "c%d()" % i for i in range(depth - 1, 0, -1)]
    return ["\n".join(lines + [" c0()", " return x"])], "run()"


def comptime_chain(arms):
    lines = ["comptime N = %d" % (arms - 1), "var x = 0",
             "comptime if N == 0:", " x = 0"]
    for i in range(1, arms):
        lines += ["elif N == %d:" % i, " x = %d" % i]
    return lines + ["else:", " x = -1"], "x"


GUARD = ("struct G:\n def __init__(out self):\n  pass\n"
         " def __enter__(self) -> Int:\n  return 1\n"
         " def __exit__(self):\n  pass")

# Each form: its name and a function of the depth giving the lines before
# the statement and the value it prints.
FORMS = [
    ("else-if", lambda d: (["var x = 0", "var t = False"] + sum(
        ([ind(i) + "if t:", ind(i + 1) + "x = -1", ind(i) + "else:"]
         for i in range(d)), []) + [ind(d) + "x = %d" % d], "x")),
    ("if-in-if", lambda d: (["var x = 0", "var t = True"] + blocks(
        d, lambda i: "if t:", lambda i: "x += 1"), "x")),
    ("for", lambda d: (["var x = 0"] + blocks(
        d, lambda i: "for i%d in range(1):" % i, lambda i: "x += 1"), "x")),
    ("while", lambda d: (["var x = 0"] + sum(
        ([ind(i) + "var w%d = True" % i, ind(i) + "while w%d:" % i,
          ind(i + 1) + "w%d = False" % i, ind(i + 1) + "x += 1"]
         for i in range(d)), []), "x")),
    ("with", lambda d: ([GUARD, "var x = 0"] + blocks(
        d, lambda i: "with G() as g%d:" % i, lambda i: "x += g%d" % i,
        before=lambda i: "var g%d: Int" % i), "x")),
    ("try", lambda d: (["var x = 0"] + blocks(
        d, lambda i: "try:", lambda i: "x += 1") + sum(
        ([ind(i) + "except:", ind(i + 1) + "x = -1"]
         for i in range(d - 1, -1, -1)), []), "x")),
    ("closures", nested_closures),
    ("parentheses", lambda d: ([], "(" * d + "1" + ")" * d)),
    ("lists", lambda d: ([], "len(" + "[" * d + "1" + "]" * d + ")")),
    ("dicts", lambda d: (["var d = " + "{1: " * d + "1" + "}" * d], "len(d)")),
    ("calls", lambda d: (["def f(x: Int) -> Int:\n return x + 1"],
                         "f(" * d + "0" + ")" * d)),
    ("subscripts", lambda d: (["var l = [0]"], "l[" * d + "0" + "]" * d)),
    ("lambdas", lambda d: ([], "(lambda () -> Int: " * d + "0" +
                           " + 1)()" * d)),
    ("comprehensions", lambda d: ([], "len(" + "[" * d + "1" +
                                  " for _ in range(1)]" * d + ")")),
    ("types", lambda d: (["var l = " + "List[" * d + "Int" + "]" * d + "()"],
                         "len(l)")),
]


def module_text(lines, value, mode):
    """The form as a program of `mode`: a `main` for a build, top-level
    statements for a file or a cell. Declarations stay at module level."""
    def is_decl(line):
        return line.split(" ", 1)[0] in ("def", "struct", "comptime") and \
            not line.startswith("comptime if")
    decls = [line for line in lines if is_decl(line)]
    body = [line for line in lines if not is_decl(line)]
    body.append("print(%s)" % value)
    if mode.startswith("build"):
        body = ["def main():"] + [" " + line for line in body]
    return "\n".join(decls + body) + "\n"


def describe(result, output):
    errors = [line for line in result.stderr.splitlines()
              if re.search(r"(\.zarn|Zarn cell \d+):\d+:\d+: error: ", line)]
    if result.returncode < 0 or "Stack dump" in result.stderr:
        return "died (status %d)" % result.returncode
    if errors:
        first = re.sub(r"^.*?([\w-]+\.zarn|Zarn cell \d+):\d+:\d+: ", "",
                       errors[0])
        more = " (+%d more)" % (len(errors) - 1) if len(errors) > 1 else ""
        return first + more + ((" then " + output) if output else "")
    if result.returncode != 0:
        return "exit %d: %s" % (result.returncode,
                                result.stderr.strip()[:200])
    return output


def cell_output(stdout):
    """What the cells printed, without the banner and the prompts."""
    text = [re.sub(r"^(\d+> |\.\. )+", "", line)
            for line in stdout.splitlines()[2:]]
    return " ".join(line.strip() for line in text if line.strip())


def run(name, lines, value, mode):
    source = "%s.zarn" % name
    with open(source, "w") as out:
        out.write(module_text(lines, value, mode))
    if mode.startswith("build"):
        level = "-O3" if mode == "build-O3" else "-O0"
        result = subprocess.run(["kelvo", "build", level, source, "-o", name],
                                capture_output=True, text=True)
        output = ""
        if result.returncode == 0:
            output = subprocess.run(["./" + name], capture_output=True,
                                    text=True).stdout.strip()
        return describe(result, output)
    if mode == "file":
        result = subprocess.run(["kelvo", source], capture_output=True,
                                text=True)
        return describe(result, result.stdout.strip())
    with open(source) as cell:
        text = "".join(line for line in cell if line.strip())
    result = subprocess.run(["kelvo"], input=text + "\nprint(6 * 7)\n\n",
                            capture_output=True, text=True)
    output = cell_output(result.stdout)
    if output.endswith("42"):
        output = output[:-2].strip()
    else:
        output += " (no answer to the next cell)"
    return describe(result, output)


def first_error(result):
    """The message and the line number of the first error of a run."""
    for line in result.stderr.splitlines():
        found = re.search(r"(\.zarn|Zarn cell \d+):(\d+):\d+: error: (.*)",
                          line)
        if found:
            return found.group(3), int(found.group(2))
    return None


def outcome(name, lines, value, mode):
    """What a run of the form printed, or its first error with the text of
    the line it names, stripped."""
    source = "%s.zarn" % name
    text = module_text(lines, value, mode)
    with open(source, "w") as out:
        out.write(text)
    if mode == "build":
        result = subprocess.run(["kelvo", "build", source, "-o", name],
                                capture_output=True, text=True)
        output = subprocess.run(["./" + name], capture_output=True,
                                text=True).stdout.strip() \
            if result.returncode == 0 else ""
    elif mode == "file":
        result = subprocess.run(["kelvo", source], capture_output=True,
                                text=True)
        output = result.stdout.strip()
    else:
        text = "".join(line + "\n" for line in text.splitlines()
                       if line.strip())
        cells = text
        if mode == "later-cells":
            # The variables declared first go in a cell of their own: the
            # next cell binds them, as a cell using earlier ones does.
            shown = text.splitlines(keepends=True)
            first = 0
            while first < len(shown) - 1 and shown[first].startswith("var "):
                first += 1
            cells = "".join(shown[:first]) + "\n" + "".join(shown[first:])
        result = subprocess.run(["kelvo"], input=cells + "\n",
                                capture_output=True, text=True)
        output = cell_output(result.stdout)
    error = first_error(result)
    if error:
        message, number = error
        shown = text.splitlines()
        quoted = shown[number - 1].strip() if 0 < number <= len(shown) else "?"
        return "error: %s at '%s'" % (message, quoted[:40])
    return output


def limits(names):
    """One line per form of `names`, the forms run side by side."""
    def verdict(name):
        form = dict(FORMS)[name]
        outcomes = {}

        def seen(depth, mode):
            if (depth, mode) not in outcomes:
                lines, value = form(depth)
                outcomes[depth, mode] = outcome(
                    "%s-%d-%s" % (name, depth, mode), lines, value, mode)
            return outcomes[depth, mode]
        low, high = 40, 300
        if seen(low, "build").startswith("error") or \
                not seen(high, "build").startswith("error"):
            return "%s: no limit between %d and %d" % (name, low, high)
        while high - low > 1:
            middle = (low + high) // 2
            if seen(middle, "build").startswith("error"):
                high = middle
            else:
                low = middle
        verdicts = []
        for mode in ("file", "cells", "later-cells"):
            differences = ["%d: %s, not %s" % (depth, seen(depth, mode),
                                                seen(depth, "build"))
                           for depth in (low, high)
                           if seen(depth, mode) != seen(depth, "build")]
            verdicts.append("%s as deep" % mode if not differences else
                            "%s differs: %s" % (mode, " / ".join(differences)))
        return "%s: %s" % (name, "; ".join(verdicts))
    with concurrent.futures.ThreadPoolExecutor(len(names)) as pool:
        for line in pool.map(verdict, names):
            print(line, flush=True)


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "limits":
        os.chdir(folder)
        limits(sys.argv[3:])
        return
    depths = [int(arg) for arg in sys.argv[3:]]
    limit_stack(1 << 20)
    os.chdir(folder)
    for name, form in FORMS:
        for depth in depths:
            lines, value = form(depth)
            print("%s %d: %s" % (name, depth,
                                 run("%s-%d" % (name, depth), lines, value,
                                     mode)), flush=True)
    for arms in (1001, 1002):
        lines, value = comptime_chain(arms)
        print("comptime-elif %d: %s" % (
            arms, run("comptime-elif-%d" % arms, lines, value, mode)),
            flush=True)
    left = [entry for entry in os.listdir(os.environ["TMPDIR"])
            if entry.startswith("kelvo-session.")]
    print("session folders left: %d" % len(left))


if __name__ == "__main__":
    main()
