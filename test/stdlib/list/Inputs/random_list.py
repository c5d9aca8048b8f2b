#!/usr/bin/env python3
"""Writes a Zarn program that grows and shrinks a list of integers and a
list of strings at random, the same operations on both, and the output it
must print, computed here on a plain Python list as the model.

    random_list.py SEED STEPS PROGRAM EXPECTED

The program draws its operations from the same 63-bit linear congruential
generator as the model, so the two agree step by step without the program
having to spell the operations out."""

import sys

MULTIPLIER = 6364136223846793005
INCREMENT = 1442695040888963407
MASK = (1 << 63) - 1

PROGRAM = """from std.collections import List


def check(xs: List[Int], ys: List[String]) -> Int:
    # The position of the first string that does not spell its integer,
    # or -1 when they all do.
    if len(xs) != len(ys):
        return -2
    for var i in range(len(xs)):
        if not String(xs[i]) == ys[i]:
            return i
    return -1


def main():
    var state = {seed}
    var xs = List[Int]()
    var ys = List[String]()
    for var step in range({steps}):
        state = (state * {multiplier} + {increment}) & {mask}
        var r = state >> 20
        var n = len(xs)
        var op = r % 16
        if n > 300 and op < 8:
            op += 8
        var v = (r >> 8) % 100000
        if op < 5:
            xs.append(v)
            ys.append(String(v))
        elif op < 8:
            var at = (r >> 24) % (n + 3) - 1
            xs.insert(at, v)
            ys.insert(at, String(v))
        elif op < 11:
            if n > 0:
                _ = xs.pop()
                _ = ys.pop()
        elif op < 13:
            if n > 0:
                var at = (r >> 24) % n
                if (r >> 40) % 2 == 1:
                    at -= n
                _ = xs.pop(at)
                _ = ys.pop(at)
        elif op == 13:
            if n > 0:
                var at = (r >> 24) % n
                xs[at] = v
                ys[at] = String(v)
        elif op == 14:
            xs.reverse()
            ys.reverse()
        elif (r >> 30) % 64 == 0:
            xs.clear()
            ys.clear()
        if step % {every} == 0:
            var total = 0
            for x in xs:
                total = (total * 31 + x) & 0xFFFFFFFFFFFF
            print(step, len(xs), total, check(xs, ys))
    var total = 0
    for x in xs:
        total = (total * 31 + x) & 0xFFFFFFFFFFFF
    print("end", len(xs), total, check(xs, ys))
"""


def model(seed, steps, every):
    state = seed
    xs = []
    lines = []

    def checksum():
        total = 0
        for x in xs:
            total = (total * 31 + x) & 0xFFFFFFFFFFFF
        return total

    for step in range(steps):
        state = (state * MULTIPLIER + INCREMENT) & MASK
        r = state >> 20
        n = len(xs)
        op = r % 16
        if n > 300 and op < 8:
            op += 8
        v = (r >> 8) % 100000
        if op < 5:
            xs.append(v)
        elif op < 8:
            at = (r >> 24) % (n + 3) - 1
            # An insertion index past either end puts the value at that end.
            if at < 0:
                at = max(at + n, 0)
            xs.insert(min(at, n), v)
        elif op < 11:
            if n > 0:
                xs.pop()
        elif op < 13:
            if n > 0:
                at = (r >> 24) % n
                if (r >> 40) % 2 == 1:
                    at -= n
                xs.pop(at)
        elif op == 13:
            if n > 0:
                xs[(r >> 24) % n] = v
        elif op == 14:
            xs.reverse()
        elif (r >> 30) % 64 == 0:
            xs.clear()
        if step % every == 0:
            lines.append("%d %d %d -1" % (step, len(xs), checksum()))
    lines.append("end %d %d -1" % (len(xs), checksum()))
    return "".join(line + "\n" for line in lines)


def main():
    seed, steps = int(sys.argv[1]), int(sys.argv[2])
    every = max(steps // 20, 1)
    with open(sys.argv[3], "w") as f:
        f.write(PROGRAM.format(seed=seed, steps=steps, multiplier=MULTIPLIER,
                               increment=INCREMENT, mask=MASK, every=every))
    with open(sys.argv[4], "w") as f:
        f.write(model(seed, steps, every))


if __name__ == "__main__":
    main()
