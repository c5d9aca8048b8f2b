// Calls of C functions by name become calls of one declaration per name in
// the target's C-ABI form: aggregates in registers, by pointer or through a
// hidden result pointer, the caller's attributes on the declaration's
// parameters, and variadic floats narrower than a double promoted to one,
// variadic integers narrower than an int to an int.
// RUN: zarn-opt --lower-global-pop-to-llvm %s -split-input-file -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt --lower-global-pop-to-llvm %s -split-input-file -allow-unregistered-dialect -skip-c-abi-coercion | FileCheck %s --check-prefix=SKIP

// Without coercion every value travels as it is, and the result keeps its
// attributes.
// SKIP-LABEL: llvm.func @x86
// SKIP:         llvm.call @make(%{{.*}}) : (!llvm.struct<(i64, i64)>) -> !llvm.struct<(i64, i64, i64)>
// SKIP-NEXT:    llvm.call @take(%{{.*}}, %{{.*}}) : (f32, !llvm.struct<(i64, i64, i64)>) -> ()
// SKIP:       llvm.func @make(!llvm.struct<(i64, i64)> {llvm.noundef}) -> (!llvm.struct<(i64, i64, i64)> {llvm.noundef})
// SKIP-NEXT:  llvm.func @take(f32 {llvm.noundef}, !llvm.struct<(i64, i64, i64)> {llvm.noundef})
// Variadic floats are promoted all the same.
// SKIP-LABEL: llvm.func @apple
// SKIP:         llvm.fpext %{{.*}} : f32 to f64

