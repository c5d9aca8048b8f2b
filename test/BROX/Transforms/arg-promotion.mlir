// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -arg-promotion | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -arg-promotion=mem-to-reg-size-limit=0 | FileCheck %s --check-prefix=ZERO
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -arg-promotion --korvo-workers=8 > %t.eight
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -arg-promotion --korvo-workers=1 > %t.one
// RUN: cmp %t.one %t.eight

// Sizes: a pointee of 256 bytes is promoted with the default limit, one of
// 257 bytes is not; with a limit of 0 only an empty pointee is.
// CHECK-LABEL: brox.func @sizes(%arg0: !brox.struct<(array<252, i8>, i32)>, %arg1: !brox.pointer<struct<(array<253, i8>, i32)>> read_mem, %arg2: !pop.array<0, i8>)
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x struct<(array<252, i8>, i32)>
// CHECK-NEXT: pop.store %arg0, %[[A]]
// CHECK-NEXT: %[[E:.*]] = pop.stack_allocation 1 x array<0, i8>
// CHECK-NEXT: pop.store %arg2, %[[E]]
// CHECK-NEXT: %[[F:.*]] = brox.struct.gep %[[A]][1]
// CHECK-NEXT: pop.load %[[F]]
// CHECK-NEXT: pop.load %arg1
// CHECK-NEXT: pop.load %[[E]]
// ZERO-LABEL: brox.func @sizes(%arg0: !brox.pointer<struct<(array<252, i8>, i32)>> read_mem, %arg1: !brox.pointer<struct<(array<253, i8>, i32)>> read_mem, %arg2: !pop.array<0, i8>)

// The caller loads what it passed and calls with the value.
// CHECK-LABEL: brox.func export @size_caller(
// CHECK: %[[V:.*]] = pop.load %arg0 : !brox.pointer<struct<(array<252, i8>, i32)>>
// CHECK-NEXT: %[[Z:.*]] = pop.load %arg2 : !brox.pointer<array<0, i8>>
// CHECK-NEXT: brox.call @sizes(%[[V]], %arg1, %[[Z]]) : (!brox.struct<(array<252, i8>, i32)>, !brox.pointer<struct<(array<253, i8>, i32)>> read_mem, !pop.array<0, i8>) -> ()
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @sizes(%a: !brox.pointer<!brox.struct<(!pop.array<252, i8>, i32)>> read_mem, %b: !brox.pointer<!brox.struct<(!pop.array<253, i8>, i32)>> read_mem, %e: !brox.pointer<!pop.array<0, i8>> read_mem) {
    %f = brox.struct.gep %a[1] : <!brox.struct<(!pop.array<252, i8>, i32)>>
    %x = pop.load %f : !brox.pointer<i32>
    %y = pop.load %b : !brox.pointer<!brox.struct<(!pop.array<253, i8>, i32)>>
    %z = pop.load %e : !brox.pointer<!pop.array<0, i8>>
    brox.return
  }
  brox.func export @size_caller(%a: !brox.pointer<!brox.struct<(!pop.array<252, i8>, i32)>>, %b: !brox.pointer<!brox.struct<(!pop.array<253, i8>, i32)>>, %e: !brox.pointer<!pop.array<0, i8>>) {
    brox.call @sizes(%a, %b, %e) : (!brox.pointer<!brox.struct<(!pop.array<252, i8>, i32)>> read_mem, !brox.pointer<!brox.struct<(!pop.array<253, i8>, i32)>> read_mem, !brox.pointer<!pop.array<0, i8>> read_mem) -> ()
    brox.return
  }
}

// -----

