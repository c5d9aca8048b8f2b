#!/usr/bin/python3
"""Writes the seed corpora of fuzz/corpus/ from the tests' inputs.

    scripts/fuzz-seeds.py [zarn-opt]

Bytecode seeds are the lit tests' IR written as bytecode by zarn-opt
(build/bin/zarn-opt by default); packages and cache values wrap them the way
their writers do. The output is committed; run again when a format changes
or tests are added. Inputs kept by hand (reproducers of mended findings,
seeds no test yields) live in fuzz/kept/<target>/, which this script never
touches.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
ZARN_OPT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    ROOT, "build", "bin", "zarn-opt")
RECORDS_TAG = b"QDIAG\x01\x00\xff"


def le64(value):
    return struct.pack("<Q", value)


def varint(value):
    """MLIR's bytecode varint: the length in the low set bit of the first
    byte, a zero byte then eight bytes for values of 57 bits or more."""
    if value < (1 << 7):
        return bytes([(value << 1) | 1])
    length = 1
    while length < 8 and value >= (1 << (7 * length)):
        length += 1
    if length == 8 and value >= (1 << 56):
        return b"\x00" + value.to_bytes(8, "little")
    encoded = ((value << 1) | 1) << (length - 1)
    return encoded.to_bytes(length, "little")


def text(data):
    return le64(len(data)) + data + b"\0"


# The corpora this script writes are made anew; the ones it does not write
# are left alone.
CLEARED = set()


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    if target not in CLEARED:
        shutil.rmtree(folder, ignore_errors=True)
        CLEARED.add(target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def balanced(source, start):
    """The attribute or type text that starts at `start`, brackets balanced."""
    depth = 0
    for end in range(start, len(source)):
        c = source[end]
        if c in "<[({":
            depth += 1
        elif c in ">])}":
            if depth == 0:
                return source[start:end]
            depth -= 1
            if depth == 0:
                return source[start:end + 1]
        elif depth == 0 and (c in ",\n " or c == "}"):
            return source[start:end]
    return source[start:]


def bytecode_of(path):
    run = subprocess.run([ZARN_OPT, "-allow-unregistered-dialect",
                          "-emit-bytecode", path], capture_output=True)
    return run.stdout if run.returncode == 0 else None


def write_bytecode_seeds(target, paths):
    """The lit tests among `paths` that hold valid IR, as bytecode."""
    for path in paths:
        if path.endswith("-invalid.mlir"):
            continue
        bytecode = bytecode_of(path)
        if bytecode:
            name = os.path.splitext(os.path.basename(path))[0]
            write(target, name, bytecode)


def zstd_frame(data):
    run = subprocess.run(["zstd", "-q", "-c", "--check", "-12"], input=data,
                         capture_output=True, check=True)
    return run.stdout


def package(bytecode):
    header = (b"QPKG\x02..." + b"\x01\x02\x03\x00rc1\x00" + b"\x04\x05\x06\x00\x00"
              + b"abc\x00" + le64(len(bytecode)))
    header += b"\0" * (-len(header) % 8)
    return header + zstd_frame(bytecode)


def main():
    inputs = sorted(glob.glob(os.path.join(ROOT, "test", "Dialect", "Q",
                                           "*.mlir")))

    # Attribute and type texts, without their dialect prefix.
    seen = set()
    for path in inputs:
        source = open(path, encoding="utf-8").read()
        for match in re.finditer(r"(?<![\w.])([#!])Q\.", source):
            body = balanced(source, match.end())
            key = (match.group(1), body)
            if not body or key in seen or len(seen) >= 120:
                continue
            seen.add(key)
            kind = b"\x01" if match.group(1) == "!" else b"\x00"
            write("q-dialect-text", "%03d" % len(seen),
                  kind + body.encode("utf-8"))

    # The same for the debuginfo dialect.
    debuginfo_texts = sorted(glob.glob(os.path.join(
        ROOT, "test", "Dialect", "DebugInfo", "*.mlir")))
    seen = set()
    for path in debuginfo_texts:
        source = open(path, encoding="utf-8").read()
        for match in re.finditer(r"(?<![\w.])([#!])debuginfo\.", source):
            body = balanced(source, match.end())
            key = (match.group(1), body)
            if not body or key in seen or len(seen) >= 160:
                continue
            seen.add(key)
            kind = b"\x01" if match.group(1) == "!" else b"\x00"
            write("debuginfo-text", "%03d" % len(seen),
                  kind + body.encode("utf-8"))

    # Dialect entries as the unit tests spell them out.
    entries = [
        (0, [0x01, 0x01]), (0, [0x03, 0x01]), (0, [0x01, 0x07, 0x01, 0x03, 0x01]),
        (0, [0x03, 0x03, 0x01]), (0, [0x0B, 0x03, 0x01]), (0, [0x0F, 0x03, 0x01]),
        (0, [0x05, 0x09, 7, 0, 0, 0, 0x01]), (0, [0x07, 0x01, 0x01]),
        (0, [0x09, 0x05, 0xDE, 0xAD, 0x21]),
        (0, [0x0D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x02, 0x08, 0x00, 0x0D,
             0x0F, 0x11]),
        (0, [0x0D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x02, 0x08, 0x01, 0x81,
             0x0D, 0x0F, 0x11]),
        (1, [0x01, 0x01, 0x01]), (1, [0x01, 0x29, 0x01]), (1, [0x03, 0x21, 0x11]),
    ]
    for index, (kind, entry) in enumerate(entries):
        write("q-bytecode-entry", "%02d" % index, bytes([kind] + entry))

    # interp attribute texts from the lit tests, after their "#interp".
    interp_texts = set()
    for path in sorted(glob.glob(os.path.join(ROOT, "test", "Dialect",
                                              "Interp", "*.mlir"))):
        source = open(path, encoding="utf-8").read()
        for match in re.finditer(r"#interp(?=[.<])", source):
            body = balanced(source, match.end())
            if body and len(interp_texts) < 80:
                interp_texts.add(body)
    for index, body in enumerate(sorted(interp_texts)):
        write("interp-dialect-text", "%03d" % index, body.encode("utf-8"))

    # interp records, one per attribute code; references index the fuzz
    # target's tables (handle, blob, space, symbols, model, integer).
    interp_records = [
        [0x01, 0x0B, 0x01], [0x03, 0x11, 0x05, 0xAB, 0xCD, 0x00],
        [0x05, 0x01, 0x03, 0x03, 0x01, 0x01, 0x01, 0x03, 0x05, 0x03],
        [0x07, 0x03, 0x03], [0x09, 0x09, 0x01, 0x05, 0x01],
        [0x0B, 0x0B, 0x01], [0x0D, 0x03], [0x0F, 0x05, 0x07, 0x03],
        [0x11, 0x03, 0x0B], [0x13, 0x11, 0x03, 0x01],
    ]
    for index, record in enumerate(interp_records):
        write("interp-bytecode-entry", "%02d" % index, bytes([0] + record))
    write("interp-bytecode-entry", "type", b"\x01\x01")

    # debuginfo entries, referring to the tables of the fuzz target.
    debuginfo_entries = [
        (0, [0x05, 0x01, 0x01]),
        (0, [0x01, 0x01, 0x03, 0x05, 0x01, 0x03, 0x01, 0x07, 0x09, 0x03, 0x05]),
        (0, [0x03, 0x19, 0x03, 0x01, 0x01, 0x03, 0x03]),
        (0, [0x07, 0x09, 0x03, 0x05, 0x07]),
        (0, [0x09, 0x0B, 0x01, 0x05, 0x03, 0x03, 0x81, 0x01, 0x81]),
        (0, [0x0B, 0x09, 0x05, 0x05, 0x03, 0x05, 0x03, 0x03, 0x11, 0x03]),
        (1, [0x01, 0x01, 0x09]), (1, [0x03, 0x01, 0x81, 0x81, 0x0B]),
        (1, [0x05, 0x01, 0x01]), (1, [0x07, 0x01, 0x81, 0x81, 0x03]),
        (1, [0x09, 0x01, 0x03, 0x05]), (1, [0x0B, 0x03, 0x03, 0x01, 0x01]),
        (1, [0x0D, 0x07]), (1, [0x0F, 0x01]), (1, [0x11, 0x01, 0x09]),
    ]
    for index, (kind, entry) in enumerate(debuginfo_entries):
        write("debuginfo-bytecode-entry", "%02d" % index,
              bytes([kind] + entry))

    # Bytecode files, and what wraps them.
    bytecodes = [b for b in (bytecode_of(p) for p in inputs
                             if not p.endswith("-invalid.mlir")) if b]
    if not bytecodes:
        sys.exit("zarn-opt wrote no bytecode; build it first")
    records = (RECORDS_TAG + le64(1) + b"\x01"
               + b"\x02" + text(b"reason") + b"\x01" + text(b"a.zarn")
               + le64(3) + le64(7) + text(b"module marked") + le64(1)
               + b"\x00\x03\x01" + text(b"b.zarn") + le64(1) + le64(2)
               + b"\x00" + text(b"because") + le64(0))
    for index, bytecode in enumerate(bytecodes):
        write("bytecode-file", "%02d" % index, bytecode)
        write("package-file", "bytecode-%02d" % index, b"\x01" + bytecode)
        write("package-file", "file-%02d" % index, b"\x00" + package(bytecode))
        write("blob-cache-entry", "payload-%02d" % index, b"\x01" + bytecode)
        write("transform-cache-value", "value-%02d" % index,
              b"\x00" + bytecode + records + le64(len(bytecode)))
    debuginfo_inputs = sorted(glob.glob(os.path.join(
        ROOT, "test", "Dialect", "DebugInfo", "*.mlir")))
    for index, path in enumerate(p for p in debuginfo_inputs
                                 if not p.endswith("-invalid.mlir")):
        bytecode = bytecode_of(path)
        if bytecode:
            write("bytecode-file", "debuginfo-%02d" % index, bytecode)
    for name, data in brox_entries():
        write("brox-bytecode-entry", name, data)
    pop_seeds()
    lit_seeds()

    # Core attributes and types in bytecode: the core dialect's lit tests,
    # the round-trip fixture first.
    brox_inputs = sorted(glob.glob(os.path.join(
        ROOT, "test", "Dialect", "BROX", "*.mlir")),
        key=lambda p: (not os.path.basename(p).startswith("bytecode"), p))
    write_bytecode_seeds("brox-bytecode-file", brox_inputs)
    # The core, pop and lit operations: their lit tests as text and as
    # bytecode.
    op_seeds("BROX", "brox-op")
    op_seeds("POP", "pop-op")
    op_seeds("LIT", "lit-op")
    elaborate_seeds()
    # The coroutine dialect's lit tests as bytecode.
    write_bytecode_seeds("co-op-bytecode-file", sorted(glob.glob(
        os.path.join(ROOT, "test", "Dialect", "CO", "*.mlir"))))
    write("transform-cache-value", "records", b"\x01" + records)
    write("transform-cache-value", "no-records",
          b"\x01" + RECORDS_TAG + le64(0))
    # Places of the second form for the module's three ops: one file, one
    # place, the first two ops at it and the third at none.
    write("transform-cache-value", "places",
          b"\x01" + RECORDS_TAG + le64(0) + b"QPLACE\x02\xff" +
          bytes([1, 6]) + b"f.mlir" + bytes([1, 0, 1, 1]) +
          bytes([3, 1, 0, 1, 0, 0]))
    write("blob-cache-entry", "short", b"\x00short")

    configs = [
        b"[zarn-qel]\nImport_Path = a,b\n", b"[ Sec ] ; x = y\nk = v\n",
        b"[s]\na = 1\n[]\nb = 2\n", b"k = v # c = d\n", b"k = \n",
        b"\tKEY\t=  Mixed  Case=x \t\n", b"a = 1\r\nb = 2\r\n",
        b"a = 1\fb = 2\vc = 3", b"a = 1\nbad\nc = 3\n",
        b"cache_dir = /tmp/x\nenable = yes\nlist = ,a,,b\n",
    ]
    for index, config in enumerate(configs):
        write("config-file", "%02d" % index, bytes([index % 2]) + config)

    # Lock files that name no owner: the write takes each of them.
    locks = [b"somehost 12x", b"", b"only-a-host", b"\0\0\0 \0"]
    for index, lock in enumerate(locks):
        write("lock-file", "%02d" % index, lock)

    cpuinfo = (b"processor\t: 0\nmodel name\t: Example CPU @ 3.0GHz\n"
               b"physical id\t: 0\ncore id\t\t: 0\n\n"
               b"processor\t: 1\nmodel name\t: Example CPU @ 3.0GHz\n"
               b"physical id\t: 0\ncore id\t\t: 0\n\n"
               b"processor\t: 2\nmodel name\t: Other CPU\n"
               b"physical id\t: 1\ncore id\t\t: 3\n\n")
    facts = [
        (0, cpuinfo), (1, cpuinfo),
        (2, b"MemTotal:       32768000 kB\nMemFree:        1000 kB\n"),
        (3, b'NAME="Debian GNU/Linux"\nPRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\n'),
        (4, b"0::/\n\x0036 25 0:32 / / rw - overlay overlay rw\n"),
        (4, b"12:pids:/docker/abc\n0::/docker/abc\n\x00"
            b"1 2 3:4 /docker/containers/abc/hosts /etc/hosts rw\n"),
        (5, b"4:cpu,cpuacct:/job\n0::/job\n\x0050000\n\x00100000\n"),
        (5, b"-1\n\x00100000\n"),
        (6, b"0::/a/b\n"), (6, b"max 100000\n"), (6, b"150000 100000\n"),
        (7, b"0::/a\n\x00200000 100000\n"),
        (8, b"0-3,8-11\n\x001\n"), (8, b"0\n\x00-1\n"),
    ]
    for index, (reader, data) in enumerate(facts):
        write("host-facts", "%02d" % index, bytes([reader]) + data)

    crash_files()
    fstring_seeds()
    zarn_package_seeds()
    zarn_source_seeds()


def zarn_source_seeds():
    """The source files of the front end's tests, as written in their
    split-file sections."""
    # The budget test's programs are made to run for seconds before the
    # evaluator's limits stop them: too slow for a replay under sanitizers.
    tests = sorted(test for test in glob.glob(os.path.join(
        ROOT, "test", "BROX", "ZarnParser", "*.test"))
        if os.path.basename(test) != "expr-comptime-budgets.test")
    for test in tests:
        stem = os.path.splitext(os.path.basename(test))[0]
        with open(test, "rb") as f:
            sections = re.split(rb"^(?://|#)--- (\S+)\n", f.read(),
                                flags=re.M)
        for name, body in zip(sections[1::2], sections[2::2]):
            name = name.decode()
            if name.endswith(".zarn") and "/" not in name:
                write("zarn-source-file",
                      stem + "-" + os.path.splitext(name)[0], body)


def zarn_package_seeds():
    """The package fixtures of the front end's tests, as the bytecode that
    fuzz/ZarnPackageFuzzer.cpp wraps in a container."""
    inputs = sorted(glob.glob(os.path.join(
        ROOT, "test", "BROX", "ZarnParser", "Inputs", "packages", "*.mlir")))
    for path in inputs:
        bytecode = bytecode_of(path)
        if bytecode:
            write("zarn-package", os.path.splitext(os.path.basename(path))[0],
                  bytecode)


def mlir_string(text):
    """The bytes of an MLIR string literal's body: two hexadecimal digits or
    a character after each backslash."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            pair = text[i + 1:i + 3]
            if re.fullmatch(r"[0-9a-fA-F]{2}", pair):
                out.append(int(pair, 16))
                i += 3
                continue
            out += {"n": b"\n", "t": b"\t"}.get(text[i + 1],
                                                 text[i + 1].encode("utf-8"))
            i += 2
            continue
        out += text[i].encode("utf-8")
        i += 1
    return bytes(out)


