// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// The condition between angle brackets, then the message; a false
// condition verifies too, it fails only when it is evaluated.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: brox.param.assert <true>, "always"{{$}}
// CHECK-NEXT: brox.param.assert <false>, "never"{{$}}
// CHECK-NEXT: brox.param.assert <c>, "depends" {note}{{$}}
// GENERIC: "brox.param.assert"() <{cond = #brox<simd true> : !brox.scalar<bool>, message = "always" : !brox.string}> : () -> ()
// GENERIC: "brox.param.assert"() <{cond = #brox.param.decl.ref<"c"> : !brox.scalar<bool>, message = "depends" : !brox.string}> {note} : () -> ()
test_hlcf.func {
  brox.param.assert <true>, "always"
  brox.param.assert <false>, "never"
  brox.param.assert <#brox.param.decl.ref<"c"> : !brox.scalar<bool>>, "depends" {note}
  test_hlcf.return
}