// Conventions: read_mem becomes read, owned_in_mem and deinit_mem become
// owned; mut, ref and mutref take a value and give it back as an extra
// result, loaded before every return; a result slot disappears and comes
// back as a result. The write-backs follow the old results, in argument
// order.
// CHECK-LABEL: brox.func @conventions(%arg0: i32, %arg1: i32 owned, %arg2: i32 owned, %arg3: i32, %arg4: i8, %arg5: !brox.scalar<bool>) -> (index, i32, i8, index) {
// CHECK-NEXT: %[[R:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg0, %[[R]]
// CHECK-NEXT: %[[O:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg1, %[[O]]
// CHECK-NEXT: %[[D:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg2, %[[D]]
// CHECK-NEXT: %[[M:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg3, %[[M]]
// CHECK-NEXT: %[[X:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: pop.store %arg4, %[[X]]
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x index
// CHECK: hlcf.if %arg5 {
// CHECK: %[[L1:.*]] = pop.load %[[M]] : !brox.pointer<i32>
// CHECK-NEXT: %[[L2:.*]] = pop.load %[[X]] : !brox.pointer<i8>
// CHECK-NEXT: %[[L3:.*]] = pop.load %[[S]] : !brox.pointer<index>
// CHECK-NEXT: brox.return %{{.*}}, %[[L1]], %[[L2]], %[[L3]] : index, i32, i8, index
// CHECK: %[[L1:.*]] = pop.load %[[M]] : !brox.pointer<i32>
// CHECK-NEXT: %[[L2:.*]] = pop.load %[[X]] : !brox.pointer<i8>
// CHECK-NEXT: %[[L3:.*]] = pop.load %[[S]] : !brox.pointer<index>
// CHECK-NEXT: brox.return %{{.*}}, %[[L1]], %[[L2]], %[[L3]] : index, i32, i8, index

// The caller loads the in-values, passes nothing for the slot and stores
// the extra results back; a call inside a nested region is rewritten too.
// CHECK-LABEL: brox.func export @conventions_caller(
// CHECK: hlcf.if %arg5 {
// CHECK-NEXT: %[[A:.*]] = pop.load %arg0 : !brox.pointer<i32>
// CHECK-NEXT: %[[B:.*]] = pop.load %arg1 : !brox.pointer<i32>
// CHECK-NEXT: %[[C:.*]] = pop.load %arg2 : !brox.pointer<i32>
// CHECK-NEXT: %[[D:.*]] = pop.load %arg3 : !brox.pointer<i32>
// CHECK-NEXT: %[[E:.*]] = pop.load %arg4 : !brox.pointer<i8>
// CHECK-NEXT: %[[CALL:.*]]:4 = brox.call @conventions(%[[A]], %[[B]], %[[C]], %[[D]], %[[E]], %arg5) : (i32, i32 owned, i32 owned, i32, i8, !brox.scalar<bool>) -> (index, i32, i8, index)
// CHECK-NEXT: pop.store %[[CALL]]#1, %arg3 : !brox.pointer<i32>
// CHECK-NEXT: pop.store %[[CALL]]#2, %arg4 : !brox.pointer<i8>
// CHECK-NEXT: pop.store %[[CALL]]#3, %arg6 : !brox.pointer<index>
// CHECK-NEXT: "test.use"(%[[CALL]]#0) : (index) -> ()
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @conventions(%r: !brox.pointer<i32> read_mem, %o: !brox.pointer<i32> owned_in_mem, %d: !brox.pointer<i32> deinit_mem, %m: !brox.pointer<i32> mut, %x: !brox.pointer<i8> mutref, %c: !brox.scalar<bool>, %s: !brox.pointer<index> byref_result) -> index {
    %v = pop.load %r : !brox.pointer<i32>
    pop.store %v, %m : !brox.pointer<i32>
    %w = pop.load %o : !brox.pointer<i32>
    %u = pop.load %d : !brox.pointer<i32>
    %b = pop.load %x : !brox.pointer<i8>
    pop.store %b, %x : !brox.pointer<i8>
    %n = "test.index"() : () -> index
    pop.store %n, %s : !brox.pointer<index>
    hlcf.if %c {
      brox.return %n : index
    } else {
      hlcf.yield
    }
    brox.return %n : index
  }
  brox.func export @conventions_caller(%r: !brox.pointer<i32>, %o: !brox.pointer<i32>, %d: !brox.pointer<i32>, %m: !brox.pointer<i32>, %x: !brox.pointer<i8>, %c: !brox.scalar<bool>, %s: !brox.pointer<index>) {
    hlcf.if %c {
      %t = brox.call @conventions(%r, %o, %d, %m, %x, %c, %s) : (!brox.pointer<i32> read_mem, !brox.pointer<i32> owned_in_mem, !brox.pointer<i32> deinit_mem, !brox.pointer<i32> mut, !brox.pointer<i8> mutref, !brox.scalar<bool>, !brox.pointer<index> byref_result) -> index
      "test.use"(%t) : (index) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    brox.return
  }
}

