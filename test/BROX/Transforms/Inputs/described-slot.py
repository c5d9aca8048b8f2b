"""Prints a function whose struct slot of FIELDS fields is described by
DESCRIPTIONS debug values, as a tuple's slot is by the receivers of its
inlined element accessors: described-slot.py FIELDS DESCRIPTIONS."""
import sys

fields, descriptions = int(sys.argv[1]), int(sys.argv[2])
struct = "!brox.struct<(" + ", ".join(["i64"] * fields) + ")>"
print(f"!s = {struct}")
print("!ps = !brox.pointer<!s>")
print("!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, "
      "encoding = DW_ATE_signed}>")
print("!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>")
print('#file = #debuginfo.file<"a.zarn" in "/src">')
print('#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, '
      'line = 1> : !fnty')
print('#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, '
      'line = 2> : !int')
print("brox.func @described(%v: !s) {")
print("  %slot = pop.stack_allocation 1 x !s")
print("  pop.store %v, %slot : !ps")
for line in range(descriptions):
    print("  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue "
          f': !ps> : !s = %slot : !ps loc(fused<#sp>["a.zarn":{line + 3}:1])')
print("  %f = brox.struct.gep %slot[0] : <!s>")
print("  %l = pop.load %f : !brox.pointer<i64>")
print('  "test.use"(%l) : (i64) -> ()')
print("  brox.return")
print("}")
