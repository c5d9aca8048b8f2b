// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -lower-arg-conventions | FileCheck %s
// Lowering an already lowered module changes nothing.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -lower-arg-conventions -lower-arg-conventions | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -lower-arg-conventions=mem-to-reg-size-limit=0 | FileCheck %s --check-prefix=ZERO

// Pointers passed through memory become values up to 256 bytes: read_mem
// becomes read, owned_in_mem and deinit_mem become owned; mut, ref and
// mutref pointers and memory-only structs stay. The body keeps working on
// memory, now a stack slot filled from the argument.

// CHECK-LABEL: brox.func @sizes(%arg0: !pop.array<256, i8>, %arg1: !brox.pointer<array<257, i8>> read_mem, %arg2: i32 owned, %arg3: i32 owned, %arg4: !brox.pointer<i32> mut, %arg5: !brox.pointer<i32> ref, %arg6: !brox.pointer<i32> mutref, %arg7: !brox.pointer<struct<(i32) memoryOnly>> read_mem) {
// CHECK-NEXT: %[[D:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg3, %[[D]] : !brox.pointer<i32>
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg2, %[[C]] : !brox.pointer<i32>
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x array<256, i8>
// CHECK-NEXT: pop.store %arg0, %[[A]] : !brox.pointer<array<256, i8>>
// CHECK-NEXT: "test.use"(%[[A]], %arg1, %[[C]], %[[D]])
// A C function takes every pointer with a known size by value, memory-only
// structs too.
// CHECK-LABEL: brox.func @cabi(%arg0: !pop.array<257, i8>, %arg1: !brox.struct<(i32) memoryOnly>) cabi {
// A function without arguments and slots keeps its signature.
// CHECK-LABEL: brox.func @plain() -> i32 {
// CHECK-NEXT: %[[V:.*]] = "test.value"
// CHECK-NEXT: brox.return %[[V]] : i32
// ZERO-LABEL: brox.func @sizes(%arg0: !brox.pointer<array<256, i8>> read_mem, %arg1: !brox.pointer<array<257, i8>> read_mem, %arg2: !brox.pointer<i32> owned_in_mem, %arg3: !brox.pointer<i32> deinit_mem,
// ZERO-LABEL: brox.func @empty(%arg0: !pop.array<0, i8>, %arg1: !brox.pointer<i8> read_mem)
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sizes(%a: !brox.pointer<!pop.array<256, i8>> read_mem, %b: !brox.pointer<!pop.array<257, i8>> read_mem, %c: !brox.pointer<i32> owned_in_mem, %d: !brox.pointer<i32> deinit_mem, %e: !brox.pointer<i32> mut, %f: !brox.pointer<i32> ref, %g: !brox.pointer<i32> mutref, %h: !brox.pointer<!brox.struct<(i32) memoryOnly>> read_mem) {
    "test.use"(%a, %b, %c, %d) : (!brox.pointer<!pop.array<256, i8>>, !brox.pointer<!pop.array<257, i8>>, !brox.pointer<i32>, !brox.pointer<i32>) -> ()
    brox.return
  }
  brox.func @cabi(%b: !brox.pointer<!pop.array<257, i8>> read_mem, %h: !brox.pointer<!brox.struct<(i32) memoryOnly>> read_mem) cabi {
    brox.return
  }
  brox.func @plain() -> i32 {
    %v = "test.value"() : () -> i32
    brox.return %v : i32
  }
  brox.func @empty(%a: !brox.pointer<!pop.array<0, i8>> read_mem, %b: !brox.pointer<i8> read_mem) {
    brox.return
  }
}

// -----

// Without a target description every size is unknown, and promoted; a
// memory-only struct still stays behind its pointer.

// CHECK-LABEL: brox.func @untargeted(%arg0: !pop.array<4096, i8>, %arg1: !brox.pointer<struct<(i32) memoryOnly>> read_mem)
module {
  brox.func @untargeted(%a: !brox.pointer<!pop.array<4096, i8>> read_mem, %h: !brox.pointer<!brox.struct<(i32) memoryOnly>> read_mem) {
    brox.return
  }
}

// -----

// Slots. Both slots promoted: one variant, the error first; the returns
// choose by the raise flag. A constant flag needs no hlcf.if. The caller
// stores each alternative through the pointer it passed.

// CHECK-LABEL: brox.func @both(%arg0: index) throws -> !brox.variant<i8, index> {
// CHECK-NEXT: %[[R:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[E:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: %[[F:.*]] = "test.flag"()
// CHECK-NEXT: %[[V:.*]] = hlcf.if %[[F]] -> !brox.variant<i8, index> {
// CHECK-NEXT: %[[L:.*]] = pop.load %[[E]] : !brox.pointer<i8>
// CHECK-NEXT: %[[C:.*]] = brox.variant.create %[[L]], 0 : <i8, index>
// CHECK-NEXT: hlcf.yield %[[C]]
// CHECK-NEXT: } else {
// CHECK-NEXT: %[[L:.*]] = pop.load %[[R]] : !brox.pointer<index>
// CHECK-NEXT: %[[C:.*]] = brox.variant.create %[[L]], 1 : <i8, index>
// CHECK-NEXT: hlcf.yield %[[C]]
// CHECK-NEXT: }
// CHECK-NEXT: brox.return %[[V]] : !brox.variant<i8, index>
// CHECK-LABEL: brox.func @both_constant(%arg0: index) throws -> !brox.variant<i8, index> {
// CHECK-NOT: hlcf.if
// CHECK: %[[L:.*]] = pop.load %{{.*}} : !brox.pointer<index>
// CHECK-NEXT: %[[C:.*]] = brox.variant.create %[[L]], 1 : <i8, index>
// CHECK-NEXT: brox.return %[[C]]
// The result slot alone of a raising function: the flag, then the value.
// CHECK-LABEL: brox.func @result_only(%arg0: index, %arg1: !brox.pointer<array<300, i8>> byref_error) throws -> (!brox.scalar<bool>, index) {
// CHECK: %[[L:.*]] = pop.load
// CHECK-NEXT: brox.return %{{.*}}, %[[L]] : !brox.scalar<bool>, index
// The error slot alone: the flag, then the error.
// CHECK-LABEL: brox.func @error_only(%arg0: index, %arg1: !brox.pointer<array<300, i8>> byref_result) throws -> (!brox.scalar<bool>, i8) {
// CHECK: %[[L:.*]] = pop.load
// CHECK-NEXT: brox.return %{{.*}}, %[[L]] : !brox.scalar<bool>, i8
// An error slot of the never type disappears with the raise flag.
// CHECK-LABEL: brox.func @never(%arg0: index) throws {
// CHECK-NEXT: "test.flag"
// CHECK-NEXT: brox.return{{$}}
// A never error slot and a result slot: the value alone.
// CHECK-LABEL: brox.func @never_result(%arg0: index) throws -> index {
// CHECK: %[[L:.*]] = pop.load
// CHECK-NEXT: brox.return %[[L]] : index
// A function that cannot raise returns its value in place of the flag.
// CHECK-LABEL: brox.func @nonraising(%arg0: index) -> index {
// CHECK: %[[L:.*]] = pop.load
// CHECK-NEXT: brox.return %[[L]] : index
// An asynchronous function keeps its slots and results.
// CHECK-LABEL: brox.func @async(%arg0: index, %arg1: !brox.pointer<i8> byref_error, %arg2: !brox.pointer<index> byref_result) throws|async -> !brox.scalar<bool> {

