"""Cells for the memory tests of the line REPL, and a session's memory read
between them.

    cell_memory.py functions N
        prints N pairs of cells: a function of its own, then a call of it.
    cell_memory.py repeated KELVO FEW MANY BOUND
        pipes one cell MANY times into KELVO, reads the resident memory of
        the session after FEW and after MANY cells, and says whether the
        later one is within BOUND times the earlier.
    cell_memory.py growth KELVO KIND FEW MANY BOUND
        pipes MANY cells into KELVO and says whether the session's
        anonymous resident memory grew by at most BOUND KiB from cell FEW
        to cell MANY. The cells of KIND `repeated` are `print(1 + 2)`, those
        of `displayed` a variable and then `x + 1`, whose value is shown,
        and those of `failing` a variable and then, in turn, `x // y` that
        fails while `y` is zero and `print(x)`; those of `unkept` a
        variable and then, in turn, a cell declaring a list variable and
        failing to read past its end, and `print(x)`; those of `rejected` a
        variable and then, in turn, a print and a function that name what
        does not exist, which the compiler refuses, each followed by
        `print(x)`. Those of `unknown`, `mistyped`, `moved` and `unparsed`
        are a variable and then nine times one refused cell, which names
        what does not exist, gives a text to an `Int`, uses a moved value
        or does not parse, and `print(x)`. Those of `structs` are a variable with a struct and
        then, in turn, the struct declared again in the same words and a
        print of a value of it; those of `extended` an extension of `Int`
        and then, in turn, the extension declared again in the same words
        and a call of its method, those of `reextended` the same after a
        first cell that keeps a variable too; those of `loud` a loop printing
        2,000 lines; those of `tasks` a task spawned and awaited. Those of
        `distinct` are
        prints of one to three digits, each text once: 819 cells that
        declare nothing, each compiled to nothing but its own function.
        Those of `numbers` print numbers of two to four digits, each once,
        which call library functions that the first such cell's code
        holds. Those of `redeclared` are a variable and then, in turn, one
        function declared again in the same words and a print of a call of
        it. Those of `freed` (101 in the cells mode) are a print, a
        function, 96 prints of digits that each hold nothing but their own
        code, and three calls of the function, the second failing in it.
    cell_memory.py cells KIND N
        prints the first N cells that growth pipes for KIND.
    cell_memory.py idle KELVO
        prints the address space a session takes after its first cell, in
        KiB.

A session has run a cell once it prompts for the next one: the figures are
read then, with nothing running.
"""

import itertools
import subprocess
import sys
import threading


# Digits alone: a longer number's text would be a constant of its cell's
# code, which is kept.
DISTINCT_CELLS = [f"print({', '.join(digits)})\n\n"
                  for count in (1, 2, 3)
                  for digits in itertools.product("123456789", repeat=count)]
STRUCT_CELL = ("@fieldwise_init\nstruct Pt(Copyable, Movable):\n"
               "    var a: Int\n\n")
EXTENSION_CELL = ("__extension Int:\n    def twice(self) -> Int:\n"
                  "        return self * 2\n\n")
# Once each after the first cell: a function, whose own code is freed among
# the prints of digits after it, then calls of it, one failing in it. (Cell
# n of a kind is its list's element n modulo the list's length.)
FREED_CELLS = (["def pick(var xs: List[Int], at: Int) -> Int:\n"
                "    return xs[at]\n\n"]
               + [f"print({i % 9 + 1}, {i // 9 % 9 + 1}, {i // 81 + 1})\n\n"
                  for i in range(96)]
               + ["print(pick([5, 6], 1))\n\n", "print(pick([1], 3))\n\n",
                  "print(pick([7, 8], 0))\n\n"])
