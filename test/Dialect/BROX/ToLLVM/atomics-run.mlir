// Eight threads update one record of counters at once through pop atomics;
// the module compiles to an object and runs in the JIT. Every thread takes
// a ticket, then 10000 times adds 1, subtracts 1, adds 0.5 to a float and
// increments a counter through a weak compare-exchange loop, and at the end
// sets the bit of its ticket and raises the maximum to it. No update may be
// lost: 8 x 10000 = 80000 on each counter, 40000.0 on the float, bits 0 to 7
// set (255), maximum 7, eight tickets taken.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/atomics.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/atomics.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// CHECK:      add 80000 sub -80000 cas 80000 fadd 40000.0 or 255 max 7 tickets 8
// CHECK-NEXT: result: 80000

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @pthread_create(!llvm.ptr, !llvm.ptr, !llvm.ptr, !llvm.ptr) -> i32
llvm.func @pthread_join(i64, !llvm.ptr) -> i32
llvm.func @dprintf(i32, !llvm.ptr, ...) -> i32
llvm.mlir.global internal constant @format("add %ld sub %ld cas %ld fadd %.1f or %lu max %ld tickets %ld\0A\00") {addr_space = 0 : i32}

// The record: add, sub, cas, or, max, tickets (i64 each), then the f64.
llvm.func @worker(%record: !llvm.ptr) -> !llvm.ptr {
  %zero = llvm.mlir.constant(0 : i64) : i64
  %one = llvm.mlir.constant(1 : i64) : i64
  %rounds = llvm.mlir.constant(10000 : i64) : i64
  %halfValue = llvm.mlir.constant(5.000000e-01 : f64) : f64
  %addAt = llvm.getelementptr %record[0] : (!llvm.ptr) -> !llvm.ptr, i64
  %subAt = llvm.getelementptr %record[1] : (!llvm.ptr) -> !llvm.ptr, i64
  %casAt = llvm.getelementptr %record[2] : (!llvm.ptr) -> !llvm.ptr, i64
  %orAt = llvm.getelementptr %record[3] : (!llvm.ptr) -> !llvm.ptr, i64
  %maxAt = llvm.getelementptr %record[4] : (!llvm.ptr) -> !llvm.ptr, i64
  %ticketAt = llvm.getelementptr %record[5] : (!llvm.ptr) -> !llvm.ptr, i64
  %floatAt = llvm.getelementptr %record[6] : (!llvm.ptr) -> !llvm.ptr, i64
  %add = builtin.unrealized_conversion_cast %addAt : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %sub = builtin.unrealized_conversion_cast %subAt : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %cas = builtin.unrealized_conversion_cast %casAt : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %or = builtin.unrealized_conversion_cast %orAt : !llvm.ptr to !brox.pointer<!brox.scalar<ui64>>
  %max = builtin.unrealized_conversion_cast %maxAt : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %ticket = builtin.unrealized_conversion_cast %ticketAt : !llvm.ptr to !brox.pointer<!brox.scalar<index>>
  %float = builtin.unrealized_conversion_cast %floatAt : !llvm.ptr to !brox.pointer<!brox.scalar<f64>>
  %step = builtin.unrealized_conversion_cast %one : i64 to !brox.scalar<si64>
  %ticketStep = builtin.unrealized_conversion_cast %one : i64 to !brox.scalar<index>
  %half = builtin.unrealized_conversion_cast %halfValue : f64 to !brox.scalar<f64>

  %id = pop.atomic.rmw add(%ticket, %ticketStep) seq_cst : !brox.pointer<!brox.scalar<index>>
  %done = hlcf.loop (%i = %zero : i64) -> i64 {
    %end = llvm.icmp "sge" %i, %rounds : i64
    %endFlag = builtin.unrealized_conversion_cast %end : i1 to !brox.scalar<bool>
    hlcf.if %endFlag {
      hlcf.break %i : i64
    } else {
      hlcf.yield
    }
    %0 = pop.atomic.rmw add(%add, %step) monotonic : !brox.pointer<!brox.scalar<si64>>
    %1 = pop.atomic.rmw sub(%sub, %step) monotonic : !brox.pointer<!brox.scalar<si64>>
    %2 = pop.atomic.rmw add(%float, %half) monotonic : !brox.pointer<!brox.scalar<f64>>
    %seen = pop.load atomic monotonic %cas : !brox.pointer<!brox.scalar<si64>>
    %seenValue = builtin.unrealized_conversion_cast %seen : !brox.scalar<si64> to i64
    %stored = hlcf.loop (%expected = %seenValue : i64) -> i64 {
      %old = builtin.unrealized_conversion_cast %expected : i64 to !brox.scalar<si64>
      %new = pop.add %old, %step : !brox.scalar<si64>
      %pair = pop.atomic.cmpxchg weak %cas, %old, %new acq_rel monotonic : !brox.pointer<!brox.scalar<si64>>
      %oldSeen = brox.struct.extract %pair[0] : <(!brox.scalar<si64>, !brox.scalar<bool>)>
      %okFlag = brox.struct.extract %pair[1] : <(!brox.scalar<si64>, !brox.scalar<bool>)>
      %current = builtin.unrealized_conversion_cast %oldSeen : !brox.scalar<si64> to i64
      hlcf.if %okFlag {
        hlcf.break %current : i64
      } else {
        hlcf.yield
      }
      hlcf.continue %current : i64
    }
    %next = llvm.add %i, %one : i64
    hlcf.continue %next : i64
  }
  %idValue = builtin.unrealized_conversion_cast %id : !brox.scalar<index> to i64
  %bitValue = llvm.shl %one, %idValue : i64
  %bit = builtin.unrealized_conversion_cast %bitValue : i64 to !brox.scalar<ui64>
  %3 = pop.atomic.rmw or(%or, %bit) acq_rel : !brox.pointer<!brox.scalar<ui64>>
  %idSigned = builtin.unrealized_conversion_cast %idValue : i64 to !brox.scalar<si64>
  %4 = pop.atomic.rmw max(%max, %idSigned) acq_rel : !brox.pointer<!brox.scalar<si64>>
  pop.fence seq_cst
  %null = llvm.mlir.zero : !llvm.ptr
  llvm.return %null : !llvm.ptr
}