// CHECK-LABEL: brox.func @caller(%arg0: index)
// CHECK: %[[ES:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: %[[RS:.*]] = pop.stack_allocation 1 x index
// CHECK: %[[V:.*]] = brox.call @both(%arg0) : (index) throws -> !brox.variant<i8, index>
// CHECK-NEXT: %[[IS:.*]] = brox.variant.is %[[V]], 0 : <i8, index>
// CHECK-NEXT: hlcf.if %[[IS]] {
// CHECK-NEXT: %[[X:.*]] = brox.variant.get %[[V]], 0 : <i8, index>
// CHECK-NEXT: pop.store %[[X]], %[[ES]] : !brox.pointer<i8>
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT: %[[X:.*]] = brox.variant.get %[[V]], 1 : <i8, index>
// CHECK-NEXT: pop.store %[[X]], %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK: %[[F:.*]]:2 = brox.call @result_only(%arg0, %{{.*}}) : (index, !brox.pointer<array<300, i8>> byref_error) throws -> (!brox.scalar<bool>, index)
// CHECK-NEXT: hlcf.if %[[F]]#0 {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT: pop.store %[[F]]#1, %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK: %[[G:.*]]:2 = brox.call @error_only(%arg0, %{{.*}}) : (index, !brox.pointer<array<300, i8>> byref_result) throws -> (!brox.scalar<bool>, i8)
// CHECK-NEXT: hlcf.if %[[G]]#0 {
// CHECK-NEXT: pop.store %[[G]]#1, %[[ES]] : !brox.pointer<i8>
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK: brox.call @never(%arg0) : (index) throws -> (){{$}}
// CHECK-NEXT: %[[FALSE:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-NEXT: %[[N:.*]] = brox.call @never_result(%arg0) : (index) throws -> index
// CHECK-NEXT: pop.store %[[N]], %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: %[[M:.*]] = brox.call @nonraising(%arg0) : (index) -> index
// CHECK-NEXT: pop.store %[[M]], %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: %[[A:.*]] = brox.call @async(%arg0, %[[ES]], %[[RS]]) : (index, !brox.pointer<i8> byref_error, !brox.pointer<index> byref_result) throws|async -> !brox.scalar<bool>
// CHECK-NEXT: "test.use"(%[[IS]], %[[F]]#0, %[[G]]#0, %[[FALSE]], %[[A]])
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @both(%x: index, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<index> byref_result) throws -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @both_constant(%x: index, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<index> byref_result) throws -> !brox.scalar<bool> {
    %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @result_only(%x: index, %e: !brox.pointer<!pop.array<300, i8>> byref_error, %r: !brox.pointer<index> byref_result) throws -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @error_only(%x: index, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<!pop.array<300, i8>> byref_result) throws -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @never(%x: index, %e: !brox.pointer<!brox.never> byref_error) throws -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @never_result(%x: index, %e: !brox.pointer<!brox.never> byref_error, %r: !brox.pointer<index> byref_result) throws -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @nonraising(%x: index, %r: !brox.pointer<index> byref_result) -> !brox.scalar<bool> {
    %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @async(%x: index, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<index> byref_result) throws|async -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @caller(%x: index) {
    %es = pop.stack_allocation 1 x i8
    %rs = pop.stack_allocation 1 x index
    %big = pop.stack_allocation 1 x !pop.array<300, i8>
    %ns = pop.stack_allocation 1 x !brox.never
    %0 = brox.call @both(%x, %es, %rs) : (index, !brox.pointer<i8> byref_error, !brox.pointer<index> byref_result) throws -> !brox.scalar<bool>
    %1 = brox.call @result_only(%x, %big, %rs) : (index, !brox.pointer<!pop.array<300, i8>> byref_error, !brox.pointer<index> byref_result) throws -> !brox.scalar<bool>
    %2 = brox.call @error_only(%x, %es, %big) : (index, !brox.pointer<i8> byref_error, !brox.pointer<!pop.array<300, i8>> byref_result) throws -> !brox.scalar<bool>
    %3 = brox.call @never(%x, %ns) : (index, !brox.pointer<!brox.never> byref_error) throws -> !brox.scalar<bool>
    %4 = brox.call @never_result(%x, %ns, %rs) : (index, !brox.pointer<!brox.never> byref_error, !brox.pointer<index> byref_result) throws -> !brox.scalar<bool>
    %5 = brox.call @nonraising(%x, %rs) : (index, !brox.pointer<index> byref_result) -> !brox.scalar<bool>
    %6 = brox.call @async(%x, %es, %rs) : (index, !brox.pointer<i8> byref_error, !brox.pointer<index> byref_result) throws|async -> !brox.scalar<bool>
    "test.use"(%0, %1, %2, %3, %6) : (!brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>) -> ()
    brox.return
  }
}

// -----

// Packs. A pack by value gives one argument per element, pointers by mut;
// the empty pack one none argument; a read_mem pointer to a pack is
// promoted, then flattened, its pointers to values taken as read_mem and
// promoted in turn, a pointer to none left as it is. The argument metadata
// gets an empty entry per added argument. Calls extract the elements and
// pass none for the empty pack; function types follow.

// CHECK-LABEL: brox.func @packs(%arg0: i32, %arg1: !brox.pointer<i8> mut, %arg2: i64, %arg3: !brox.none, %arg4: i16, %arg5: !brox.pointer<none>) attributes {LLVMArgMetadata = [{}, {}, {}, {}, {}, {}]} {
// CHECK: %[[T:.*]] = brox.struct.create(%arg0, %arg1, %arg2) : !brox.struct<(i32, pointer<i8>, i64) isParamPack>
// CHECK-NEXT: %[[X:.*]] = brox.struct.extract %[[T]][0]
// CHECK-NEXT: "test.use"(%[[X]])

// CHECK-LABEL: brox.func @calls(%arg0: i32, %arg1: !brox.pointer<i8> mut, %arg2: i64, %arg3: !brox.generator<(i32) -> ()>, %arg4: !brox.pointer<i32>) {
// CHECK: %[[P:.*]] = brox.struct.create(%arg0, %arg1, %arg2)
// CHECK: %[[M:.*]] = pop.stack_allocation 1 x struct<(pointer<i16>, pointer<none>) isParamPack>
// CHECK-NEXT: %[[E0:.*]] = brox.struct.extract %[[P]][0]
// CHECK-NEXT: %[[E1:.*]] = brox.struct.extract %[[P]][1]
// CHECK-NEXT: %[[E2:.*]] = brox.struct.extract %[[P]][2]
// CHECK-NEXT: %[[NONE:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT: %[[L:.*]] = pop.load %[[M]]
// CHECK-NEXT: %[[M0:.*]] = brox.struct.extract %[[L]][0]
// CHECK-NEXT: %[[M1:.*]] = brox.struct.extract %[[L]][1]
// CHECK-NEXT: %[[V:.*]] = pop.load %[[M0]] : !brox.pointer<i16>
// CHECK-NEXT: brox.call @packs(%[[E0]], %[[E1]], %[[E2]], %[[NONE]], %[[V]], %[[M1]]) : (i32, !brox.pointer<i8> mut, i64, !brox.none, i16, !brox.pointer<none>) -> ()
// An indirect call counts conventions from its second operand.
// CHECK-NEXT: %[[Q:.*]] = pop.load %arg4 : !brox.pointer<i32>
// CHECK-NEXT: brox.call_indirect %arg3(%[[Q]]) : (i32) -> ()
// A declaration has its type and metadata lowered, nothing else.
// CHECK-LABEL: brox.func @declared(i32, i64, !brox.none, i8) throws -> i64 attributes {LLVMArgMetadata = [{}, {}, {}, {}], external} {
// CHECK-NEXT: }
// External C calls take the leaves of packs, in order; a call without
// packs is left alone.
// CHECK-LABEL: brox.func @ext(%arg0: i32, %arg1: i8, %arg2: i16, %arg3: i64) {
// CHECK: %[[O:.*]] = brox.struct.extract %{{.*}}[0] : <(i32, struct<(i8, i16) isParamPack>) isParamPack>
// CHECK-NEXT: %[[I:.*]] = brox.struct.extract %{{.*}}[1] : <(i32, struct<(i8, i16) isParamPack>) isParamPack>
// CHECK-NEXT: %[[I0:.*]] = brox.struct.extract %[[I]][0] : <(i8, i16) isParamPack>
// CHECK-NEXT: %[[I1:.*]] = brox.struct.extract %[[I]][1] : <(i8, i16) isParamPack>
// CHECK-NEXT: pop.external_call @printf(%arg3, %[[O]], %[[I0]], %[[I1]]) : (i64, i32, i8, i16) -> ()
// CHECK-NEXT: pop.external_call @puts(%arg3) : (i64) -> ()
// Function types anywhere in the body are lowered by the same rules.
// CHECK-LABEL: brox.func @types()
// CHECK-NEXT: "test.op"() {t = !brox.func<(i32, i64, !brox.generator<(i32) -> ()>) -> i64>} : () -> ()
module {
  brox.func @packs(%p: !brox.struct<(i32, !brox.pointer<i8>, i64) isParamPack>, %e: !brox.struct<() isParamPack>, %m: !brox.pointer<!brox.struct<(!brox.pointer<i16>, !brox.pointer<!brox.none>) isParamPack>> read_mem) attributes {LLVMArgMetadata = [{}, {}, {}]} {
    %x = brox.struct.extract %p[0] : <(i32, !brox.pointer<i8>, i64) isParamPack>
    "test.use"(%x) : (i32) -> ()
    brox.return
  }
  brox.func @calls(%p: !brox.struct<(i32, !brox.pointer<i8>, i64) isParamPack>, %fn: !brox.generator<(!brox.pointer<i32> read_mem) -> ()>, %q: !brox.pointer<i32>) {
    %e = brox.struct.create() : !brox.struct<() isParamPack>
    %m = pop.stack_allocation 1 x !brox.struct<(!brox.pointer<i16>, !brox.pointer<!brox.none>) isParamPack>
    brox.call @packs(%p, %e, %m) : (!brox.struct<(i32, !brox.pointer<i8>, i64) isParamPack>, !brox.struct<() isParamPack>, !brox.pointer<!brox.struct<(!brox.pointer<i16>, !brox.pointer<!brox.none>) isParamPack>> read_mem) -> ()
    brox.call_indirect %fn(%q) : (!brox.pointer<i32> read_mem) -> ()
    brox.return
  }
  brox.func @declared(!brox.struct<(i32, i64) isParamPack>, !brox.struct<() isParamPack>, !brox.pointer<i8> read_mem, !brox.pointer<!brox.never> byref_error, !brox.pointer<i64> byref_result) throws -> !brox.scalar<bool> attributes {LLVMArgMetadata = [{}, {}, {}, {}, {}], external} {
  }
  brox.func @ext(%p: !brox.struct<(i32, !brox.struct<(i8, i16) isParamPack>) isParamPack>, %x: i64) {
    pop.external_call @printf(%x, %p) : (i64, !brox.struct<(i32, !brox.struct<(i8, i16) isParamPack>) isParamPack>) -> ()
    pop.external_call @puts(%x) : (i64) -> ()
    brox.return
  }
  brox.func @types() {
    "test.op"() {t = !brox.func<(!brox.struct<(i32, i64) isParamPack>, !brox.pointer<!brox.generator<(!brox.pointer<i32> read_mem) -> ()>> read_mem, !brox.pointer<i64> byref_result) -> !brox.scalar<bool>>} : () -> ()
    brox.return
  }
}

// -----

// Removed slots take their argument metadata entry with them, so that the
// function keeps one entry per argument; an argument list that no longer
// matches the arguments is dropped, one that does is kept.

// CHECK-LABEL: brox.func @meta(%arg0: i32) -> i64 attributes {LLVMArgMetadata = [{llvm.noalias}]} {
// CHECK-LABEL: brox.func @named()
// CHECK-NEXT: "test.op"() {t = !brox.func<(i32) -> i64>, u = !brox.func<(i64) -> () args #brox.pog_list<[<"x", pos_or_kw, not_vararg>]>>} : () -> ()
module {
  brox.func @meta(%a: i32, %r: !brox.pointer<i64> byref_result) -> !brox.scalar<bool> attributes {LLVMArgMetadata = [{llvm.noalias}, {}]} {
    %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @named() {
    "test.op"() {t = !brox.func<(i32, !brox.pointer<i64> byref_result) -> !brox.scalar<bool> args #brox.pog_list<[<"x", pos_or_kw, not_vararg>, <"r", pos_or_kw, not_vararg>]>>, u = !brox.func<(!brox.pointer<i64> read_mem) -> () args #brox.pog_list<[<"x", pos_or_kw, not_vararg>]>>} : () -> ()
    brox.return
  }
}

// -----

// A coroutine takes an owned argument by value whatever its size or kind
// (a struct kept in memory as well), so that its frame holds the value and
// not the caller's pointer; a borrowed one keeps the size limit, and a
// synchronous callee keeps a memory-only struct behind its pointer. The
// invocations pass what the callee now takes.

// CHECK-LABEL: brox.func @owned_async(%arg0: !pop.array<300, i8> owned, %arg1: !brox.pointer<array<300, i8>> read_mem, %arg2: !brox.struct<(i64, i64) memoryOnly> owned) async -> index {
// CHECK-LABEL: brox.func @owned_sync(%arg0: !brox.pointer<struct<(i64, i64) memoryOnly>> owned_in_mem) {
// CHECK-LABEL: brox.func @starts(
// CHECK: %[[A:.*]] = pop.load %arg0 : !brox.pointer<array<300, i8>>
// CHECK-NEXT: %[[M:.*]] = pop.load %arg2 : !brox.pointer<struct<(i64, i64) memoryOnly>>
// CHECK-NEXT: co.invoke[(!pop.array<300, i8> owned, !brox.pointer<array<300, i8>> read_mem, !brox.struct<(i64, i64) memoryOnly> owned) async -> index: @owned_async](%[[A]], %arg1, %[[M]])
// CHECK: %[[B:.*]] = pop.load %arg0 : !brox.pointer<array<300, i8>>
// CHECK-NEXT: %[[N:.*]] = pop.load %arg2 : !brox.pointer<struct<(i64, i64) memoryOnly>>
// CHECK-NEXT: co.hot_invoke[(!pop.array<300, i8> owned, !brox.pointer<array<300, i8>> read_mem, !brox.struct<(i64, i64) memoryOnly> owned) async -> index: @owned_async](%[[B]], %arg1, %[[N]])
// CHECK: brox.call @owned_sync(%arg2) : (!brox.pointer<struct<(i64, i64) memoryOnly>> owned_in_mem) -> ()
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @owned_async(%a: !brox.pointer<!pop.array<300, i8>> owned_in_mem, %b: !brox.pointer<!pop.array<300, i8>> read_mem, %m: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> owned_in_mem) async -> index {
    %v = "test.value"(%a, %b, %m) : (!brox.pointer<!pop.array<300, i8>>, !brox.pointer<!pop.array<300, i8>>, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) -> index
    brox.return %v : index
  }
  brox.func @owned_sync(%m: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> owned_in_mem) {
    "test.use"(%m) : (!brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) -> ()
    brox.return
  }
  brox.func @starts(%a: !brox.pointer<!pop.array<300, i8>>, %b: !brox.pointer<!pop.array<300, i8>>, %m: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) async -> index {
    %h = co.invoke[(!brox.pointer<!pop.array<300, i8>> owned_in_mem, !brox.pointer<!pop.array<300, i8>> read_mem, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> owned_in_mem) async -> index: @owned_async](%a, %b, %m)
    %v = co.hot_invoke[(!brox.pointer<!pop.array<300, i8>> owned_in_mem, !brox.pointer<!pop.array<300, i8>> read_mem, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> owned_in_mem) async -> index: @owned_async](%a, %b, %m)
    brox.call @owned_sync(%m) : (!brox.pointer<!brox.struct<(i64, i64) memoryOnly>> owned_in_mem) -> ()
    "test.use"(%h) : (!co.routine) -> ()
    brox.return %v : index
  }
}

// -----

// Calls of one callee share its lowered signature; a callee of the same
// signature keeps its own name, and one whose slot differs gets its own
// lowering, however the calls interleave.
// CHECK-LABEL: brox.func @interleaved(%arg0: index)
// CHECK: %[[RS:.*]] = pop.stack_allocation 1 x index
// CHECK: %[[A:.*]] = brox.call @first(%arg0) : (index) -> index
// CHECK-NEXT: brox.param.constant
// CHECK-NEXT: pop.store %[[A]], %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: %[[B:.*]] = brox.call @twin(%arg0) : (index) -> index
// CHECK-NEXT: brox.param.constant
// CHECK-NEXT: pop.store %[[B]], %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: brox.call @never(%arg0) : (index) throws -> (){{$}}
// CHECK-NEXT: brox.param.constant
// CHECK-NEXT: %[[C:.*]] = brox.call @first(%arg0) : (index) -> index
// CHECK-NEXT: brox.param.constant
// CHECK-NEXT: pop.store %[[C]], %[[RS]] : !brox.pointer<index>
// CHECK-NEXT: brox.call @never(%arg0) : (index) throws -> (){{$}}
// CHECK-NEXT: brox.param.constant
// CHECK-NEXT: %[[D:.*]] = brox.call @twin(%arg0) : (index) -> index
// CHECK-NEXT: brox.param.constant
// CHECK-NEXT: pop.store %[[D]], %[[RS]] : !brox.pointer<index>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @first(%x: index, %r: !brox.pointer<index> byref_result) -> !brox.scalar<bool> {
    %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @twin(%x: index, %r: !brox.pointer<index> byref_result) -> !brox.scalar<bool> {
    %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @never(%x: index, %e: !brox.pointer<!brox.never> byref_error) throws -> !brox.scalar<bool> {
    %f = "test.flag"() : () -> !brox.scalar<bool>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @interleaved(%x: index) {
    %rs = pop.stack_allocation 1 x index
    %ns = pop.stack_allocation 1 x !brox.never
    %0 = brox.call @first(%x, %rs) : (index, !brox.pointer<index> byref_result) -> !brox.scalar<bool>
    %1 = brox.call @twin(%x, %rs) : (index, !brox.pointer<index> byref_result) -> !brox.scalar<bool>
    %2 = brox.call @never(%x, %ns) : (index, !brox.pointer<!brox.never> byref_error) throws -> !brox.scalar<bool>
    %3 = brox.call @first(%x, %rs) : (index, !brox.pointer<index> byref_result) -> !brox.scalar<bool>
    %4 = brox.call @never(%x, %ns) : (index, !brox.pointer<!brox.never> byref_error) throws -> !brox.scalar<bool>
    %5 = brox.call @twin(%x, %rs) : (index, !brox.pointer<index> byref_result) -> !brox.scalar<bool>
    "test.use"(%0, %1, %2, %3, %4, %5) : (!brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>) -> ()
    brox.return
  }
}

// -----

// A call that needs no change and one that does, of two callees, each
// repeated with the same operand types: every repeat lowers as the first.

// CHECK-LABEL: brox.func @repeated(%arg0: index, %arg1: !brox.pointer<i32>)
// CHECK-NEXT: brox.call @keeps(%arg0) : (index) -> ()
// CHECK-NEXT: %[[A:.*]] = pop.load %arg1 : !brox.pointer<i32>
// CHECK-NEXT: brox.call @takes(%[[A]]) : (i32) -> ()
// CHECK-NEXT: brox.call @keeps(%arg0) : (index) -> ()
// CHECK-NEXT: %[[B:.*]] = pop.load %arg1 : !brox.pointer<i32>
// CHECK-NEXT: brox.call @takes(%[[B]]) : (i32) -> ()
// CHECK-NEXT: brox.call @keeps(%arg0) : (index) -> ()
// CHECK-NEXT: brox.return
module {
  brox.func @keeps(%x: index) {
    brox.return
  }
  brox.func @takes(%p: !brox.pointer<i32> read_mem) {
    brox.return
  }
  brox.func @repeated(%x: index, %q: !brox.pointer<i32>) {
    brox.call @keeps(%x) : (index) -> ()
    brox.call @takes(%q) : (!brox.pointer<i32> read_mem) -> ()
    brox.call @keeps(%x) : (index) -> ()
    brox.call @takes(%q) : (!brox.pointer<i32> read_mem) -> ()
    brox.call @keeps(%x) : (index) -> ()
    brox.return
  }
}

// -----

// A pack above the size limit stays behind its pointer, as any other
// argument does, and a read of the whole pack that only its elements use
// reads each of those elements once, through its address, where the whole
// was read; a read used otherwise stays. A pack within the limit is still
// flattened. The call passes the large pack's pointer as it is.

// CHECK-LABEL: brox.func @wide(%arg0: !brox.pointer<struct<(array<100, i8>, array<100, i8>, array<100, i8>) isParamPack>> read_mem, %arg1: !pop.array<100, i8>, %arg2: !pop.array<100, i8>) {
// CHECK: %[[G2:.*]] = brox.struct.gep %arg0[2]
// CHECK-NEXT: %[[E2:.*]] = pop.load %[[G2]] : !brox.pointer<array<100, i8>>
// CHECK-NEXT: %[[G0:.*]] = brox.struct.gep %arg0[0]
// CHECK-NEXT: %[[E0:.*]] = pop.load %[[G0]] : !brox.pointer<array<100, i8>>
// CHECK-NEXT: "test.store"()
// CHECK-NEXT: "test.use"(%[[E2]], %[[E0]], %[[E2]])
// CHECK-NEXT: %[[WHOLE:.*]] = pop.load %arg0
// CHECK-NEXT: "test.use"(%[[WHOLE]])
// CHECK-LABEL: brox.func @caller(
// CHECK: brox.call @wide(%arg0, %{{.*}}, %{{.*}}) : (!brox.pointer<struct<(array<100, i8>, array<100, i8>, array<100, i8>) isParamPack>> read_mem, !pop.array<100, i8>, !pop.array<100, i8>) -> ()
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @wide(%w: !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>> read_mem, %n: !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>) isParamPack>> read_mem) {
    %0 = pop.load %w : !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>>
    "test.store"() : () -> ()
    %1 = brox.struct.extract %0[2] : <(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>
    %2 = brox.struct.extract %0[0] : <(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>
    %3 = brox.struct.extract %0[2] : <(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>
    "test.use"(%1, %2, %3) : (!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) -> ()
    %4 = pop.load %w : !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>>
    "test.use"(%4) : (!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>) -> ()
    brox.return
  }
  brox.func @caller(%w: !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>>, %n: !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>) isParamPack>>) {
    brox.call @wide(%w, %n) : (!brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>> read_mem, !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>) isParamPack>> read_mem) -> ()
    brox.return
  }
}

// -----

// Each read of a large pack is split, however many there are and whatever
// small pack is read between them; a small pack read from a slot of its own
// is read whole each time.

// CHECK-LABEL: brox.func @alternating(
// CHECK-NEXT: %[[SMALL:.*]] = pop.stack_allocation 1 x struct<(i8, i8) isParamPack>
// CHECK-NEXT: %[[G1:.*]] = brox.struct.gep %arg0[1]
// CHECK-NEXT: %[[E1:.*]] = pop.load %[[G1]] : !brox.pointer<array<100, i8>>
// CHECK-NEXT: %[[S0:.*]] = pop.load %[[SMALL]]
// CHECK-NEXT: %[[X0:.*]] = brox.struct.extract %[[S0]][0]
// CHECK-NEXT: %[[G0:.*]] = brox.struct.gep %arg0[0]
// CHECK-NEXT: %[[E0:.*]] = pop.load %[[G0]] : !brox.pointer<array<100, i8>>
// CHECK-NEXT: %[[S1:.*]] = pop.load %[[SMALL]]
// CHECK-NEXT: %[[X1:.*]] = brox.struct.extract %[[S1]][1]
// CHECK-NEXT: "test.use"(%[[E1]], %[[X0]], %[[E0]], %[[X1]])
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @alternating(%w: !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>> read_mem) {
    %small = pop.stack_allocation 1 x !brox.struct<(i8, i8) isParamPack>
    %0 = pop.load %w : !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>>
    %1 = brox.struct.extract %0[1] : <(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>
    %2 = pop.load %small : !brox.pointer<!brox.struct<(i8, i8) isParamPack>>
    %3 = brox.struct.extract %2[0] : <(i8, i8) isParamPack>
    %4 = pop.load %w : !brox.pointer<!brox.struct<(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>>
    %5 = brox.struct.extract %4[0] : <(!pop.array<100, i8>, !pop.array<100, i8>, !pop.array<100, i8>) isParamPack>
    %6 = pop.load %small : !brox.pointer<!brox.struct<(i8, i8) isParamPack>>
    %7 = brox.struct.extract %6[1] : <(i8, i8) isParamPack>
    "test.use"(%1, %3, %5, %7) : (!pop.array<100, i8>, i8, !pop.array<100, i8>, i8) -> ()
    brox.return
  }
}

// -----

// The slots of a large pack's elements, each built for the call, become one
// allocation of the widest element's slots, and a loop writes their
// addresses into the pack; an element that is no slot of its own (here an
// argument's address) keeps its own store, after the loop.

// CHECK-LABEL: brox.func @many(
// CHECK-NEXT: %[[SLOTS:.*]] = pop.stack_allocation 34 x index align 1 marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[SLOTS]])
// CHECK-NOT: pop.stack_allocation 1 x index
// CHECK: %[[FLAG:.*]] = pop.pointer.bitcast %{{.*}} : !brox.pointer<index> to !brox.pointer<scalar<bool>>
// CHECK: pop.store %{{.*}}, %[[FLAG]] : !brox.pointer<scalar<bool>>
// CHECK: %[[PACK:.*]] = pop.stack_allocation 1 x struct<
// CHECK-NOT: brox.struct.gep %[[PACK]]
// CHECK: %[[ADDRESSES:.*]] = pop.pointer.bitcast %[[PACK]]
// CHECK: hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} slt add]
// CHECK-NEXT: %[[ELEMENT:.*]] = pop.offset %[[SLOTS]][%{{.*}}]
// CHECK-NEXT: %[[ADDRESS:.*]] = pop.offset %[[ADDRESSES]][%{{.*}}]
// CHECK-NEXT: pop.store %[[ELEMENT]], %[[ADDRESS]]
// CHECK: %[[LAST:.*]] = brox.struct.gep %[[PACK]][33]
// CHECK-NEXT: pop.store %arg0, %[[LAST]]
// CHECK-NEXT: brox.call @sink(%[[PACK]])
// CHECK-NEXT: pop.stack_alloc.lifetime.end(%[[PACK]])
// CHECK-NEXT: pop.stack_alloc.lifetime.end(%[[SLOTS]])
// CHECK-NEXT: brox.return
!pk = !brox.struct<(!brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>) isParamPack>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sink(%p: !brox.pointer<!pk> read_mem) {
    brox.return
  }
  brox.func @many(%given: !brox.pointer<index>) {
    %s0 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s0) : !brox.pointer<index>
    %v0 = "test.value"() : () -> index
    pop.store %v0, %s0 : !brox.pointer<index>
    %s1 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s1) : !brox.pointer<index>
    %v1 = "test.value"() : () -> index
    pop.store %v1, %s1 : !brox.pointer<index>
    %s2 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s2) : !brox.pointer<index>
    %v2 = "test.value"() : () -> index
    pop.store %v2, %s2 : !brox.pointer<index>
    %s3 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s3) : !brox.pointer<index>
    %v3 = "test.value"() : () -> index
    pop.store %v3, %s3 : !brox.pointer<index>
    %s4 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s4) : !brox.pointer<index>
    %v4 = "test.value"() : () -> index
    pop.store %v4, %s4 : !brox.pointer<index>
    %s5 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s5) : !brox.pointer<index>
    %v5 = "test.value"() : () -> index
    pop.store %v5, %s5 : !brox.pointer<index>
    %s6 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s6) : !brox.pointer<index>
    %v6 = "test.value"() : () -> index
    pop.store %v6, %s6 : !brox.pointer<index>
    %s7 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s7) : !brox.pointer<index>
    %v7 = "test.value"() : () -> index
    pop.store %v7, %s7 : !brox.pointer<index>
    %s8 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s8) : !brox.pointer<index>
    %v8 = "test.value"() : () -> index
    pop.store %v8, %s8 : !brox.pointer<index>
    %s9 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s9) : !brox.pointer<index>
    %v9 = "test.value"() : () -> index
    pop.store %v9, %s9 : !brox.pointer<index>
    %s10 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s10) : !brox.pointer<index>
    %v10 = "test.value"() : () -> index
    pop.store %v10, %s10 : !brox.pointer<index>
    %s11 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s11) : !brox.pointer<index>
    %v11 = "test.value"() : () -> index
    pop.store %v11, %s11 : !brox.pointer<index>
    %s12 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s12) : !brox.pointer<index>
    %v12 = "test.value"() : () -> index
    pop.store %v12, %s12 : !brox.pointer<index>
    %s13 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s13) : !brox.pointer<index>
    %v13 = "test.value"() : () -> index
    pop.store %v13, %s13 : !brox.pointer<index>
    %s14 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s14) : !brox.pointer<index>
    %v14 = "test.value"() : () -> index
    pop.store %v14, %s14 : !brox.pointer<index>
    %s15 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s15) : !brox.pointer<index>
    %v15 = "test.value"() : () -> index
    pop.store %v15, %s15 : !brox.pointer<index>
    %s16 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s16) : !brox.pointer<index>
    %v16 = "test.value"() : () -> index
    pop.store %v16, %s16 : !brox.pointer<index>
    %s17 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s17) : !brox.pointer<index>
    %v17 = "test.value"() : () -> index
    pop.store %v17, %s17 : !brox.pointer<index>
    %s18 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s18) : !brox.pointer<index>
    %v18 = "test.value"() : () -> index
    pop.store %v18, %s18 : !brox.pointer<index>
    %s19 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s19) : !brox.pointer<index>
    %v19 = "test.value"() : () -> index
    pop.store %v19, %s19 : !brox.pointer<index>
    %s20 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s20) : !brox.pointer<index>
    %v20 = "test.value"() : () -> index
    pop.store %v20, %s20 : !brox.pointer<index>
    %s21 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s21) : !brox.pointer<index>
    %v21 = "test.value"() : () -> index
    pop.store %v21, %s21 : !brox.pointer<index>
    %s22 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s22) : !brox.pointer<index>
    %v22 = "test.value"() : () -> index
    pop.store %v22, %s22 : !brox.pointer<index>
    %s23 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s23) : !brox.pointer<index>
    %v23 = "test.value"() : () -> index
    pop.store %v23, %s23 : !brox.pointer<index>
    %s24 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s24) : !brox.pointer<index>
    %v24 = "test.value"() : () -> index
    pop.store %v24, %s24 : !brox.pointer<index>
    %s25 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s25) : !brox.pointer<index>
    %v25 = "test.value"() : () -> index
    pop.store %v25, %s25 : !brox.pointer<index>
    %s26 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s26) : !brox.pointer<index>
    %v26 = "test.value"() : () -> index
    pop.store %v26, %s26 : !brox.pointer<index>
    %s27 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s27) : !brox.pointer<index>
    %v27 = "test.value"() : () -> index
    pop.store %v27, %s27 : !brox.pointer<index>
    %s28 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s28) : !brox.pointer<index>
    %v28 = "test.value"() : () -> index
    pop.store %v28, %s28 : !brox.pointer<index>
    %s29 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s29) : !brox.pointer<index>
    %v29 = "test.value"() : () -> index
    pop.store %v29, %s29 : !brox.pointer<index>
    %s30 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s30) : !brox.pointer<index>
    %v30 = "test.value"() : () -> index
    pop.store %v30, %s30 : !brox.pointer<index>
    %s31 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s31) : !brox.pointer<index>
    %v31 = "test.value"() : () -> index
    pop.store %v31, %s31 : !brox.pointer<index>
    %flag = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%flag) : !brox.pointer<!brox.scalar<bool>>
    %b = "test.flag"() : () -> !brox.scalar<bool>
    pop.store %b, %flag : !brox.pointer<!brox.scalar<bool>>
    %pack = pop.stack_allocation 1 x !pk align 1 marked
    pop.stack_alloc.lifetime.start(%pack) : !brox.pointer<!pk>
    %g0 = brox.struct.gep %pack[0] : <!pk>
    pop.store %s0, %g0 : !brox.pointer<!brox.pointer<index>>
    %g1 = brox.struct.gep %pack[1] : <!pk>
    pop.store %s1, %g1 : !brox.pointer<!brox.pointer<index>>
    %g2 = brox.struct.gep %pack[2] : <!pk>
    pop.store %s2, %g2 : !brox.pointer<!brox.pointer<index>>
    %g3 = brox.struct.gep %pack[3] : <!pk>
    pop.store %s3, %g3 : !brox.pointer<!brox.pointer<index>>
    %g4 = brox.struct.gep %pack[4] : <!pk>
    pop.store %s4, %g4 : !brox.pointer<!brox.pointer<index>>
    %g5 = brox.struct.gep %pack[5] : <!pk>
    pop.store %s5, %g5 : !brox.pointer<!brox.pointer<index>>
    %g6 = brox.struct.gep %pack[6] : <!pk>
    pop.store %s6, %g6 : !brox.pointer<!brox.pointer<index>>
    %g7 = brox.struct.gep %pack[7] : <!pk>
    pop.store %s7, %g7 : !brox.pointer<!brox.pointer<index>>
    %g8 = brox.struct.gep %pack[8] : <!pk>
    pop.store %s8, %g8 : !brox.pointer<!brox.pointer<index>>
    %g9 = brox.struct.gep %pack[9] : <!pk>
    pop.store %s9, %g9 : !brox.pointer<!brox.pointer<index>>
    %g10 = brox.struct.gep %pack[10] : <!pk>
    pop.store %s10, %g10 : !brox.pointer<!brox.pointer<index>>
    %g11 = brox.struct.gep %pack[11] : <!pk>
    pop.store %s11, %g11 : !brox.pointer<!brox.pointer<index>>
    %g12 = brox.struct.gep %pack[12] : <!pk>
    pop.store %s12, %g12 : !brox.pointer<!brox.pointer<index>>
    %g13 = brox.struct.gep %pack[13] : <!pk>
    pop.store %s13, %g13 : !brox.pointer<!brox.pointer<index>>
    %g14 = brox.struct.gep %pack[14] : <!pk>
    pop.store %s14, %g14 : !brox.pointer<!brox.pointer<index>>
    %g15 = brox.struct.gep %pack[15] : <!pk>
    pop.store %s15, %g15 : !brox.pointer<!brox.pointer<index>>
    %g16 = brox.struct.gep %pack[16] : <!pk>
    pop.store %s16, %g16 : !brox.pointer<!brox.pointer<index>>
    %g17 = brox.struct.gep %pack[17] : <!pk>
    pop.store %s17, %g17 : !brox.pointer<!brox.pointer<index>>
    %g18 = brox.struct.gep %pack[18] : <!pk>
    pop.store %s18, %g18 : !brox.pointer<!brox.pointer<index>>
    %g19 = brox.struct.gep %pack[19] : <!pk>
    pop.store %s19, %g19 : !brox.pointer<!brox.pointer<index>>
    %g20 = brox.struct.gep %pack[20] : <!pk>
    pop.store %s20, %g20 : !brox.pointer<!brox.pointer<index>>
    %g21 = brox.struct.gep %pack[21] : <!pk>
    pop.store %s21, %g21 : !brox.pointer<!brox.pointer<index>>
    %g22 = brox.struct.gep %pack[22] : <!pk>
    pop.store %s22, %g22 : !brox.pointer<!brox.pointer<index>>
    %g23 = brox.struct.gep %pack[23] : <!pk>
    pop.store %s23, %g23 : !brox.pointer<!brox.pointer<index>>
    %g24 = brox.struct.gep %pack[24] : <!pk>
    pop.store %s24, %g24 : !brox.pointer<!brox.pointer<index>>
    %g25 = brox.struct.gep %pack[25] : <!pk>
    pop.store %s25, %g25 : !brox.pointer<!brox.pointer<index>>
    %g26 = brox.struct.gep %pack[26] : <!pk>
    pop.store %s26, %g26 : !brox.pointer<!brox.pointer<index>>
    %g27 = brox.struct.gep %pack[27] : <!pk>
    pop.store %s27, %g27 : !brox.pointer<!brox.pointer<index>>
    %g28 = brox.struct.gep %pack[28] : <!pk>
    pop.store %s28, %g28 : !brox.pointer<!brox.pointer<index>>
    %g29 = brox.struct.gep %pack[29] : <!pk>
    pop.store %s29, %g29 : !brox.pointer<!brox.pointer<index>>
    %g30 = brox.struct.gep %pack[30] : <!pk>
    pop.store %s30, %g30 : !brox.pointer<!brox.pointer<index>>
    %g31 = brox.struct.gep %pack[31] : <!pk>
    pop.store %s31, %g31 : !brox.pointer<!brox.pointer<index>>
    %g32 = brox.struct.gep %pack[32] : <!pk>
    pop.store %flag, %g32 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g33 = brox.struct.gep %pack[33] : <!pk>
    pop.store %given, %g33 : !brox.pointer<!brox.pointer<index>>
    brox.call @sink(%pack) : (!brox.pointer<!pk> read_mem) -> ()
    pop.stack_alloc.lifetime.end(%pack) : !brox.pointer<!pk>
    pop.stack_alloc.lifetime.end(%flag) : !brox.pointer<!brox.scalar<bool>>
    pop.stack_alloc.lifetime.end(%s31) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s30) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s29) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s28) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s27) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s26) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s25) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s24) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s23) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s22) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s21) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s20) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s19) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s18) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s17) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s16) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s15) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s14) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s13) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s12) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s11) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s10) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s9) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s8) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s7) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s6) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s5) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s4) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s3) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s2) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s1) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s0) : !brox.pointer<index>
    brox.return
  }
}

