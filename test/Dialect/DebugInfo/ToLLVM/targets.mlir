// The target adapter follows the module's triple.
// RUN: zarn-opt %s -split-input-file --convert-debuginfo-to-llvm='tradeoff-perf=true' | FileCheck %s

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"k">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// NVPTX: kills vanish before the conversion and no slot is ever made.
// CHECK-LABEL: llvm.func @k
// CHECK-NOT: llvm.mlir.undef
// CHECK-NOT: llvm.alloca
// CHECK-NOT: llvm.intr.dbg.declare
// CHECK: llvm.inline_asm has_side_effects asm_dialect = att "pmevent.mask 0;", ""
// CHECK-COUNT-2: llvm.intr.dbg.value
// CHECK-NOT: llvm.intr.dbg
// CHECK: llvm.return
module attributes {Q.target_info = #Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80">} {
  llvm.func @k(%arg0: i32) {
    debuginfo.line_table_loc loc(fused<#sp>["a.zarn":2:1])
    debuginfo.value #v = %arg0 : i32 loc(fused<#sp>["a.zarn":3:1])
    debuginfo.kill #v loc(fused<#sp>["a.zarn":4:1])
    %0 = llvm.add %arg0, %arg0 : i32 loc(fused<#sp>["a.zarn":5:1])
    debuginfo.value #v = %0 : i32 loc(fused<#sp>["a.zarn":5:1])
    llvm.return loc(fused<#sp>["a.zarn":6:1])
  } loc(fused<#sp>["a.zarn":1:1])
}

// -----

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"k">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// AMDGPU: the kill is converted where it stands, and nothing moves to memory.
// CHECK-LABEL: llvm.func @k
// CHECK: llvm.inline_asm has_side_effects asm_dialect = att "S_NOP 0;", ""
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.add
// CHECK-NOT: llvm.alloca
module attributes {Q.target_info = #Q.target<triple = "amdgcn-amd-amdhsa", arch = "gfx90a">} {
  llvm.func @k(%arg0: i32) {
    debuginfo.line_table_loc loc(fused<#sp>["a.zarn":2:1])
    debuginfo.value #v = %arg0 : i32 loc(fused<#sp>["a.zarn":3:1])
    debuginfo.kill #v loc(fused<#sp>["a.zarn":3:2])
    %0 = llvm.add %arg0, %arg0 : i32 loc(fused<#sp>["a.zarn":3:5])
    debuginfo.value #v = %0 : i32 loc(fused<#sp>["a.zarn":4:1])
    llvm.return loc(fused<#sp>["a.zarn":6:1])
  } loc(fused<#sp>["a.zarn":1:1])
}

// -----

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"k">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// A CPU target: "nop" markers and, on request, a stack slot.
// CHECK-LABEL: llvm.func @k
// CHECK: llvm.alloca
// CHECK-NEXT: llvm.store volatile %arg0
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "nop", ""
// CHECK-NEXT: llvm.intr.dbg.declare
// CHECK: llvm.store volatile
// CHECK-NEXT: llvm.intr.dbg.declare
// CHECK-NOT: llvm.intr.dbg.value
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64">} {
  llvm.func @k(%arg0: i32) {
    debuginfo.line_table_loc loc(fused<#sp>["a.zarn":2:1])
    debuginfo.value #v = %arg0 : i32 loc(fused<#sp>["a.zarn":3:1])
    %0 = llvm.add %arg0, %arg0 : i32 loc(fused<#sp>["a.zarn":5:1])
    debuginfo.value #v = %0 : i32 loc(fused<#sp>["a.zarn":5:1])
    llvm.return loc(fused<#sp>["a.zarn":6:1])
  } loc(fused<#sp>["a.zarn":1:1])
}