llvm.func @main() -> i64 {
  %zero = llvm.mlir.constant(0 : i64) : i64
  %one = llvm.mlir.constant(1 : i64) : i64
  %count = llvm.mlir.constant(8 : i64) : i64
  %bytes = llvm.mlir.constant(64 : i64) : i64
  %zeroByte = llvm.mlir.constant(0 : i8) : i8
  %stdout = llvm.mlir.constant(1 : i32) : i32
  %record = llvm.alloca %count x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
  "llvm.intr.memset"(%record, %zeroByte, %bytes) <{isVolatile = false}> : (!llvm.ptr, i8, i64) -> ()
  %threads = llvm.alloca %count x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
  %worker = llvm.mlir.addressof @worker : !llvm.ptr
  %null = llvm.mlir.zero : !llvm.ptr
  %started = hlcf.loop (%t = %zero : i64) -> i64 {
    %end = llvm.icmp "sge" %t, %count : i64
    %endFlag = builtin.unrealized_conversion_cast %end : i1 to !brox.scalar<bool>
    hlcf.if %endFlag {
      hlcf.break %t : i64
    } else {
      hlcf.yield
    }
    %slot = llvm.getelementptr %threads[%t] : (!llvm.ptr, i64) -> !llvm.ptr, i64
    %0 = llvm.call @pthread_create(%slot, %null, %worker, %record) : (!llvm.ptr, !llvm.ptr, !llvm.ptr, !llvm.ptr) -> i32
    %next = llvm.add %t, %one : i64
    hlcf.continue %next : i64
  }
  %joined = hlcf.loop (%t = %zero : i64) -> i64 {
    %end = llvm.icmp "sge" %t, %count : i64
    %endFlag = builtin.unrealized_conversion_cast %end : i1 to !brox.scalar<bool>
    hlcf.if %endFlag {
      hlcf.break %t : i64
    } else {
      hlcf.yield
    }
    %slot = llvm.getelementptr %threads[%t] : (!llvm.ptr, i64) -> !llvm.ptr, i64
    %thread = llvm.load %slot : !llvm.ptr -> i64
    %0 = llvm.call @pthread_join(%thread, %null) : (i64, !llvm.ptr) -> i32
    %next = llvm.add %t, %one : i64
    hlcf.continue %next : i64
  }
  %addAt = llvm.getelementptr %record[0] : (!llvm.ptr) -> !llvm.ptr, i64
  %subAt = llvm.getelementptr %record[1] : (!llvm.ptr) -> !llvm.ptr, i64
  %casAt = llvm.getelementptr %record[2] : (!llvm.ptr) -> !llvm.ptr, i64
  %orAt = llvm.getelementptr %record[3] : (!llvm.ptr) -> !llvm.ptr, i64
  %maxAt = llvm.getelementptr %record[4] : (!llvm.ptr) -> !llvm.ptr, i64
  %ticketAt = llvm.getelementptr %record[5] : (!llvm.ptr) -> !llvm.ptr, i64
  %floatAt = llvm.getelementptr %record[6] : (!llvm.ptr) -> !llvm.ptr, i64
  %added = llvm.load %addAt : !llvm.ptr -> i64
  %subtracted = llvm.load %subAt : !llvm.ptr -> i64
  %swapped = llvm.load %casAt : !llvm.ptr -> i64
  %bits = llvm.load %orAt : !llvm.ptr -> i64
  %highest = llvm.load %maxAt : !llvm.ptr -> i64
  %tickets = llvm.load %ticketAt : !llvm.ptr -> i64
  %sum = llvm.load %floatAt : !llvm.ptr -> f64
  %format = llvm.mlir.addressof @format : !llvm.ptr
  %1 = llvm.call @dprintf(%stdout, %format, %added, %subtracted, %swapped, %sum, %bits, %highest, %tickets) vararg(!llvm.func<i32 (i32, ptr, ...)>) : (i32, !llvm.ptr, i64, i64, i64, f64, i64, i64, i64) -> i32
  llvm.return %added : i64
}
}