// -----

// A pack of elements of several sizes, too unlike for one array of the
// widest, gets an allocation per type of slot that enough elements have; a
// loop per type writes their addresses at the positions a constant table
// holds, while the three `i8` slots keep their stores. The calls that end
// the `memoryOnly` elements, last to first with nothing but ends of
// lifetimes between them, become one loop running the same calls in the
// same order.

// CHECK-LABEL: brox.func @mixed(
// CHECK-NEXT: %[[INDICES:.*]] = pop.stack_allocation 17 x index align 1 marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[INDICES]])
// CHECK-NEXT: %[[WIDE:.*]] = pop.stack_allocation 10 x struct<(index, index, index, index) memoryOnly> align 1 marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[WIDE]])
// CHECK-NEXT: %[[FLAGS:.*]] = pop.stack_allocation 10 x scalar<bool> align 1 marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[FLAGS]])
// CHECK-NOT: pop.stack_allocation 1 x index
// CHECK-NOT: pop.stack_allocation 1 x scalar<bool>
// CHECK-NOT: pop.stack_allocation 1 x struct<(index, index, index, index)
// CHECK: %[[PACK:.*]] = pop.stack_allocation 1 x struct<
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[PACK]])
// CHECK-NEXT: brox.struct.gep %[[PACK]][1]
// CHECK-NEXT: pop.store
// CHECK-NEXT: brox.struct.gep %[[PACK]][17]
// CHECK-NEXT: pop.store
// CHECK-NEXT: brox.struct.gep %[[PACK]][29]
// CHECK-NEXT: pop.store
// CHECK-NOT: brox.struct.gep
// CHECK: %[[TABLE0:.*]] = pop.global_constant: array<17, scalar<index>> = <[0, 4, 5, 8, 9, 12, 13, 16, 20, 21, 24, 25, 28, 32, 33, 36, 37]>
// CHECK-NEXT: %[[WORDS0:.*]] = pop.pointer.bitcast %[[TABLE0]]
// CHECK: hlcf.for
// CHECK-NEXT: %[[ENTRY0:.*]] = pop.offset %[[WORDS0]][%[[RANK0:.*]]]
// CHECK-NEXT: %[[WORD0:.*]] = pop.load %[[ENTRY0]]
// CHECK-NEXT: %[[POSITION0:.*]] = pop.cast_to_builtin %[[WORD0]] : !brox.scalar<index> to index
// CHECK-NEXT: %[[ELEMENT0:.*]] = pop.offset %[[INDICES]][%[[RANK0]]]
// CHECK-NEXT: %[[ADDRESS0:.*]] = pop.offset %{{.*}}[%[[POSITION0]]]
// CHECK-NEXT: pop.store %[[ELEMENT0]], %[[ADDRESS0]]
// CHECK: pop.global_constant: array<10, scalar<index>> = <[2, 6, 10, 14, 18, 22, 26, 30, 34, 38]>
// CHECK: hlcf.for
// CHECK: pop.offset %[[WIDE]][
// CHECK: pop.global_constant: array<10, scalar<index>> = <[3, 7, 11, 15, 19, 23, 27, 31, 35, 39]>
// CHECK: hlcf.for
// CHECK: pop.offset %[[FLAGS]][
// CHECK: brox.call @sink(%[[PACK]])
// CHECK-NEXT: pop.stack_alloc.lifetime.end(%[[PACK]])
// CHECK: hlcf.for [%{{.*}} to %[[TEN:.*]] step
// CHECK-NEXT: %[[LAST:.*]] = index.constant 9
// CHECK-NEXT: %[[INDEX:.*]] = index.sub %[[LAST]], %{{.*}}
// CHECK-NEXT: %[[DROPPED:.*]] = pop.offset %[[WIDE]][%[[INDEX]]]
// CHECK-NEXT: brox.call @drop(%[[DROPPED]])
// CHECK-NOT: brox.call @drop
// CHECK: pop.stack_alloc.lifetime.end(%[[WIDE]])
// CHECK: brox.return
!mixed = !brox.struct<(!brox.pointer<index>, !brox.pointer<i8>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<i8>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<i8>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.scalar<bool>>) isParamPack>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sink(%p: !brox.pointer<!mixed> read_mem) {
    brox.return
  }
  brox.func @drop(%p: !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) {
    brox.return
  }
  brox.func @mixed() {
    %s0 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s0) : !brox.pointer<index>
    %v0 = "test.value"() : () -> index
    pop.store %v0, %s0 : !brox.pointer<index>
    %s1 = pop.stack_allocation 1 x i8 align 1 marked
    pop.stack_alloc.lifetime.start(%s1) : !brox.pointer<i8>
    %v1 = "test.value"() : () -> i8
    pop.store %v1, %s1 : !brox.pointer<i8>
    %s2 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s2) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v2 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v2, %s2 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s3 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s3) : !brox.pointer<!brox.scalar<bool>>
    %v3 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v3, %s3 : !brox.pointer<!brox.scalar<bool>>
    %s4 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s4) : !brox.pointer<index>
    %v4 = "test.value"() : () -> index
    pop.store %v4, %s4 : !brox.pointer<index>
    %s5 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s5) : !brox.pointer<index>
    %v5 = "test.value"() : () -> index
    pop.store %v5, %s5 : !brox.pointer<index>
    %s6 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s6) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v6 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v6, %s6 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s7 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s7) : !brox.pointer<!brox.scalar<bool>>
    %v7 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v7, %s7 : !brox.pointer<!brox.scalar<bool>>
    %s8 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s8) : !brox.pointer<index>
    %v8 = "test.value"() : () -> index
    pop.store %v8, %s8 : !brox.pointer<index>
    %s9 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s9) : !brox.pointer<index>
    %v9 = "test.value"() : () -> index
    pop.store %v9, %s9 : !brox.pointer<index>
    %s10 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s10) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v10 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v10, %s10 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s11 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s11) : !brox.pointer<!brox.scalar<bool>>
    %v11 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v11, %s11 : !brox.pointer<!brox.scalar<bool>>
    %s12 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s12) : !brox.pointer<index>
    %v12 = "test.value"() : () -> index
    pop.store %v12, %s12 : !brox.pointer<index>
    %s13 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s13) : !brox.pointer<index>
    %v13 = "test.value"() : () -> index
    pop.store %v13, %s13 : !brox.pointer<index>
    %s14 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s14) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v14 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v14, %s14 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s15 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s15) : !brox.pointer<!brox.scalar<bool>>
    %v15 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v15, %s15 : !brox.pointer<!brox.scalar<bool>>
    %s16 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s16) : !brox.pointer<index>
    %v16 = "test.value"() : () -> index
    pop.store %v16, %s16 : !brox.pointer<index>
    %s17 = pop.stack_allocation 1 x i8 align 1 marked
    pop.stack_alloc.lifetime.start(%s17) : !brox.pointer<i8>
    %v17 = "test.value"() : () -> i8
    pop.store %v17, %s17 : !brox.pointer<i8>
    %s18 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s18) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v18 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v18, %s18 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s19 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s19) : !brox.pointer<!brox.scalar<bool>>
    %v19 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v19, %s19 : !brox.pointer<!brox.scalar<bool>>
    %s20 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s20) : !brox.pointer<index>
    %v20 = "test.value"() : () -> index
    pop.store %v20, %s20 : !brox.pointer<index>
    %s21 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s21) : !brox.pointer<index>
    %v21 = "test.value"() : () -> index
    pop.store %v21, %s21 : !brox.pointer<index>
    %s22 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s22) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v22 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v22, %s22 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s23 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s23) : !brox.pointer<!brox.scalar<bool>>
    %v23 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v23, %s23 : !brox.pointer<!brox.scalar<bool>>
    %s24 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s24) : !brox.pointer<index>
    %v24 = "test.value"() : () -> index
    pop.store %v24, %s24 : !brox.pointer<index>
    %s25 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s25) : !brox.pointer<index>
    %v25 = "test.value"() : () -> index
    pop.store %v25, %s25 : !brox.pointer<index>
    %s26 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s26) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v26 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v26, %s26 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s27 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s27) : !brox.pointer<!brox.scalar<bool>>
    %v27 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v27, %s27 : !brox.pointer<!brox.scalar<bool>>
    %s28 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s28) : !brox.pointer<index>
    %v28 = "test.value"() : () -> index
    pop.store %v28, %s28 : !brox.pointer<index>
    %s29 = pop.stack_allocation 1 x i8 align 1 marked
    pop.stack_alloc.lifetime.start(%s29) : !brox.pointer<i8>
    %v29 = "test.value"() : () -> i8
    pop.store %v29, %s29 : !brox.pointer<i8>
    %s30 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s30) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v30 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v30, %s30 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s31 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s31) : !brox.pointer<!brox.scalar<bool>>
    %v31 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v31, %s31 : !brox.pointer<!brox.scalar<bool>>
    %s32 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s32) : !brox.pointer<index>
    %v32 = "test.value"() : () -> index
    pop.store %v32, %s32 : !brox.pointer<index>
    %s33 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s33) : !brox.pointer<index>
    %v33 = "test.value"() : () -> index
    pop.store %v33, %s33 : !brox.pointer<index>
    %s34 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s34) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v34 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v34, %s34 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s35 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s35) : !brox.pointer<!brox.scalar<bool>>
    %v35 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v35, %s35 : !brox.pointer<!brox.scalar<bool>>
    %s36 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s36) : !brox.pointer<index>
    %v36 = "test.value"() : () -> index
    pop.store %v36, %s36 : !brox.pointer<index>
    %s37 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s37) : !brox.pointer<index>
    %v37 = "test.value"() : () -> index
    pop.store %v37, %s37 : !brox.pointer<index>
    %s38 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s38) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v38 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v38, %s38 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s39 = pop.stack_allocation 1 x scalar<bool> align 1 marked
    pop.stack_alloc.lifetime.start(%s39) : !brox.pointer<!brox.scalar<bool>>
    %v39 = "test.value"() : () -> !brox.scalar<bool>
    pop.store %v39, %s39 : !brox.pointer<!brox.scalar<bool>>
    %pack = pop.stack_allocation 1 x !mixed align 1 marked
    pop.stack_alloc.lifetime.start(%pack) : !brox.pointer<!mixed>
    %g0 = brox.struct.gep %pack[0] : <!mixed>
    pop.store %s0, %g0 : !brox.pointer<!brox.pointer<index>>
    %g1 = brox.struct.gep %pack[1] : <!mixed>
    pop.store %s1, %g1 : !brox.pointer<!brox.pointer<i8>>
    %g2 = brox.struct.gep %pack[2] : <!mixed>
    pop.store %s2, %g2 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g3 = brox.struct.gep %pack[3] : <!mixed>
    pop.store %s3, %g3 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g4 = brox.struct.gep %pack[4] : <!mixed>
    pop.store %s4, %g4 : !brox.pointer<!brox.pointer<index>>
    %g5 = brox.struct.gep %pack[5] : <!mixed>
    pop.store %s5, %g5 : !brox.pointer<!brox.pointer<index>>
    %g6 = brox.struct.gep %pack[6] : <!mixed>
    pop.store %s6, %g6 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g7 = brox.struct.gep %pack[7] : <!mixed>
    pop.store %s7, %g7 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g8 = brox.struct.gep %pack[8] : <!mixed>
    pop.store %s8, %g8 : !brox.pointer<!brox.pointer<index>>
    %g9 = brox.struct.gep %pack[9] : <!mixed>
    pop.store %s9, %g9 : !brox.pointer<!brox.pointer<index>>
    %g10 = brox.struct.gep %pack[10] : <!mixed>
    pop.store %s10, %g10 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g11 = brox.struct.gep %pack[11] : <!mixed>
    pop.store %s11, %g11 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g12 = brox.struct.gep %pack[12] : <!mixed>
    pop.store %s12, %g12 : !brox.pointer<!brox.pointer<index>>
    %g13 = brox.struct.gep %pack[13] : <!mixed>
    pop.store %s13, %g13 : !brox.pointer<!brox.pointer<index>>
    %g14 = brox.struct.gep %pack[14] : <!mixed>
    pop.store %s14, %g14 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g15 = brox.struct.gep %pack[15] : <!mixed>
    pop.store %s15, %g15 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g16 = brox.struct.gep %pack[16] : <!mixed>
    pop.store %s16, %g16 : !brox.pointer<!brox.pointer<index>>
    %g17 = brox.struct.gep %pack[17] : <!mixed>
    pop.store %s17, %g17 : !brox.pointer<!brox.pointer<i8>>
    %g18 = brox.struct.gep %pack[18] : <!mixed>
    pop.store %s18, %g18 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g19 = brox.struct.gep %pack[19] : <!mixed>
    pop.store %s19, %g19 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g20 = brox.struct.gep %pack[20] : <!mixed>
    pop.store %s20, %g20 : !brox.pointer<!brox.pointer<index>>
    %g21 = brox.struct.gep %pack[21] : <!mixed>
    pop.store %s21, %g21 : !brox.pointer<!brox.pointer<index>>
    %g22 = brox.struct.gep %pack[22] : <!mixed>
    pop.store %s22, %g22 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g23 = brox.struct.gep %pack[23] : <!mixed>
    pop.store %s23, %g23 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g24 = brox.struct.gep %pack[24] : <!mixed>
    pop.store %s24, %g24 : !brox.pointer<!brox.pointer<index>>
    %g25 = brox.struct.gep %pack[25] : <!mixed>
    pop.store %s25, %g25 : !brox.pointer<!brox.pointer<index>>
    %g26 = brox.struct.gep %pack[26] : <!mixed>
    pop.store %s26, %g26 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g27 = brox.struct.gep %pack[27] : <!mixed>
    pop.store %s27, %g27 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g28 = brox.struct.gep %pack[28] : <!mixed>
    pop.store %s28, %g28 : !brox.pointer<!brox.pointer<index>>
    %g29 = brox.struct.gep %pack[29] : <!mixed>
    pop.store %s29, %g29 : !brox.pointer<!brox.pointer<i8>>
    %g30 = brox.struct.gep %pack[30] : <!mixed>
    pop.store %s30, %g30 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g31 = brox.struct.gep %pack[31] : <!mixed>
    pop.store %s31, %g31 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g32 = brox.struct.gep %pack[32] : <!mixed>
    pop.store %s32, %g32 : !brox.pointer<!brox.pointer<index>>
    %g33 = brox.struct.gep %pack[33] : <!mixed>
    pop.store %s33, %g33 : !brox.pointer<!brox.pointer<index>>
    %g34 = brox.struct.gep %pack[34] : <!mixed>
    pop.store %s34, %g34 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g35 = brox.struct.gep %pack[35] : <!mixed>
    pop.store %s35, %g35 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    %g36 = brox.struct.gep %pack[36] : <!mixed>
    pop.store %s36, %g36 : !brox.pointer<!brox.pointer<index>>
    %g37 = brox.struct.gep %pack[37] : <!mixed>
    pop.store %s37, %g37 : !brox.pointer<!brox.pointer<index>>
    %g38 = brox.struct.gep %pack[38] : <!mixed>
    pop.store %s38, %g38 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g39 = brox.struct.gep %pack[39] : <!mixed>
    pop.store %s39, %g39 : !brox.pointer<!brox.pointer<!brox.scalar<bool>>>
    brox.call @sink(%pack) : (!brox.pointer<!mixed> read_mem) -> ()
    pop.stack_alloc.lifetime.end(%pack) : !brox.pointer<!mixed>
    pop.stack_alloc.lifetime.end(%s39) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s38) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s38) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s37) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s36) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s35) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s34) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s34) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s33) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s32) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s31) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s30) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s30) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s29) : !brox.pointer<i8>
    pop.stack_alloc.lifetime.end(%s28) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s27) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s26) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s26) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s25) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s24) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s23) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s22) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s22) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s21) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s20) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s19) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s18) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s18) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s17) : !brox.pointer<i8>
    pop.stack_alloc.lifetime.end(%s16) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s15) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s14) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s14) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s13) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s12) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s11) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s10) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s10) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s9) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s8) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s7) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s6) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s6) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s5) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s4) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s3) : !brox.pointer<!brox.scalar<bool>>
    brox.call @drop(%s2) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s2) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s1) : !brox.pointer<i8>
    pop.stack_alloc.lifetime.end(%s0) : !brox.pointer<index>
    brox.return
  }
}

