"""Starts one Jupyter kernel through jupyter_client, runs SETUP in it, then
runs CODE ROUNDS times and prints, one line per round, the seconds from
sending the execute request to the kernel's idle status for it on iopub:
what a notebook's user waits for a cell.

    kernel_cell_driver.py KERNEL_NAME ROUNDS SETUP CODE EXPECTED

CODE and EXPECTED may hold `{n}`, the number of the run (warm runs
included), so that each run is a new cell rather than one the kernel has
compiled already; every run's displayed value must be EXPECTED, or the
driver prints `error ...` and stops. The kernelspecs come from
JUPYTER_PATH. The kernel's start, SETUP and a few untimed runs of CODE,
which warm its caches, come before the first round.
"""

import sys
import time

from kernel_rounds import run_rounds, shell_reply


def execute_to_idle(client, code, expected=None):
    """Runs `code` and returns the seconds until its idle status; its
    displayed value must be `expected` unless that is None."""
    start = time.perf_counter()
    msg_id = client.execute(code, store_history=True)
    shown = None
    while True:
        msg = client.get_iopub_msg(timeout=120)
        if msg["parent_header"].get("msg_id") != msg_id:
            continue
        if msg["msg_type"] == "execute_result":
            shown = msg["content"]["data"].get("text/plain")
        if (msg["msg_type"] == "status"
                and msg["content"]["execution_state"] == "idle"):
            seconds = time.perf_counter() - start
            break
    reply = shell_reply(client, msg_id)
    if reply["content"]["status"] != "ok":
        raise RuntimeError(f"{code!r} failed: {reply['content']}")
    if expected is not None and shown != expected:
        raise RuntimeError(f"{code!r} displayed {shown!r}, not {expected!r}")
    return seconds


def main():
    kernel_name, rounds = sys.argv[1], int(sys.argv[2])
    setup, code, expected = sys.argv[3], sys.argv[4], sys.argv[5]
    return run_rounds(
        kernel_name, rounds, lambda client: execute_to_idle(client, setup),
        lambda client, n: execute_to_idle(client, code.format(n=n),
                                          expected.format(n=n)))


if __name__ == "__main__":
    sys.exit(main())
