// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: test_hlcf.func
test_hlcf.func {
  // The results are named after the eight counts; no type is written.
  // CHECK-NEXT: %loads, %stores, %additions, %comparisons, %divisions, %multiplications, %multiplyAdds, %other = brox.cost_of[(i32) -> i64: @f]{{$}}
  // GENERIC: "brox.cost_of"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32) -> i64>}> : () -> (index, index, index, index, index, index, index, index)
  %0:8 = brox.cost_of[(i32) -> i64: @f]
  // CHECK-NEXT: %loads_0, {{.*}}, %other_7 = brox.cost_of[() -> (): g] {note}{{$}}
  // GENERIC: "brox.cost_of"() <{callee = #brox.param.decl.ref<"g"> : !brox.generator<() -> ()>}> {note}
  %1:8 = brox.cost_of[() -> (): g] {note}
  // A callee type whose short form ends in metadata is written in full.
  // CHECK-NEXT: brox.cost_of[!brox.generator<<index>(i32) -> i64 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>: f]{{$}}
  %meta:8 = brox.cost_of[!brox.generator<<index>(i32) -> i64 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>: f]
  // CHECK-NEXT: "test.use"(%loads, %other)
  "test.use"(%0#0, %0#7) : (index, index) -> ()

  // CHECK-NEXT: brox.codegen.reachable <1>, "always"{{$}}
  // GENERIC: "brox.codegen.reachable"() <{cond = true, message = "always" : !brox.string}> : () -> ()
  brox.codegen.reachable <1>, "always"
  // CHECK-NEXT: brox.codegen.reachable <0>, "never"{{$}}
  brox.codegen.reachable <0>, "never"
  // CHECK-NEXT: brox.codegen.reachable <c>, "only when c" {note = 2 : i32}{{$}}
  // GENERIC: "brox.codegen.reachable"() <{cond = #brox.param.decl.ref<"c"> : i1, message = "only when c" : !brox.string}> {note = 2 : i32}
  brox.codegen.reachable <c>, "only when c" {note = 2 : i32}

  // Without a kernel identifier there is no dictionary.
  // CHECK-NEXT: = brox.compile_offload<t, 3, "-O3", "", :(i32) -> i64 @f> : i32{{$}}
  // GENERIC: "brox.compile_offload"() <{emission_kind = 3 : index, emission_link_option = "" : !brox.string, emission_option = "-O3" : !brox.string, func = #brox.symbol.constant<@f> : !brox.generator<(i32) -> i64>, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> i32
  %2 = brox.compile_offload<t, 3, "-O3", "", :(i32) -> i64 @f> : i32
  // The kernel identifier is printed in the dictionary, after the values.
  // CHECK-NEXT: = brox.compile_offload<t, k, "", "-lm", :(i32) -> i64 @f {kernelID = 7 : index, note}> : !brox.string{{$}}
  // GENERIC: kernelID = 7 : index
  %3 = brox.compile_offload<t, k, "", "-lm", :(i32) -> i64 @f {kernelID = 7 : index, note}> : !brox.string
  test_hlcf.return
}
