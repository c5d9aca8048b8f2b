// Intrinsic calls and inline assembly of pop compile to an object and run in
// the JIT. On a slot holding [10, 20, 30, 40]: a masked load of lanes 0 and
// 2 over a pass-through of -1 gives [10, -1, 30, -1]; a masked store of
// [1, 2, 3, 4] into lanes 1 and 3 leaves [10, 2, 30, 4]; a gather of lanes
// 3, 2, 1 and 0 reads that back reversed. AT&T assembly adds the two fields
// of a struct (30 + 4) and swaps two values, and llvm.smax is called by
// name.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/intrinsics.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/intrinsics.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// CHECK:      load 10 -1 30 -1
// CHECK-NEXT: slot 10 2 30 4
// CHECK-NEXT: gather 4 30 2 10
// CHECK-NEXT: asm 34 swap 7 5 max 9
// CHECK-NEXT: result: 34

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @dprintf(i32, !llvm.ptr, ...) -> i32
llvm.mlir.global internal constant @four("%s %ld %ld %ld %ld\0A\00") {addr_space = 0 : i32}
llvm.mlir.global internal constant @asm("asm %ld swap %ld %ld max %ld\0A\00") {addr_space = 0 : i32}
llvm.mlir.global internal constant @load("load\00") {addr_space = 0 : i32}
llvm.mlir.global internal constant @slot("slot\00") {addr_space = 0 : i32}
llvm.mlir.global internal constant @gather("gather\00") {addr_space = 0 : i32}

llvm.func @print4(%label: !llvm.ptr, %v: vector<4xi64>) {
  %stdout = llvm.mlir.constant(1 : i32) : i32
  %format = llvm.mlir.addressof @four : !llvm.ptr
  %i0 = llvm.mlir.constant(0 : i32) : i32
  %i1 = llvm.mlir.constant(1 : i32) : i32
  %i2 = llvm.mlir.constant(2 : i32) : i32
  %i3 = llvm.mlir.constant(3 : i32) : i32
  %e0 = llvm.extractelement %v[%i0 : i32] : vector<4xi64>
  %e1 = llvm.extractelement %v[%i1 : i32] : vector<4xi64>
  %e2 = llvm.extractelement %v[%i2 : i32] : vector<4xi64>
  %e3 = llvm.extractelement %v[%i3 : i32] : vector<4xi64>
  %0 = llvm.call @dprintf(%stdout, %format, %label, %e0, %e1, %e2, %e3) vararg(!llvm.func<i32 (i32, ptr, ...)>) : (i32, !llvm.ptr, !llvm.ptr, i64, i64, i64, i64) -> i32
  llvm.return
}

