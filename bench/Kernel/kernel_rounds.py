"""What the kernel drivers share: one kernel started through
jupyter_client, a preparation, a few untimed rounds that warm its caches,
then the timed rounds, each printed as its seconds on a line of its own; a
failure is printed as `error ...`, which the benchmark reports as failed."""

from jupyter_client.manager import KernelManager

WARM_ROUNDS = 3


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
    manager = KernelManager(kernel_name=kernel_name)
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