// -----

// Calls ending the elements of two types, one after the other, would run in
// another order as a loop per type: they stay.

// CHECK-LABEL: brox.func @interleaved(
// CHECK: brox.call @sink(
// CHECK-COUNT-20: brox.call @drop
// CHECK-NOT: brox.call @drop
// CHECK: brox.return
!interleaved = !brox.struct<(!brox.pointer<index>, !brox.pointer<i8>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<i8>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<i8>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>, !brox.pointer<!brox.struct<(index, index) memoryOnly>>) isParamPack>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sink(%p: !brox.pointer<!interleaved> read_mem) {
    brox.return
  }
  brox.func @drop(%p: !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) {
    brox.return
  }
  brox.func @drop_pair(%p: !brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) {
    brox.return
  }
  brox.func @interleaved() {
    %s0 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s0) : !brox.pointer<index>
    %v0 = "test.value"() : () -> index
    pop.store %v0, %s0 : !brox.pointer<index>
    %s1 = pop.stack_allocation 1 x i8 align 1 marked
    pop.stack_alloc.lifetime.start(%s1) : !brox.pointer<i8>
    %v1 = "test.value"() : () -> i8
    pop.store %v1, %s1 : !brox.pointer<i8>
    %s2 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s2) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v2 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v2, %s2 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s3 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s3) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v3 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v3, %s3 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s4 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s4) : !brox.pointer<index>
    %v4 = "test.value"() : () -> index
    pop.store %v4, %s4 : !brox.pointer<index>
    %s5 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s5) : !brox.pointer<index>
    %v5 = "test.value"() : () -> index
    pop.store %v5, %s5 : !brox.pointer<index>
    %s6 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s6) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v6 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v6, %s6 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s7 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s7) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v7 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v7, %s7 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s8 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s8) : !brox.pointer<index>
    %v8 = "test.value"() : () -> index
    pop.store %v8, %s8 : !brox.pointer<index>
    %s9 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s9) : !brox.pointer<index>
    %v9 = "test.value"() : () -> index
    pop.store %v9, %s9 : !brox.pointer<index>
    %s10 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s10) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v10 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v10, %s10 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s11 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s11) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v11 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v11, %s11 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s12 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s12) : !brox.pointer<index>
    %v12 = "test.value"() : () -> index
    pop.store %v12, %s12 : !brox.pointer<index>
    %s13 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s13) : !brox.pointer<index>
    %v13 = "test.value"() : () -> index
    pop.store %v13, %s13 : !brox.pointer<index>
    %s14 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s14) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v14 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v14, %s14 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s15 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s15) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v15 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v15, %s15 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s16 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s16) : !brox.pointer<index>
    %v16 = "test.value"() : () -> index
    pop.store %v16, %s16 : !brox.pointer<index>
    %s17 = pop.stack_allocation 1 x i8 align 1 marked
    pop.stack_alloc.lifetime.start(%s17) : !brox.pointer<i8>
    %v17 = "test.value"() : () -> i8
    pop.store %v17, %s17 : !brox.pointer<i8>
    %s18 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s18) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v18 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v18, %s18 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s19 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s19) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v19 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v19, %s19 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s20 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s20) : !brox.pointer<index>
    %v20 = "test.value"() : () -> index
    pop.store %v20, %s20 : !brox.pointer<index>
    %s21 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s21) : !brox.pointer<index>
    %v21 = "test.value"() : () -> index
    pop.store %v21, %s21 : !brox.pointer<index>
    %s22 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s22) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v22 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v22, %s22 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s23 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s23) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v23 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v23, %s23 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s24 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s24) : !brox.pointer<index>
    %v24 = "test.value"() : () -> index
    pop.store %v24, %s24 : !brox.pointer<index>
    %s25 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s25) : !brox.pointer<index>
    %v25 = "test.value"() : () -> index
    pop.store %v25, %s25 : !brox.pointer<index>
    %s26 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s26) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v26 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v26, %s26 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s27 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s27) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v27 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v27, %s27 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s28 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s28) : !brox.pointer<index>
    %v28 = "test.value"() : () -> index
    pop.store %v28, %s28 : !brox.pointer<index>
    %s29 = pop.stack_allocation 1 x i8 align 1 marked
    pop.stack_alloc.lifetime.start(%s29) : !brox.pointer<i8>
    %v29 = "test.value"() : () -> i8
    pop.store %v29, %s29 : !brox.pointer<i8>
    %s30 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s30) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v30 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v30, %s30 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s31 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s31) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v31 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v31, %s31 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s32 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s32) : !brox.pointer<index>
    %v32 = "test.value"() : () -> index
    pop.store %v32, %s32 : !brox.pointer<index>
    %s33 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s33) : !brox.pointer<index>
    %v33 = "test.value"() : () -> index
    pop.store %v33, %s33 : !brox.pointer<index>
    %s34 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s34) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v34 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v34, %s34 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s35 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s35) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v35 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v35, %s35 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %s36 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s36) : !brox.pointer<index>
    %v36 = "test.value"() : () -> index
    pop.store %v36, %s36 : !brox.pointer<index>
    %s37 = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%s37) : !brox.pointer<index>
    %v37 = "test.value"() : () -> index
    pop.store %v37, %s37 : !brox.pointer<index>
    %s38 = pop.stack_allocation 1 x struct<(index, index, index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s38) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %v38 = "test.value"() : () -> !brox.struct<(index, index, index, index) memoryOnly>
    pop.store %v38, %s38 : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    %s39 = pop.stack_allocation 1 x struct<(index, index) memoryOnly> align 1 marked
    pop.stack_alloc.lifetime.start(%s39) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %v39 = "test.value"() : () -> !brox.struct<(index, index) memoryOnly>
    pop.store %v39, %s39 : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    %pack = pop.stack_allocation 1 x !interleaved align 1 marked
    pop.stack_alloc.lifetime.start(%pack) : !brox.pointer<!interleaved>
    %g0 = brox.struct.gep %pack[0] : <!interleaved>
    pop.store %s0, %g0 : !brox.pointer<!brox.pointer<index>>
    %g1 = brox.struct.gep %pack[1] : <!interleaved>
    pop.store %s1, %g1 : !brox.pointer<!brox.pointer<i8>>
    %g2 = brox.struct.gep %pack[2] : <!interleaved>
    pop.store %s2, %g2 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g3 = brox.struct.gep %pack[3] : <!interleaved>
    pop.store %s3, %g3 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g4 = brox.struct.gep %pack[4] : <!interleaved>
    pop.store %s4, %g4 : !brox.pointer<!brox.pointer<index>>
    %g5 = brox.struct.gep %pack[5] : <!interleaved>
    pop.store %s5, %g5 : !brox.pointer<!brox.pointer<index>>
    %g6 = brox.struct.gep %pack[6] : <!interleaved>
    pop.store %s6, %g6 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g7 = brox.struct.gep %pack[7] : <!interleaved>
    pop.store %s7, %g7 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g8 = brox.struct.gep %pack[8] : <!interleaved>
    pop.store %s8, %g8 : !brox.pointer<!brox.pointer<index>>
    %g9 = brox.struct.gep %pack[9] : <!interleaved>
    pop.store %s9, %g9 : !brox.pointer<!brox.pointer<index>>
    %g10 = brox.struct.gep %pack[10] : <!interleaved>
    pop.store %s10, %g10 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g11 = brox.struct.gep %pack[11] : <!interleaved>
    pop.store %s11, %g11 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g12 = brox.struct.gep %pack[12] : <!interleaved>
    pop.store %s12, %g12 : !brox.pointer<!brox.pointer<index>>
    %g13 = brox.struct.gep %pack[13] : <!interleaved>
    pop.store %s13, %g13 : !brox.pointer<!brox.pointer<index>>
    %g14 = brox.struct.gep %pack[14] : <!interleaved>
    pop.store %s14, %g14 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g15 = brox.struct.gep %pack[15] : <!interleaved>
    pop.store %s15, %g15 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g16 = brox.struct.gep %pack[16] : <!interleaved>
    pop.store %s16, %g16 : !brox.pointer<!brox.pointer<index>>
    %g17 = brox.struct.gep %pack[17] : <!interleaved>
    pop.store %s17, %g17 : !brox.pointer<!brox.pointer<i8>>
    %g18 = brox.struct.gep %pack[18] : <!interleaved>
    pop.store %s18, %g18 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g19 = brox.struct.gep %pack[19] : <!interleaved>
    pop.store %s19, %g19 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g20 = brox.struct.gep %pack[20] : <!interleaved>
    pop.store %s20, %g20 : !brox.pointer<!brox.pointer<index>>
    %g21 = brox.struct.gep %pack[21] : <!interleaved>
    pop.store %s21, %g21 : !brox.pointer<!brox.pointer<index>>
    %g22 = brox.struct.gep %pack[22] : <!interleaved>
    pop.store %s22, %g22 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g23 = brox.struct.gep %pack[23] : <!interleaved>
    pop.store %s23, %g23 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g24 = brox.struct.gep %pack[24] : <!interleaved>
    pop.store %s24, %g24 : !brox.pointer<!brox.pointer<index>>
    %g25 = brox.struct.gep %pack[25] : <!interleaved>
    pop.store %s25, %g25 : !brox.pointer<!brox.pointer<index>>
    %g26 = brox.struct.gep %pack[26] : <!interleaved>
    pop.store %s26, %g26 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g27 = brox.struct.gep %pack[27] : <!interleaved>
    pop.store %s27, %g27 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g28 = brox.struct.gep %pack[28] : <!interleaved>
    pop.store %s28, %g28 : !brox.pointer<!brox.pointer<index>>
    %g29 = brox.struct.gep %pack[29] : <!interleaved>
    pop.store %s29, %g29 : !brox.pointer<!brox.pointer<i8>>
    %g30 = brox.struct.gep %pack[30] : <!interleaved>
    pop.store %s30, %g30 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g31 = brox.struct.gep %pack[31] : <!interleaved>
    pop.store %s31, %g31 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g32 = brox.struct.gep %pack[32] : <!interleaved>
    pop.store %s32, %g32 : !brox.pointer<!brox.pointer<index>>
    %g33 = brox.struct.gep %pack[33] : <!interleaved>
    pop.store %s33, %g33 : !brox.pointer<!brox.pointer<index>>
    %g34 = brox.struct.gep %pack[34] : <!interleaved>
    pop.store %s34, %g34 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g35 = brox.struct.gep %pack[35] : <!interleaved>
    pop.store %s35, %g35 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    %g36 = brox.struct.gep %pack[36] : <!interleaved>
    pop.store %s36, %g36 : !brox.pointer<!brox.pointer<index>>
    %g37 = brox.struct.gep %pack[37] : <!interleaved>
    pop.store %s37, %g37 : !brox.pointer<!brox.pointer<index>>
    %g38 = brox.struct.gep %pack[38] : <!interleaved>
    pop.store %s38, %g38 : !brox.pointer<!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>>
    %g39 = brox.struct.gep %pack[39] : <!interleaved>
    pop.store %s39, %g39 : !brox.pointer<!brox.pointer<!brox.struct<(index, index) memoryOnly>>>
    brox.call @sink(%pack) : (!brox.pointer<!interleaved> read_mem) -> ()
    pop.stack_alloc.lifetime.end(%pack) : !brox.pointer<!interleaved>
    brox.call @drop_pair(%s39) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s39) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s38) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s38) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s37) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s36) : !brox.pointer<index>
    brox.call @drop_pair(%s35) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s35) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s34) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s34) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s33) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s32) : !brox.pointer<index>
    brox.call @drop_pair(%s31) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s31) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s30) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s30) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s29) : !brox.pointer<i8>
    pop.stack_alloc.lifetime.end(%s28) : !brox.pointer<index>
    brox.call @drop_pair(%s27) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s27) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s26) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s26) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s25) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s24) : !brox.pointer<index>
    brox.call @drop_pair(%s23) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s23) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s22) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s22) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s21) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s20) : !brox.pointer<index>
    brox.call @drop_pair(%s19) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s19) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s18) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s18) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s17) : !brox.pointer<i8>
    pop.stack_alloc.lifetime.end(%s16) : !brox.pointer<index>
    brox.call @drop_pair(%s15) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s15) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s14) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s14) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s13) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s12) : !brox.pointer<index>
    brox.call @drop_pair(%s11) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s11) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s10) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s10) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s9) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s8) : !brox.pointer<index>
    brox.call @drop_pair(%s7) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s7) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s6) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s6) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s5) : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%s4) : !brox.pointer<index>
    brox.call @drop_pair(%s3) : (!brox.pointer<!brox.struct<(index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s3) : !brox.pointer<!brox.struct<(index, index) memoryOnly>>
    brox.call @drop(%s2) : (!brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>> deinit_mem) -> ()
    pop.stack_alloc.lifetime.end(%s2) : !brox.pointer<!brox.struct<(index, index, index, index) memoryOnly>>
    pop.stack_alloc.lifetime.end(%s1) : !brox.pointer<i8>
    pop.stack_alloc.lifetime.end(%s0) : !brox.pointer<index>
    brox.return
  }
}

