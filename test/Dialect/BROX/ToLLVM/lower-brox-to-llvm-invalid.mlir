// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm -split-input-file -verify-diagnostics %s
// RUN: not zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm -split-input-file -mlir-print-ir-after-failure %s 2>&1 | FileCheck %s
// RUN: not zarn-opt -lower-brox-to-llvm %S/Inputs/unknown-location-constant.mlir 2>&1 | FileCheck %s --check-prefix=UNKNOWN

// A module without a target is refused and left as it was.
// CHECK-LABEL: IR Dump After LowerBROXToLLVM Failed
// CHECK-NEXT:  module attributes {brox.env = 1 : i32} {
// CHECK-NEXT:    brox.func @f()
// expected-error @+1 {{could not find an enclosing target specification}}
module attributes {brox.env = 1 : i32} {
brox.func @f() {
  brox.return
}
}

// -----

// A C-convention function needs the target's C ABI even without core
// operations.
// expected-error @+1 {{could not find an enclosing target specification}}
module {
llvm.func @c(i64) attributes {brox.c_abi}
}

// -----

// So does debug information, whose types the pass converts.
#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#a = #debuginfo.local_variable<scope = #sp, name = "a"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
// expected-error @+1 {{could not find an enclosing target specification}}
module {
llvm.func @d(%a: i32) {
  debuginfo.value #a #debuginfo.expr.irvalue : i32 = %a : i32
  llvm.return
}
}

// -----

// Two constants that cannot be lowered give two errors, each replaced by
// an undefined value, and one failed run in which everything else is still
// converted. A constant without a location is reported at its first user
// with one.
// CHECK-LABEL: llvm.func internal @constants
// CHECK-NEXT:    %[[U0:.*]] = llvm.mlir.undef : i64
// CHECK-NEXT:    builtin.unrealized_conversion_cast %[[U0]] : i64 to index
// CHECK-NEXT:    %[[U1:.*]] = llvm.mlir.undef : i64
// CHECK-NEXT:    builtin.unrealized_conversion_cast %[[U1]] : i64 to index
// CHECK-NEXT:    llvm.mlir.constant(7 : i32) : i32
// CHECK:         llvm.return
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @constants() {
  // expected-error @+1 {{cannot lower unknown attribute to LLVM: x}}
  %0 = brox.param.constant = <#brox.param.decl.ref<"x"> : index>
  %1 = "brox.param.materialize"() <{value = #brox.param.decl.ref<"y"> : index}> : () -> index loc(unknown)
  %2 = brox.param.constant : i32 = <7>
  // expected-error @+1 {{cannot lower unknown attribute to LLVM: y}}
  "test.use"(%0, %1, %2) : (index, index, i32) -> ()
  brox.return
}
}

// -----

// Without a located user the error stays at the unknown location.
// UNKNOWN: <unknown>:0: error: cannot lower unknown attribute to LLVM: z

// A failing constant whose type does not convert fails the conversion.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @untyped() {
  // expected-error @+2 {{cannot lower unknown attribute to LLVM: dense<1>}}
  // expected-error @+1 {{failed to legalize operation 'brox.param.constant'}}
  %0 = "brox.param.constant"() <{value = dense<1> : tensor<2xi32>}> : () -> tensor<2xi32>
  "test.use"(%0) : (tensor<2xi32>) -> ()
  brox.return
}
}

// -----

// An inline count that is still a parameter expression.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @count() {
  // expected-error @+2 {{failed to materialize inline count value for call location}}
  // expected-error @+1 {{failed to legalize operation 'brox.source_loc'}}
  %line, %col, %file = brox.source_loc[#brox.param.decl.ref<"n"> : index]
  "test.use"(%line, %col, %file) : (index, index, !brox.string) -> ()
  brox.return
}
}

// -----

// A signature with a type without LLVM form.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{failed to convert func signature}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @signature(tensor<2xi32>) attributes {external} {
}
}

// -----

// Argument metadata of a dialect that is not loaded.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{dialect not loaded for LLVM passthrough attribute: nothere.hint=3 : i32}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @arg_dialect(i32) attributes {LLVMArgMetadata = [{nothere.hint = 3 : i32}], external} {
}
}