def fstring_seeds():
    """The templates of the f-string lowering's lit tests."""
    paths = sorted(glob.glob(os.path.join(ROOT, "test", "BROX", "ToolCommon",
                                          "fstring*.mlir")))
    seen = []
    for path in paths:
        source = open(path, encoding="utf-8").read()
        for match in re.finditer(r'test\.fstring = "((?:[^"\\]|\\.)*)"',
                                 source):
            seed = mlir_string(match.group(1))
            if seed not in seen:
                seen.append(seed)
    for index, seed in enumerate(seen):
        write("fstring-template", "%02d" % index, seed)


def brox_entries():
    """Seeds of the core entry fuzzer, one per attribute and type code. The
    references index the fuzz target's tables (fuzz/BroxBytecodeEntryFuzzer.cpp):
    attributes 0 an unknown index value, 1 the index 1, 2 a string, 3 a
    symbol, 4 a location, 5 a dictionary, 6 true, 7 unit, 8 a bool array, 9 a
    target, 10 to 20 one core attribute of each referred class, 21 a type
    value, 22 a parameter list value, 23 a dtype; types 0 index, 1 i32, 2 i1,
    3 a parameter list, 4 a function generator, 5 another generator, 6 a
    function type, 7 a struct, 8 a SIMD type, 9 a variant, 10 a builtin
    function type, 11 the type of types, 12 i8, 13 a list of types."""
    v = varint

    def a(index):
        return v(index)

    def opt(index):
        return v(0 if index is None else index + 1)

    def lst(*items):
        return v(len(items)) + b"".join(items)

    attrs = {
        0: a(0) + a(4) + opt(None), 1: lst(a(0)), 2: a(2) + a(0),
        3: lst(a(10)), 4: lst(a(1)) + a(3), 5: a(0) + a(1) + a(22) + a(0),
        6: a(3) + a(1) + a(0), 7: a(0) + a(22), 8: a(0) + a(22) + a(1),
        9: a(3) + a(22), 10: a(0), 11: a(0), 12: b"", 13: a(2) + a(0),
        14: v(0) + v(1) + a(0), 15: a(1) + a(1) + a(11),
        16: a(0) + lst(a(1)) + opt(8), 17: a(3) + lst() + a(11),
        18: a(3) + a(11), 19: bytes([139]), 20: a(3) + lst() + a(4),
        21: a(3) + lst() + a(6), 22: lst() + a(1) + opt(None), 23: a(9),
        24: a(2) + a(21), 25: lst(a(1)) + a(7), 26: a(0) + a(1) + a(0),
        27: a(11) + a(21), 28: a(21) + a(13) + a(2) + a(0),
        29: a(1) + v(0) + a(9), 30: a(5), 31: v(0) + lst(a(0), a(1)) + a(0),
        32: v(0), 33: a(2) + a(5) + a(4), 34: lst(), 35: a(7), 36: v(0),
        37: lst(a(3)), 38: v(1), 39: a(6) + a(2), 40: lst(a(14)),
        41: v(0) + opt(None) + a(0) + a(0),
        42: a(3) + a(2) + a(16) + lst() + a(4), 43: v(0), 44: a(0) + a(6),
        45: a(21) + a(21), 46: a(11) + a(21), 47: a(11) + a(21) + lst(a(21)),
        48: a(0) + a(0) + a(0), 49: a(0) + a(0) + a(0), 50: a(0) + a(0),
        51: a(0) + a(0), 52: a(0) + a(3), 53: a(0) + a(2),
        54: a(0) + a(1) + a(0) + a(6) + a(0) + a(0),
        55: a(21) + a(0) + a(0), 56: a(21) + a(13), 57: a(21) + a(3),
        58: a(21) + a(0) + a(0), 59: a(21) + a(0) + a(11),
        60: a(21) + a(1) + a(0), 61: a(21) + a(0) + a(0), 62: a(21) + a(2),
        63: a(21) + a(2), 64: a(21), 65: a(7), 66: lst(a(0)),
        67: a(7) + opt(7), 68: a(0) + a(8), 69: a(0) + a(0),
        70: v(1) + v(139) + v(32) + v(14) + a(8), 71: a(0) + a(8),
        72: a(2) + v(0) + v(0) + opt(None), 73: lst(a(11)) + lst() + v(0),
        74: a(17) + a(4), 75: lst(a(0), a(1)), 76: a(0),
        77: lst(v(0)) + v(0) + opt(None), 78: a(3), 79: lst(a(13)),
        80: a(2) + a(11), 81: lst(a(20)), 82: a(2) + a(11),
    }
    types = {
        0: a(21), 1: a(21), 2: b"", 3: b"", 4: b"", 5: b"",
        6: lst(a(0)) + a(0) + opt(None), 7: a(10) + a(18) + a(19), 8: a(17),
        9: a(12) + a(1) + b"\x01", 10: a(0), 11: b"", 12: b"", 13: b"",
        14: a(22) + a(0) + a(1) + b"\x00",
        15: a(2) + lst(a(2)) + lst(a(1)) + lst(a(15)) + a(0), 16: a(22),
        17: b"", 18: a(7), 19: b"", 20: a(1) + a(23),
    }
    seeds = []
    for code, fields in sorted(attrs.items()):
        seeds.append(("attr-%02d" % code, b"\x00" + v(code) + fields))
    for code, fields in sorted(types.items()):
        seeds.append(("type-%02d" % code, b"\x01" + v(code) + fields))
    return seeds


