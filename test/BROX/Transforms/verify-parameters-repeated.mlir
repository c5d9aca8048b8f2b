// RUN: zarn-opt -allow-unregistered-dialect %s -verify-parameters=simplify=true -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s

// Ops that hold what an earlier one held, with ops of another callee or
// another parameter between them, are substituted as the first of their
// kind: each call of a callee parameter becomes a direct call of its value,
// each rebind to a type that became its operand's goes, and each one to the
// generator's input stays.

// CHECK-LABEL: brox.generator @users<T: type>(%arg0: i32
// CHECK-NEXT:    %[[R0:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[R1:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[R2:.*]] = brox.call @g(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[R3:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[C0:.*]] = brox.rebind %arg0 : i32 to !brox.param<T>
// CHECK-NEXT:    %[[C1:.*]] = brox.rebind %arg0 : i32 to !brox.param<T>
// CHECK-NEXT:    %[[R4:.*]] = brox.call @g(%arg0) : (i32) -> i64
// CHECK-NEXT:    "test.use"(%[[R0]], %[[R1]], %[[R2]], %[[R3]], %arg0, %[[C0]], %arg0, %[[C1]], %[[R4]]) : (i64, i64, i64, i64, i32, !brox.param<T>, i32, !brox.param<T>, i64) -> ()
// CHECK-NEXT:    brox.return
brox.func @f(%a: i32) -> i64 {
  %0 = "test.ext"(%a) : (i32) -> i64
  brox.return %0 : i64
}

brox.func @g(%a: i32) -> i64 {
  %0 = "test.ext"(%a) : (i32) -> i64
  brox.return %0 : i64
}

brox.generator @users<T: !brox.type>(%x: i32) {
  brox.param.declare F: !brox.generator<(i32) -> i64> = <@f>
  brox.param.declare G: !brox.generator<(i32) -> i64> = <@g>
  brox.param.declare U: !brox.type = <i32>
  %r0 = brox.call_param[(i32) -> i64: F](%x)
  %r1 = brox.call_param[(i32) -> i64: F](%x)
  %r2 = brox.call_param[(i32) -> i64: G](%x)
  %r3 = brox.call_param[(i32) -> i64: F](%x)
  %b0 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"U"> : !brox.type>
  %c0 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"T"> : !brox.type>
  %b1 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"U"> : !brox.type>
  %c1 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"T"> : !brox.type>
  %r4 = brox.call_param[(i32) -> i64: G](%x)
  "test.use"(%r0, %r1, %r2, %r3, %b0, %c0, %b1, %c1, %r4) : (i64, i64, i64, i64, !brox.param<#brox.param.decl.ref<"U"> : !brox.type>, !brox.param<#brox.param.decl.ref<"T"> : !brox.type>, !brox.param<#brox.param.decl.ref<"U"> : !brox.type>, !brox.param<#brox.param.decl.ref<"T"> : !brox.type>, i64) -> ()
  brox.return
}

// Ops of one name stand alike in the rewrite of locations: the call site of
// each inlined closure and the location of each op around the nested
// declarations are substituted, while each nested declaration keeps its own
// input symbolic inside it.

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spc = #debuginfo.subprogram<sourceName = <(fn)"c">> : !fnty

// CHECK-LABEL: brox.generator @closures<N>() {
// CHECK-NEXT:    brox.stage_closure
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    } loc(fused<{{.*}}>[fused<#debuginfo.call_loc<loc(fused<#brox.param.decl.ref<"N"> : index>["g.zn":3:2])>>["f.zn":3:1]])
// CHECK-NEXT:    brox.stage_closure
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    } loc(fused<{{.*}}>[fused<#debuginfo.call_loc<loc(fused<#brox.param.decl.ref<"N"> : index>["g.zn":4:2])>>["f.zn":4:1]])
brox.generator @closures<N>() {
  brox.param.declare A = <N>
  %0 = brox.stage_closure = () {
    brox.return loc(fused<#spc>["f.zn":3:9])
  } loc(fused<#spc>[fused<#debuginfo.call_loc<loc(fused<#brox.param.decl.ref<"A"> : index>["g.zn":3:2])>>["f.zn":3:1]])
  %1 = brox.stage_closure = () {
    brox.return loc(fused<#spc>["f.zn":4:9])
  } loc(fused<#spc>[fused<#debuginfo.call_loc<loc(fused<#brox.param.decl.ref<"A"> : index>["g.zn":4:2])>>["f.zn":4:1]])
  "test.use"(%0, %1) : (!brox.generator<() -> ()>, !brox.generator<() -> ()>) -> ()
  brox.return
}

// CHECK-LABEL: brox.generator @locs<N>() {
// CHECK-NEXT:    "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"N"> : index>["f.zarn":1:2])
// CHECK-NEXT:    brox.param.declare.region inner = <a>() {
// CHECK-NEXT:      "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"a"> : index>["f.zarn":5:6])
// CHECK:         "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"N"> : index>["f.zarn":3:4])
// CHECK-NEXT:    brox.param.declare.region inner2 = <b>() {
// CHECK-NEXT:      "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"b"> : index>["f.zarn":7:8])
brox.generator @locs<N>() {
  brox.param.declare A = <N>
  "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"A"> : index>["f.zarn":1:2])
  brox.param.declare.region inner = <a>() -> () {
    "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"a"> : index>["f.zarn":5:6])
    brox.return
  }
  "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"A"> : index>["f.zarn":3:4])
  brox.param.declare.region inner2 = <b>() -> () {
    "test.use"() : () -> () loc(fused<#brox.param.decl.ref<"b"> : index>["f.zarn":7:8])
    brox.return
  }
  brox.return
}
