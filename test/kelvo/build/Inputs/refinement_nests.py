"""Builds or runs chains of refined traits and nests of compile-time loops
in one mode of kelvo, each under an address-space cap, and prints one line
per program: `ok` when it printed the value worked out here, else what it
did instead. The nests once kept every level's copy of what lay inside it
and needed gigabytes at 250 levels.

    refinement_nests.py build|build-O3|file|cells FOLDER
"""

import os
import re
import resource
import subprocess
import sys

# Far above what the programs need now, far below what a cubic growth
# took at these sizes.
CAP = 3 << 30


def chain(count, reverse=False):
    """`T<i>` refines `T<i-1>`; a struct conforms to the last and is used
    through the first one's method, generically and directly."""
    traits = []
    for i in range(count):
        parent = "(T%d)" % (i - 1) if i else ""
        traits.append(["trait T%d%s:" % (i, parent),
                       "    def f%d(self) -> Int: ..." % i])
    if reverse:
        traits.reverse()
    decls = traits + [["@fieldwise_init",
                       "struct S(T%d, Copyable, Movable):" % (count - 1),
                       "    var k: Int"] +
                      sum((["    def f%d(self) -> Int:" % i,
                            "        return self.k + %d" % i]
                           for i in range(count)), [])]
    decls.append(["def use[X: T0](x: X) -> Int:", "    return x.f0()"])
    body = ["var s = S(5)", "print(use(s), s.f0(), s.f%d())" % (count - 1)]
    return decls, body, "5 5 %d" % (5 + count - 1)


def composition(count):
    """A struct of `count` unrelated traits, used through their
    composition."""
    decls = [["trait T%d:" % i, "    def f%d(self) -> Int: ..." % i]
             for i in range(count)]
    decls.append(["@fieldwise_init",
                  "struct S(%s, Copyable, Movable):" %
                  ", ".join("T%d" % i for i in range(count)),
                  "    var k: Int"] +
                 sum((["    def f%d(self) -> Int:" % i,
                       "        return self.k + %d" % i]
                      for i in range(count)), []))
    decls.append(["def use[X: %s](x: X) -> Int:" %
                  " & ".join("T%d" % i for i in range(count)),
                  "    return x.f0() + x.f%d()" % (count - 1)])
    return decls, ["print(use(S(5)))"], str(5 + 5 + count - 1)


def nest(depth, turns):
    """`depth` compile-time loops of `turns` turns each around one
    addition: the body is unrolled turns ** depth times."""
    lines = ["var total = 0"]
    for i in range(depth):
        lines.append("    " * i + "comptime for i%d in range(%d):" %
                     (i, turns))
    lines.append("    " * depth + "total += 1")
    lines.append("print(total)")
    return [], lines, str(turns ** depth)


def generic_nest(depth):
    """A nest in a generic function called at two parameter values; an
    inner `comptime if` picks one addition per combination."""
    lines = ["def nest[N: Int]() -> Int:", "    var total = N"]
    for i in range(depth):
        lines.append("    " * (i + 1) +
                     "comptime for i%d in range(2):" % i)
    inner = "    " * (depth + 1)
    lines += [inner + "comptime if i0 == i%d:" % (depth - 1),
              inner + "    total += 10", inner + "else:",
              inner + "    total += 1", "    return total"]
    same = 2 ** (depth - 1)
    return ([lines], ["print(nest[1](), nest[100]())"],
            "%d %d" % (1 + 11 * same, 100 + 11 * same))


def pack_nest(values):
    """Three loops over a pack of arguments of several types; each ordered
    triple of distinct positions adds its three texts."""
    count = len(values)
    lines = ["def triples[*Ts: Stringable](*args: *Ts) -> String:",
             '    var text = String("")']
    for depth, name in enumerate("ijk"):
        lines.append("    " * (depth + 1) +
                     "comptime for %s in range(type_of(args).__len__()):" %
                     name)
    lines += ["                comptime if i < j and j < k:",
              "                    text += args[i].__str__() + "
              "args[j].__str__() + args[k].__str__() + \" \"",
              "    return text^"]
    texts = [text for _, text in values]
    expected = "".join(texts[i] + texts[j] + texts[k] + " "
                       for i in range(count) for j in range(count)
                       for k in range(count) if i < j < k)
    call = "print(triples(%s))" % ", ".join(source for source, _ in values)
    return [lines], [call], expected.strip()


PROGRAMS = [
    ("chain-400", chain(400)),
    ("reverse-chain-400", chain(400, reverse=True)),
    ("composition-200", composition(200)),
    ("nest-250", nest(250, 1)),
    ("nest-two-turns-10", nest(10, 2)),
    ("generic-nest-6", generic_nest(6)),
    ("pack-nest-5", pack_nest([("1", "1"), ('"b"', "b"), ("True", "True"),
                               ("7", "7"), ('"e"', "e")])),
]


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (CAP, CAP))


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True,
                          preexec_fn=limit, **kwargs)


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    os.chdir(folder)
    for name, (decls, body, expected) in PROGRAMS:
        if mode == "cells":
            # A declaration per cell, then the body in a cell of its own.
            cells = [[l for l in d if l.strip()] for d in decls] + [body]
            text = "\n\n".join("\n".join(c) for c in cells) + "\n\n"
            result = run(["kelvo"], input=text)
            lines = [re.sub(r"^(\d+> |\.\. )+", "", l)
                     for l in result.stdout.splitlines()[2:]]
            output = "\n".join(l for l in lines if l.strip()).strip()
            if name.startswith("reverse-"):
                # Cells run in order: the first names a trait no cell has
                # declared yet, and says so.
                first = re.search(r"error: .*", result.stderr)
                output = first.group(0) if first else result.stderr[-300:]
                expected = ("error: module 'Zarn cell 1' has no "
                            "declaration 'T398'")
        else:
            text = "\n".join(sum(decls, []) + ["def main():"] +
                             ["    " + l for l in body]) + "\n"
            source = name + ".zarn"
            if mode == "file":
                text += "main()\n"
            with open(source, "w") as out:
                out.write(text)
            if mode == "file":
                result = run(["kelvo", source])
                output = result.stdout.strip()
            else:
                level = "-O3" if mode == "build-O3" else "-O0"
                result = run(["kelvo", "build", level, source, "-o", name])
                output = ""
                if result.returncode == 0:
                    output = run(["./" + name]).stdout.strip()
        if result.returncode != 0:
            outcome = "status %d: %s" % (result.returncode,
                                         result.stderr[-300:])
        elif output != expected:
            outcome = "printed %r, expected %r" % (output[-200:], expected)
        else:
            outcome = "ok"
        print("%s: %s" % (name, outcome), flush=True)


if __name__ == "__main__":
    main()
