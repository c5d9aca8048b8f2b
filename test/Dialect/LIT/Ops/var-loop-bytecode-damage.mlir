// Every cut-off prefix of a file holding variables with their properties,
// lifetime markers and loops fails with a message, never a crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

lit.fn @f(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" bound : !lit.ref<i32, mut x_o, 2> {note}
  lit.var.lifetime.start %x : <i32, mut x_o, 2>
  lit.loop {
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    lit.loop.continue
  } else {
    lit.var.lifetime.end %x : <i32, mut x_o, 2>
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}
