// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// An index constant writes neither colon nor type; any other type follows
// the mnemonic directly. Results are named after the pretty type keyword,
// or after an index value.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: %index4 = brox.param.constant = <4>{{$}}
// CHECK-NEXT: %index-3 = brox.param.constant = <-3>{{$}}
// CHECK-NEXT: %index = brox.param.constant = <N>{{$}}
// CHECK-NEXT: %string = brox.param.constant: string = <"text">{{$}}
// CHECK-NEXT: %{{[0-9]+}} = brox.param.constant: i32 = <7>{{$}}
// CHECK-NEXT: %{{[0-9]+}} = brox.param.constant: i32 = <7> {note = "kept"}{{$}}
// GENERIC: "brox.param.constant"() <{value = 4 : index}> : () -> index
// GENERIC: "brox.param.constant"() <{value = 7 : i32}> {note = "kept"} : () -> i32
test_hlcf.func {
  %0 = brox.param.constant = <4>
  %1 = brox.param.constant: index = <-3>
  %2 = brox.param.constant = <N>
  %3 = brox.param.constant: !brox.string = <"text">
  %4 = brox.param.constant: i32 = <7>
  %5 = brox.param.constant: i32 = <7> {note = "kept"}
  test_hlcf.return
}

// A value that names a function keeps it through every form.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: %{{[0-9]+}} = brox.param.constant: () -> () = <@f>{{$}}
test_hlcf.func {
  %0 = brox.param.constant: !brox.generator<() -> ()> = <@f>
  test_hlcf.return
}

// Materialised values share the text and name no result.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: %{{[0-9]+}} = brox.param.materialize = <4>{{$}}
// CHECK-NEXT: %{{[0-9]+}} = brox.param.materialize: string = <"text"> {note}{{$}}
// GENERIC: "brox.param.materialize"() <{value = "text" : !brox.string}> {note} : () -> !brox.string
test_hlcf.func {
  %0 = brox.param.materialize = <4>
  %1 = brox.param.materialize: !brox.string = <"text"> {note}
  test_hlcf.return
}