// x86-64 (System V).
// CHECK-LABEL: llvm.func @x86
// CHECK-SAME:    (%[[P:[a-z0-9]+]]: !llvm.ptr, %[[N:[a-z0-9]+]]: i64, %[[X:[a-z0-9]+]]: f32, %[[H:[a-z0-9]+]]: f16, %[[D:[a-z0-9]+]]: f64, %[[S:[a-z0-9]+]]: !llvm.struct<(i64, i64)>, %[[B:[a-z0-9]+]]: !llvm.struct<(i64, i64, i64)>)
// The slots of the C ABI are made in the entry block.
// CHECK:       %[[BYVAL:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64, i64)>
// CHECK:       %[[PAIR:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64)>
// CHECK:       %[[RSLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64, i64)>
// Two calls of one name with one signature share the declaration.
// CHECK:       %[[W:.*]] = llvm.call @write(%[[N]], %[[P]], %[[N]]) : (i64, !llvm.ptr, i64) -> i64
// CHECK-NEXT:  llvm.call @write(%[[N]], %[[P]], %[[N]]) : (i64, !llvm.ptr, i64) -> i64
// Variadic floats narrower than 64 bits are promoted; a double and an
// integer are passed as they are.
// CHECK-NEXT:  %[[XD:.*]] = llvm.fpext %[[X]] : f32 to f64
// CHECK-NEXT:  %[[HD:.*]] = llvm.fpext %[[H]] : f16 to f64
// CHECK-NEXT:  %[[R:.*]] = llvm.call @printf(%[[P]], %[[XD]], %[[HD]], %[[D]], %[[N]]) vararg(!llvm.func<i32 (ptr, ...)>) : (!llvm.ptr, f64, f64, f64, i64) -> i32
// Other variadic arguments, or none at all, reuse the declaration.
// CHECK-NEXT:  llvm.call @printf(%[[P]], %[[W]]) vararg(!llvm.func<i32 (ptr, ...)>) : (!llvm.ptr, i64) -> i32
// CHECK-NEXT:  llvm.call @printf(%[[P]]) vararg(!llvm.func<i32 (ptr, ...)>) : (!llvm.ptr) -> i32
// A fixed float is not promoted.
// CHECK-NEXT:  llvm.call @fixed_float(%[[X]]) : (f32) -> ()
// A 16-byte struct travels as two i64, a 24-byte result through a slot.
// CHECK-NEXT:  llvm.store %[[S]], %[[PAIR]] : !llvm.struct<(i64, i64)>, !llvm.ptr
// CHECK-NEXT:  %[[LO:.*]] = llvm.load %[[PAIR]] : !llvm.ptr -> i64
// CHECK-NEXT:  %[[HIP:.*]] = llvm.getelementptr inbounds %[[PAIR]][8] : (!llvm.ptr) -> !llvm.ptr, i8
// CHECK-NEXT:  %[[HI:.*]] = llvm.load %[[HIP]] : !llvm.ptr -> i64
// CHECK-NEXT:  llvm.call @make(%[[RSLOT]], %[[LO]], %[[HI]]) : (!llvm.ptr, i64, i64) -> ()
// CHECK-NEXT:  %[[MADE:.*]] = llvm.load %[[RSLOT]] : !llvm.ptr -> !llvm.struct<(i64, i64, i64)>
// A 24-byte argument goes by value in memory; the call marks it too.
// CHECK-NEXT:  llvm.store %[[B]], %[[BYVAL]] : !llvm.struct<(i64, i64, i64)>, !llvm.ptr
// CHECK-NEXT:  llvm.call @take(%[[X]], %[[BYVAL]]) : (f32, !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64, i64)>}) -> ()
// Core types are converted: a pointer, passed without its round trip of
// casts, and a 32-bit integer result.
// CHECK-NEXT:  builtin.unrealized_conversion_cast
// CHECK-NEXT:  %[[PUT:.*]] = llvm.call @puts(%[[P]]) : (!llvm.ptr) -> i32
// CHECK-NEXT:  builtin.unrealized_conversion_cast %[[PUT]] : i32 to !brox.scalar<si32>
// An existing function of the same type and attributes is called.
// CHECK:       llvm.call @already(%[[N]]) : (i64) -> i64
// CHECK-NEXT:  llvm.return %[[R]] : i32
// CHECK:       llvm.func @already(i64) -> i64 attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""]]}
// The declarations: external, C convention, the caller's passthrough
// entries before the target's.
// CHECK-NOT:   llvm.func @write_
// CHECK:       llvm.func @write(i64, !llvm.ptr, i64) -> i64 attributes {passthrough = ["nounwind", ["target-cpu", "x86-64"], ["target-features", ""]]}
// CHECK-NEXT:  llvm.func @printf(!llvm.ptr, ...) -> i32 attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""]]}
// CHECK-NEXT:  llvm.func @fixed_float(f32)
// The user's entry of the pair argument lands on its first register, one
// parameter after the hidden result pointer; the result's own attributes
// are dropped with the result.
// CHECK-NEXT:  llvm.func @make(!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}, i64 {llvm.noundef}, i64) attributes {passthrough
// CHECK-NEXT:  llvm.func @take(f32 {llvm.noundef}, !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64, i64)>, llvm.noundef}) attributes {memory_effects = #llvm.memory_effects<other = none, argMem = read, inaccessibleMem = none, errnoMem = none, targetMem0 = none, targetMem1 = none>, passthrough
// CHECK-NEXT:  llvm.func @puts(!llvm.ptr) -> (i32 {llvm.noundef}) attributes {passthrough
// CHECK-NOT:   llvm.func
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @x86(%p: !llvm.ptr, %n: i64, %x: f32, %h: f16, %d: f64, %s: !llvm.struct<(i64, i64)>, %b: !llvm.struct<(i64, i64, i64)>) -> i32 {
  %w = pop.external_call @write(%n, %p, %n) attributes {funcAttrs = ["nounwind"]} : (i64, !llvm.ptr, i64) -> i64
  %w2 = pop.external_call @write(%n, %p, %n) attributes {funcAttrs = ["nounwind"]} : (i64, !llvm.ptr, i64) -> i64
  %r = pop.external_call @printf(%p, %x, %h, %d, %n) attributes {numFixedArgs = 1 : index} : (!llvm.ptr, f32, f16, f64, i64) -> i32
  %r2 = pop.external_call @printf(%p, %w) attributes {numFixedArgs = 1 : index} : (!llvm.ptr, i64) -> i32
  %r3 = pop.external_call @printf(%p) attributes {numFixedArgs = 1 : index} : (!llvm.ptr) -> i32
  pop.external_call @fixed_float(%x) : (f32) -> ()
  %big = pop.external_call @make(%s) attributes {argAttrs = [{llvm.noundef}], resAttrs = {llvm.noundef}} : (!llvm.struct<(i64, i64)>) -> !llvm.struct<(i64, i64, i64)>
  pop.external_call @take(%x, %b) attributes {argAttrs = [{llvm.noundef}, {llvm.noundef}], memory = #llvm.memory_effects<other = none, argMem = read, inaccessibleMem = none, errnoMem = none, targetMem0 = none, targetMem1 = none>} : (f32, !llvm.struct<(i64, i64, i64)>) -> ()
  %text = builtin.unrealized_conversion_cast %p : !llvm.ptr to !brox.pointer<!brox.scalar<si8>>
  %put = pop.external_call @puts(%text) attributes {resAttrs = {llvm.noundef}} : (!brox.pointer<!brox.scalar<si8>>) -> !brox.scalar<si32>
  "test.use"(%big, %put) : (!llvm.struct<(i64, i64, i64)>, !brox.scalar<si32>) -> ()
  %a = pop.external_call @already(%n) : (i64) -> i64
  llvm.return %r : i32
}
llvm.func @already(i64) -> i64 attributes {passthrough = [["target-cpu", "x86-64"], ["target-features", ""]]}
}

