"""Tells how the text of one program's LLVM IR grows at three sizes.

    text-growth.py FILE1 FILE2 FILE3

The sizes must double from one file to the next. Prints `bytes: GROWTH`
and `array addresses: GROWTH` (the `getelementptr` instructions that
address an array of pointers), GROWTH being `linear` when the second step
adds at most 2.5 times what the first added (a count that grows as the
square adds 4 times as much), else `faster` with the counts.
"""
import re
import sys

ARRAY_ADDRESS = re.compile(r"= getelementptr (inbounds )?\[\d+ x ptr\]")


def growth(counts):
    first, second = counts[1] - counts[0], counts[2] - counts[1]
    if first > 0 and second <= 2.5 * first:
        return "linear"
    return "faster " + " ".join(str(count) for count in counts)


texts = [open(name, encoding="utf-8").read() for name in sys.argv[1:4]]
print("bytes:", growth([len(text) for text in texts]))
print("array addresses:",
      growth([len(ARRAY_ADDRESS.findall(text)) for text in texts]))
