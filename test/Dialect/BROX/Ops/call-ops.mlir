// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// The three calls, every tail kind, parameter values, conventions, effects
// and discardable attributes.

// CHECK-LABEL: test_hlcf.func
test_hlcf.func {
  // CHECK: %[[X:.*]] = "test.value"
  %x = "test.value"() : () -> i32

  // CHECK-NEXT: brox.call @g() : () -> (){{$}}
  // GENERIC: "brox.call"() <{callee = #brox.symbol.constant<@g> : !brox.generator<() -> ()>, tailKind = #brox<tailkind none>}> : () -> ()
  brox.call @g() : () -> ()
  // The keyword of the default kind is accepted and never written.
  // CHECK-NEXT: brox.call @g() : () -> (){{$}}
  brox.call none @g() : () -> ()
  // CHECK-NEXT: = brox.call musttail @f(%[[X]]) : (i32) -> i64{{$}}
  // GENERIC: tailKind = #brox<tailkind musttail>
  %0 = brox.call musttail @f(%x) : (i32) -> i64
  // CHECK-NEXT: = brox.call notail @f(%[[X]]) : (i32) -> i64{{$}}
  %1 = brox.call notail @f(%x) : (i32) -> i64
  // CHECK-NEXT: = brox.call tail @f(%[[X]]) : (i32) -> i64{{$}}
  %2 = brox.call tail @f(%x) : (i32) -> i64
  // Parameter values sit between the symbol and the arguments.
  // CHECK-NEXT: = brox.call @h<4, :i1 true>(%[[X]], %[[X]]) : (i32, i32 owned) -> (i32, i32){{$}}
  // GENERIC: callee = #brox.symbol.constant<@h<4, :i1 true>> : !brox.generator<(i32, i32 owned) -> (i32, i32)>
  %3:2 = brox.call @h<4, :i1 true>(%x, %x) : (i32, i32 owned) -> (i32, i32)
  // CHECK-NEXT: = brox.call @m::@f(%[[X]]) : (i32) throws -> i32 {note = "kept"}{{$}}
  %4 = brox.call @m::@f(%x) : (i32) throws -> i32 {note = "kept"}

  // CHECK-NEXT: = brox.call_param[(i32) -> i64: f](%[[X]]){{$}}
  // GENERIC: "brox.call_param"(%{{.*}}) <{callee = #brox.param.decl.ref<"f"> : !brox.generator<(i32) -> i64>, tailKind = #brox<tailkind none>}> : (i32) -> i64
  %5 = brox.call_param[(i32) -> i64: f](%x)
  // CHECK-NEXT: = brox.call_param tail[(i32) -> i64: @f](%[[X]]) {note}{{$}}
  %6 = brox.call_param tail[(i32) -> i64: @f](%x) {note}
  // CHECK-NEXT: brox.call_param musttail[() -> (): @g](){{$}}
  brox.call_param musttail[() -> (): @g]()
  // A callee type whose short form ends in an argument list is written in
  // full, so the colon after it is not read as the list's type.
  // CHECK-NEXT: = brox.call_param[!brox.generator<(i32) -> i64 args #brox.pog_list<[<"x", pos_or_kw, not_vararg>]>>: @f](%[[X]]){{$}}
  %args = brox.call_param[!brox.generator<(i32) -> i64 args #brox.pog_list<[<"x", pos_or_kw, not_vararg>]>>: @f](%x)

  // CHECK-NEXT: %[[C:.*]] = "test.value"
  %c = "test.value"() : () -> !brox.generator<(i32) -> i64>
  // CHECK-NEXT: = brox.call_indirect %[[C]](%[[X]]) : (i32) -> i64{{$}}
  // GENERIC: "brox.call_indirect"(%{{.*}}, %{{.*}}) <{tailKind = #brox<tailkind none>}> : (!brox.generator<(i32) -> i64>, i32) -> i64
  %7 = brox.call_indirect %c(%x) : (i32) -> i64
  // CHECK-NEXT: = brox.call_indirect notail %[[C]](%[[X]]) : (i32) -> i64 {note = 1 : i32}{{$}}
  %8 = brox.call_indirect notail %c(%x) : (i32) -> i64 {note = 1 : i32}
  // CHECK-NEXT: %[[D:.*]] = "test.value"
  %d = "test.value"() : () -> !brox.generator<() -> ()>
  // CHECK-NEXT: brox.call_indirect %[[D]]() : () -> (){{$}}
  brox.call_indirect %d() : () -> ()
  test_hlcf.return
}

// Generic forms without a tail kind get the default when the op is made,
// whether they come from text or from bytecode.

// CHECK-LABEL: test_hlcf.func
test_hlcf.func {
  %x = "test.value"() : () -> i32
  // CHECK: brox.call @f(%{{.*}}) : (i32) -> i64{{$}}
  // GENERIC: "brox.call"(%{{.*}}) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32) -> i64>, tailKind = #brox<tailkind none>}> : (i32) -> i64
  %0 = "brox.call"(%x) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32) -> i64>}> : (i32) -> i64
  // Inherent attributes given the old way become properties.
  // CHECK: brox.call tail @f(%{{.*}}) : (i32) -> i64{{$}}
  %1 = "brox.call"(%x) {callee = #brox.symbol.constant<@f> : !brox.generator<(i32) -> i64>, tailKind = #brox<tailkind tail>} : (i32) -> i64
  // CHECK: brox.call_param[(i32) -> i64: f](%{{.*}}){{$}}
  %2 = "brox.call_param"(%x) <{callee = #brox.param.decl.ref<"f"> : !brox.generator<(i32) -> i64>}> : (i32) -> i64
  test_hlcf.return
}
