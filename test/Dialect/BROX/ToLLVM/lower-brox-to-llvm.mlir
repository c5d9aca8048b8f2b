// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm -split-input-file %s | FileCheck %s
// The creation options are accepted and change nothing.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s \
// RUN:   -pass-pipeline='builtin.module(lower-brox-to-llvm{global-ctor-fn-name=init global-dtor-fn-name=fini})' \
// RUN:   | FileCheck %s

// The module gets the target's triple and data layout in place of old
// values, loses the compile-time environment and, without an ABI name, gets
// no module flags. Linkage follows the export kind; the functions keep
// their order.
// CHECK-LABEL: module attributes
// CHECK-NOT:     brox.env
// CHECK-SAME:    llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
// CHECK-SAME:    llvm.target_triple = "x86_64-unknown-linux-gnu"
// CHECK-NOT:     llvm.module_flags
// CHECK:         llvm.func @exported(%[[A:.*]]: i32 {llvm.noundef}, %{{.*}}: i64 {llvm.noundef}) -> i32
// CHECK-SAME:      attributes {dso_local, passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""], "alwaysinline"]}
// CHECK-NEXT:      llvm.return %[[A]] : i32
// CHECK:         llvm.func internal @internal()
// CHECK-NOT:       dso_local
// CHECK-SAME:      passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""], "noinline"]
// CHECK-NEXT:      llvm.return{{$}}
// CHECK:         llvm.func @declared(i32 {llvm.noundef}) -> i32 attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""]]}{{$}}
// CHECK:         llvm.func @exported_declared() attributes {dso_local,
// CHECK:         llvm.func internal @levels_nodebug() attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""], "alwaysinline"]}
// CHECK:         llvm.func internal @levels_builtin() attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""], "alwaysinline"]}
// CHECK:         llvm.func internal @plain() attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""]]}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">, brox.env = 1 : i32, llvm.target_triple = "arm64-apple-macosx", llvm.data_layout = "e"} {
brox.func export @exported(%a: i32, %b: i64 owned) -> i32 always_inline {
  brox.return %a : i32
}
brox.func @internal() no_inline {
  brox.return
}
brox.func @declared(i32) -> i32 attributes {external} {
}
brox.func export @exported_declared() attributes {external} {
}
brox.func @levels_nodebug() always_inline_no_debug {
  brox.return
}
brox.func @levels_builtin() always_inline_builtin {
  brox.return
}
brox.func @plain() {
  brox.return
}
}

// -----

