"""Checks the output of shortest.zarn: each float must be the shortest text
that reads back as the value, in the library's notation (fixed for
exponents from -4 to 15 with at least one digit after the point,
scientific otherwise with an exponent of at least two digits). The values
are made again by the same arithmetic; Python's repr of a float is the
shortest text that reads back, and a Float32's is found digit by digit."""
import math
import struct
import sys
from decimal import Decimal

MASK = (1 << 64) - 1


def to_float32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def digits_and_exponent(x, digits):
    """The significant digits and the exponent of `x` rounded to `digits`."""
    text = "%.*e" % (digits - 1, x)
    mantissa, exponent = text.split("e")
    return mantissa.lstrip("-").replace(".", "").rstrip("0") or "0", int(exponent)


def notation(negative, digits, exponent):
    sign = "-" if negative else ""
    if -4 <= exponent < 16:
        if exponent < 0:
            return sign + "0." + "0" * (-exponent - 1) + digits
        if len(digits) <= exponent + 1:
            return sign + digits + "0" * (exponent + 1 - len(digits)) + ".0"
        return sign + digits[: exponent + 1] + "." + digits[exponent + 1 :]
    text = sign + digits[0]
    if len(digits) > 1:
        text += "." + digits[1:]
    return text + ("e-" if exponent < 0 else "e+") + "%02d" % abs(exponent)


def shortest64(x):
    if x == 0:
        return "-0.0" if str(x).startswith("-") else "0.0"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    _, digits, exponent = Decimal(repr(x)).as_tuple()
    text = "".join(map(str, digits))
    stripped = text.rstrip("0")
    return notation(x < 0, stripped, exponent + len(text) - 1)


def shortest32(x):
    if x == 0:
        return "-0.0" if str(x).startswith("-") else "0.0"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    for count in range(1, 18):
        digits, exponent = digits_and_exponent(x, count)
        if to_float32(float("%.*e" % (count - 1, x))) == x:
            return notation(x < 0, digits, exponent)
    raise AssertionError(x)


def values():
    """The values shortest.zarn prints, in its order."""
    state = 88172645463325252

    def step():
        nonlocal state
        state ^= (state << 13) & MASK
        state ^= state >> 7
        state ^= (state << 17) & MASK
        return state

    for _ in range(100000):
        step()
        mantissa = float(state >> 11) / 9007199254740992.0
        e = state % 618 - 310
        x = mantissa * (10.0 ** float(e))
        yield -x if state & 1 else x
    for _ in range(100000):
        step()
        digits = state % 17 + 1
        bound = 10**digits
        kind = (state >> 8) % 4
        n = (state >> 11) % bound
        if kind == 0:
            n = bound - 1 - (state >> 20) % 3
        elif kind == 1:
            n = bound // 10 + (state >> 20) % 3
        e = (state >> 32) % 70 - 30
        x = float(n) * (10.0 ** float(e)) if e >= 0 else float(n) / (10.0 ** float(-e))
        yield -x if state & 1 else x


def main():
    lines = open(sys.argv[1]).read().splitlines()
    if len(lines) != 200000:
        sys.exit("expected 200000 lines, got %d" % len(lines))
    for number, (line, x) in enumerate(zip(lines, values()), 1):
        try:
            narrow = to_float32(x)
        except OverflowError:
            narrow = math.copysign(float("inf"), x)
        expected = shortest64(x) + " " + shortest32(narrow)
        if line != expected:
            sys.exit("line %d: %r, expected %r" % (number, line, expected))


main()
