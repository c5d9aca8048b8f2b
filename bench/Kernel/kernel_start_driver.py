"""Starts a Jupyter kernel ROUNDS times through jupyter_client and prints,
one line per round, the seconds from starting the kernel's process to the
reply to a kernel_info request sent right after the start.

    kernel_start_driver.py KERNEL_NAME ROUNDS

The kernelspecs come from JUPYTER_PATH. Python's own start and the imports
of jupyter_client happen once, before any round, and are not counted; the
shutdown after each round is not counted either.
"""

import queue
import sys
import time

from kernel_rounds import kernel_manager


def one_round(kernel_name):
    manager = kernel_manager(kernel_name)
    start = time.perf_counter()
    manager.start_kernel()
    client = manager.client()
    client.start_channels()
    try:
        # The request waits in the client's socket until the kernel listens.
        # (wait_for_ready would also wait for an iopub message, up to 0.2
        # seconds more per try, which is the client's business, not the
        # kernel's.)
        # A kernel that died never replies: it is a failed round at once,
        # not after the timeout. The wait returns as soon as a reply comes.
        msg_id = client.kernel_info()
        deadline = start + 120
        while time.perf_counter() < deadline:
            try:
                reply = client.get_shell_msg(timeout=0.05)
            except queue.Empty:
                if not manager.is_alive():
                    raise RuntimeError("the kernel exited before it replied")
                continue
            if (reply["parent_header"].get("msg_id") == msg_id
                    and reply["msg_type"] == "kernel_info_reply"):
                return time.perf_counter() - start
        raise RuntimeError("no kernel_info_reply within 120 seconds")
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=False)


def main():
    kernel_name, rounds = sys.argv[1], int(sys.argv[2])
    for _ in range(rounds):
        try:
            seconds = one_round(kernel_name)
        except Exception as error:  # reported to the benchmark as a failure
            print(f"error {error}", flush=True)
            return 1
        print(f"{seconds:.6f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
