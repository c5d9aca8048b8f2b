"""Checks the target attributes of every function an LLVM IR file defines
against those clang gives a C function built for the host (-march=native):
the same CPU, and features that clang enables too, at least one of them."""

import re
import sys


def groups(path):
    """Each attribute group's CPU and the set of features it enables."""
    found = {}
    for line in open(path):
        match = re.match(r"attributes #(\d+) = \{(.*)\}", line)
        if not match:
            continue
        cpu = re.search(r'"target-cpu"="([^"]*)"', match.group(2))
        features = re.search(r'"target-features"="([^"]*)"', match.group(2))
        enabled = set()
        if features:
            enabled = {f for f in features.group(1).split(",") if f.startswith("+")}
        found[match.group(1)] = (cpu.group(1) if cpu else None, enabled)
    return found


def defined_groups(path):
    return [m.group(1) for line in open(path)
            for m in [re.match(r"define .*\) #(\d+)", line)] if m]


def main():
    kelvo, clang = sys.argv[1], sys.argv[2]
    host_cpu, host_features = next(iter(groups(clang).values()))
    attributes = groups(kelvo)
    defined = defined_groups(kelvo)
    if not defined:
        sys.exit("no function defined in " + kelvo)
    for group in defined:
        cpu, features = attributes[group]
        if cpu != host_cpu:
            sys.exit(f"group #{group}: target-cpu {cpu!r}, host {host_cpu!r}")
        if not features:
            sys.exit(f"group #{group}: no target feature enabled")
        if not features <= host_features:
            extra = ",".join(sorted(features - host_features))
            sys.exit(f"group #{group}: not enabled on the host: {extra}")
    print(f"{len(defined)} functions for {host_cpu}")


main()