// -----

// The elements of a large pack that are each stored once, from a constant,
// are copied into their allocation from one constant table, whose entries
// for the other elements are zero; those keep their stores, after the copy.

// CHECK-LABEL: brox.func @constants(
// CHECK-NEXT: %[[V:.*]] = "test.value"()
// CHECK-NEXT: %[[SLOTS:.*]] = pop.stack_allocation 34 x index
// CHECK-NEXT: %[[TABLE:.*]] = pop.global_constant: array<34, scalar<index>> = <[-7, -4, -1, 2, 5, 0, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47, 50, 0, 56, 59, 62, 65, 68, 71, 74, 77, 80, 83, 86, 89, 92]>
// CHECK-NEXT: %[[WORDS:.*]] = pop.pointer.bitcast %[[TABLE]] : !brox.pointer<array<34, scalar<index>>> to !brox.pointer<index>
// CHECK-NEXT: %[[BYTES:.*]] = index.constant 272
// CHECK-NEXT: pop.memcpy %[[SLOTS]], %[[WORDS]], %[[BYTES]]
// CHECK-NOT: pop.store
// CHECK: pop.store %[[V]], %{{.*}} : !brox.pointer<index>
// CHECK-NOT: pop.store
// CHECK: pop.store %[[V]], %{{.*}} : !brox.pointer<index>
// CHECK-NOT: pop.store
// CHECK: hlcf.for

