#!/usr/bin/env python3
"""Writes two functions of counted loops nested DEPTH deep, each loop running
twice and adding up what the loop inside it gives, around a constant 1: the
nest's result is 2 ** DEPTH. Usage: sccp-loop-nest.py SHALLOW DEEP."""
import sys


def loop(level, indent):
    pad = "  " * indent
    if level == 0:
        return [f"{pad}%v0 = index.add %c0, %c1"]
    return ([f"{pad}%v{level} = hlcf.for [%c0 to %c2 step %c1 slt add] "
             f"(%i{level} = %c0 : index, %a{level} = %c0 : index) -> index {{"]
            + loop(level - 1, indent + 1)
            + [f"{pad}  %n{level} = index.add %i{level}, %c1",
               f"{pad}  %s{level} = index.add %a{level}, %v{level - 1}",
               f"{pad}  hlcf.for.yield [induction_var (%n{level} : index)] "
               f"[retvals (%s{level} : index)] [iterargs ()]",
               f"{pad}}}"])


def function(name, depth):
    return "\n".join(
        [f"brox.func @{name}() {{", "  %c0 = index.constant 0",
         "  %c1 = index.constant 1", "  %c2 = index.constant 2"]
        + loop(depth, 1)
        + [f'  "test.use"(%v{depth}) : (index) -> ()', "  brox.return", "}"])


print(function("shallow", int(sys.argv[1])))
print(function("deep", int(sys.argv[2])))
