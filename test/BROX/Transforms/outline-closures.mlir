// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --outline-closures | FileCheck %s
// The outlined module reads back and a second run finds nothing to do.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --outline-closures | zarn-opt -allow-unregistered-dialect -split-input-file --outline-closures | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --outline-closures | FileCheck %s --check-prefix=GONE
// GONE-NOT: brox.param.declare.region

// A generator without region parameters is left alone.
// CHECK-LABEL: brox.generator @plain(%arg0: i32) -> i32 {
// CHECK-NEXT:    brox.return %arg0 : i32
brox.generator @plain(%x: i32) -> i32 {
  brox.return %x : i32
}

// -----

// A region that uses nothing from outside becomes a generator of the
// region's own inputs, declared as the bare symbol; one that uses the outer
// parameter N takes it first and binds it to N, leaving its own input
// unbound. Names are the generator's and the parameter's; a name that is
// taken gets the run's next counter value.
// CHECK-LABEL: brox.generator @g_f(%arg0: i32) -> i32 {
// CHECK-LABEL: brox.generator @g_f_0(%arg0: i32) -> i32 attributes {sourceName = "f"} {
// CHECK-NEXT:    brox.return %arg0 : i32
// CHECK-LABEL: brox.generator @g_f_1<N, a>(%arg0: !brox.simd<N, f16>) attributes {sourceName = "f"} {
// CHECK-LABEL: brox.generator @g<N>(
// CHECK-NEXT:    brox.param.if <true> {
// CHECK-NEXT:      brox.param.declare f: (i32) -> i32 = <@g_f_0>
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.param.declare f: <index>(!brox.simd<N, f16>) -> () = <@g_f_1<N, ?>>
// CHECK-NEXT:      brox.param.yield
brox.generator @g_f(%x: i32) -> i32 {
  brox.return %x : i32
}
brox.generator @g<N>(%x: i32) -> i32 {
  brox.param.if <true> {
    brox.param.declare.region f = (%a: i32) -> i32 {
      brox.return %a : i32
    }
    brox.param.yield
  } else {
    brox.param.declare.region f = <a>(%v: !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<f16> : !brox.dtype>) -> () {
      brox.return
    }
    brox.param.yield
  }
  brox.return %x : i32
}

// -----

// Two region parameters f of generator g become g_f and g_f_0.
// CHECK-LABEL: brox.generator @g_f(%arg0: i32) -> i32 attributes {sourceName = "f"} {
// CHECK-LABEL: brox.generator @g_f_0() attributes {sourceName = "f"} {
// CHECK-LABEL: brox.generator @g(
// CHECK:         brox.param.declare f: (i32) -> i32 = <@g_f>
// CHECK:         brox.param.declare f: () -> () = <@g_f_0>
brox.generator @g(%x: i32) -> i32 {
  brox.param.if <true> {
    brox.param.declare.region f = (%a: i32) -> i32 {
      brox.return %a : i32
    }
    brox.param.yield
  } else {
    brox.param.declare.region f = () -> () {
      brox.return
    }
    brox.param.yield
  }
  brox.return %x : i32
}

// -----

// Captured values travel through globals named after the top-level
// generator, numbered across its regions: stores just before the
// declaration, loads at the top of the new body. A lifetime marker of the
// enclosing body's slot loses that operand. A nested region is outlined
// first; its stores move with the body around it.
// CHECK-LABEL: brox.generator @g_first(%arg0: i32) capturing -> i32 attributes {sourceName = "first"} {
// CHECK-NEXT:    %[[L0:.*]] = pop.compiler.global_load "g_context_var_0" : !brox.pointer<i32>
// CHECK-NEXT:    %[[L1:.*]] = pop.compiler.global_load "g_context_var_1" : i32
// CHECK-NEXT:    %[[L2:.*]] = pop.compiler.global_load "g_context_var_2" : i64
// CHECK-NEXT:    pop.stack_alloc.lifetime.start(){{$}}
// CHECK-NEXT:    "test.use"(%[[L1]], %[[L2]], %[[L0]])
// CHECK-LABEL: brox.generator @g_inner() capturing attributes {sourceName = "inner"} {
// CHECK-NEXT:    %[[I:.*]] = pop.compiler.global_load "g_context_var_3" : i32
// CHECK-NEXT:    "test.use"(%[[I]])
// CHECK-LABEL: brox.generator @g_outer() capturing attributes {sourceName = "outer"} {
// CHECK-NEXT:    %[[O0:.*]] = pop.compiler.global_load "g_context_var_4" : i32
// CHECK-NEXT:    %[[O1:.*]] = pop.compiler.global_load "g_context_var_5" : i64
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_3", %[[O0]] : i32
// CHECK-NEXT:    brox.param.declare inner: () capturing -> () = <@g_inner>
// CHECK-NEXT:    "test.use"(%[[O1]])
// CHECK-LABEL: brox.generator @g(
// CHECK-SAME:      %[[X:[^:]*]]: i32, %[[Y:[^:]*]]: i64)
// CHECK-NEXT:    %[[S:.*]] = pop.stack_allocation
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_0", %[[S]] : !brox.pointer<i32>
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_1", %[[X]] : i32
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_2", %[[Y]] : i64
// CHECK-NEXT:    brox.param.declare first: (i32) capturing -> i32 = <@g_first>
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_4", %[[X]] : i32
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_5", %[[Y]] : i64
// CHECK-NEXT:    brox.param.declare outer: () capturing -> () = <@g_outer>
// CHECK-NEXT:    brox.return %[[X]]
brox.generator @g(%x: i32, %y: i64) -> i32 {
  %s = pop.stack_allocation 1 x i32 marked
  brox.param.declare.region first = (%a: i32) capturing -> i32 {
    pop.stack_alloc.lifetime.start(%s) : !brox.pointer<i32>
    "test.use"(%x, %y, %s) : (i32, i64, !brox.pointer<i32>) -> ()
    brox.return %a : i32
  }
  brox.param.declare.region outer = () capturing -> () {
    brox.param.declare.region inner = () capturing -> () {
      "test.use"(%x) : (i32) -> ()
      brox.return
    }
    "test.use"(%y) : (i64) -> ()
    brox.return
  }
  brox.return %x : i32
}

// -----

// Captured values are numbered in the order of their first use, an
// operation's operands before the uses nested in its regions.
// CHECK-LABEL: brox.generator @g_f() capturing attributes {sourceName = "f"} {
// CHECK-NEXT:    %[[A:.*]] = pop.compiler.global_load "g_context_var_0" : i64
// CHECK-NEXT:    %[[B:.*]] = pop.compiler.global_load "g_context_var_1" : i32
// CHECK-NEXT:    "test.wrap"(%[[A]]) ({
// CHECK-NEXT:      "test.use"(%[[B]])
// CHECK-LABEL: brox.generator @g(
// CHECK-SAME:      %[[X:[^:]*]]: i32, %[[Y:[^:]*]]: i64)
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_0", %[[Y]] : i64
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_1", %[[X]] : i32
brox.generator @g(%x: i32, %y: i64) {
  brox.param.declare.region f = () capturing -> () {
    "test.wrap"(%y) ({
      "test.use"(%x) : (i32) -> ()
    }) : (i64) -> ()
    brox.return
  }
  brox.return
}