def op_seeds(dialect, prefix):
    """Seeds of a dialect's operation targets (prefix + "-text" and prefix +
    "-bytecode-file"): the valid lit tests of test/Dialect/<dialect>/Ops."""
    for path in sorted(glob.glob(os.path.join(ROOT, "test", "Dialect", dialect,
                                              "Ops", "*.mlir"))):
        if path.endswith("-invalid.mlir"):
            continue
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path, "rb") as source:
            write(prefix + "-text", name, source.read())
        bytecode = bytecode_of(path)
        if bytecode:
            write(prefix + "-bytecode-file", name, bytecode)


def elaborate_seeds():
    """Seeds of the elaborator's target: each module of the elaborator's lit
    tests, split where the tests split them, as text and as bytecode."""
    for path in sorted(glob.glob(os.path.join(ROOT, "test", "BROX",
                                              "Elaborator", "*.mlir"))):
        name = os.path.splitext(os.path.basename(path))[0]
        source = open(path, encoding="utf-8").read()
        for index, chunk in enumerate(source.split("// -----\n")):
            data = chunk.encode("utf-8")
            write("elaborate", "%s-%02d" % (name, index), data)
            run = subprocess.run([ZARN_OPT, "-allow-unregistered-dialect",
                                  "-emit-bytecode", "-"], input=data,
                                 capture_output=True)
            if run.returncode == 0:
                write("elaborate", "%s-%02d.bc" % (name, index), run.stdout)