// An ABI name gives one new flag at the start of the body, before the
// flags the module had; a tuning CPU follows the target's pairs. The
// convergent flag, the coroutine type and the C convention's mark carry
// over; the other properties do not.
// CHECK-LABEL: module attributes
// CHECK-SAME:    llvm.target_triple = "aarch64-unknown-linux-gnu"
// CHECK-NEXT:    llvm.module_flags [#llvm.mlir.module_flag<error, "target-abi", "lp64">]
// CHECK-NEXT:    llvm.module_flags [#llvm.mlir.module_flag<max, "foo", 1 : i32>]
// CHECK:         llvm.func internal @marked()
// CHECK-SAME:      attributes {brox.c_abi, convergent, coroutineType = !llvm.ptr,
// CHECK-SAME:      passthrough = {{\[}}["target-cpu", "generic"], ["target-features", ""], ["tune-cpu", "cortex-a72"]]}
// CHECK-NOT:       linkageName
// CHECK-NOT:       crossDeviceCaptures
module attributes {Q.target_info = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", data_layout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128", abi = "lp64", tune_cpu = "cortex-a72">} {
llvm.module_flags [#llvm.mlir.module_flag<max, "foo", 1 : i32>]
brox.func @marked() cabi attributes {convergent, coroutineType = !brox.pointer<i8>, crossDeviceCaptures = #Q<strings["a"]>, linkageName = #brox.linkage_name<"g_link", true>, foo = 3 : i32} {
  brox.return
}
}

// -----

// Parameters without storage are removed, from definitions and
// declarations alike, with their argument attributes; inside a body their
// uses read an undefined value. Results stay.
// CHECK-LABEL: llvm.func internal @empty
// CHECK-SAME:    (%[[A:.*]]: i32 {llvm.noundef}) -> !llvm.struct<()> attributes
// CHECK-NEXT:    %[[E:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK-NEXT:    %[[EC:.*]] = builtin.unrealized_conversion_cast %[[E]] : !llvm.struct<()> to !brox.struct<()>
// CHECK-NEXT:    %[[Z:.*]] = llvm.mlir.undef : !llvm.array<0 x i32>
// CHECK-NEXT:    %[[ZC:.*]] = builtin.unrealized_conversion_cast %[[Z]] : !llvm.array<0 x i32> to !pop.array<0, i32>
// CHECK-NEXT:    "test.use"(%[[EC]], %[[A]], %[[ZC]])
// CHECK-NEXT:    llvm.return %[[E]] : !llvm.struct<()>
// A zero-length array, an array of empty structs and a struct of only
// empty members are empty; a struct with one integer member is not.
// CHECK-LABEL: llvm.func @decl
// CHECK-SAME:    (i64 {llvm.noundef}, !llvm.struct<packed (struct<()>, i8)> {llvm.noundef})
// CHECK-NOT:     ->
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @empty(%e: !brox.struct<()>, %a: i32, %z: !pop.array<0, i32>) -> !brox.struct<()> {
  "test.use"(%e, %a, %z) : (!brox.struct<()>, i32, !pop.array<0, i32>) -> ()
  brox.return %e : !brox.struct<()>
}
brox.func @decl(!brox.struct<()>, i64, !pop.array<2, !brox.struct<()>>, !brox.struct<(!brox.struct<()>, !brox.struct<()>)>, !brox.struct<(!brox.struct<()>, i8)>) attributes {external} {
}
}

// -----

// Returns of no, one and three values; the three travel as the literal
// struct of the signature. Unreachable traps.
// CHECK-LABEL: llvm.func internal @none()
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-LABEL: llvm.func internal @one(
// CHECK-SAME:    %[[A:.*]]: i32
// CHECK-NEXT:    llvm.return %[[A]] : i32
// CHECK-LABEL: llvm.func internal @three(
// CHECK-SAME:    %[[A:[^:]*]]: i32 {llvm.noundef}, %[[B:[^:]*]]: i64 {llvm.noundef}, %[[P:[^:]*]]: !llvm.ptr {llvm.noundef}) -> !llvm.struct<(i32, i64, ptr)>
// CHECK-NEXT:    %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i32, i64, ptr)>
// CHECK-NEXT:    %[[S0:.*]] = llvm.insertvalue %[[A]], %[[U]][0] : !llvm.struct<(i32, i64, ptr)>
// CHECK-NEXT:    %[[S1:.*]] = llvm.insertvalue %[[B]], %[[S0]][1] : !llvm.struct<(i32, i64, ptr)>
// CHECK-NEXT:    %[[S2:.*]] = llvm.insertvalue %[[P]], %[[S1]][2] : !llvm.struct<(i32, i64, ptr)>
// CHECK-NEXT:    llvm.return %[[S2]] : !llvm.struct<(i32, i64, ptr)>
// CHECK-LABEL: llvm.func internal @trap()
// CHECK-NEXT:    llvm.call_intrinsic "llvm.trap"() : () -> !llvm.void
// CHECK-NEXT:    llvm.unreachable
// CHECK-NEXT:  }
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @none() {
  brox.return
}
brox.func @one(%a: i32) -> i32 {
  brox.return %a : i32
}
brox.func @three(%a: i32, %b: i64, %p: !brox.pointer<i8>) -> (i32, i64, !brox.pointer<i8>) {
  brox.return %a, %b, %p : i32, i64, !brox.pointer<i8>
}
brox.func @trap() {
  brox.unreachable
}
}