!constants = !brox.struct<(!brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>) isParamPack>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sink_constants(%p: !brox.pointer<!constants> read_mem) {
    brox.return
  }
  brox.func @constants() {
    %v = "test.value"() : () -> index
    %s0 = pop.stack_allocation 1 x index
    %c0 = index.constant -7
    pop.store %c0, %s0 : !brox.pointer<index>
    %s1 = pop.stack_allocation 1 x index
    %c1 = index.constant -4
    pop.store %c1, %s1 : !brox.pointer<index>
    %s2 = pop.stack_allocation 1 x index
    %c2 = index.constant -1
    pop.store %c2, %s2 : !brox.pointer<index>
    %s3 = pop.stack_allocation 1 x index
    %c3 = index.constant 2
    pop.store %c3, %s3 : !brox.pointer<index>
    %s4 = pop.stack_allocation 1 x index
    %c4 = index.constant 5
    pop.store %c4, %s4 : !brox.pointer<index>
    %s5 = pop.stack_allocation 1 x index
    pop.store %v, %s5 : !brox.pointer<index>
    %s6 = pop.stack_allocation 1 x index
    %c6 = index.constant 11
    pop.store %c6, %s6 : !brox.pointer<index>
    %s7 = pop.stack_allocation 1 x index
    %c7 = index.constant 14
    pop.store %c7, %s7 : !brox.pointer<index>
    %s8 = pop.stack_allocation 1 x index
    %c8 = index.constant 17
    pop.store %c8, %s8 : !brox.pointer<index>
    %s9 = pop.stack_allocation 1 x index
    %c9 = index.constant 20
    pop.store %c9, %s9 : !brox.pointer<index>
    %s10 = pop.stack_allocation 1 x index
    %c10 = index.constant 23
    pop.store %c10, %s10 : !brox.pointer<index>
    %s11 = pop.stack_allocation 1 x index
    %c11 = index.constant 26
    pop.store %c11, %s11 : !brox.pointer<index>
    %s12 = pop.stack_allocation 1 x index
    %c12 = index.constant 29
    pop.store %c12, %s12 : !brox.pointer<index>
    %s13 = pop.stack_allocation 1 x index
    %c13 = index.constant 32
    pop.store %c13, %s13 : !brox.pointer<index>
    %s14 = pop.stack_allocation 1 x index
    %c14 = index.constant 35
    pop.store %c14, %s14 : !brox.pointer<index>
    %s15 = pop.stack_allocation 1 x index
    %c15 = index.constant 38
    pop.store %c15, %s15 : !brox.pointer<index>
    %s16 = pop.stack_allocation 1 x index
    %c16 = index.constant 41
    pop.store %c16, %s16 : !brox.pointer<index>
    %s17 = pop.stack_allocation 1 x index
    %c17 = index.constant 44
    pop.store %c17, %s17 : !brox.pointer<index>
    %s18 = pop.stack_allocation 1 x index
    %c18 = index.constant 47
    pop.store %c18, %s18 : !brox.pointer<index>
    %s19 = pop.stack_allocation 1 x index
    %c19 = index.constant 50
    pop.store %c19, %s19 : !brox.pointer<index>
    %s20 = pop.stack_allocation 1 x index
    pop.store %v, %s20 : !brox.pointer<index>
    %s21 = pop.stack_allocation 1 x index
    %c21 = index.constant 56
    pop.store %c21, %s21 : !brox.pointer<index>
    %s22 = pop.stack_allocation 1 x index
    %c22 = index.constant 59
    pop.store %c22, %s22 : !brox.pointer<index>
    %s23 = pop.stack_allocation 1 x index
    %c23 = index.constant 62
    pop.store %c23, %s23 : !brox.pointer<index>
    %s24 = pop.stack_allocation 1 x index
    %c24 = index.constant 65
    pop.store %c24, %s24 : !brox.pointer<index>
    %s25 = pop.stack_allocation 1 x index
    %c25 = index.constant 68
    pop.store %c25, %s25 : !brox.pointer<index>
    %s26 = pop.stack_allocation 1 x index
    %c26 = index.constant 71
    pop.store %c26, %s26 : !brox.pointer<index>
    %s27 = pop.stack_allocation 1 x index
    %c27 = index.constant 74
    pop.store %c27, %s27 : !brox.pointer<index>
    %s28 = pop.stack_allocation 1 x index
    %c28 = index.constant 77
    pop.store %c28, %s28 : !brox.pointer<index>
    %s29 = pop.stack_allocation 1 x index
    %c29 = index.constant 80
    pop.store %c29, %s29 : !brox.pointer<index>
    %s30 = pop.stack_allocation 1 x index
    %c30 = index.constant 83
    pop.store %c30, %s30 : !brox.pointer<index>
    %s31 = pop.stack_allocation 1 x index
    %c31 = index.constant 86
    pop.store %c31, %s31 : !brox.pointer<index>
    %s32 = pop.stack_allocation 1 x index
    %c32 = index.constant 89
    pop.store %c32, %s32 : !brox.pointer<index>
    %s33 = pop.stack_allocation 1 x index
    %c33 = index.constant 92
    pop.store %c33, %s33 : !brox.pointer<index>
    %p = pop.stack_allocation 1 x !constants
    %g0 = brox.struct.gep %p[0] : <!constants>
    pop.store %s0, %g0 : !brox.pointer<!brox.pointer<index>>
    %g1 = brox.struct.gep %p[1] : <!constants>
    pop.store %s1, %g1 : !brox.pointer<!brox.pointer<index>>
    %g2 = brox.struct.gep %p[2] : <!constants>
    pop.store %s2, %g2 : !brox.pointer<!brox.pointer<index>>
    %g3 = brox.struct.gep %p[3] : <!constants>
    pop.store %s3, %g3 : !brox.pointer<!brox.pointer<index>>
    %g4 = brox.struct.gep %p[4] : <!constants>
    pop.store %s4, %g4 : !brox.pointer<!brox.pointer<index>>
    %g5 = brox.struct.gep %p[5] : <!constants>
    pop.store %s5, %g5 : !brox.pointer<!brox.pointer<index>>
    %g6 = brox.struct.gep %p[6] : <!constants>
    pop.store %s6, %g6 : !brox.pointer<!brox.pointer<index>>
    %g7 = brox.struct.gep %p[7] : <!constants>
    pop.store %s7, %g7 : !brox.pointer<!brox.pointer<index>>
    %g8 = brox.struct.gep %p[8] : <!constants>
    pop.store %s8, %g8 : !brox.pointer<!brox.pointer<index>>
    %g9 = brox.struct.gep %p[9] : <!constants>
    pop.store %s9, %g9 : !brox.pointer<!brox.pointer<index>>
    %g10 = brox.struct.gep %p[10] : <!constants>
    pop.store %s10, %g10 : !brox.pointer<!brox.pointer<index>>
    %g11 = brox.struct.gep %p[11] : <!constants>
    pop.store %s11, %g11 : !brox.pointer<!brox.pointer<index>>
    %g12 = brox.struct.gep %p[12] : <!constants>
    pop.store %s12, %g12 : !brox.pointer<!brox.pointer<index>>
    %g13 = brox.struct.gep %p[13] : <!constants>
    pop.store %s13, %g13 : !brox.pointer<!brox.pointer<index>>
    %g14 = brox.struct.gep %p[14] : <!constants>
    pop.store %s14, %g14 : !brox.pointer<!brox.pointer<index>>
    %g15 = brox.struct.gep %p[15] : <!constants>
    pop.store %s15, %g15 : !brox.pointer<!brox.pointer<index>>
    %g16 = brox.struct.gep %p[16] : <!constants>
    pop.store %s16, %g16 : !brox.pointer<!brox.pointer<index>>
    %g17 = brox.struct.gep %p[17] : <!constants>
    pop.store %s17, %g17 : !brox.pointer<!brox.pointer<index>>
    %g18 = brox.struct.gep %p[18] : <!constants>
    pop.store %s18, %g18 : !brox.pointer<!brox.pointer<index>>
    %g19 = brox.struct.gep %p[19] : <!constants>
    pop.store %s19, %g19 : !brox.pointer<!brox.pointer<index>>
    %g20 = brox.struct.gep %p[20] : <!constants>
    pop.store %s20, %g20 : !brox.pointer<!brox.pointer<index>>
    %g21 = brox.struct.gep %p[21] : <!constants>
    pop.store %s21, %g21 : !brox.pointer<!brox.pointer<index>>
    %g22 = brox.struct.gep %p[22] : <!constants>
    pop.store %s22, %g22 : !brox.pointer<!brox.pointer<index>>
    %g23 = brox.struct.gep %p[23] : <!constants>
    pop.store %s23, %g23 : !brox.pointer<!brox.pointer<index>>
    %g24 = brox.struct.gep %p[24] : <!constants>
    pop.store %s24, %g24 : !brox.pointer<!brox.pointer<index>>
    %g25 = brox.struct.gep %p[25] : <!constants>
    pop.store %s25, %g25 : !brox.pointer<!brox.pointer<index>>
    %g26 = brox.struct.gep %p[26] : <!constants>
    pop.store %s26, %g26 : !brox.pointer<!brox.pointer<index>>
    %g27 = brox.struct.gep %p[27] : <!constants>
    pop.store %s27, %g27 : !brox.pointer<!brox.pointer<index>>
    %g28 = brox.struct.gep %p[28] : <!constants>
    pop.store %s28, %g28 : !brox.pointer<!brox.pointer<index>>
    %g29 = brox.struct.gep %p[29] : <!constants>
    pop.store %s29, %g29 : !brox.pointer<!brox.pointer<index>>
    %g30 = brox.struct.gep %p[30] : <!constants>
    pop.store %s30, %g30 : !brox.pointer<!brox.pointer<index>>
    %g31 = brox.struct.gep %p[31] : <!constants>
    pop.store %s31, %g31 : !brox.pointer<!brox.pointer<index>>
    %g32 = brox.struct.gep %p[32] : <!constants>
    pop.store %s32, %g32 : !brox.pointer<!brox.pointer<index>>
    %g33 = brox.struct.gep %p[33] : <!constants>
    pop.store %s33, %g33 : !brox.pointer<!brox.pointer<index>>
    brox.call @sink_constants(%p) : (!brox.pointer<!constants> read_mem) -> ()
    brox.return
  }
}

// -----

// Elements each written by code of their own are split into groups of 32:
// each group has an allocation of its own and a loop writing its addresses,
// and an empty assembly statement that nothing moves across comes before
// each group but the first, in the block's order, and before each loop; a
// pack of 65 such elements has three groups.

// CHECK-LABEL: brox.func @groups(
// CHECK: %[[FIRST:.*]] = pop.stack_allocation 32 x index
// CHECK-NEXT: %[[SECOND:.*]] = pop.stack_allocation 32 x index
// CHECK-NEXT: %[[LAST:.*]] = pop.stack_allocation 1 x index
// CHECK-COUNT-32: pop.store %{{.*}} : !brox.pointer<index>
// CHECK-NOT: pop.store
// CHECK: pop.inline_asm side_effecting "", "", () : () -> ()
// CHECK-COUNT-32: pop.store %{{.*}} : !brox.pointer<index>
// CHECK-NOT: pop.store
// CHECK: pop.inline_asm side_effecting "", "", () : () -> ()
// CHECK-NEXT: pop.offset %[[LAST]]
// CHECK-NEXT: pop.store
// CHECK: pop.inline_asm side_effecting
// CHECK: pop.global_constant: array<32, scalar<index>> = <[0, 1, 2,
// CHECK: hlcf.for
// CHECK: pop.offset %[[FIRST]]
// CHECK: pop.inline_asm side_effecting
// CHECK: pop.global_constant: array<32, scalar<index>> = <[32, 33, 34,
// CHECK: hlcf.for
// CHECK: pop.offset %[[SECOND]]
// CHECK: pop.inline_asm side_effecting
// CHECK: pop.global_constant: array<1, scalar<index>> = <[64]>
// CHECK: hlcf.for
// CHECK: pop.offset %[[LAST]]
// CHECK: brox.call @sink_groups