// -----

// What keeps an argument behind its pointer: the function is exported, is
// named by a non-call operation anywhere in the module, stores the address
// itself, loads it volatile, passes it to a function that keeps its own
// argument, or passes one pointer at two positions of one call. An address
// read only through projections is promoted, and so is one passed on to a
// parameter that is promoted itself.
// CHECK-LABEL: brox.func export @exported(%arg0: !brox.pointer<i32> read_mem)
// CHECK-LABEL: brox.func @as_value(%arg0: !brox.pointer<i32> read_mem)
// CHECK-LABEL: brox.func @escapes(%arg0: !brox.pointer<i32> read_mem, %arg1: !brox.pointer<i32>) -> !brox.pointer<i32>
// CHECK-LABEL: brox.func @volatile(%arg0: !brox.pointer<i32> read_mem)
// CHECK-LABEL: brox.func @projected(%arg0: !pop.array<4, i32>)
// CHECK-LABEL: brox.func @to_exported(%arg0: !brox.pointer<i32> mut)
// CHECK: brox.call @exported(%arg0) : (!brox.pointer<i32> read_mem) -> ()
// CHECK-LABEL: brox.func @leaf(%arg0: i32) -> i32 {
// CHECK-LABEL: brox.func @forwards(%arg0: i32) -> i32 {
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %arg0, %[[S]]
// CHECK-NEXT: %[[V:.*]] = pop.load %[[S]]
// CHECK-NEXT: %[[R:.*]] = brox.call @leaf(%[[V]]) : (i32) -> i32
// CHECK-NEXT: pop.store %[[R]], %[[S]]
// CHECK-NEXT: %[[L:.*]] = pop.load %[[S]]
// CHECK-NEXT: brox.return %[[L]] : i32
// CHECK-LABEL: brox.func @aliased(%arg0: !brox.pointer<i32> mut, %arg1: !brox.pointer<i32> read_mem)
// CHECK-LABEL: brox.func export @caller(
// CHECK: brox.call @aliased(%arg0, %arg0) : (!brox.pointer<i32> mut, !brox.pointer<i32> read_mem) -> ()
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  "test.global"() {f = #brox.symbol.constant<@as_value> : !brox.generator<(!brox.pointer<i32> read_mem) -> ()>} : () -> ()
  brox.func export @exported(%a: !brox.pointer<i32> read_mem) {
    %v = pop.load %a : !brox.pointer<i32>
    brox.return
  }
  brox.func @as_value(%a: !brox.pointer<i32> read_mem) {
    %v = pop.load %a : !brox.pointer<i32>
    brox.return
  }
  brox.func @escapes(%a: !brox.pointer<i32> read_mem, %out: !brox.pointer<!brox.pointer<i32>> mut) {
    pop.store %a, %out : !brox.pointer<!brox.pointer<i32>>
    brox.return
  }
  brox.func @volatile(%a: !brox.pointer<i32> read_mem) {
    %v = pop.load volatile %a : !brox.pointer<i32>
    brox.return
  }
  brox.func @projected(%a: !brox.pointer<!pop.array<4, i32>> read_mem) {
    %i = "test.index"() : () -> index
    %e = pop.array.gep %a[%i] : !brox.pointer<!pop.array<4, i32>>
    %v = pop.load %e : !brox.pointer<i32>
    brox.return
  }
  brox.func @to_exported(%a: !brox.pointer<i32> mut) {
    brox.call @exported(%a) : (!brox.pointer<i32> read_mem) -> ()
    brox.return
  }
  brox.func @leaf(%a: !brox.pointer<i32> mut) {
    %v = pop.load %a : !brox.pointer<i32>
    pop.store %v, %a : !brox.pointer<i32>
    brox.return
  }
  brox.func @forwards(%a: !brox.pointer<i32> mut) {
    brox.call @leaf(%a) : (!brox.pointer<i32> mut) -> ()
    brox.return
  }
  brox.func @aliased(%m: !brox.pointer<i32> mut, %r: !brox.pointer<i32> read_mem) {
    %v = pop.load %r : !brox.pointer<i32>
    pop.store %v, %m : !brox.pointer<i32>
    brox.return
  }
  brox.func export @caller(%p: !brox.pointer<i32>, %q: !brox.pointer<!brox.pointer<i32>>) {
    brox.call @as_value(%p) : (!brox.pointer<i32> read_mem) -> ()
    brox.call @escapes(%p, %q) : (!brox.pointer<i32> read_mem, !brox.pointer<!brox.pointer<i32>> mut) -> ()
    brox.call @volatile(%p) : (!brox.pointer<i32> read_mem) -> ()
    brox.call @to_exported(%p) : (!brox.pointer<i32> mut) -> ()
    brox.call @forwards(%p) : (!brox.pointer<i32> mut) -> ()
    brox.call @aliased(%p, %p) : (!brox.pointer<i32> mut, !brox.pointer<i32> read_mem) -> ()
    brox.return
  }
}

