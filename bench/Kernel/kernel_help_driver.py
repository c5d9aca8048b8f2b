"""Starts one kernel through jupyter_client, runs CELLS cells in it, then
asks ROUNDS times for help on the name at offset 1 of "abs(v0)" and prints
the seconds each answer took, one line a round.

    kernel_help_driver.py KERNEL_NAME ROUNDS CELLS

The cells do the same in both languages: a variable, a function, a struct
(a class in Python), a call of both and an update of the variable, over
and over. A cell that fails, or an answer with no help text, makes the
driver print "error ..." and stop. The kernels come from JUPYTER_PATH; the
kernel named zarn runs the Zarn cells, any other the Python ones.
"""

import sys
import time

from kernel_rounds import run_rounds, shell_reply

ZARN_CELLS = [
    "var v{i} = {i}\n",
    "def f{i}(x: Int) -> Int:\n    return x + {i}\n",
    "struct S{i}:\n    var a: Int\n\n"
    "    def __init__(out self, a: Int):\n        self.a = a\n",
    "print(f{i}(v{i}), S{i}(v{i}).a)\n",
    "v{i} += 1\n",
]
PYTHON_CELLS = [
    "v{i} = {i}\n",
    "def f{i}(x):\n    return x + {i}\n",
    "class S{i}:\n    def __init__(self, a):\n        self.a = a\n",
    "print(f{i}(v{i}), S{i}(v{i}).a)\n",
    "v{i} += 1\n",
]


def cell(cells, n):
    return cells[n % len(cells)].format(i=n // len(cells))


def execute(client, code):
    reply = shell_reply(client, client.execute(code, store_history=True))
    if reply["content"]["status"] != "ok":
        raise RuntimeError(f"{code!r} failed: {reply['content']}")


def look_up(client):
    start = time.perf_counter()
    reply = shell_reply(client,
                        client.inspect("abs(v0)", 1, detail_level=0))
    seconds = time.perf_counter() - start
    content = reply["content"]
    if content.get("status") != "ok" or not content.get("found"):
        raise RuntimeError(f"no help text for 'abs': {content}")
    return seconds


def main():
    kernel_name, rounds, cells = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    notebook = ZARN_CELLS if kernel_name == "zarn" else PYTHON_CELLS

    def prepare(client):
        for n in range(cells):
            execute(client, cell(notebook, n))

    return run_rounds(kernel_name, rounds, prepare,
                      lambda client, n: look_up(client))


if __name__ == "__main__":
    sys.exit(main())