llvm.func @main() -> i64 {
  %stdout = llvm.mlir.constant(1 : i32) : i32
  %one = llvm.mlir.constant(1 : i64) : i64
  %four = llvm.mlir.constant(4 : i64) : i64
  %initial = llvm.mlir.constant(dense<[10, 20, 30, 40]> : vector<4xi64>) : vector<4xi64>
  %slotPtr = llvm.alloca %one x vector<4xi64> {alignment = 32 : i64} : (i64) -> !llvm.ptr
  llvm.store %initial, %slotPtr {alignment = 32 : i64} : vector<4xi64>, !llvm.ptr
  %evenMask = llvm.mlir.constant(dense<[true, false, true, false]> : vector<4xi1>) : vector<4xi1>
  %oddMask = llvm.mlir.constant(dense<[false, true, false, true]> : vector<4xi1>) : vector<4xi1>
  %allMask = llvm.mlir.constant(dense<true> : vector<4xi1>) : vector<4xi1>
  %minusOne = llvm.mlir.constant(dense<-1> : vector<4xi64>) : vector<4xi64>
  %stored = llvm.mlir.constant(dense<[1, 2, 3, 4]> : vector<4xi64>) : vector<4xi64>
  %align = llvm.mlir.constant(8 : i32) : i32
  %slot = builtin.unrealized_conversion_cast %slotPtr : !llvm.ptr to !brox.pointer<!brox.simd<4, si64>>
  %even = builtin.unrealized_conversion_cast %evenMask : vector<4xi1> to !brox.simd<4, bool>
  %odd = builtin.unrealized_conversion_cast %oddMask : vector<4xi1> to !brox.simd<4, bool>
  %all = builtin.unrealized_conversion_cast %allMask : vector<4xi1> to !brox.simd<4, bool>
  %pass = builtin.unrealized_conversion_cast %minusOne : vector<4xi64> to !brox.simd<4, si64>
  %values = builtin.unrealized_conversion_cast %stored : vector<4xi64> to !brox.simd<4, si64>
  %alignment = builtin.unrealized_conversion_cast %align : i32 to !brox.scalar<si32>

  %loaded = pop.call_llvm_intrinsic "llvm.masked.load", (%slot, %alignment, %even, %pass) : (!brox.pointer<!brox.simd<4, si64>>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, si64>) -> !brox.simd<4, si64>
  pop.call_llvm_intrinsic side_effecting "llvm.masked.store", (%values, %slot, %alignment, %odd) : (!brox.simd<4, si64>, !brox.pointer<!brox.simd<4, si64>>, !brox.scalar<si32>, !brox.simd<4, bool>) -> ()

  // Pointers to lanes 3, 2, 1 and 0.
  %undefPtrs = llvm.mlir.undef : vector<4x!llvm.ptr>
  %pointers = hlcf.loop (%lane = %four : i64, %acc = %undefPtrs : vector<4x!llvm.ptr>) -> vector<4x!llvm.ptr> {
    %zero = llvm.mlir.constant(0 : i64) : i64
    %done = llvm.icmp "eq" %lane, %zero : i64
    %doneFlag = builtin.unrealized_conversion_cast %done : i1 to !brox.scalar<bool>
    hlcf.if %doneFlag {
      hlcf.break %acc : vector<4x!llvm.ptr>
    } else {
      hlcf.yield
    }
    %index = llvm.sub %lane, %one : i64
    %position = llvm.sub %four, %lane : i64
    %element = llvm.getelementptr %slotPtr[%index] : (!llvm.ptr, i64) -> !llvm.ptr, i64
    %next = llvm.insertelement %element, %acc[%position : i64] : vector<4x!llvm.ptr>
    hlcf.continue %index, %next : i64, vector<4x!llvm.ptr>
  }
  %pointerVector = builtin.unrealized_conversion_cast %pointers : vector<4x!llvm.ptr> to !brox.simd<4, address>
  %gathered = pop.call_llvm_intrinsic "llvm.masked.gather", (%pointerVector, %alignment, %all, %pass) : (!brox.simd<4, address>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, si64>) -> !brox.simd<4, si64>

  %afterStore = llvm.load %slotPtr {alignment = 32 : i64} : !llvm.ptr -> vector<4xi64>
  %loadedValue = builtin.unrealized_conversion_cast %loaded : !brox.simd<4, si64> to vector<4xi64>
  %gatheredValue = builtin.unrealized_conversion_cast %gathered : !brox.simd<4, si64> to vector<4xi64>
  %loadLabel = llvm.mlir.addressof @load : !llvm.ptr
  %slotLabel = llvm.mlir.addressof @slot : !llvm.ptr
  %gatherLabel = llvm.mlir.addressof @gather : !llvm.ptr
  llvm.call @print4(%loadLabel, %loadedValue) : (!llvm.ptr, vector<4xi64>) -> ()
  llvm.call @print4(%slotLabel, %afterStore) : (!llvm.ptr, vector<4xi64>) -> ()
  llvm.call @print4(%gatherLabel, %gatheredValue) : (!llvm.ptr, vector<4xi64>) -> ()

  // The struct of lanes 2 and 3 of the slot, passed to the assembly field by
  // field.
  %c2 = llvm.mlir.constant(2 : i32) : i32
  %c3 = llvm.mlir.constant(3 : i32) : i32
  %lane2 = llvm.extractelement %afterStore[%c2 : i32] : vector<4xi64>
  %lane3 = llvm.extractelement %afterStore[%c3 : i32] : vector<4xi64>
  %x = builtin.unrealized_conversion_cast %lane2 : i64 to !brox.scalar<si64>
  %y = builtin.unrealized_conversion_cast %lane3 : i64 to !brox.scalar<si64>
  %pair = brox.struct.create(%x, %y) : !brox.struct<(!brox.scalar<si64>, !brox.scalar<si64>)>
  %sum = pop.inline_asm "leaq ($1,$2), $0", "=r,r,r", (%pair) : (!brox.struct<(!brox.scalar<si64>, !brox.scalar<si64>)>) -> !brox.scalar<si64>
  %five = llvm.mlir.constant(5 : i64) : i64
  %seven = llvm.mlir.constant(7 : i64) : i64
  %nine = llvm.mlir.constant(9 : i64) : i64
  %a = builtin.unrealized_conversion_cast %five : i64 to !brox.scalar<si64>
  %b = builtin.unrealized_conversion_cast %seven : i64 to !brox.scalar<si64>
  %n = builtin.unrealized_conversion_cast %nine : i64 to !brox.scalar<si64>
  %swapped:2 = pop.inline_asm "xchgq $0, $1", "=r,=r,0,1", (%a, %b) : (!brox.scalar<si64>, !brox.scalar<si64>) -> (!brox.scalar<si64>, !brox.scalar<si64>)
  %max = pop.call_llvm_intrinsic "llvm.smax", (%a, %n) : (!brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si64>
  %sumValue = builtin.unrealized_conversion_cast %sum : !brox.scalar<si64> to i64
  %first = builtin.unrealized_conversion_cast %swapped#0 : !brox.scalar<si64> to i64
  %second = builtin.unrealized_conversion_cast %swapped#1 : !brox.scalar<si64> to i64
  %maxValue = builtin.unrealized_conversion_cast %max : !brox.scalar<si64> to i64
  %format = llvm.mlir.addressof @asm : !llvm.ptr
  %0 = llvm.call @dprintf(%stdout, %format, %sumValue, %first, %second, %maxValue) vararg(!llvm.func<i32 (i32, ptr, ...)>) : (i32, !llvm.ptr, i64, i64, i64, i64) -> i32
  llvm.return %sumValue : i64
}
}
