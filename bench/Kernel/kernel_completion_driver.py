"""Starts one kernel through jupyter_client, runs CELLS one-function cells
in it, then sends ten completion requests of the same text, and prints how
much the kernel's anonymous resident memory (RssAnon) grew by the first
request and by the tenth, in bytes, and the seconds the first and the tenth
took, from the request to its reply:

    FIRST_BYTES FIRST_SECONDS TENTH_BYTES TENTH_SECONDS

    kernel_completion_driver.py KERNEL_NAME CELLS [CACHE] [--large=KB]

The cells are in Zarn for the kernel named zarn, in Python for any other;
each must reply ok, and the completion of `f_1` must offer every cell's
function whose name continues it. With --large=KB the completed text is a
cell being typed: KB kilobytes of short functions of its own, then `f_1`
at its end, as an editor asks in a large cell at every key. CACHE, when given, is the kernel's cache
folder (XDG_CACHE_HOME). A cell or a request that fails prints "error ..."
instead and the status is 1. The kernels come from JUPYTER_PATH.
"""

import os
import sys
import time

from kernel_memory_driver import execute, resident
from kernel_rounds import kernel_manager, shell_reply

REQUESTS = 10
ZARN = "def f_{i}(x: Int) -> Int:\n    return x + {i}\n"
PYTHON = "def f_{i}(x: int) -> int:\n    return x + {i}\n"
LARGE_ZARN = "def g_{i}(x: Int) -> Int:\n    var y = x + {i}\n    return y * 2\n\n"
LARGE_PYTHON = "def g_{i}(x: int) -> int:\n    y = x + {i}\n    return y * 2\n\n"
TEXT = "f_1"


def large_text(template, kilobytes):
    """Functions of `template` up to `kilobytes` KB, then TEXT."""
    parts, size, i = [], 0, 0
    while size < kilobytes * 1024:
        parts.append(template.format(i=i))
        size += len(parts[-1])
        i += 1
    return "".join(parts) + TEXT


def complete(client, expected, text):
    """Seconds one completion at the end of `text` took; its matches must
    hold every name of `expected`."""
    start = time.monotonic()
    msg_id = client.complete(text, len(text))
    reply = shell_reply(client, msg_id)
    seconds = time.monotonic() - start
    content = reply["content"]
    if content.get("status") != "ok":
        raise RuntimeError(f"the completion of {TEXT!r} gave {content}")
    missing = expected - set(content["matches"])
    if missing:
        raise RuntimeError(f"the completion of {TEXT!r} missed {sorted(missing)}")
    return seconds


def main():
    large = [a for a in sys.argv[1:] if a.startswith("--large=")]
    args = [a for a in sys.argv[1:] if not a.startswith("--large=")]
    kernel_name, cells = args[0], int(args[1])
    if len(args) > 2:
        os.environ["XDG_CACHE_HOME"] = args[2]
        # kelvo takes a shared cache folder elsewhere when its own is not
        # there.
        os.makedirs(os.path.join(args[2], "vantrel"), exist_ok=True)
    template = ZARN if kernel_name == "zarn" else PYTHON
    text = TEXT
    if large:
        text = large_text(LARGE_ZARN if kernel_name == "zarn" else
                          LARGE_PYTHON, int(large[-1][len("--large="):]))
    manager = kernel_manager(kernel_name)
    manager.start_kernel()
    client = manager.client()
    client.start_channels()
    status = 0
    try:
        if cells < 2:
            raise RuntimeError("a run needs at least two cells")
        client.wait_for_ready(timeout=120)
        pid = manager.provisioner.pid
        for i in range(cells):
            execute(client, template.format(i=i), None)
        expected = {f"f_{i}" for i in range(cells)
                    if f"f_{i}".startswith(TEXT)}
        before = resident(pid)
        first = complete(client, expected, text)
        after_first = resident(pid)
        for _ in range(REQUESTS - 2):
            complete(client, expected, text)
        before_tenth = resident(pid)
        tenth = complete(client, expected, text)
        after_tenth = resident(pid)
        print(f"{after_first - before} {first:.6f} "
              f"{after_tenth - before_tenth} {tenth:.6f}", flush=True)
    except Exception as error:  # reported to the benchmark as a failure
        print(f"error {error}", flush=True)
        status = 1
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=status != 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
