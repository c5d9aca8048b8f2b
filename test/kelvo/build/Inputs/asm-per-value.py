"""Tells how many instructions the longest function of a program's assembly
gains per value between two sizes.

    asm-per-value.py LIMIT N1 FILE1 N2 FILE2 [FUNCTION]

Prints `per value: at most LIMIT` when the longest function of FILE2 (or the
functions whose names FUNCTION matches, together, so that a function inlined
into its caller at one size counts as it does at the other) has at most
LIMIT instructions more per value than that of FILE1, else the count per
value and the function's name.
"""
import re
import sys

LABEL = re.compile(r'^("[^"]*"|[^\s.#"][^\s:]*):')


def longest(name, function=None):
    counts, current = {}, None
    for line in open(name):
        label = LABEL.match(line)
        if label:
            current = label.group(1)
            counts.setdefault(current, 0)
        elif current and line.startswith("\t") and not line.startswith("\t."):
            counts[current] += 1
    if function is not None:
        return function, sum(count for name, count in counts.items()
                             if re.fullmatch(function, name))
    return max(counts.items(), key=lambda item: item[1])


limit = float(sys.argv[1])
(n1, file1), (n2, file2) = (int(sys.argv[2]), sys.argv[3]), (int(sys.argv[4]),
                                                             sys.argv[5])
function = sys.argv[6] if len(sys.argv) > 6 else None
first, second = longest(file1, function), longest(file2, function)
per_value = (second[1] - first[1]) / (n2 - n1)
if per_value <= limit:
    print(f"per value: at most {sys.argv[1]}")
else:
    print(f"per value: {per_value:.1f} in {second[0][:80]}")
