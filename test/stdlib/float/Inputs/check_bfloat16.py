"""Checks the output of bfloat16_sweep.zarn: every BFloat16 result must be
the value that rounding the exact number to nearest, ties to even, gives,
subnormals kept, and be printed as the shortest text that reads back as
that value, in the library's notation. Python has no BFloat16: numbers are
rounded exactly, as fractions."""
import functools
import math
import sys
from fractions import Fraction

INF = 0x7F80


def bfloat16_bits(x):
    """The bits of the BFloat16 nearest to the rational `x` (not zero)."""
    sign = 0x8000 if x < 0 else 0
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    elif Fraction(2) ** (e + 1) <= a:
        e += 1
    e = max(e, -126)
    unit = Fraction(2) ** (e - 7)
    q = a / unit
    n = math.floor(q)
    rest = q - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    if n == 256:
        n, e = 128, e + 1
    if n < 128:
        return sign | n
    biased = e + 127
    if biased >= 255:
        return sign | INF
    return sign | (biased << 7) | (n - 128)


def value_of(bits):
    """The exact value of finite BFloat16 bits, as a fraction."""
    e = (bits >> 7) & 0xFF
    m = bits & 0x7F
    v = Fraction(m, 1) * Fraction(2) ** -133 if e == 0 else (
        Fraction(128 + m) * Fraction(2) ** (e - 134))
    return -v if bits & 0x8000 else v


def rounded(x, negative_zero=False):
    if x == 0:
        return 0x8000 if negative_zero else 0
    return bfloat16_bits(x)


def read(text):
    """The bits a text reads back as."""
    if text in ("inf", "-inf"):
        return INF | (0x8000 if text[0] == "-" else 0)
    negative = text.startswith("-")
    return rounded(Fraction(text), negative)


def notation(negative, digits, exponent):
    sign = "-" if negative else ""
    if -4 <= exponent < 16:
        if exponent < 0:
            return sign + "0." + "0" * (-exponent - 1) + digits
        if len(digits) <= exponent + 1:
            return sign + digits + "0" * (exponent + 1 - len(digits)) + ".0"
        return sign + digits[: exponent + 1] + "." + digits[exponent + 1:]
    text = sign + digits[0]
    if len(digits) > 1:
        text += "." + digits[1:]
    return text + ("e-" if exponent < 0 else "e+") + "%02d" % abs(exponent)


@functools.lru_cache(maxsize=None)
def shortest(bits):
    negative = bool(bits & 0x8000)
    if bits & 0x7FFF == INF:
        return "-inf" if negative else "inf"
    if bits & 0x7FFF == 0:
        return "-0.0" if negative else "0.0"
    x = float(value_of(bits))
    for count in range(1, 18):
        text = "%.*e" % (count - 1, x)
        if read(text) == bits:
            mantissa, exponent = text.split("e")
            digits = mantissa.lstrip("-").replace(".", "").rstrip("0") or "0"
            return notation(negative, digits, int(exponent))
    raise AssertionError(hex(bits))


def expected_lines():
    """The lines bfloat16_sweep.zarn must print, in its order."""
    for sign in range(2):
        negative = sign == 1
        for e in range(255):
            unit = Fraction(2) ** (max(e, 1) - 134)
            for m in range(128):
                bits = sign * 0x8000 + e * 128 + m
                value = value_of(bits)
                tie = value + (-unit if negative else unit) / 2
                off = unit / 2 ** 30 * (-1 if negative else 1)
                results = [
                    bits,
                    rounded(tie, negative),
                    rounded(tie, negative),
                    rounded(tie + off, negative),
                    rounded(tie - off, negative),
                    rounded(value * value),
                    rounded(value / 3, negative),
                ]
                yield " ".join([str(bits)] + [shortest(r) for r in results])


def main():
    expected = list(expected_lines())
    failed = False
    for path in sys.argv[1:]:
        lines = open(path).read().splitlines()
        if len(lines) != len(expected):
            print("%s: %d lines, expected %d" % (path, len(lines), len(expected)))
            failed = True
            continue
        wrong = [(g, w) for g, w in zip(lines, expected) if g != w]
        for got, want in wrong[:10]:
            print("%s: got '%s', expected '%s'" % (path, got, want))
        if wrong:
            print("%s: %d lines differ" % (path, len(wrong)))
            failed = True
    sys.exit(1 if failed else 0)


main()
