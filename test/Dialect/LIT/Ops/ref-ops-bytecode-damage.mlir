// Every cut-off prefix of a file holding the reference operations, with the
// flags and names among their properties, fails with a message, never a
// crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

lit.fn @f(%p: !brox.pointer<i32, 1>) {
  %r = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin, 1>
  %e = lit.ref.from_pointer %p end_uninit : <i32, imm r_o, 1>
  %s = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin, 1> {name = "out"}
  %v = lit.ref.load %r : <i32, mut #lit.any.origin, 1>
  %m = lit.load.consume %s : !lit.ref<i32, mut #lit.any.origin, 1>
  lit.ref.store %m, %r : <i32, mut #lit.any.origin, 1>
  %i = lit.ref.immut %r : <i32, mut #lit.any.origin, 1>
  %u = lit.ref.upcast %e : <i32, imm r_o, 1> -> <i32, imm #lit.any.origin, 1>
  %q = lit.ref.to_pointer %i : <i32, imm #lit.any.origin, 1>
  %b = lit.ref.to_brox_ptr %u : <i32, imm #lit.any.origin, 1> -> <i8, 1>
  %c = lit.ref.from_brox_ptr %b : <i8, 1> -> <f32, mut #lit.any.origin, 1>
  lit.return
  lit.end_fn
}
