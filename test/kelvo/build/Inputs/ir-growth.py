"""Tells how counts in the LLVM IR of one program at three sizes grow.

    ir-growth.py N1 FILE1 N2 FILE2 N3 FILE3

The sizes must step as N3 - N2 = 2 * (N2 - N1). For each count (all lines,
stack slots, loads, stores, calls of `realloc`, phis, forwarding blocks:
blocks that hold nothing but an unconditional branch, runs: the most
stores with no call but of an intrinsic between them, and users: the most
instructions using one stack slot) one line `NAME: GROWTH` follows, GROWTH
being `constant` when the three counts are equal, `linear` when the second
step adds at most 2.5 times what the first added (a count that grows as the
square adds 4 times as much), else `faster` with the counts.
"""
import re
import sys

COUNTS = {
    "lines": re.compile(r""),
    "allocas": re.compile(r"= alloca "),
    "loads": re.compile(r"= load "),
    "stores": re.compile(r"^\s*store "),
    "realloc": re.compile(r"call .*@realloc\("),
    "phis": re.compile(r"= phi "),
}
LABEL = re.compile(r"^[\w.$-]+:")
JUMP = re.compile(r"^\s*br label %")
# A call of anything but an intrinsic: LLVM moves no store across it.
CALL = re.compile(r"\bcall (?!.*@llvm\.)")
ALLOCA = re.compile(r"^\s*(%[\w.]+) = alloca ")
NAME = re.compile(r"%[\w.]+")


def forwarding_blocks(text):
    """Blocks whose first instruction is an unconditional branch."""
    return sum(1 for before, line in zip(text, text[1:])
               if LABEL.match(before) and JUMP.match(line))


def longest_run(text):
    """The most stores in a row with no call but of an intrinsic between
    them."""
    longest = run = 0
    for line in text:
        if CALL.search(line):
            run = 0
        elif COUNTS["stores"].search(line):
            run += 1
            longest = max(longest, run)
    return longest


def most_users(text):
    """The most instructions that use one stack slot of a function."""
    slots, users, most = set(), {}, 0
    for line in text:
        if line.startswith("define "):
            slots, users = set(), {}
        slot = ALLOCA.match(line)
        if slot:
            slots.add(slot.group(1))
            continue
        for name in set(NAME.findall(line)) & slots:
            users[name] = users.get(name, 0) + 1
            most = max(most, users[name])
    return most


sizes = [int(sys.argv[i]) for i in (1, 3, 5)]
files = [sys.argv[i] for i in (2, 4, 6)]
if sizes[2] - sizes[1] != 2 * (sizes[1] - sizes[0]):
    sys.exit("the sizes must step as N3 - N2 = 2 * (N2 - N1)")
texts = [open(name).read().splitlines() for name in files]
measures = [(name, lambda text, p=pattern: sum(1 for line in text if p.search(line)))
            for name, pattern in COUNTS.items()]
measures.append(("forwarding", forwarding_blocks))
measures.append(("runs", longest_run))
measures.append(("users", most_users))
for name, measure in measures:
    counts = [measure(text) for text in texts]
    first, second = counts[1] - counts[0], counts[2] - counts[1]
    if counts[0] == counts[1] == counts[2]:
        growth = "constant"
    elif first > 0 and second <= 2.5 * first:
        growth = "linear"
    else:
        growth = "faster " + " ".join(map(str, counts))
    print(f"{name}: {growth}")
