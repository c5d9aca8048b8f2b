// RUN: zarn-opt -allow-unregistered-dialect %s --outline-closures -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s

// The outlined generator keeps the region's subprogram, whose linkage name
// becomes the new symbol's. The declaration and stores that replace the
// region stand at its source location in the scope of the enclosing
// generator.

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spg = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty
#spf = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty

// CHECK-LABEL: brox.generator @g_f() capturing
// CHECK:         brox.return loc(fused<#debuginfo.subprogram<sourceName = <(fn)"f">, linkageName = "g_f"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":4:5])
// CHECK-NEXT:  } loc(fused<#debuginfo.subprogram<sourceName = <(fn)"f">, linkageName = "g_f"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":3:3])
// CHECK-LABEL: brox.generator @g(
// CHECK-NEXT:    pop.compiler.global_store "g_context_var_0", %{{.*}} : i32 loc(fused<#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":3:3])
// CHECK-NEXT:    brox.param.declare f: () capturing -> () = <@g_f> loc(fused<#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":3:3])
brox.generator @g(%x: i32) {
  brox.param.declare.region f = () capturing -> () {
    "test.use"(%x) : (i32) -> () loc(fused<#spf>["f.zn":4:4])
    brox.return loc(fused<#spf>["f.zn":4:5])
  } loc(fused<#spf>["f.zn":3:3])
  brox.return loc(fused<#spg>["f.zn":5:3])
} loc(fused<#spg>["f.zn":2:1])
