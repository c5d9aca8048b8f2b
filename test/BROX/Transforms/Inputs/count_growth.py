"""The growth check of the generators beside it: reads the count that
`label` introduces (`label: N` or `label N`) in one output each at three sizes stepping as
N3 - N2 = 2 * (N2 - N1), and prints `WORD: linear` when the second step adds
at most 2.5 times what the first added (a square adds 4 times as much), else
`WORD: faster` with the counts.

    count_growth.check(LABEL, WORD, [N1, FILE1, N2, FILE2, N3, FILE3])
"""
import re
import sys


def check(label, word, args):
    sizes = [int(args[i]) for i in (0, 2, 4)]
    if sizes[2] - sizes[1] != 2 * (sizes[1] - sizes[0]):
        sys.exit("the sizes must step as N3 - N2 = 2 * (N2 - N1)")
    counts = []
    for name in (args[i] for i in (1, 3, 5)):
        found = re.findall(re.escape(label) + r":? (\d+)", open(name).read())
        if len(found) != 1:
            sys.exit(f"{name}: expected one '{label}' line")
        counts.append(int(found[0]))
    first, second = counts[1] - counts[0], counts[2] - counts[1]
    if first > 0 and second <= 2.5 * first:
        print(f"{word}: linear")
    else:
        print(f"{word}: faster " + " ".join(map(str, counts)))