!groups = !brox.struct<(!brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>) isParamPack>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sink_groups(%p: !brox.pointer<!groups> read_mem) {
    brox.return
  }
  brox.func @groups() {
    %v = "test.value"() : () -> index
    %s0 = pop.stack_allocation 1 x index
    pop.store %v, %s0 : !brox.pointer<index>
    %s1 = pop.stack_allocation 1 x index
    pop.store %v, %s1 : !brox.pointer<index>
    %s2 = pop.stack_allocation 1 x index
    pop.store %v, %s2 : !brox.pointer<index>
    %s3 = pop.stack_allocation 1 x index
    pop.store %v, %s3 : !brox.pointer<index>
    %s4 = pop.stack_allocation 1 x index
    pop.store %v, %s4 : !brox.pointer<index>
    %s5 = pop.stack_allocation 1 x index
    pop.store %v, %s5 : !brox.pointer<index>
    %s6 = pop.stack_allocation 1 x index
    pop.store %v, %s6 : !brox.pointer<index>
    %s7 = pop.stack_allocation 1 x index
    pop.store %v, %s7 : !brox.pointer<index>
    %s8 = pop.stack_allocation 1 x index
    pop.store %v, %s8 : !brox.pointer<index>
    %s9 = pop.stack_allocation 1 x index
    pop.store %v, %s9 : !brox.pointer<index>
    %s10 = pop.stack_allocation 1 x index
    pop.store %v, %s10 : !brox.pointer<index>
    %s11 = pop.stack_allocation 1 x index
    pop.store %v, %s11 : !brox.pointer<index>
    %s12 = pop.stack_allocation 1 x index
    pop.store %v, %s12 : !brox.pointer<index>
    %s13 = pop.stack_allocation 1 x index
    pop.store %v, %s13 : !brox.pointer<index>
    %s14 = pop.stack_allocation 1 x index
    pop.store %v, %s14 : !brox.pointer<index>
    %s15 = pop.stack_allocation 1 x index
    pop.store %v, %s15 : !brox.pointer<index>
    %s16 = pop.stack_allocation 1 x index
    pop.store %v, %s16 : !brox.pointer<index>
    %s17 = pop.stack_allocation 1 x index
    pop.store %v, %s17 : !brox.pointer<index>
    %s18 = pop.stack_allocation 1 x index
    pop.store %v, %s18 : !brox.pointer<index>
    %s19 = pop.stack_allocation 1 x index
    pop.store %v, %s19 : !brox.pointer<index>
    %s20 = pop.stack_allocation 1 x index
    pop.store %v, %s20 : !brox.pointer<index>
    %s21 = pop.stack_allocation 1 x index
    pop.store %v, %s21 : !brox.pointer<index>
    %s22 = pop.stack_allocation 1 x index
    pop.store %v, %s22 : !brox.pointer<index>
    %s23 = pop.stack_allocation 1 x index
    pop.store %v, %s23 : !brox.pointer<index>
    %s24 = pop.stack_allocation 1 x index
    pop.store %v, %s24 : !brox.pointer<index>
    %s25 = pop.stack_allocation 1 x index
    pop.store %v, %s25 : !brox.pointer<index>
    %s26 = pop.stack_allocation 1 x index
    pop.store %v, %s26 : !brox.pointer<index>
    %s27 = pop.stack_allocation 1 x index
    pop.store %v, %s27 : !brox.pointer<index>
    %s28 = pop.stack_allocation 1 x index
    pop.store %v, %s28 : !brox.pointer<index>
    %s29 = pop.stack_allocation 1 x index
    pop.store %v, %s29 : !brox.pointer<index>
    %s30 = pop.stack_allocation 1 x index
    pop.store %v, %s30 : !brox.pointer<index>
    %s31 = pop.stack_allocation 1 x index
    pop.store %v, %s31 : !brox.pointer<index>
    %s32 = pop.stack_allocation 1 x index
    pop.store %v, %s32 : !brox.pointer<index>
    %s33 = pop.stack_allocation 1 x index
    pop.store %v, %s33 : !brox.pointer<index>
    %s34 = pop.stack_allocation 1 x index
    pop.store %v, %s34 : !brox.pointer<index>
    %s35 = pop.stack_allocation 1 x index
    pop.store %v, %s35 : !brox.pointer<index>
    %s36 = pop.stack_allocation 1 x index
    pop.store %v, %s36 : !brox.pointer<index>
    %s37 = pop.stack_allocation 1 x index
    pop.store %v, %s37 : !brox.pointer<index>
    %s38 = pop.stack_allocation 1 x index
    pop.store %v, %s38 : !brox.pointer<index>
    %s39 = pop.stack_allocation 1 x index
    pop.store %v, %s39 : !brox.pointer<index>
    %s40 = pop.stack_allocation 1 x index
    pop.store %v, %s40 : !brox.pointer<index>
    %s41 = pop.stack_allocation 1 x index
    pop.store %v, %s41 : !brox.pointer<index>
    %s42 = pop.stack_allocation 1 x index
    pop.store %v, %s42 : !brox.pointer<index>
    %s43 = pop.stack_allocation 1 x index
    pop.store %v, %s43 : !brox.pointer<index>
    %s44 = pop.stack_allocation 1 x index
    pop.store %v, %s44 : !brox.pointer<index>
    %s45 = pop.stack_allocation 1 x index
    pop.store %v, %s45 : !brox.pointer<index>
    %s46 = pop.stack_allocation 1 x index
    pop.store %v, %s46 : !brox.pointer<index>
    %s47 = pop.stack_allocation 1 x index
    pop.store %v, %s47 : !brox.pointer<index>
    %s48 = pop.stack_allocation 1 x index
    pop.store %v, %s48 : !brox.pointer<index>
    %s49 = pop.stack_allocation 1 x index
    pop.store %v, %s49 : !brox.pointer<index>
    %s50 = pop.stack_allocation 1 x index
    pop.store %v, %s50 : !brox.pointer<index>
    %s51 = pop.stack_allocation 1 x index
    pop.store %v, %s51 : !brox.pointer<index>
    %s52 = pop.stack_allocation 1 x index
    pop.store %v, %s52 : !brox.pointer<index>
    %s53 = pop.stack_allocation 1 x index
    pop.store %v, %s53 : !brox.pointer<index>
    %s54 = pop.stack_allocation 1 x index
    pop.store %v, %s54 : !brox.pointer<index>
    %s55 = pop.stack_allocation 1 x index
    pop.store %v, %s55 : !brox.pointer<index>
    %s56 = pop.stack_allocation 1 x index
    pop.store %v, %s56 : !brox.pointer<index>
    %s57 = pop.stack_allocation 1 x index
    pop.store %v, %s57 : !brox.pointer<index>
    %s58 = pop.stack_allocation 1 x index
    pop.store %v, %s58 : !brox.pointer<index>
    %s59 = pop.stack_allocation 1 x index
    pop.store %v, %s59 : !brox.pointer<index>
    %s60 = pop.stack_allocation 1 x index
    pop.store %v, %s60 : !brox.pointer<index>
    %s61 = pop.stack_allocation 1 x index
    pop.store %v, %s61 : !brox.pointer<index>
    %s62 = pop.stack_allocation 1 x index
    pop.store %v, %s62 : !brox.pointer<index>
    %s63 = pop.stack_allocation 1 x index
    pop.store %v, %s63 : !brox.pointer<index>
    %s64 = pop.stack_allocation 1 x index
    pop.store %v, %s64 : !brox.pointer<index>
    %p = pop.stack_allocation 1 x !groups
    %g0 = brox.struct.gep %p[0] : <!groups>
    pop.store %s0, %g0 : !brox.pointer<!brox.pointer<index>>
    %g1 = brox.struct.gep %p[1] : <!groups>
    pop.store %s1, %g1 : !brox.pointer<!brox.pointer<index>>
    %g2 = brox.struct.gep %p[2] : <!groups>
    pop.store %s2, %g2 : !brox.pointer<!brox.pointer<index>>
    %g3 = brox.struct.gep %p[3] : <!groups>
    pop.store %s3, %g3 : !brox.pointer<!brox.pointer<index>>
    %g4 = brox.struct.gep %p[4] : <!groups>
    pop.store %s4, %g4 : !brox.pointer<!brox.pointer<index>>
    %g5 = brox.struct.gep %p[5] : <!groups>
    pop.store %s5, %g5 : !brox.pointer<!brox.pointer<index>>
    %g6 = brox.struct.gep %p[6] : <!groups>
    pop.store %s6, %g6 : !brox.pointer<!brox.pointer<index>>
    %g7 = brox.struct.gep %p[7] : <!groups>
    pop.store %s7, %g7 : !brox.pointer<!brox.pointer<index>>
    %g8 = brox.struct.gep %p[8] : <!groups>
    pop.store %s8, %g8 : !brox.pointer<!brox.pointer<index>>
    %g9 = brox.struct.gep %p[9] : <!groups>
    pop.store %s9, %g9 : !brox.pointer<!brox.pointer<index>>
    %g10 = brox.struct.gep %p[10] : <!groups>
    pop.store %s10, %g10 : !brox.pointer<!brox.pointer<index>>
    %g11 = brox.struct.gep %p[11] : <!groups>
    pop.store %s11, %g11 : !brox.pointer<!brox.pointer<index>>
    %g12 = brox.struct.gep %p[12] : <!groups>
    pop.store %s12, %g12 : !brox.pointer<!brox.pointer<index>>
    %g13 = brox.struct.gep %p[13] : <!groups>
    pop.store %s13, %g13 : !brox.pointer<!brox.pointer<index>>
    %g14 = brox.struct.gep %p[14] : <!groups>
    pop.store %s14, %g14 : !brox.pointer<!brox.pointer<index>>
    %g15 = brox.struct.gep %p[15] : <!groups>
    pop.store %s15, %g15 : !brox.pointer<!brox.pointer<index>>
    %g16 = brox.struct.gep %p[16] : <!groups>
    pop.store %s16, %g16 : !brox.pointer<!brox.pointer<index>>
    %g17 = brox.struct.gep %p[17] : <!groups>
    pop.store %s17, %g17 : !brox.pointer<!brox.pointer<index>>
    %g18 = brox.struct.gep %p[18] : <!groups>
    pop.store %s18, %g18 : !brox.pointer<!brox.pointer<index>>
    %g19 = brox.struct.gep %p[19] : <!groups>
    pop.store %s19, %g19 : !brox.pointer<!brox.pointer<index>>
    %g20 = brox.struct.gep %p[20] : <!groups>
    pop.store %s20, %g20 : !brox.pointer<!brox.pointer<index>>
    %g21 = brox.struct.gep %p[21] : <!groups>
    pop.store %s21, %g21 : !brox.pointer<!brox.pointer<index>>
    %g22 = brox.struct.gep %p[22] : <!groups>
    pop.store %s22, %g22 : !brox.pointer<!brox.pointer<index>>
    %g23 = brox.struct.gep %p[23] : <!groups>
    pop.store %s23, %g23 : !brox.pointer<!brox.pointer<index>>
    %g24 = brox.struct.gep %p[24] : <!groups>
    pop.store %s24, %g24 : !brox.pointer<!brox.pointer<index>>
    %g25 = brox.struct.gep %p[25] : <!groups>
    pop.store %s25, %g25 : !brox.pointer<!brox.pointer<index>>
    %g26 = brox.struct.gep %p[26] : <!groups>
    pop.store %s26, %g26 : !brox.pointer<!brox.pointer<index>>
    %g27 = brox.struct.gep %p[27] : <!groups>
    pop.store %s27, %g27 : !brox.pointer<!brox.pointer<index>>
    %g28 = brox.struct.gep %p[28] : <!groups>
    pop.store %s28, %g28 : !brox.pointer<!brox.pointer<index>>
    %g29 = brox.struct.gep %p[29] : <!groups>
    pop.store %s29, %g29 : !brox.pointer<!brox.pointer<index>>
    %g30 = brox.struct.gep %p[30] : <!groups>
    pop.store %s30, %g30 : !brox.pointer<!brox.pointer<index>>
    %g31 = brox.struct.gep %p[31] : <!groups>
    pop.store %s31, %g31 : !brox.pointer<!brox.pointer<index>>
    %g32 = brox.struct.gep %p[32] : <!groups>
    pop.store %s32, %g32 : !brox.pointer<!brox.pointer<index>>
    %g33 = brox.struct.gep %p[33] : <!groups>
    pop.store %s33, %g33 : !brox.pointer<!brox.pointer<index>>
    %g34 = brox.struct.gep %p[34] : <!groups>
    pop.store %s34, %g34 : !brox.pointer<!brox.pointer<index>>
    %g35 = brox.struct.gep %p[35] : <!groups>
    pop.store %s35, %g35 : !brox.pointer<!brox.pointer<index>>
    %g36 = brox.struct.gep %p[36] : <!groups>
    pop.store %s36, %g36 : !brox.pointer<!brox.pointer<index>>
    %g37 = brox.struct.gep %p[37] : <!groups>
    pop.store %s37, %g37 : !brox.pointer<!brox.pointer<index>>
    %g38 = brox.struct.gep %p[38] : <!groups>
    pop.store %s38, %g38 : !brox.pointer<!brox.pointer<index>>
    %g39 = brox.struct.gep %p[39] : <!groups>
    pop.store %s39, %g39 : !brox.pointer<!brox.pointer<index>>
    %g40 = brox.struct.gep %p[40] : <!groups>
    pop.store %s40, %g40 : !brox.pointer<!brox.pointer<index>>
    %g41 = brox.struct.gep %p[41] : <!groups>
    pop.store %s41, %g41 : !brox.pointer<!brox.pointer<index>>
    %g42 = brox.struct.gep %p[42] : <!groups>
    pop.store %s42, %g42 : !brox.pointer<!brox.pointer<index>>
    %g43 = brox.struct.gep %p[43] : <!groups>
    pop.store %s43, %g43 : !brox.pointer<!brox.pointer<index>>
    %g44 = brox.struct.gep %p[44] : <!groups>
    pop.store %s44, %g44 : !brox.pointer<!brox.pointer<index>>
    %g45 = brox.struct.gep %p[45] : <!groups>
    pop.store %s45, %g45 : !brox.pointer<!brox.pointer<index>>
    %g46 = brox.struct.gep %p[46] : <!groups>
    pop.store %s46, %g46 : !brox.pointer<!brox.pointer<index>>
    %g47 = brox.struct.gep %p[47] : <!groups>
    pop.store %s47, %g47 : !brox.pointer<!brox.pointer<index>>
    %g48 = brox.struct.gep %p[48] : <!groups>
    pop.store %s48, %g48 : !brox.pointer<!brox.pointer<index>>
    %g49 = brox.struct.gep %p[49] : <!groups>
    pop.store %s49, %g49 : !brox.pointer<!brox.pointer<index>>
    %g50 = brox.struct.gep %p[50] : <!groups>
    pop.store %s50, %g50 : !brox.pointer<!brox.pointer<index>>
    %g51 = brox.struct.gep %p[51] : <!groups>
    pop.store %s51, %g51 : !brox.pointer<!brox.pointer<index>>
    %g52 = brox.struct.gep %p[52] : <!groups>
    pop.store %s52, %g52 : !brox.pointer<!brox.pointer<index>>
    %g53 = brox.struct.gep %p[53] : <!groups>
    pop.store %s53, %g53 : !brox.pointer<!brox.pointer<index>>
    %g54 = brox.struct.gep %p[54] : <!groups>
    pop.store %s54, %g54 : !brox.pointer<!brox.pointer<index>>
    %g55 = brox.struct.gep %p[55] : <!groups>
    pop.store %s55, %g55 : !brox.pointer<!brox.pointer<index>>
    %g56 = brox.struct.gep %p[56] : <!groups>
    pop.store %s56, %g56 : !brox.pointer<!brox.pointer<index>>
    %g57 = brox.struct.gep %p[57] : <!groups>
    pop.store %s57, %g57 : !brox.pointer<!brox.pointer<index>>
    %g58 = brox.struct.gep %p[58] : <!groups>
    pop.store %s58, %g58 : !brox.pointer<!brox.pointer<index>>
    %g59 = brox.struct.gep %p[59] : <!groups>
    pop.store %s59, %g59 : !brox.pointer<!brox.pointer<index>>
    %g60 = brox.struct.gep %p[60] : <!groups>
    pop.store %s60, %g60 : !brox.pointer<!brox.pointer<index>>
    %g61 = brox.struct.gep %p[61] : <!groups>
    pop.store %s61, %g61 : !brox.pointer<!brox.pointer<index>>
    %g62 = brox.struct.gep %p[62] : <!groups>
    pop.store %s62, %g62 : !brox.pointer<!brox.pointer<index>>
    %g63 = brox.struct.gep %p[63] : <!groups>
    pop.store %s63, %g63 : !brox.pointer<!brox.pointer<index>>
    %g64 = brox.struct.gep %p[64] : <!groups>
    pop.store %s64, %g64 : !brox.pointer<!brox.pointer<index>>
    brox.call @sink_groups(%p) : (!brox.pointer<!groups> read_mem) -> ()
    brox.return
  }
}

// -----

// An accelerator's back end may not take assembly: its groups get no
// barriers, and are still split.
// CHECK-LABEL: brox.func @gpu_groups(
// CHECK: pop.stack_allocation 32 x index
// CHECK-NEXT: pop.stack_allocation 32 x index
// CHECK-NEXT: pop.stack_allocation 1 x index
// CHECK-NOT: pop.inline_asm
// CHECK: brox.call @sink_gpu_groups

