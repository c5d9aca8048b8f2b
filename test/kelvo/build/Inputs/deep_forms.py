"""Compiles every deep form of the table in one mode of kelvo and prints one
line per form: what the program printed, or the compiler's first error with
the number of errors after it, or how kelvo died. Runs kelvo on a small
stack, as `ulimit -s 2048` gives one, and ends by counting the session
folders left in TMPDIR.

    deep_forms.py build|file|repl FOLDER
"""

import os
import re
import subprocess
import sys

from small_stack import limit_stack

# Each form: a name, the lines before the statement, and the statement
# whose value is printed. Operand counts sit on either side of the limit of
# 4096 nested operators (a method call is two: the member and the call).
def nested_defs(depth):
    """`f0` holding `f1` holding ... `f<depth-1>`, each giving one more than
    the one it holds."""
    lines = ["    " * i + "def f%d(x: Int) -> Int:" % i for i in range(depth)]
    lines.append("    " * depth + "return x + 1")
    lines += ["    " * i + "return f%d(x) + 1" % i for i in range(depth - 1, 0, -1)]
    return "\n".join(lines)


FORMS = [
    ("and-fits", ["var t = True"], " and ".join(["t"] * 4000)),
    ("and-long", ["var t = True"], " and ".join(["t"] * 5000)),
    ("or-fits", ["var f = False"], " or ".join(["f"] * 4000)),
    ("or-long", ["var f = False"], " or ".join(["f"] * 5000)),
    ("sum-fits", [], " + ".join(["1"] * 4000)),
    ("copy-fits", ["var l = [1, 2]"], "len(l" + ".copy()" * 500 + ")"),
    ("copy-long", ["var l = [1, 2]"], "len(l" + ".copy()" * 2100 + ")"),
    ("case-fits", ['var s = "aB"'], "s" + ".upper().lower()" * 500),
    ("case-long", ['var s = "aB"'], "s" + ".upper().lower()" * 3000),
    ("subscript-long", ["var l = [1]"], "l" + "[0:1]" * 5000),
    ("compare-chain", [], " < ".join(str(i) for i in range(5000))),
    ("not-chain", ["var t = True"], "not " * 5000 + "t"),
    ("parentheses", [], "(" * 5000 + "1" + ")" * 5000),
    ("lists", [], "len(" + "[" * 5000 + "1" + "]" * 5000 + ")"),
    ("if-chain", ["var t = True"], " if t else ".join(["1"] * 5000)),
    # Functions nested in functions: each body is parsed when it is needed,
    # as deep as it is written, and the standard library it needs on the
    # way is not.
    ("defs-fits", [nested_defs(250)], "f0(0)"),
    ("defs-deep", [nested_defs(300)], "f0(0)"),
    ("defs-deeper", [nested_defs(600)], "f0(0)"),
    # Each constant uses the one declared after it, so the resolver nests
    # once per constant, deeper than one compiler stack holds; in forward
    # order it does not nest at all.
    ("constants-reverse",
     ["comptime C%d = C%d + %d" % (i, i - 1, i) for i in range(29999, 0, -1)]
     + ["comptime C0 = 0"], "C29999"),
    ("constants-forward",
     ["comptime C0 = 0"]
     + ["comptime C%d = C%d + %d" % (i, i - 1, i) for i in range(1, 5000)],
     "C4999"),
]


def module_text(prelude, value, mode):
    """The form as a program of `mode`: a `main` for a build, top-level
    statements for a file or a cell. Constants and functions stay at module
    level."""
    def is_decl(line):
        return line.startswith("comptime ") or line.startswith("def ")
    decls = [line for line in prelude if is_decl(line)]
    body = [line for line in prelude if not is_decl(line)]
    body.append("print(%s)" % value)
    if mode == "build":
        return "\n".join(decls + ["def main():"] + ["    " + l for l in body]) + "\n"
    return "\n".join(decls + body) + "\n"


def describe(name, result, output):
    errors = [line for line in result.stderr.splitlines()
              if re.search(r"(\.zarn|Zarn cell \d+):\d+:\d+: error: ", line)]
    if result.returncode < 0 or "Stack dump" in result.stderr:
        return "%s: died (status %d)" % (name, result.returncode)
    if errors:
        first = re.sub(r"^\S*?([\w-]+\.zarn|Zarn cell \d+):", r"\1:",
                       errors[0].replace("kelvo: ", "", 1))
        more = " (+%d more)" % (len(errors) - 1) if len(errors) > 1 else ""
        return "%s: %s%s" % (name, first, more)
    if result.returncode != 0:
        return "%s: exit %d: %s" % (name, result.returncode,
                                    result.stderr.strip()[:200])
    return "%s: %s" % (name, output)


def repl_output(stdout):
    """What the cell printed, without the banner and the prompts."""
    lines = stdout.splitlines()[2:]
    text = [re.sub(r"^(\d+> |\.\. )+", "", line) for line in lines]
    return " ".join(line for line in text if line.strip())


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    limit_stack(2 << 20)
    os.chdir(folder)
    for name, prelude, value in FORMS:
        source = "%s.zarn" % name
        with open(source, "w") as out:
            out.write(module_text(prelude, value, mode))
        if mode == "build":
            result = subprocess.run(["kelvo", "build", source, "-o", name],
                                    capture_output=True, text=True)
            output = ""
            if result.returncode == 0 and "Stack dump" not in result.stderr:
                run = subprocess.run(["./" + name], capture_output=True,
                                     text=True)
                output = run.stdout.strip()
        elif mode == "file":
            result = subprocess.run(["kelvo", source], capture_output=True,
                                    text=True)
            output = result.stdout.strip()
        else:
            with open(source) as cell:
                text = cell.read() + "\n"
            result = subprocess.run(["kelvo"], input=text, capture_output=True,
                                    text=True)
            output = repl_output(result.stdout)
        print(describe(name, result, output), flush=True)
    left = [entry for entry in os.listdir(os.environ["TMPDIR"])
            if entry.startswith("kelvo-session.")]
    print("session folders left: %d" % len(left))


if __name__ == "__main__":
    main()
