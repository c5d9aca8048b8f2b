"""Prints a function of DEPTH ifs nested one in the other, each storing its
own slot read only in the innermost, as a `with` of many managers stores
its targets, and one slot stored in the innermost and read after the nest;
with `loop` the nest is a loop's body, each store coming before the reads
on every turn; with `--debug` each store follows a debug value naming its
variable, as a `with` target's binding does when built with debug info:

    assigned-nest.py if|loop DEPTH [--debug]

With `--growth` it reads the promoted functions at three depths instead and
tells how the values their yields pass on grow (count_growth.py):

    assigned-nest.py --growth N1 FILE1 N2 FILE2 N3 FILE3
"""
import os
import re
import sys

if sys.argv[1] == "--growth":
    import tempfile
    sys.path.insert(0, os.path.dirname(__file__))
    import count_growth
    args = sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        for i in (1, 3, 5):
            passed = 0
            for line in open(args[i]):
                found = re.match(r"\s*hlcf\.(?:yield|continue|break) ([^:]*):", line)
                if found:
                    passed += found.group(1).count(",") + 1
            counted = os.path.join(folder, f"{i}.txt")
            with open(counted, "w") as f:
                f.write(f"passed: {passed}\n")
            args[i] = counted
        count_growth.check("passed", "passed", args)
    sys.exit(0)

form, depth = sys.argv[1], int(sys.argv[2])
debug = "--debug" in sys.argv[3:]
out = ["!i = !brox.scalar<si32>", "!p = !brox.pointer<!brox.scalar<si32>>"]
if debug:
    out += ["!int = !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, "
            "encoding = DW_ATE_signed}>",
            "!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>",
            '#file = #debuginfo.file<"a.zarn" in "/src">',
            '#sp = #debuginfo.subprogram<sourceName = <(fn)"nest">, file = #file, '
            "line = 1> : !fnty"]
    out += [f'#x{i} = #debuginfo.local_variable<scope = #sp, name = "x{i}", '
            f"file = #file, line = {i + 2}> : !int" for i in range(depth)]
out.append("brox.func @nest(%c: !brox.scalar<bool>, %a: !i) {")
out += [f"  %s{i} = pop.stack_allocation 1 x !i" for i in range(depth)]
out.append("  %after = pop.stack_allocation 1 x !i")
pad = "  "
if form == "loop":
    out.append("  hlcf.loop {")
    pad = "    "
for i in range(depth):
    if debug:
        out.append(pad + " " * i + f"debuginfo.value #x{i} #debuginfo.expr.deref"
                   "<#debuginfo.expr.irvalue : !p> : !i = "
                   f'%s{i} : !p loc(fused<#sp>["a.zarn":{i + 2}:1])')
    out += [pad + " " * i + f'pop.store %a, %s{i} : !p loc(fused<#sp>["a.zarn":{i + 2}:1])'
            if debug else pad + " " * i + f"pop.store %a, %s{i} : !p",
            pad + " " * i + "hlcf.if %c {"]
inner = pad + " " * depth
for i in range(depth):
    out += [inner + f"%x{i} = pop.load %s{i} : !p",
            inner + f'"test.use"(%x{i}) : (!i) -> ()']
out += [inner + "pop.store %a, %after : !p", inner + "hlcf.yield"]
for i in range(depth - 1, -1, -1):
    out += [pad + " " * i + "} else {", pad + " " * i + "  hlcf.yield",
            pad + " " * i + "}"]
    if i:
        out.append(pad + " " * i + "hlcf.yield")
if form == "loop":
    out += ["    hlcf.if %c {", "      hlcf.break", "    } else {",
            "      hlcf.yield", "    }", "    hlcf.continue", "  }"]
out += ["  %y = pop.load %after : !p", '  "test.use"(%y) : (!i) -> ()',
        "  brox.return", "}"]
print("\n".join(out))