// -----

// Source locations give the outermost caller's line, column and file, as
// index constants and a string; the inline count does not matter (a
// negative one is folded by the operation itself before any pattern). The
// walk looks through fused, named and opaque wrappers on its way to the
// call sites, and a location without a file position gives zeros and
// "<unknown location>".
// CHECK-LABEL: llvm.func internal @nested
// CHECK-DAG:     llvm.mlir.constant(30 : i64) : i64
// CHECK-DAG:     llvm.mlir.constant(3 : i64) : i64
// CHECK-DAG:     llvm.mlir.addressof @[[CALLER:.*]] : !llvm.ptr
// CHECK:         "test.use"
// CHECK-LABEL: llvm.func internal @fused
// CHECK-DAG:     llvm.mlir.constant(3 : i64) : i64
// CHECK-DAG:     llvm.mlir.constant(4 : i64) : i64
// CHECK-DAG:     llvm.mlir.addressof @[[FUSED:.*]] : !llvm.ptr
// CHECK-LABEL: llvm.func internal @wrapped_call
// CHECK-DAG:     llvm.mlir.constant(50 : i64) : i64
// CHECK-DAG:     llvm.mlir.constant(6 : i64) : i64
// CHECK-LABEL: llvm.func internal @unknown
// CHECK:         %[[ZL:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK-NEXT:    builtin.unrealized_conversion_cast %[[ZL]] : i64 to index
// CHECK-NEXT:    %[[ZC:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK-NEXT:    builtin.unrealized_conversion_cast %[[ZC]] : i64 to index
// CHECK-NEXT:    llvm.mlir.constant(18 : i64) : i64
// CHECK:         llvm.mlir.addressof @[[UNKNOWN:.*]] : !llvm.ptr
// CHECK-DAG:   llvm.mlir.global internal constant @[[CALLER]]("caller.zarn\00")
// CHECK-DAG:   llvm.mlir.global internal constant @[[FUSED]]("f.zarn\00")
// CHECK-DAG:   llvm.mlir.global internal constant @[[UNKNOWN]]("<unknown location>\00")
#a = loc("callee.zarn":10:1)
#b = loc("middle.zarn":20:2)
#c = loc("caller.zarn":30:3)
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @nested() {
  %line, %col, %file = brox.source_loc[2] loc(callsite(#a at callsite(#b at #c)))
  "test.use"(%line, %col, %file) : (index, index, !brox.string) -> ()
  brox.return
}
brox.func @fused() {
  %line, %col, %file = brox.source_loc[0] loc(fused["n"("f.zarn":3:4)])
  "test.use"(%line, %col, %file) : (index, index, !brox.string) -> ()
  brox.return
}
brox.func @wrapped_call() {
  %line, %col, %file = brox.source_loc[2] loc(fused["n"(callsite(#a at "outer"(callsite(#b at "top.zarn":50:6))))])
  "test.use"(%line, %col, %file) : (index, index, !brox.string) -> ()
  brox.return
}
brox.func @unknown() {
  %line, %col, %file = brox.source_loc[0] loc(unknown)
  "test.use"(%line, %col, %file) : (index, index, !brox.string) -> ()
  brox.return
}
}

// -----

// A debug-info operation whose types are already legal stays as it is;
// the debug types of the module are converted after the conversion.
// CHECK-LABEL: llvm.func internal @debug_value
// CHECK-SAME:    (%[[A:[a-z0-9]+]]: i32 {llvm.noundef})
// CHECK-NEXT:    debuginfo.value #{{.*}} = %[[A]] : i32
// CHECK-NEXT:    llvm.return
#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#a = #debuginfo.local_variable<scope = #sp, name = "a"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @debug_value(%a: i32) {
  debuginfo.value #a #debuginfo.expr.irvalue : i32 = %a : i32
  brox.return
}
}