# The first cell and the cells repeated after it, in turn, of each kind of
# the growth mode.
GROWTH_CELLS = {
    "repeated": ("print(1 + 2)\n\n", ["print(1 + 2)\n\n"]),
    "displayed": ("var x = 41\n\n", ["x + 1\n\n"]),
    "failing": ("var x = 41\nvar y = 0\n\n",
                ["x // y\n\n", "print(x)\n\n"]),
    "unkept": ("var x = 41\n\n",
               ["var ys = List[Int]()\nprint(ys[5])\n\n", "print(x)\n\n"]),
    "rejected": ("var x = 41\n\n",
                 ["print(x + missing)\n\n", "print(x)\n\n",
                  "def broken() -> Int:\n    return missing\n\n",
                  "print(x)\n\n"]),
    # The same refused cell nine times, then a print for the prompt.
    "unknown": ("var x = 41\n\n",
                ["print(x + missing)\n\n"] * 9 + ["print(x)\n\n"]),
    "mistyped": ("var x = 41\n\n",
                 ["var y: Int = \"a\"\n\n"] * 9 + ["print(x)\n\n"]),
    "moved": ("var x = 41\n\n",
              ["var s = String(\"a\")\nvar t = s^\nprint(s)\n\n"] * 9
              + ["print(x)\n\n"]),
    "unparsed": ("var x = 41\n\n",
                 ["def f(:\n\n"] * 9 + ["print(x)\n\n"]),
    "distinct": ("print(0)\n\n", DISTINCT_CELLS),
    "numbers": ("print(0)\n\n", [f"print({n})\n\n" for n in range(10, 5000)]),
    # The first cell declares what its repetitions declare again; a print
    # comes last before each prompt the growth mode waits for.
    "structs": ("var x = 41\n" + STRUCT_CELL,
                [STRUCT_CELL, "print(Pt(x).a)\n\n"]),
    "extended": (EXTENSION_CELL,
                 [EXTENSION_CELL, "print(Int(41).twice())\n\n"]),
    # The first declaration shares its cell with a kept variable, so that
    # the first repeat takes its place.
    "reextended": ("var x = 41\n" + EXTENSION_CELL,
                   [EXTENSION_CELL, "print(Int(x).twice())\n\n"]),
    "loud": ("var x = 41\n\n",
             ["for i in range(2000):\n    print(i, x)\n\n"]),
    "tasks": ("from std.task import spawn\n"
              "async def square(v: Int) -> Int:\n    return v * v\n"
              "var x = 41\n\n",
              ["var t = spawn(square(x))\nprint(await t^)\n\n"]),
    "freed": ("print(0, 0, 0)\n\n", FREED_CELLS[-1:] + FREED_CELLS[:-1]),
    "redeclared": ("var x = 41\n\n",
                   ["def twice(v: Int) -> Int:\n    return v * 2\n\n",
                    "print(twice(x))\n\n"]),
}


def growth_cells(first_cell, repeated, first, last):
    """Cells `first` to `last` (not included) of a kind of the growth mode."""
    return "".join(first_cell if n == 0 else repeated[n % len(repeated)]
                   for n in range(first, last))


def function_cells(n):
    return "".join(f"def f_{i}(x: Int) -> Int:\n    return x + {i}\n\n"
                   f"print(f_{i}(1))\n\n" for i in range(n))


class Session:
    def __init__(self, kelvo, errors=None):
        self.process = subprocess.Popen([kelvo], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=errors)
        self.cells = 0
        self.seen = b""

    def run(self, cell, times):
        """Pipes `cell` `times` times and waits for the prompt after them."""
        # Written beside the reading: a session that cannot write what it
        # prints stops reading its cells.
        writer = threading.Thread(target=self.write,
                                  args=(cell.encode() * times,))
        writer.start()
        self.cells += times
        prompt = f"\n{self.cells + 1}> ".encode()
        while prompt not in self.seen:
            data = self.process.stdout.read1(65536)
            if not data:
                sys.exit(f"the session ended before cell {self.cells + 1}")
            self.seen = self.seen[-64:] + data
        writer.join()

    def write(self, data):
        try:
            self.process.stdin.write(data)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def status(self, field):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                name, _, value = line.partition(":")
                if name == field:
                    return int(value.split()[0])
        sys.exit(f"no {field} in the session's status")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    mode = sys.argv[1]
    if mode == "functions":
        sys.stdout.write(function_cells(int(sys.argv[2])))
        return
    if mode == "cells":
        first_cell, repeated = GROWTH_CELLS[sys.argv[2]]
        sys.stdout.write(growth_cells(first_cell, repeated, 0,
                                      int(sys.argv[3])))
        return
    # What the failing cells report is not the test's.
    session = Session(sys.argv[2], subprocess.DEVNULL
                      if mode == "growth" else None)
    if mode == "idle":
        session.run("print(1)\n\n", 1)
        print(session.status("VmSize"))
    elif mode == "growth":
        kind = sys.argv[3]
        if kind not in GROWTH_CELLS:
            sys.exit(f"no kind '{kind}' of cells; use one of "
                     + ", ".join(f"'{name}'" for name in GROWTH_CELLS))
        first_cell, repeated = GROWTH_CELLS[kind]
        few, many, bound = (int(value) for value in sys.argv[4:7])

        def cells(first, last):
            return growth_cells(first_cell, repeated, first, last)
        # One write of many cells: the prompt waited for is the last one's.
        session.cells = few - 1
        session.run(cells(0, few), 1)
        before = session.status("RssAnon")
        session.cells = many - 1
        session.run(cells(few, many), 1)
        after = session.status("RssAnon")
        grown = after - before
        verdict = "within" if grown <= bound else "beyond"
        print(f"cells {few} to {many}: {verdict} {bound} KiB"
              + ("" if grown <= bound else f" ({grown} KiB)"))
    elif mode == "repeated":
        few, many, bound = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
        session.run("print(1 + 2)\n\n", few)
        before = session.status("VmRSS")
        session.run("print(1 + 2)\n\n", many - few)
        after = session.status("VmRSS")
        ratio = after / before
        verdict = "within" if ratio <= bound else "beyond"
        print(f"{many} cells: {verdict} {bound} times the memory after {few}"
              + ("" if ratio <= bound else
                 f" ({before} KiB, then {after} KiB)"))
    session.close()


if __name__ == "__main__":
    main()