// -----

// AArch64 Linux (AAPCS): a 24-byte argument goes by pointer to a copy,
// without byval; variadic floats are promoted as everywhere.
// CHECK-LABEL: llvm.func @aarch64
// CHECK:       llvm.fpext %{{.*}} : f32 to f64
// CHECK-NEXT:  llvm.call @printf(%{{.*}}, %{{.*}}, %{{.*}}) vararg(!llvm.func<i32 (ptr, ...)>) : (!llvm.ptr, f64, f64) -> i32
// CHECK:       llvm.call @take(%{{.*}}) : (!llvm.ptr) -> ()
// CHECK:       llvm.func @printf(!llvm.ptr, ...) -> i32 attributes {passthrough = {{\[}}["target-cpu", "generic"], ["target-features", ""]]}
// CHECK-NEXT:  llvm.func @take(!llvm.ptr)
// CHECK-NOT:   llvm.byval
module attributes {Q.target_info = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", data_layout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128">} {
llvm.func @aarch64(%p: !llvm.ptr, %x: f32, %d: f64, %b: !llvm.struct<(i64, i64, i64)>) {
  %r = pop.external_call @printf(%p, %x, %d) attributes {numFixedArgs = 1 : index} : (!llvm.ptr, f32, f64) -> i32
  pop.external_call @take(%b) : (!llvm.struct<(i64, i64, i64)>) -> ()
  llvm.return
}
}

// -----

// Apple AArch64: a promoted float is a double, which this target passes
// unchanged, so no float is reinterpreted as an integer.
// CHECK-LABEL: llvm.func @apple
// CHECK:       %[[XD:.*]] = llvm.fpext %{{.*}} : f32 to f64
// CHECK-NEXT:  llvm.call @printf(%{{.*}}, %[[XD]], %{{.*}}) vararg(!llvm.func<i32 (ptr, ...)>) : (!llvm.ptr, f64, f64) -> i32
// CHECK-NOT:   llvm.bitcast
// CHECK:       llvm.func @printf(!llvm.ptr, ...) -> i32 attributes {passthrough = {{\[}}["target-cpu", "apple-m1"], ["target-features", ""]]}
module attributes {Q.target_info = #Q.target<triple = "arm64-apple-macosx14.0.0", arch = "apple-m1", data_layout = "e-m:o-i64:64-i128:128-n32:64-S128-Fn32">} {
llvm.func @apple(%p: !llvm.ptr, %x: f32, %d: f64) {
  %r = pop.external_call @printf(%p, %x, %d) attributes {numFixedArgs = 1 : index} : (!llvm.ptr, f32, f64) -> i32
  llvm.return
}
}

// -----

