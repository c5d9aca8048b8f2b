// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s 2>&1 >/dev/null | FileCheck %s --check-prefix=REMARK
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -mlir-print-local-scope | FileCheck %s --check-prefix=SITES

// Callers come first, so that the callees' own calls are still there when
// their bodies are inlined.

// A body whose only return ends it leaves no container behind.
// CHECK-LABEL: brox.func @trivial(%arg0: i64) -> i64 {
// CHECK-NEXT: %[[V:.*]] = "test.twice"(%arg0) : (i64) -> i64
// CHECK-NEXT: brox.return %[[V]] : i64
// CHECK-NEXT: }
brox.func @trivial(%x: i64) -> i64 {
  %0 = brox.call @twice(%x) : (i64) -> i64
  brox.return %0 : i64
}

// Returns nested in control flow leave the container with their values.
// CHECK-LABEL: brox.func @nested_returns(%arg0: i64) -> i64 {
// CHECK-NEXT: %[[R:.*]] = hlcf.loop "inlined_cf_scope" () -> i64 {
// CHECK-NEXT: %[[C:.*]] = "test.value"() : () -> !brox.scalar<bool>
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %arg0 : i64{{$}}
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: %[[B:.*]] = "test.value"() : () -> i64
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %[[B]] : i64{{$}}
// CHECK-NEXT: }
// CHECK-NEXT: brox.return %[[R]] : i64
// CHECK-NOT: brox.call
brox.func @nested_returns(%x: i64) -> i64 {
  %0 = brox.call @early_exit(%x) : (i64) -> i64
  brox.return %0 : i64
}

// One return that does not end the body: the container stays.
// CHECK-LABEL: brox.func @unreachable_end(%arg0: i64) -> i64 {
// CHECK-NEXT: %[[R:.*]] = hlcf.loop "inlined_cf_scope" () -> i64 {
// CHECK-NEXT: %[[C:.*]] = "test.value"() : () -> !brox.scalar<bool>
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %arg0 : i64{{$}}
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: brox.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: brox.return %[[R]] : i64
brox.func @unreachable_end(%x: i64) -> i64 {
  %0 = brox.call @no_return_at_end(%x) : (i64) -> i64
  brox.return %0 : i64
}

// A closure staged in the body keeps its own return, which is not counted:
// the body still counts as trivial.
// CHECK-LABEL: brox.func @closure_inside(%arg0: i32) -> i32 {
// CHECK-NEXT: %[[S:.*]] = brox.stage_closure = (%[[Y:.*]]: i32) -> i32 {
// CHECK-NEXT: brox.return %[[Y]] : i32
// CHECK-NEXT: }
// CHECK-NEXT: brox.return %arg0 : i32
brox.func @closure_inside(%x: i32) -> i32 {
  %0 = brox.call @stages(%x) : (i32) -> i32
  brox.return %0 : i32
}

// Calls that may be tail calls stop being ones; promises and bans stay.
// CHECK-LABEL: brox.func @tail_kinds(%arg0: i64) -> i64 {
// CHECK-NEXT: brox.call @ext(%arg0) : (i64) -> i64{{$}}
// CHECK-NEXT: brox.call musttail @ext(%arg0) : (i64) -> i64{{$}}
// CHECK-NEXT: brox.call notail @ext(%arg0) : (i64) -> i64{{$}}
// CHECK-NEXT: brox.call @ext(%arg0) : (i64) -> i64{{$}}
// CHECK-NEXT: "test.value"
// CHECK-NEXT: brox.call_indirect %{{.*}}(%arg0) : (i64) -> i64{{$}}
// CHECK-NEXT: brox.call_indirect musttail %{{.*}}(%arg0) : (i64) -> i64{{$}}
// The calls of the caller itself keep their kind.
// CHECK: brox.call tail @ext
// CHECK-NEXT: brox.return
brox.func @tail_kinds(%x: i64) -> i64 {
  %0 = brox.call @tails(%x) : (i64) -> i64
  %1 = brox.call tail @ext(%0) : (i64) -> i64
  brox.return %1 : i64
}

// The inline count of a source-location query moves down by one frame per
// frame of the call site; a callee's own queries are not touched.
// CHECK-LABEL: brox.func @source_locs() {
// CHECK-NEXT: brox.source_loc[-1]{{$}}
// CHECK-NEXT: brox.stage_closure = () {
// CHECK-NEXT: brox.source_loc[0]{{$}}
// CHECK: brox.source_loc[-3]{{$}}
// CHECK: brox.source_loc[-4]{{$}}
// Fused and named locations are one frame each; a symbolic count gets an
// expression.
// CHECK-NEXT: brox.source_loc[to_builtin(:scalar<index> add(from_builtin(n), -1))]{{$}}
// CHECK-NEXT: brox.source_loc[to_builtin(:scalar<index> add(from_builtin(n), -2))]{{$}}
// CHECK-NEXT: brox.source_loc[to_builtin(:scalar<index> add(from_builtin(n), -1))]{{$}}
// CHECK-NEXT: brox.return
brox.func @source_locs() {
  brox.call @query() : () -> ()
  brox.call @query() : () -> () loc(callsite("a.zn":1:1 at callsite("b.zn":2:2 at "c.zn":3:3)))
  brox.call @query_minus_one() : () -> () loc(callsite("a.zn":1:1 at callsite("b.zn":2:2 at "c.zn":3:3)))
  brox.call @query_symbolic() : () -> () loc(fused["a.zn":1:1, "b.zn":2:2])
  brox.call @query_symbolic() : () -> () loc(callsite(fused["a.zn":1:1, "b.zn":2:2] at "c.zn":1:1))
  brox.call @query_symbolic() : () -> () loc("name"("a.zn":1:1))
  brox.return
}

