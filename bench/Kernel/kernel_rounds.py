"""What the kernel drivers share: one kernel started through
jupyter_client, a preparation, a few untimed rounds that warm its caches,
then the timed rounds, each printed as its seconds on a line of its own; a
failure is printed as `error ...`, which the benchmark reports as failed.

Each kernel listens on local sockets in a folder of its own under the
runtime folder: TCP ports a client picks as free may be taken by another
program before the kernel binds them, a socket file of our own cannot."""

import tempfile

from jupyter_client.manager import KernelManager
from jupyter_core.paths import jupyter_runtime_dir

WARM_ROUNDS = 3


def kernel_manager(kernel_name):
    """A manager for `kernel_name` whose kernel's sockets are its own."""
    folder = tempfile.mkdtemp(prefix="k", dir=jupyter_runtime_dir())
    return KernelManager(kernel_name=kernel_name, transport="ipc",
                         ip=folder + "/s")


def shell_reply(client, msg_id):
    """The shell channel's reply to the request `msg_id`."""
    while True:
        reply = client.get_shell_msg(timeout=120)
        if reply["parent_header"].get("msg_id") == msg_id:
            return reply


def run_rounds(kernel_name, rounds, prepare, measure):
    """Starts `kernel_name`, calls `prepare(client)`, then
    `measure(client, n)` for each round n, warm ones included; returns the
    exit status."""
    manager = kernel_manager(kernel_name)
    manager.start_kernel()
    client = manager.client()
    client.start_channels()
    try:
        client.wait_for_ready(timeout=120)
        prepare(client)
        for n in range(WARM_ROUNDS + rounds):
            seconds = measure(client, n)
            if n >= WARM_ROUNDS:
                print(f"{seconds:.6f}", flush=True)
    except Exception as error:  # reported to the benchmark as a failure
        print(f"error {error}", flush=True)
        return 1
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=False)
    return 0
