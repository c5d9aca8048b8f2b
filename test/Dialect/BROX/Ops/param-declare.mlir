// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// An index declaration writes its name alone, and its value is read as an
// index; a name that is not an identifier is quoted after '*'.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: brox.param.declare N = <4>{{$}}
// CHECK-NEXT: brox.param.declare M = <N>{{$}}
// CHECK-NEXT: brox.param.declare *"a b": string = <"text">{{$}}
// CHECK-NEXT: brox.param.declare T: type = <i32>{{$}}
// CHECK-NEXT: brox.param.declare K: i1 = <true> {note = 1 : i64}{{$}}
// GENERIC: "brox.param.declare"() <{paramDecl = #brox<param.decl N : index>, value = 4 : index}> : () -> ()
// GENERIC: "brox.param.declare"() <{paramDecl = #brox<param.decl *"a b" : !brox.string>, value = "text" : !brox.string}> : () -> ()
test_hlcf.func {
  brox.param.declare N = <4>
  brox.param.declare M: index = <N>
  brox.param.declare *"a b": !brox.string = <"text">
  brox.param.declare T: !brox.type = <i32>
  brox.param.declare K: i1 = <true> {note = 1}
  test_hlcf.return
}
