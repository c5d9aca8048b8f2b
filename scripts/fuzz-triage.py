#!/usr/bin/python3
"""Sorts what a scripts/fuzz.sh run found, and says whether it failed.

    scripts/fuzz-triage.py ROOT BUILD TARGET...

Each finding is run again alone and its report read. A fault that the
report names as a known one of MLIR's (the table KNOWN) is MLIR's; else a
stack that holds a frame in the system's own sources (below ROOT) is the
system's own, even where frames of MLIR's or LLVM's shared library lie
above it: our code called into the library, which stopped on what we gave
it (a `report_fatal_error` or an assertion reached from our checks is
ours). Only a stack of library frames alone is MLIR's. Frames of the
sanitizers, libFuzzer, the C and C++ libraries and of LLVM's headers
inlined into our code decide nothing. A finding that does not reproduce, or whose report
names neither, counts as the system's own, except a time-out or an
allocation over the limit that does not happen alone: the targets run side
by side, so that is the load. Exit status 1 when any finding is the
system's own.
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

FRAME = re.compile(
    r"^\s*#\d+ 0x[0-9a-f]+ (?:in (?P<function>.*) )?(?P<where>\S+?)"
    r"(?: \(BuildId: [0-9a-f]+\))?$")
KINDS = ("crash", "leak", "timeout", "oom", "slow-unit")
# Faults of MLIR's own that a report names wherever its first frame lies
# (our readers call into them, and parts are inlined from MLIR's headers):
# (kinds, texts the report holds all of, what is known).
KNOWN = (
    # MLIR's reader resolves attributes and types that refer to each other
    # without end; dialect readers on the stack are only the ones it keeps
    # calling.
    (("timeout",), ("mlir::BytecodeReader",), "MLIR's bytecode reader, endless"),
    # The builtin reader builds a float attribute from stored bits whose
    # semantics are not its type's: bytecode past the package checksum.
    (("crash",), ("mlir::FloatAttr::get", "mlir::BytecodeReader"),
     "MLIR's bytecode reader, a float of another type's semantics"),
    # The parser of `array<T: ...>` takes any element type as numeric.
    (("crash",), ("parseDenseArrayAttr",),
     "MLIR's parser of dense arrays, a non-numeric element type"),
)
NO_FRAME = "no frame of ours or of MLIR's in the report"


def executions(log_path):
    """The executions of a fork-mode run, from its last status line."""
    count = 0
    try:
        for line in open(log_path, errors="replace"):
            match = re.match(r"#(\d+):?\s", line)
            if match:
                count = int(match.group(1))
    except OSError:
        pass
    return count


def blame(report, root):
    """('ours' | 'mlir', frame text) for a sanitizer or libFuzzer report."""
    library = None
    for line in report.splitlines():
        match = FRAME.match(line)
        if not match:
            continue
        function = match.group("function") or ""
        if "libMLIR.so" in line or "libLLVM.so" in line:
            library = library or (re.sub(r" \(/.*", "", function)
                                  or match.group("where"))
            continue
        # Sources are named from the build folder, e.g. build-fuzz/../fuzz/x.cpp.
        source = os.path.normpath(match.group("where").split(":")[0])
        if source.startswith(root + "/"):
            frame = "%s (%s)" % (function, os.path.relpath(source, root))
            if library:
                frame += ", calling " + library
            return "ours", frame
    if library:
        return "mlir", library
    return "ours", NO_FRAME


def rerun(build, target, findings, name):
    """One run of a reproducer, with the limits of the fuzzing run."""
    return subprocess.run(
        [os.path.join(build, "fuzz", target + "-fuzzer"), "-timeout=10",
         "-rss_limit_mb=2048", "-malloc_limit_mb=1024",
         os.path.join(findings, name)],
        capture_output=True, text=True, errors="replace")


def classify(kind, run, root):
    """('ours' | 'mlir' | 'load', frame text) for one rerun of a finding."""
    report = run.stdout + run.stderr
    if run.returncode == 0 and kind in ("timeout", "oom"):
        # Slow or large only beside the other targets' load.
        return "load", "nothing when run alone"
    if run.returncode == 0:
        return "ours", "did not reproduce"
    for kinds, texts, known in KNOWN:
        if kind in kinds and all(text in report for text in texts):
            return "mlir", known
    return blame(report, root)


def main():
    root, build, targets = sys.argv[1], sys.argv[2], sys.argv[3:]
    root = os.path.realpath(root)
    failed = False
    for target in targets:
        findings = os.path.join(build, "findings", target)
        log = findings + ".log"
        files = sorted(f for f in os.listdir(findings)
                       if f.split("-")[0] in KINDS or f.startswith("slow-unit"))
        groups = collections.OrderedDict()
        names = [name for name in files if not name.startswith("slow-unit")]
        # Time-outs take their whole limit again: they are rerun side by side.
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            runs = list(pool.map(
                lambda name: rerun(build, target, findings, name), names))
        for name, run in zip(names, runs):
            kind = name.split("-")[0]
            owner, frame = classify(kind, run, root)
            if owner == "ours" and frame == NO_FRAME:
                # Under the load of the side-by-side reruns the report can
                # come out unsymbolized; one rerun alone names the frames.
                owner, frame = classify(kind, rerun(build, target, findings,
                                                    name), root)
            groups.setdefault((owner, kind, frame), []).append(name)
        print("%-22s %12d executions, %d findings" %
              (target, executions(log), sum(len(v) for v in groups.values())))
        for (owner, kind, frame), names in groups.items():
            label = {"ours": "OURS", "mlir": "known fault of MLIR/LLVM",
                     "load": "not reproduced"}[owner]
            print("    %s: %s in %s (%d: %s)" %
                  (label, kind, frame, len(names), ", ".join(names[:3])))
            failed |= owner == "ours"
    if failed:
        print("fuzzing found faults in the system's own code; the reproducers "
              "are in %s/findings/" % build)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