def dialect_text_seeds(dialect, folder, limit=160):
    """Seeds of a dialect text target: the attribute and type texts of the
    dialect's lit tests after their "#<dialect>" or "!<dialect>", the first
    byte telling which (see fuzz/FuzzSupport.h), at most `limit` of them."""
    seen = set()
    for path in sorted(glob.glob(os.path.join(ROOT, "test", "Dialect", folder,
                                              "*.mlir"))):
        source = open(path, encoding="utf-8").read()
        pattern = r"(?<![\w.])([#!])" + dialect + r"(?=[.<])"
        for match in re.finditer(pattern, source):
            body = balanced(source, match.end())
            key = (match.group(1), body)
            if not body or key in seen or len(seen) >= limit:
                continue
            seen.add(key)
            kind = b"\x01" if match.group(1) == "!" else b"\x00"
            write(dialect + "-dialect-text", "%03d" % len(seen),
                  kind + body.encode("utf-8"))


def pop_seeds():
    """Seeds of the pop fuzz targets: the lit tests' attribute and type texts
    after their "#pop" or "!pop", and one entry per attribute and type code.
    The entries' references index the tables of
    fuzz/PopBytecodeEntryFuzzer.cpp: attributes 0 the integer literal 5, 1
    the index 1, 2 and 3 the special values normal and nan, 4 to 7 the
    literal operators and predicates (integer add and lt, float add and eq),
    8 and 9 integer and float literal parameters, 10 the float literal 1/2,
    11 a list of indices, 12 a list of types, 13 an i32, 14 an f32 scalar
    parameter, 15 and 16 si32 and ui32 scalar constants, 17 a string, 18 a
    dtype, 19 a ui8; types 0 index, 1 i32, 2 a union of i32 and index, 3 an
    array of two indices, 4 a ui8 scalar, 5 the integer literal type, 6 and 7
    the f32 and si32 scalars."""
    dialect_text_seeds("pop", "POP")

    v = varint

    def zigzag(value):
        return ((value << 1) ^ (value >> 63)) & ((1 << 64) - 1)

    attrs = {
        0: v(6), 1: v(8), 2: v(3), 3: v(1) + v(2),
        4: v(2) + v(1) + v(1) + v(3), 5: v(2), 6: v(0), 7: v(4), 8: v(0),
        9: v(3), 10: v(4) + b"\x05",
        11: v(2) + v(5) + b"\x01" + v(3) + b"\x02",
        26: v(11), 27: v(4) + v(8), 28: v(8) + v(0) + v(4),
        29: v(5) + v(8) + v(0), 30: v(3) + v(9), 32: v(8), 33: v(9),
        34: v(9) + v(10) + v(6), 35: v(7) + v(9) + v(10), 38: v(1),
        12: v(15) + v(15), 13: v(15) + v(16), 14: v(15) + v(16),
        15: v(15) + v(6), 16: v(18), 17: v(19), 18: v(14), 19: v(14),
        20: v(14), 21: v(14), 22: v(15), 23: v(14), 24: v(15) + v(7),
        25: v(15) + v(7), 31: v(6) + v(9), 36: v(17), 37: v(17) + v(17),
    }
    for code, fields in attrs.items():
        write("pop-bytecode-entry", "attr-%02d" % code,
              b"\x00" + v(code) + fields)
    write("pop-bytecode-entry", "attr-10-wide",
          b"\x00" + v(10) + v(9) + v(zigzag(128)))
    write("pop-bytecode-entry", "attr-10-words",
          b"\x00" + v(10) + v(65) + v(1) + v(zigzag(-(1 << 63))))
    types = {0: v(1) + v(0), 1: v(12), 2: b"", 3: b""}
    for code, fields in types.items():
        write("pop-bytecode-entry", "type-%d" % code, b"\x01" + v(code) + fields)