// -----

// Mutual recursion passing an address back and forth keeps both promoted,
// unless one side lets the address escape;
// a self-call that swaps its pointers ends in both kept once the second
// one escapes, which takes more than two rounds of the analysis.
// CHECK-LABEL: brox.func @ping(%arg0: i32, %arg1: !brox.scalar<bool>) -> i32
// CHECK: brox.call @pong(%{{.*}}, %arg1) : (i32, !brox.scalar<bool>) -> i32
// CHECK-LABEL: brox.func @pong(%arg0: i32, %arg1: !brox.scalar<bool>) -> i32
// CHECK: brox.call @ping(%{{.*}}, %arg1) : (i32, !brox.scalar<bool>) -> i32
// CHECK-LABEL: brox.func @tick(%arg0: !brox.pointer<i32> mut, %arg1: !brox.scalar<bool>)
// CHECK-LABEL: brox.func @tock(%arg0: !brox.pointer<i32> mut, %arg1: !brox.scalar<bool>)
// CHECK-LABEL: brox.func @swap(%arg0: !brox.pointer<i32> read_mem, %arg1: !brox.pointer<i32> read_mem, %arg2: !brox.pointer<i32> read_mem, %arg3: !brox.pointer<i32>) -> !brox.pointer<i32>
// CHECK: brox.call @swap(%arg1, %arg2, %arg0, %{{.*}}) : (!brox.pointer<i32> read_mem, !brox.pointer<i32> read_mem, !brox.pointer<i32> read_mem, !brox.pointer<i32>) -> !brox.pointer<i32>
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @ping(%a: !brox.pointer<i32> mut, %c: !brox.scalar<bool>) {
    hlcf.if %c {
      brox.call @pong(%a, %c) : (!brox.pointer<i32> mut, !brox.scalar<bool>) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    brox.return
  }
  brox.func @pong(%a: !brox.pointer<i32> mut, %c: !brox.scalar<bool>) {
    %v = pop.load %a : !brox.pointer<i32>
    pop.store %v, %a : !brox.pointer<i32>
    brox.call @ping(%a, %c) : (!brox.pointer<i32> mut, !brox.scalar<bool>) -> ()
    brox.return
  }
  // The same, but one side lets the address escape: neither is promoted.
  brox.func @tick(%a: !brox.pointer<i32> mut, %c: !brox.scalar<bool>) {
    hlcf.if %c {
      brox.call @tock(%a, %c) : (!brox.pointer<i32> mut, !brox.scalar<bool>) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    brox.return
  }
  brox.func @tock(%a: !brox.pointer<i32> mut, %c: !brox.scalar<bool>) {
    "test.escape"(%a) : (!brox.pointer<i32>) -> ()
    brox.call @tick(%a, %c) : (!brox.pointer<i32> mut, !brox.scalar<bool>) -> ()
    brox.return
  }
  brox.func @swap(%a: !brox.pointer<i32> read_mem, %b: !brox.pointer<i32> read_mem, %e: !brox.pointer<i32> read_mem, %out: !brox.pointer<!brox.pointer<i32>> mut) {
    pop.store %e, %out : !brox.pointer<!brox.pointer<i32>>
    brox.call @swap(%b, %e, %a, %out) : (!brox.pointer<i32> read_mem, !brox.pointer<i32> read_mem, !brox.pointer<i32> read_mem, !brox.pointer<!brox.pointer<i32>> mut) -> ()
    brox.return
  }
}

// -----

// Argument metadata follows the new signature: a promoted pointer's entry
// says nothing of its value, and a removed slot's entry goes with it.
// CHECK-LABEL: brox.func @metadata(%arg0: i32, %arg1: i64) -> i8
// CHECK-SAME: LLVMArgMetadata = [{}, {llvm.b}]
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @metadata(%a: !brox.pointer<i32> read_mem, %b: i64, %s: !brox.pointer<i8> byref_result) attributes {LLVMArgMetadata = [{llvm.a}, {llvm.b}, {llvm.c}]} {
    %v = "test.i8"() : () -> i8
    pop.store %v, %s : !brox.pointer<i8>
    brox.return
  }
}

