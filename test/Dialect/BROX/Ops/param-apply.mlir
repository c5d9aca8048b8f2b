// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// The declared name only: its type is the callee's one result. One operand
// per argument, each read with the argument's type; none gives "()".
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: brox.param.apply R = [(index) -> index: @f](4){{$}}
// CHECK-NEXT: brox.param.apply S = [(index, !brox.string) -> index: @g](N, "x"){{$}}
// CHECK-NEXT: brox.param.apply T = [() -> !brox.string: @h](){{$}}
// CHECK-NEXT: brox.param.apply *"a b" = [() -> !brox.string: @h]() {note}{{$}}
// GENERIC: "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>, operands = #brox<exprs[4 : index]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
// GENERIC: "brox.param.apply"() <{callee = #brox.symbol.constant<@h> : !brox.generator<() -> !brox.string>, operands = #brox<exprs[]>, paramDecl = #brox<param.decl T : !brox.string>}> : () -> ()
test_hlcf.func {
  brox.param.apply R = [(index) -> index: @f](4)
  brox.param.apply S = [(index, !brox.string) -> index: @g](N, "x")
  brox.param.apply T = [() -> !brox.string: @h]()
  brox.param.apply *"a b" = [() -> !brox.string: @h]() {note}
  test_hlcf.return
}

// A concrete function may apply a function without parameter values.
// CHECK-LABEL: brox.func @concrete
// CHECK-NEXT: brox.param.apply R = [(index) -> index: @f](4){{$}}
brox.func @concrete() {
  brox.param.apply R = [(index) -> index: @f](4)
  brox.return
}