def lit_seeds():
    """Seeds of the lit fuzz targets: the lit tests' attribute and type texts
    after their "#lit" or "!lit", and one entry per attribute and type code.
    The entries' references index the tables of
    fuzz/LitBytecodeEntryFuzzer.cpp: attributes 0 the string "x", 1 @f, 2 the
    empty origin set, 3 and 4 the mutable origins a and b, 5 a string value,
    6 the index 1, 7 a dictionary, 8 a file location, 9 an origin set
    parameter, 10 true, 11 a list of one entry, 12 the scalar true, 13 the
    index 0, 14 a list of types, 15 a struct value parameter; types 0 the
    mutable origin type, 1 the origin set type, 2 a module type, 3 i32, 4 a
    struct type, 5 the empty signature, 6 index, 7 an empty reference pack
    type."""
    dialect_text_seeds("lit", "LIT", limit=320)

    v = varint
    attrs = {
        0: v(0), 1: v(1), 2: b"", 3: v(2) + v(2) + b"\x00\x01",
        4: v(0) + v(9), 5: v(0) + v(7), 6: v(6) + b"\x01" + v(3), 7: v(2),
        8: v(0), 9: v(3) + v(4), 10: v(2) + v(4) + v(3) + v(0),
        11: v(3) + v(0), 12: v(3) + v(0) + v(0), 13: v(1) + v(2) + v(0),
        14: v(1) + v(3) + v(1), 15: v(9) + v(0), 16: v(3),
        17: v(1) + v(0) + v(6) + v(4), 18: v(15) + v(0) + v(6),
        19: v(0) + v(7), 20: v(3), 21: v(7), 22: v(0) + v(1), 23: v(0) + v(0),
        24: v(0), 25: v(0), 26: v(3) + v(5) + v(0), 27: v(3) + v(0), 28: v(2),
        29: v(1) + v(1) + v(0),
    }
    for code, fields in attrs.items():
        write("lit-bytecode-entry", "attr-%02d" % code,
              b"\x00" + v(code) + fields)
    types = {
        0: b"", 1: b"", 2: b"", 3: v(1) + v(6) + v(11),
        4: v(1) + v(0) + v(5), 5: v(0) + v(0), 6: v(3), 7: v(12), 8: b"",
        9: v(3) + v(3) + v(13), 10: v(14) + v(3) + v(13), 11: v(3),
        12: b"", 13: b"", 14: b"", 15: b"", 16: b"",
    }
    for code, fields in types.items():
        write("lit-bytecode-entry", "type-%02d" % code,
              b"\x01" + v(code) + fields)


