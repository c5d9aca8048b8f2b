"""Writes a chain of structs, each holding the one before, and the code that
reads it: `S0` holds an `Int` and `S<i>` holds an `S<i-1>`.

    struct_chain.py LENGTH forward|reverse build|file|cells

`forward` declares `S0` first, `reverse` declares it last. `build` puts the
reads in `main`, `file` at the top level, and `cells` writes REPL input: the
declarations in one cell, then a cell that reads the chain.
"""

import sys


def main():
    length, order, form = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    decls = ["@fieldwise_init\nstruct S0(Copyable, Movable):\n    var v: Int\n"]
    for i in range(1, length):
        decls.append("@fieldwise_init\nstruct S%d(Copyable, Movable):\n"
                     "    var inner: S%d\n" % (i, i - 1))
    if order == "reverse":
        decls.reverse()
    # The innermost value read through the outermost struct of a short
    # nest, and through the deepest struct's innermost one.
    reads = ["var t = S3(S2(S1(S0(41))))", "print(t.inner.inner.inner.v)",
             "var s = S0(%d)" % length, "print(s.v)"]
    if form == "cells":
        sys.stdout.write("".join(decls) + "\n" + "\n".join(reads) + "\n\n")
        return
    if form == "build":
        reads = ["def main():"] + ["    " + line for line in reads]
    sys.stdout.write("\n".join(decls) + "\n" + "\n".join(reads) + "\n")


if __name__ == "__main__":
    main()
