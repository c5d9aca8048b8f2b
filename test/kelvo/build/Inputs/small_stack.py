"""Runs the compiler under a small stack, as a user's `ulimit -s` would."""

import resource


def limit_stack(size):
    """Lowers this process's stack limit, which its children inherit, to
    `size` bytes, or to the hard limit when that is lower."""
    _, hard = resource.getrlimit(resource.RLIMIT_STACK)
    if hard != resource.RLIM_INFINITY:
        size = min(size, hard)
    resource.setrlimit(resource.RLIMIT_STACK, (size, hard))