def crash_files():
    """Seeds of the crash database's and handler's readers: the first byte
    chooses the reader (see fuzz/CrashFilesFuzzer.cpp)."""
    settings = (b'{"format": "vantrel-crash-settings", "version": 1,\n'
                b' "uploads_enabled": false, "last_upload_attempt": 0}\n')
    report = (b'{"format": "vantrel-crash-report", "version": 1,\n'
              b' "id": "0123456789abcdef0123456789abcdef", "time": 1765000000,\n'
              b' "pid": 42, "tid": 43, "signal": 11, "signal_name": "SIGSEGV",\n'
              b' "code": 1, "fault_address": "0x0",\n'
              b' "annotations": {"program": "kelvo", "version": "1.0"},\n'
              b' "stack": [{"address": "0x401000", "module": "/usr/bin/kelvo",\n'
              b'            "offset": "0x1000"}, {"address": "0x7f00"}]}\n')
    frames = [0x401000, 0x402000]
    message = (b"VCRM" + struct.pack("<IiiqqqQI", 1, 6, -6, 42, 43, 1765000000,
                                     0, len(frames))
               + b"".join(le64(frame) for frame in frames))
    maps = (b"00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/kelvo\n"
            b"7f0011000000-7f0011200000 rw-p 00000000 00:00 0 \n"
            b"7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n")
    arguments = (b"--database=/d\0--metrics-dir=/d\0--url=https://x/kelvo\0"
                 b"--annotation=program=kelvo\0--initial-client-fd=3")
    for index, (reader, data) in enumerate(
            [(0, settings), (1, report), (2, message), (3, maps),
             (4, arguments)]):
        write("crash-files", "%02d" % index, bytes([reader]) + data)


if __name__ == "__main__":
    main()