// Variadic integers narrower than an int travel as an int: signed dtypes and
// plain integers with their sign, unsigned dtypes and bools with zeros. A
// fixed narrow argument and an int-wide one are passed as they are.
// CHECK-LABEL: llvm.func @narrow
// CHECK-DAG:   %[[S8:.*]] = llvm.sext %{{.*}} : i8 to i32
// CHECK-DAG:   %[[S16:.*]] = llvm.sext %{{.*}} : i16 to i32
// CHECK-DAG:   %[[U8:.*]] = llvm.zext %{{.*}} : i8 to i32
// CHECK-DAG:   %[[U16:.*]] = llvm.zext %{{.*}} : i16 to i32
// CHECK-DAG:   %[[B:.*]] = llvm.zext %{{.*}} : i1 to i32
// CHECK-DAG:   %[[P8:.*]] = llvm.sext %{{.*}} : i8 to i32
// CHECK:       llvm.call @printf(%{{.*}}, %[[S8]], %[[S16]], %[[U8]], %[[U16]], %[[B]], %[[P8]], %{{.*}}) vararg(!llvm.func<i32 (ptr, ...)>) : (!llvm.ptr, i32, i32, i32, i32, i32, i32, i32) -> i32
// CHECK-NOT:   llvm.sext
// CHECK-NOT:   llvm.zext
// CHECK:       llvm.call @fixed_narrow(%{{.*}}) : (i8) -> ()
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow(%p: !llvm.ptr, %plain: i8, %wide: i32) {
  %s8 = "test.value"() : () -> !brox.scalar<si8>
  %s16 = "test.value"() : () -> !brox.scalar<si16>
  %u8 = "test.value"() : () -> !brox.scalar<ui8>
  %u16 = "test.value"() : () -> !brox.scalar<ui16>
  %b = "test.value"() : () -> !brox.scalar<bool>
  %r = pop.external_call @printf(%p, %s8, %s16, %u8, %u16, %b, %plain, %wide) attributes {numFixedArgs = 1 : index} : (!llvm.ptr, !brox.scalar<si8>, !brox.scalar<si16>, !brox.scalar<ui8>, !brox.scalar<ui16>, !brox.scalar<bool>, i8, i32) -> i32
  pop.external_call @fixed_narrow(%plain) : (i8) -> ()
  llvm.return
}
}

// -----

// The C functions that never return are declared so, after the caller's
// own entries and without repeating one the caller gave; a function of a
// similar name is not.
// CHECK-LABEL: llvm.func @ends
// CHECK:       llvm.func @exit(i32) attributes {passthrough = ["noreturn", ["target-cpu", "x86-64"], ["target-features", ""]]}
// CHECK-NEXT:  llvm.func @_exit(i32) attributes {passthrough = ["noreturn", ["target-cpu"
// CHECK-NEXT:  llvm.func @_Exit(i32) attributes {passthrough = ["noreturn", ["target-cpu"
// CHECK-NEXT:  llvm.func @quick_exit(i32) attributes {passthrough = ["noreturn", ["target-cpu"
// CHECK-NEXT:  llvm.func @abort() attributes {passthrough = ["nounwind", "noreturn", ["target-cpu"
// CHECK-NEXT:  llvm.func @BROX_CompilerRT_Fail(!llvm.ptr, i64, i64) attributes {passthrough = ["noreturn", ["target-cpu"
// CHECK-NEXT:  llvm.func @atexit(!llvm.ptr) -> i32 attributes {passthrough = {{\[}}["target-cpu"
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @ends(%code: i32, %p: !llvm.ptr) {
  pop.external_call @exit(%code) : (i32) -> ()
  pop.external_call @_exit(%code) attributes {funcAttrs = ["noreturn"]} : (i32) -> ()
  pop.external_call @_Exit(%code) : (i32) -> ()
  pop.external_call @quick_exit(%code) : (i32) -> ()
  pop.external_call @abort() attributes {funcAttrs = ["nounwind"]} : () -> ()
  %n = llvm.mlir.constant(0 : i64) : i64
  pop.external_call @BROX_CompilerRT_Fail(%p, %n, %n) : (!llvm.ptr, i64, i64) -> ()
  %r = pop.external_call @atexit(%p) : (!llvm.ptr) -> i32
  llvm.return
}
}
