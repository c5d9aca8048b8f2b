"""Starts one kernel through jupyter_client, runs CELLS cells in it and
prints how much the kernel's anonymous resident memory (RssAnon, what the
kernel holds without the pages of its program and libraries) grew per cell
after the tenth, in bytes.

    kernel_memory_driver.py KERNEL_NAME CELLS [CACHE] [--kind=KIND]

The cells of the kind `functions` (the default) come in pairs, a function
of its own and a print of a call of it, and those of `prints` each print a
number, and those of `literals` keep a text literal of their own in a
variable and print such a number, and those of `refused`, `unknown`,
`mistyped` and `unkept` are a failing cell, the same each time, and a cell
that counts them and prints the count, after one that sets it, and those of
`newrefused` and `newunknown` a failing cell of its own each time and the
count, as the line REPL's driver gives them: in
Zarn for the kernel named
zarn, in Python for any other. Each cell's reply must be ok and each print must
arrive before the next cell is sent, so the memory is read with nothing
running. CACHE, when given, is the kernel's cache folder (XDG_CACHE_HOME).
A cell that fails, or a reading that does, prints "error ..." instead and
the status is 1. The kernels come from JUPYTER_PATH.
"""

import os
import sys

from kernel_rounds import kernel_manager, shell_reply

FIRST = 10
ZARN = ["def f_{i}(x: Int) -> Int:\n    return x + {i}\n", "print(f_{i}(1))\n"]
PYTHON = ["def f_{i}(x: int) -> int:\n    return x + {i}\n", "print(f_{i}(1))\n"]
PRINTS = ["print({n})\n"]
LITERALS = {"zarn": ["var s_{i} = \"text {i}\"\nprint({n})\n"],
            "python": ["s_{i} = \"text {i}\"\nprint({n})\n"]}
# A failing cell, the same each time, and a cell that counts them, after
# one that sets the count, as the line REPL's driver gives them; the first
# cell of each pair fails.
COUNTED = "n += 1\nprint(n)\n"
PRELUDE = {"zarn": "var n = 0\n", "python": "n = 0\n"}
FAILING = {
    "refused": {"zarn": ["def f(:\n", COUNTED],
                "python": ["def f(:\n", COUNTED]},
    "unknown": {"zarn": ["print(missing + 1)\n", COUNTED],
                "python": ["print(missing + 1)\n", COUNTED]},
    "mistyped": {"zarn": ["var y: Int = \"a\"\n", COUNTED],
                 "python": ["y = int(\"a\")\n", COUNTED]},
    "unkept": {"zarn": ["var ys = List[Int]()\nprint(ys[5])\n", COUNTED],
               "python": ["ys = []\nprint(ys[5])\n", COUNTED]},
    "newrefused": {"zarn": ["def f_{i}(:\n", COUNTED],
                   "python": ["def f_{i}(:\n", COUNTED]},
    "newunknown": {"zarn": ["print(missing_{i} + 1)\n", COUNTED],
                   "python": ["print(missing_{i} + 1)\n", COUNTED]},
}


def resident(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name == "RssAnon":
                return int(value.split()[0]) * 1024
    raise RuntimeError("no RssAnon in the kernel's status")


def execute(client, code, printed, fails=False):
    """Runs `code` and waits for its idle status; `printed` is what it must
    print, when it prints, and `fails` whether its reply is an error."""
    # A kernel told to stop on an error refuses the cells sent soon after.
    msg_id = client.execute(code, store_history=True, stop_on_error=not fails)
    reply = shell_reply(client, msg_id)
    if (reply["content"]["status"] == "ok") == fails:
        raise RuntimeError(f"{code!r} failed: {reply['content']}")
    text = ""
    while True:
        message = client.get_iopub_msg(timeout=120)
        if message["parent_header"].get("msg_id") != msg_id:
            continue
        if message["msg_type"] == "stream":
            text += message["content"]["text"]
        if (message["msg_type"] == "status"
                and message["content"]["execution_state"] == "idle"):
            break
    if printed is not None and text != printed:
        raise RuntimeError(f"{code!r} printed {text!r}")


def main():
    kinds = [arg for arg in sys.argv[1:] if arg.startswith("--kind=")]
    args = [arg for arg in sys.argv[1:] if not arg.startswith("--kind=")]
    kind = kinds[-1][len("--kind="):] if kinds else "functions"
    if kind not in ("functions", "prints", "literals") and kind not in FAILING:
        print(f"error no kind '{kind}' of cells", flush=True)
        return 1
    kernel_name, cells = args[0], int(args[1])
    if len(args) > 2:
        os.environ["XDG_CACHE_HOME"] = args[2]
        # kelvo takes a shared cache folder elsewhere when its own is not
        # there.
        os.makedirs(os.path.join(args[2], "vantrel"), exist_ok=True)
    template = ZARN if kernel_name == "zarn" else PYTHON
    if kind == "prints":
        template = PRINTS
    if kind == "literals":
        template = LITERALS["zarn" if kernel_name == "zarn" else "python"]
    if kind in FAILING:
        template = FAILING[kind]["zarn" if kernel_name == "zarn" else "python"]
    manager = kernel_manager(kernel_name)
    manager.start_kernel()
    client = manager.client()
    client.start_channels()
    status = 0
    try:
        if cells <= FIRST:
            raise RuntimeError(f"a run needs more than {FIRST} cells")
        client.wait_for_ready(timeout=120)
        pid = manager.provisioner.pid

        unit = len(template)

        def run(first, last):
            for n in range(first, last):
                pair = n // unit
                last_of_unit = n % unit == unit - 1
                execute(client, template[n % unit].format(i=pair, n=pair + 1),
                        f"{pair + 1}\n" if last_of_unit else None,
                        fails=kind in FAILING and n % unit == 0)

        if kind in FAILING:
            execute(client,
                    PRELUDE["zarn" if kernel_name == "zarn" else "python"],
                    None)
        run(0, FIRST)
        before = resident(pid)
        run(FIRST, cells)
        after = resident(pid)
        print((after - before) / (cells - FIRST), flush=True)
    except Exception as error:  # reported to the benchmark as a failure
        print(f"error {error}", flush=True)
        status = 1
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=status != 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
