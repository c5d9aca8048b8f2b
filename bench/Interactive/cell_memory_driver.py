"""Pipes CELLS cells into one interactive session and prints how much its
resident memory grew per cell after the tenth, in bytes: its anonymous
resident memory (RssAnon), what the session holds, without the pages of its
program and libraries, which the system may drop and read again at will.

    cell_memory_driver.py zarn KELVO CELLS [--kind=KIND]
    cell_memory_driver.py python CELLS [--kind=KIND]

The cells of the kind `functions` (the default) come in pairs, a function
of its own and a print of a call of it; those of `prints` print a number
each, one more than the cell before, and declare nothing; those of
`literals` keep a text literal of their own in a variable and print such a
number; those of `refused`, `unknown`, `mistyped` and `unkept` are one
failing cell, the same each time, and a cell that counts them and prints
the count, the same each time too, after one that sets the count to zero:
the failing cell is a function that does not parse, a name that does not
exist, a text given to an integer, a list variable read past its end (which
Python keeps, as it assigns it before the read fails). Those of
`newrefused` and `newunknown` are the same with a failing cell of its own
each time: a function of a new name that does not parse, a new name that
does not exist. They are
in Zarn for `kelvo` (its line REPL) and in Python for `python3 -i`, the
interactive interpreter a piped session of Python is (unbuffered, so that
each print arrives as it is made). The memory is read once a cell's print
has arrived, with nothing running. A session that ends early, or a reading
that fails, prints "error ..." instead and the status is 1.
"""

import re
import subprocess
import sys
import threading

FIRST = 10
# Each kind's text of a unit of cells, the number of cells in it, for Zarn
# and for Python; the last cell of the n-th unit (from 0) prints n + 1.
KINDS = {
    "functions": (2, "def f_{i}(x: Int) -> Int:\n    return x + {i}\n\n"
                     "print(f_{i}(1))\n\n",
                  "def f_{i}(x: int) -> int:\n    return x + {i}\n\n"
                  "print(f_{i}(1))\n\n"),
    "prints": (1, "print({n})\n\n", "print({n})\n\n"),
    "literals": (1, "var s_{i} = \"text {i}\"\nprint({n})\n\n",
                 "s_{i} = \"text {i}\"\nprint({n})\n\n"),
}
# One failing cell, the same each time, then a count printed by a cell of
# the same text each time, after the PRELUDE: a function that does not
# parse in either language; a name that does not exist, which Python finds
# only when the cell runs; a text given to an integer, which Python's int()
# refuses when it runs; a list read past its end, which both find when the
# cell runs. The last two kinds give a new failing cell each time.
COUNTED = "n += 1\nprint(n)\n\n"
PRELUDE = ("var n = 0\n\n", "n = 0\n\n")
for name, zarn, python in (
        ("refused", "def f(:\n\n", "def f(:\n\n"),
        ("unknown", "print(missing + 1)\n\n", "print(missing + 1)\n\n"),
        ("mistyped", "var y: Int = \"a\"\n\n", "y = int(\"a\")\n\n"),
        ("unkept", "var ys = List[Int]()\nprint(ys[5])\n\n",
         "ys = []\nprint(ys[5])\n\n"),
        ("newrefused", "def f_{i}(:\n\n", "def f_{i}(:\n\n"),
        ("newunknown", "print(missing_{i} + 1)\n\n",
         "print(missing_{i} + 1)\n\n")):
    KINDS[name] = (2, zarn + COUNTED, python + COUNTED)


class Session:
    def __init__(self, command, template, unit, prelude=""):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.template = template
        self.unit = unit
        self.pairs = 0
        self.seen = b""
        self.prelude = prelude

    def run_to(self, cells):
        """Runs the units up to `cells` cells and waits for the last print,
        which prints the number of units so far."""
        pairs = cells // self.unit
        text = self.prelude + "".join(self.template.format(i=i, n=i + 1)
                                      for i in range(self.pairs, pairs))
        self.prelude = ""
        # Written beside the reading: a session that cannot write what it
        # prints stops reading its cells.
        writer = threading.Thread(target=self.write, args=(text.encode(),))
        writer.start()
        self.pairs = pairs
        printed = re.compile(rb"(^|[ \n])%d\n" % pairs)
        while not printed.search(self.seen):
            data = self.process.stdout.read1(65536)
            if not data:
                raise RuntimeError(f"the session ended before cell {cells}")
            self.seen = self.seen[-64:] + data
        writer.join()

    def write(self, data):
        try:
            self.process.stdin.write(data)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def resident(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                name, _, value = line.partition(":")
                if name == "RssAnon":
                    return int(value.split()[0]) * 1024
        raise RuntimeError("no RssAnon in the session's status")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    kinds = [arg for arg in sys.argv[1:] if arg.startswith("--kind=")]
    args = [arg for arg in sys.argv[1:] if not arg.startswith("--kind=")]
    kind = kinds[-1][len("--kind="):] if kinds else "functions"
    if kind not in KINDS:
        print(f"error no kind '{kind}' of cells", flush=True)
        return 1
    unit, zarn, python = KINDS[kind]
    counted = COUNTED in zarn
    if args[0] == "zarn":
        session = Session([args[1]], zarn, unit,
                          PRELUDE[0] if counted else "")
        cells = int(args[2])
    else:
        session = Session(["/usr/bin/python3", "-u", "-i", "-q"], python,
                          unit, PRELUDE[1] if counted else "")
        cells = int(args[1])
    try:
        if cells <= FIRST:
            raise RuntimeError(f"a run needs more than {FIRST} cells")
        session.run_to(FIRST)
        before = session.resident()
        session.run_to(cells)
        after = session.resident()
        print((after - before) / (cells - FIRST), flush=True)
    except Exception as error:  # reported to the benchmark as a failure
        print(f"error {error}", flush=True)
        session.process.kill()
        return 1
    session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