// A call that gives no container is left in place.
// REMARK: :[[# @LINE + 5]]:8: remark: left in place: its callee is not known
// REMARK-NOT: remark
// CHECK-LABEL: brox.generator @left_in_place
// CHECK-NEXT: brox.call_param[(i64) -> i64: @twice](%arg0)
brox.generator @left_in_place<N>(%x: i64) -> i64 {
  %0 = brox.call_param[(i64) -> i64: @twice](%x)
  brox.return %0 : i64
}

brox.func @twice(%a: i64) -> i64 {
  %0 = "test.twice"(%a) : (i64) -> i64
  brox.return %0 : i64
}

brox.func @early_exit(%a: i64) -> i64 {
  %c = "test.value"() : () -> !brox.scalar<bool>
  hlcf.if %c {
    brox.return %a : i64
  } else {
    hlcf.yield
  }
  %b = "test.value"() : () -> i64
  brox.return %b : i64
}

brox.func @no_return_at_end(%a: i64) -> i64 {
  %c = "test.value"() : () -> !brox.scalar<bool>
  hlcf.if %c {
    brox.return %a : i64
  } else {
    hlcf.yield
  }
  brox.unreachable
}

brox.func @stages(%a: i32) -> i32 {
  %0 = brox.stage_closure = (%y: i32) -> i32 {
    brox.return %y : i32
  }
  brox.return %a : i32
}

brox.func @ext(%a: i64) -> i64 no_inline {
  brox.return %a : i64
}

brox.func @tails(%a: i64) -> i64 {
  %0 = brox.call @ext(%a) : (i64) -> i64
  %1 = brox.call musttail @ext(%a) : (i64) -> i64
  %2 = brox.call notail @ext(%a) : (i64) -> i64
  %3 = brox.call tail @ext(%a) : (i64) -> i64
  %f = "test.value"() : () -> !brox.generator<(i64) -> i64>
  %4 = brox.call_indirect tail %f(%a) : (i64) -> i64
  %5 = brox.call_indirect musttail %f(%a) : (i64) -> i64
  brox.return %a : i64
}

brox.func @query() {
  %l:3 = brox.source_loc[0]
  %s = brox.stage_closure = () {
    %m:3 = brox.source_loc[0]
    brox.return
  }
  brox.return
}

brox.func @query_minus_one() {
  %l:3 = brox.source_loc[-1]
  brox.return
}

brox.func @query_symbolic() {
  %l:3 = brox.source_loc[#brox.param.decl.ref<"n"> : index]
  brox.return
}

// A failure of the library keeps the call sites it was inlined through,
// innermost first, whether or not the program carries debug information.
// SITES-LABEL: brox.func @fails(
// SITES-NEXT: pop.external_call @BROX_CompilerRT_Fail(%arg0, %arg1, %arg1) : (!brox.pointer<scalar<si8>>, index, index) -> (){{$}}
// SITES-LABEL: brox.func @fails_through(
// SITES-NEXT: pop.external_call @BROX_CompilerRT_Fail(%arg0, %arg1, %arg1) attributes {pop.failure_site = loc(callsite("lib.zn":1:1 at "lib.zn":5:5))}
// SITES-LABEL: brox.func @failure_sites(
// SITES-NEXT: pop.external_call @BROX_CompilerRT_Fail(%arg0, %arg1, %arg1) attributes {pop.failure_site = loc(callsite(callsite("lib.zn":1:1 at "lib.zn":5:5) at "user.zn":3:3))}
brox.func @fails(%p: !brox.pointer<!brox.scalar<si8>>, %n: index) {
  pop.external_call @BROX_CompilerRT_Fail(%p, %n, %n) : (!brox.pointer<!brox.scalar<si8>>, index, index) -> () loc("lib.zn":1:1)
  brox.return
}
brox.func @fails_through(%p: !brox.pointer<!brox.scalar<si8>>, %n: index) {
  brox.call @fails(%p, %n) : (!brox.pointer<!brox.scalar<si8>>, index) -> () loc("lib.zn":5:5)
  brox.return
}
brox.func @failure_sites(%p: !brox.pointer<!brox.scalar<si8>>, %n: index) {
  brox.call @fails_through(%p, %n) : (!brox.pointer<!brox.scalar<si8>>, index) -> () loc("user.zn":3:3)
  brox.return
}

// So does an integer division, whose zero divisor the lowering makes a
// failure of the library; a float division keeps nothing.
// SITES-LABEL: brox.func @divides_at_user(
// SITES-NEXT: pop.div %arg0, %arg1 {pop.failure_site = loc(callsite("lib.zn":9:9 at "user.zn":4:4))} : !brox.scalar<si16>
// SITES-NEXT: pop.div %arg2, %arg3 : !brox.scalar<f32>{{$}}
brox.func @divides(%a: !brox.scalar<si16>, %b: !brox.scalar<si16>, %f: !brox.scalar<f32>, %g: !brox.scalar<f32>) -> !brox.scalar<si16> {
  %q = pop.div %a, %b : !brox.scalar<si16> loc("lib.zn":9:9)
  %h = pop.div %f, %g : !brox.scalar<f32> loc("lib.zn":10:9)
  brox.return %q : !brox.scalar<si16>
}
brox.func @divides_at_user(%a: !brox.scalar<si16>, %b: !brox.scalar<si16>, %f: !brox.scalar<f32>, %g: !brox.scalar<f32>) -> !brox.scalar<si16> {
  %q = brox.call @divides(%a, %b, %f, %g) : (!brox.scalar<si16>, !brox.scalar<si16>, !brox.scalar<f32>, !brox.scalar<f32>) -> !brox.scalar<si16> loc("user.zn":4:4)
  brox.return %q : !brox.scalar<si16>
}