// -----

// A return inside a nested closure gets no write-back; the function's own
// returns do. An address a closure reads stays an address: the closure may
// run after the function returned.
// CHECK-LABEL: brox.func @nested(%arg0: i32) -> i32 {
// CHECK: brox.stage_closure = () -> index {
// CHECK-NEXT: %[[C:.*]] = index.constant 7
// CHECK-NEXT: brox.return %[[C]] : index
// CHECK-NEXT: }
// CHECK: pop.store
// CHECK-NEXT: %[[L:.*]] = pop.load
// CHECK-NEXT: brox.return %[[L]] : i32
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
  brox.func @nested(%m: !brox.pointer<i32> mut) {
    %0 = brox.stage_closure = () -> index {
      %c7 = index.constant 7
      brox.return %c7 : index
    }
    "test.effect"(%0) : (!brox.generator<() -> index>) -> ()
    %v = pop.load %m : !brox.pointer<i32>
    pop.store %v, %m : !brox.pointer<i32>
    brox.return
  }
  // CHECK-LABEL: brox.func @captured(%arg0: !brox.pointer<i32> read_mem) {
  // CHECK-LABEL: brox.func @captured_beside(%arg0: !brox.scalar<bool>, %arg1: !brox.pointer<i32> read_mem) {
  // CHECK-LABEL: brox.func @from_generator(%arg0: !brox.pointer<i32> read_mem) {
  brox.func @captured(%r: !brox.pointer<i32> read_mem) {
    %0 = brox.stage_closure = () -> i32 {
      %v = pop.load %r : !brox.pointer<i32>
      brox.return %v : i32
    }
    "test.effect"(%0) : (!brox.generator<() -> i32>) -> ()
    brox.return
  }
  // Reads in the same ifs as one inside a closure, before and after it:
  // the closure's read still keeps the address.
  brox.func @captured_beside(%c: !brox.scalar<bool>, %r: !brox.pointer<i32> read_mem) {
    hlcf.if %c {
      hlcf.if %c {
        %a = pop.load %r : !brox.pointer<i32>
        %0 = brox.stage_closure = () -> i32 {
          %v = pop.load %r : !brox.pointer<i32>
          brox.return %v : i32
        }
        "test.effect"(%0) : (!brox.generator<() -> i32>) -> ()
        %b = pop.load %r : !brox.pointer<i32>
        "test.use"(%a, %b) : (i32, i32) -> ()
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    brox.return
  }
  // A call from a generator is no call the pass rewrites.
  brox.func @from_generator(%r: !brox.pointer<i32> read_mem) {
    %v = pop.load %r : !brox.pointer<i32>
    brox.return
  }
  brox.generator @calls_from_generator(%p: !brox.pointer<i32>) {
    brox.call @from_generator(%p) : (!brox.pointer<i32> read_mem) -> ()
    brox.return
  }
}