!gpu_groups = !brox.struct<(!brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>, !brox.pointer<index>) isParamPack>
module attributes {
  Q.target_info = #Q.target<
    triple = "nvptx64-nvidia-cuda", arch = "sm_80",
    data_layout = "e-i64:64-i128:128-v16:16-v32:32-n16:32:64",
    index_bit_width = 64>
} {
  brox.func @sink_gpu_groups(%p: !brox.pointer<!gpu_groups> read_mem) {
    brox.return
  }
  brox.func @gpu_groups() {
    %v = "test.value"() : () -> index
    %s0 = pop.stack_allocation 1 x index
    pop.store %v, %s0 : !brox.pointer<index>
    %s1 = pop.stack_allocation 1 x index
    pop.store %v, %s1 : !brox.pointer<index>
    %s2 = pop.stack_allocation 1 x index
    pop.store %v, %s2 : !brox.pointer<index>
    %s3 = pop.stack_allocation 1 x index
    pop.store %v, %s3 : !brox.pointer<index>
    %s4 = pop.stack_allocation 1 x index
    pop.store %v, %s4 : !brox.pointer<index>
    %s5 = pop.stack_allocation 1 x index
    pop.store %v, %s5 : !brox.pointer<index>
    %s6 = pop.stack_allocation 1 x index
    pop.store %v, %s6 : !brox.pointer<index>
    %s7 = pop.stack_allocation 1 x index
    pop.store %v, %s7 : !brox.pointer<index>
    %s8 = pop.stack_allocation 1 x index
    pop.store %v, %s8 : !brox.pointer<index>
    %s9 = pop.stack_allocation 1 x index
    pop.store %v, %s9 : !brox.pointer<index>
    %s10 = pop.stack_allocation 1 x index
    pop.store %v, %s10 : !brox.pointer<index>
    %s11 = pop.stack_allocation 1 x index
    pop.store %v, %s11 : !brox.pointer<index>
    %s12 = pop.stack_allocation 1 x index
    pop.store %v, %s12 : !brox.pointer<index>
    %s13 = pop.stack_allocation 1 x index
    pop.store %v, %s13 : !brox.pointer<index>
    %s14 = pop.stack_allocation 1 x index
    pop.store %v, %s14 : !brox.pointer<index>
    %s15 = pop.stack_allocation 1 x index
    pop.store %v, %s15 : !brox.pointer<index>
    %s16 = pop.stack_allocation 1 x index
    pop.store %v, %s16 : !brox.pointer<index>
    %s17 = pop.stack_allocation 1 x index
    pop.store %v, %s17 : !brox.pointer<index>
    %s18 = pop.stack_allocation 1 x index
    pop.store %v, %s18 : !brox.pointer<index>
    %s19 = pop.stack_allocation 1 x index
    pop.store %v, %s19 : !brox.pointer<index>
    %s20 = pop.stack_allocation 1 x index
    pop.store %v, %s20 : !brox.pointer<index>
    %s21 = pop.stack_allocation 1 x index
    pop.store %v, %s21 : !brox.pointer<index>
    %s22 = pop.stack_allocation 1 x index
    pop.store %v, %s22 : !brox.pointer<index>
    %s23 = pop.stack_allocation 1 x index
    pop.store %v, %s23 : !brox.pointer<index>
    %s24 = pop.stack_allocation 1 x index
    pop.store %v, %s24 : !brox.pointer<index>
    %s25 = pop.stack_allocation 1 x index
    pop.store %v, %s25 : !brox.pointer<index>
    %s26 = pop.stack_allocation 1 x index
    pop.store %v, %s26 : !brox.pointer<index>
    %s27 = pop.stack_allocation 1 x index
    pop.store %v, %s27 : !brox.pointer<index>
    %s28 = pop.stack_allocation 1 x index
    pop.store %v, %s28 : !brox.pointer<index>
    %s29 = pop.stack_allocation 1 x index
    pop.store %v, %s29 : !brox.pointer<index>
    %s30 = pop.stack_allocation 1 x index
    pop.store %v, %s30 : !brox.pointer<index>
    %s31 = pop.stack_allocation 1 x index
    pop.store %v, %s31 : !brox.pointer<index>
    %s32 = pop.stack_allocation 1 x index
    pop.store %v, %s32 : !brox.pointer<index>
    %s33 = pop.stack_allocation 1 x index
    pop.store %v, %s33 : !brox.pointer<index>
    %s34 = pop.stack_allocation 1 x index
    pop.store %v, %s34 : !brox.pointer<index>
    %s35 = pop.stack_allocation 1 x index
    pop.store %v, %s35 : !brox.pointer<index>
    %s36 = pop.stack_allocation 1 x index
    pop.store %v, %s36 : !brox.pointer<index>
    %s37 = pop.stack_allocation 1 x index
    pop.store %v, %s37 : !brox.pointer<index>
    %s38 = pop.stack_allocation 1 x index
    pop.store %v, %s38 : !brox.pointer<index>
    %s39 = pop.stack_allocation 1 x index
    pop.store %v, %s39 : !brox.pointer<index>
    %s40 = pop.stack_allocation 1 x index
    pop.store %v, %s40 : !brox.pointer<index>
    %s41 = pop.stack_allocation 1 x index
    pop.store %v, %s41 : !brox.pointer<index>
    %s42 = pop.stack_allocation 1 x index
    pop.store %v, %s42 : !brox.pointer<index>
    %s43 = pop.stack_allocation 1 x index
    pop.store %v, %s43 : !brox.pointer<index>
    %s44 = pop.stack_allocation 1 x index
    pop.store %v, %s44 : !brox.pointer<index>
    %s45 = pop.stack_allocation 1 x index
    pop.store %v, %s45 : !brox.pointer<index>
    %s46 = pop.stack_allocation 1 x index
    pop.store %v, %s46 : !brox.pointer<index>
    %s47 = pop.stack_allocation 1 x index
    pop.store %v, %s47 : !brox.pointer<index>
    %s48 = pop.stack_allocation 1 x index
    pop.store %v, %s48 : !brox.pointer<index>
    %s49 = pop.stack_allocation 1 x index
    pop.store %v, %s49 : !brox.pointer<index>
    %s50 = pop.stack_allocation 1 x index
    pop.store %v, %s50 : !brox.pointer<index>
    %s51 = pop.stack_allocation 1 x index
    pop.store %v, %s51 : !brox.pointer<index>
    %s52 = pop.stack_allocation 1 x index
    pop.store %v, %s52 : !brox.pointer<index>
    %s53 = pop.stack_allocation 1 x index
    pop.store %v, %s53 : !brox.pointer<index>
    %s54 = pop.stack_allocation 1 x index
    pop.store %v, %s54 : !brox.pointer<index>
    %s55 = pop.stack_allocation 1 x index
    pop.store %v, %s55 : !brox.pointer<index>
    %s56 = pop.stack_allocation 1 x index
    pop.store %v, %s56 : !brox.pointer<index>
    %s57 = pop.stack_allocation 1 x index
    pop.store %v, %s57 : !brox.pointer<index>
    %s58 = pop.stack_allocation 1 x index
    pop.store %v, %s58 : !brox.pointer<index>
    %s59 = pop.stack_allocation 1 x index
    pop.store %v, %s59 : !brox.pointer<index>
    %s60 = pop.stack_allocation 1 x index
    pop.store %v, %s60 : !brox.pointer<index>
    %s61 = pop.stack_allocation 1 x index
    pop.store %v, %s61 : !brox.pointer<index>
    %s62 = pop.stack_allocation 1 x index
    pop.store %v, %s62 : !brox.pointer<index>
    %s63 = pop.stack_allocation 1 x index
    pop.store %v, %s63 : !brox.pointer<index>
    %s64 = pop.stack_allocation 1 x index
    pop.store %v, %s64 : !brox.pointer<index>
    %p = pop.stack_allocation 1 x !gpu_groups
    %g0 = brox.struct.gep %p[0] : <!gpu_groups>
    pop.store %s0, %g0 : !brox.pointer<!brox.pointer<index>>
    %g1 = brox.struct.gep %p[1] : <!gpu_groups>
    pop.store %s1, %g1 : !brox.pointer<!brox.pointer<index>>
    %g2 = brox.struct.gep %p[2] : <!gpu_groups>
    pop.store %s2, %g2 : !brox.pointer<!brox.pointer<index>>
    %g3 = brox.struct.gep %p[3] : <!gpu_groups>
    pop.store %s3, %g3 : !brox.pointer<!brox.pointer<index>>
    %g4 = brox.struct.gep %p[4] : <!gpu_groups>
    pop.store %s4, %g4 : !brox.pointer<!brox.pointer<index>>
    %g5 = brox.struct.gep %p[5] : <!gpu_groups>
    pop.store %s5, %g5 : !brox.pointer<!brox.pointer<index>>
    %g6 = brox.struct.gep %p[6] : <!gpu_groups>
    pop.store %s6, %g6 : !brox.pointer<!brox.pointer<index>>
    %g7 = brox.struct.gep %p[7] : <!gpu_groups>
    pop.store %s7, %g7 : !brox.pointer<!brox.pointer<index>>
    %g8 = brox.struct.gep %p[8] : <!gpu_groups>
    pop.store %s8, %g8 : !brox.pointer<!brox.pointer<index>>
    %g9 = brox.struct.gep %p[9] : <!gpu_groups>
    pop.store %s9, %g9 : !brox.pointer<!brox.pointer<index>>
    %g10 = brox.struct.gep %p[10] : <!gpu_groups>
    pop.store %s10, %g10 : !brox.pointer<!brox.pointer<index>>
    %g11 = brox.struct.gep %p[11] : <!gpu_groups>
    pop.store %s11, %g11 : !brox.pointer<!brox.pointer<index>>
    %g12 = brox.struct.gep %p[12] : <!gpu_groups>
    pop.store %s12, %g12 : !brox.pointer<!brox.pointer<index>>
    %g13 = brox.struct.gep %p[13] : <!gpu_groups>
    pop.store %s13, %g13 : !brox.pointer<!brox.pointer<index>>
    %g14 = brox.struct.gep %p[14] : <!gpu_groups>
    pop.store %s14, %g14 : !brox.pointer<!brox.pointer<index>>
    %g15 = brox.struct.gep %p[15] : <!gpu_groups>
    pop.store %s15, %g15 : !brox.pointer<!brox.pointer<index>>
    %g16 = brox.struct.gep %p[16] : <!gpu_groups>
    pop.store %s16, %g16 : !brox.pointer<!brox.pointer<index>>
    %g17 = brox.struct.gep %p[17] : <!gpu_groups>
    pop.store %s17, %g17 : !brox.pointer<!brox.pointer<index>>
    %g18 = brox.struct.gep %p[18] : <!gpu_groups>
    pop.store %s18, %g18 : !brox.pointer<!brox.pointer<index>>
    %g19 = brox.struct.gep %p[19] : <!gpu_groups>
    pop.store %s19, %g19 : !brox.pointer<!brox.pointer<index>>
    %g20 = brox.struct.gep %p[20] : <!gpu_groups>
    pop.store %s20, %g20 : !brox.pointer<!brox.pointer<index>>
    %g21 = brox.struct.gep %p[21] : <!gpu_groups>
    pop.store %s21, %g21 : !brox.pointer<!brox.pointer<index>>
    %g22 = brox.struct.gep %p[22] : <!gpu_groups>
    pop.store %s22, %g22 : !brox.pointer<!brox.pointer<index>>
    %g23 = brox.struct.gep %p[23] : <!gpu_groups>
    pop.store %s23, %g23 : !brox.pointer<!brox.pointer<index>>
    %g24 = brox.struct.gep %p[24] : <!gpu_groups>
    pop.store %s24, %g24 : !brox.pointer<!brox.pointer<index>>
    %g25 = brox.struct.gep %p[25] : <!gpu_groups>
    pop.store %s25, %g25 : !brox.pointer<!brox.pointer<index>>
    %g26 = brox.struct.gep %p[26] : <!gpu_groups>
    pop.store %s26, %g26 : !brox.pointer<!brox.pointer<index>>
    %g27 = brox.struct.gep %p[27] : <!gpu_groups>
    pop.store %s27, %g27 : !brox.pointer<!brox.pointer<index>>
    %g28 = brox.struct.gep %p[28] : <!gpu_groups>
    pop.store %s28, %g28 : !brox.pointer<!brox.pointer<index>>
    %g29 = brox.struct.gep %p[29] : <!gpu_groups>
    pop.store %s29, %g29 : !brox.pointer<!brox.pointer<index>>
    %g30 = brox.struct.gep %p[30] : <!gpu_groups>
    pop.store %s30, %g30 : !brox.pointer<!brox.pointer<index>>
    %g31 = brox.struct.gep %p[31] : <!gpu_groups>
    pop.store %s31, %g31 : !brox.pointer<!brox.pointer<index>>
    %g32 = brox.struct.gep %p[32] : <!gpu_groups>
    pop.store %s32, %g32 : !brox.pointer<!brox.pointer<index>>
    %g33 = brox.struct.gep %p[33] : <!gpu_groups>
    pop.store %s33, %g33 : !brox.pointer<!brox.pointer<index>>
    %g34 = brox.struct.gep %p[34] : <!gpu_groups>
    pop.store %s34, %g34 : !brox.pointer<!brox.pointer<index>>
    %g35 = brox.struct.gep %p[35] : <!gpu_groups>
    pop.store %s35, %g35 : !brox.pointer<!brox.pointer<index>>
    %g36 = brox.struct.gep %p[36] : <!gpu_groups>
    pop.store %s36, %g36 : !brox.pointer<!brox.pointer<index>>
    %g37 = brox.struct.gep %p[37] : <!gpu_groups>
    pop.store %s37, %g37 : !brox.pointer<!brox.pointer<index>>
    %g38 = brox.struct.gep %p[38] : <!gpu_groups>
    pop.store %s38, %g38 : !brox.pointer<!brox.pointer<index>>
    %g39 = brox.struct.gep %p[39] : <!gpu_groups>
    pop.store %s39, %g39 : !brox.pointer<!brox.pointer<index>>
    %g40 = brox.struct.gep %p[40] : <!gpu_groups>
    pop.store %s40, %g40 : !brox.pointer<!brox.pointer<index>>
    %g41 = brox.struct.gep %p[41] : <!gpu_groups>
    pop.store %s41, %g41 : !brox.pointer<!brox.pointer<index>>
    %g42 = brox.struct.gep %p[42] : <!gpu_groups>
    pop.store %s42, %g42 : !brox.pointer<!brox.pointer<index>>
    %g43 = brox.struct.gep %p[43] : <!gpu_groups>
    pop.store %s43, %g43 : !brox.pointer<!brox.pointer<index>>
    %g44 = brox.struct.gep %p[44] : <!gpu_groups>
    pop.store %s44, %g44 : !brox.pointer<!brox.pointer<index>>
    %g45 = brox.struct.gep %p[45] : <!gpu_groups>
    pop.store %s45, %g45 : !brox.pointer<!brox.pointer<index>>
    %g46 = brox.struct.gep %p[46] : <!gpu_groups>
    pop.store %s46, %g46 : !brox.pointer<!brox.pointer<index>>
    %g47 = brox.struct.gep %p[47] : <!gpu_groups>
    pop.store %s47, %g47 : !brox.pointer<!brox.pointer<index>>
    %g48 = brox.struct.gep %p[48] : <!gpu_groups>
    pop.store %s48, %g48 : !brox.pointer<!brox.pointer<index>>
    %g49 = brox.struct.gep %p[49] : <!gpu_groups>
    pop.store %s49, %g49 : !brox.pointer<!brox.pointer<index>>
    %g50 = brox.struct.gep %p[50] : <!gpu_groups>
    pop.store %s50, %g50 : !brox.pointer<!brox.pointer<index>>
    %g51 = brox.struct.gep %p[51] : <!gpu_groups>
    pop.store %s51, %g51 : !brox.pointer<!brox.pointer<index>>
    %g52 = brox.struct.gep %p[52] : <!gpu_groups>
    pop.store %s52, %g52 : !brox.pointer<!brox.pointer<index>>
    %g53 = brox.struct.gep %p[53] : <!gpu_groups>
    pop.store %s53, %g53 : !brox.pointer<!brox.pointer<index>>
    %g54 = brox.struct.gep %p[54] : <!gpu_groups>
    pop.store %s54, %g54 : !brox.pointer<!brox.pointer<index>>
    %g55 = brox.struct.gep %p[55] : <!gpu_groups>
    pop.store %s55, %g55 : !brox.pointer<!brox.pointer<index>>
    %g56 = brox.struct.gep %p[56] : <!gpu_groups>
    pop.store %s56, %g56 : !brox.pointer<!brox.pointer<index>>
    %g57 = brox.struct.gep %p[57] : <!gpu_groups>
    pop.store %s57, %g57 : !brox.pointer<!brox.pointer<index>>
    %g58 = brox.struct.gep %p[58] : <!gpu_groups>
    pop.store %s58, %g58 : !brox.pointer<!brox.pointer<index>>
    %g59 = brox.struct.gep %p[59] : <!gpu_groups>
    pop.store %s59, %g59 : !brox.pointer<!brox.pointer<index>>
    %g60 = brox.struct.gep %p[60] : <!gpu_groups>
    pop.store %s60, %g60 : !brox.pointer<!brox.pointer<index>>
    %g61 = brox.struct.gep %p[61] : <!gpu_groups>
    pop.store %s61, %g61 : !brox.pointer<!brox.pointer<index>>
    %g62 = brox.struct.gep %p[62] : <!gpu_groups>
    pop.store %s62, %g62 : !brox.pointer<!brox.pointer<index>>
    %g63 = brox.struct.gep %p[63] : <!gpu_groups>
    pop.store %s63, %g63 : !brox.pointer<!brox.pointer<index>>
    %g64 = brox.struct.gep %p[64] : <!gpu_groups>
    pop.store %s64, %g64 : !brox.pointer<!brox.pointer<index>>
    brox.call @sink_gpu_groups(%p) : (!brox.pointer<!gpu_groups> read_mem) -> ()
    brox.return
  }
}
