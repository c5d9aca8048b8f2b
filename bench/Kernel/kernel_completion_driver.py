"""Starts one kernel through jupyter_client, runs CELLS one-function cells
in it, then sends ten completion requests of the same text, and prints how
much the kernel's anonymous resident memory (RssAnon) grew by the first
request and by the tenth, in bytes, and the seconds the first and the tenth
took, from the request to its reply:

    FIRST_BYTES FIRST_SECONDS TENTH_BYTES TENTH_SECONDS

    kernel_completion_driver.py KERNEL_NAME CELLS [CACHE]

The cells are in Zarn for the kernel named zarn, in Python for any other;
each must reply ok, and the completion of `f_1` must offer every cell's
function whose name continues it. CACHE, when given, is the kernel's cache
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
TEXT = "f_1"


def complete(client, expected):
    """Seconds one completion of TEXT took; its matches must hold every
    name of `expected`."""
    start = time.monotonic()
    msg_id = client.complete(TEXT, len(TEXT))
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
    kernel_name, cells = sys.argv[1], int(sys.argv[2])
    if len(sys.argv) > 3:
        os.environ["XDG_CACHE_HOME"] = sys.argv[3]
        # kelvo takes a shared cache folder elsewhere when its own is not
        # there.
        os.makedirs(os.path.join(sys.argv[3], "vantrel"), exist_ok=True)
    template = ZARN if kernel_name == "zarn" else PYTHON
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
        first = complete(client, expected)
        after_first = resident(pid)
        for _ in range(REQUESTS - 2):
            complete(client, expected)
        before_tenth = resident(pid)
        tenth = complete(client, expected)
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
