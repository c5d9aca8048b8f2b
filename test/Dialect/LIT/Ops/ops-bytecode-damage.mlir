// Every cut-off prefix of a file holding the function, exit and `try`
// operations, each with its properties, fails with a message, never a
// crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

lit.fn export @f<T: !brox.type>[mut o](%x: !brox.scalar<index>, %e: !lit.ref<!brox.scalar<index>, #lit.any.origin : !lit.origin<true>>) throws -> !brox.scalar<index> no_inline attributes {LLVMMetadataArray = ["k", "v"], sourceName = "f", specialFnKind = 23 : i8, synthetic, docString = #lit.doc.string<"d">} {
  lit.try %e : !lit.ref<!brox.scalar<index>, #lit.any.origin : !lit.origin<true>> {
    lit.raise
    lit.try.yield
  } except {
    lit.break
    lit.try.yield
  } else {
    lit.continue
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.return %x : !brox.scalar<index>
  lit.end_fn unresolved
}
brox.func @g(%a: index) -> index {
  %r = lit.try "L" -> index {
    lit.try.raise "L" %a : index
  } except (%v: index) {
    lit.try.yield %v : index
  } else {
    lit.try.yield %a : index
  } {suppressWarnings = true}
  brox.return %r : index
}
