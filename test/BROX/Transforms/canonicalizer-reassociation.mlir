// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(canonicalizer))' | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -test-canonicalizer-notes -verify-diagnostics -o /dev/null

// A chain whose links nothing else uses becomes one op with the folded
// constant, for each associative index operation.
// CHECK-LABEL: brox.func @private_chains
// CHECK-SAME: (%[[A:.*]]: index)
// CHECK-DAG: %[[C6:.*]] = index.constant 6
// CHECK-DAG: %[[C24:.*]] = index.constant 24
// CHECK-DAG: %[[C1:.*]] = index.constant 1
// CHECK-DAG: %[[C7:.*]] = index.constant 7
// CHECK-DAG: %[[C2:.*]] = index.constant 2
// CHECK-DAG: %[[C9:.*]] = index.constant 9
// CHECK-DAG: %[[ADD:.*]] = index.add %[[A]], %[[C6]]
// CHECK-DAG: %[[MUL:.*]] = index.mul %[[A]], %[[C24]]
// CHECK-DAG: %[[AND:.*]] = index.and %[[A]], %[[C1]]
// CHECK-DAG: %[[OR:.*]] = index.or %[[A]], %[[C7]]
// CHECK-DAG: %[[XOR:.*]] = index.xor %[[A]], %[[C1]]
// CHECK-DAG: %[[MAXS:.*]] = index.maxs %[[A]], %[[C9]]
// CHECK-DAG: %[[MINS:.*]] = index.mins %[[A]], %[[C2]]
// CHECK-DAG: %[[MAXU:.*]] = index.maxu %[[A]], %[[C9]]
// CHECK-DAG: %[[MINU:.*]] = index.minu %[[A]], %[[C2]]
// CHECK: "test.use"(%[[ADD]], %[[MUL]], %[[AND]], %[[OR]], %[[XOR]], %[[MAXS]], %[[MINS]], %[[MAXU]], %[[MINU]])
brox.func @private_chains(%a: index) {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %c4 = index.constant 4
  %c9 = index.constant 9
  %add0 = index.add %a, %c1
  %add1 = index.add %add0, %c2
  %add = index.add %add1, %c3
  %mul0 = index.mul %a, %c2
  %mul1 = index.mul %mul0, %c3
  %mul = index.mul %mul1, %c4
  %and0 = index.and %a, %c3
  %and = index.and %and0, %c9
  %or0 = index.or %a, %c3
  %or = index.or %or0, %c4
  %xor0 = index.xor %a, %c3
  %xor = index.xor %xor0, %c2
  %maxs0 = index.maxs %a, %c2
  %maxs = index.maxs %maxs0, %c9
  %mins0 = index.mins %a, %c2
  %mins = index.mins %mins0, %c9
  %maxu0 = index.maxu %a, %c2
  %maxu = index.maxu %maxu0, %c9
  %minu0 = index.minu %a, %c2
  %minu = index.minu %minu0, %c9
  "test.use"(%add, %mul, %and, %or, %xor, %maxs, %mins, %maxu, %minu) : (index, index, index, index, index, index, index, index, index) -> ()
  brox.return
}

// -----

// A chain whose every link is also used elsewhere (a variable updated on
// line after line, each value stored and read) keeps its links: rewriting
// them would save no op and, from the chain's end, rewrite every link again
// whenever the chain's start changes.
// CHECK-LABEL: brox.func @shared_chain
// CHECK-SAME: (%[[A:.*]]: index, %[[P:.*]]: !brox.pointer<index>)
// CHECK: %[[C1:.*]] = index.constant 1
// CHECK: %[[X1:.*]] = index.add %[[A]], %[[C1]]
// CHECK-NEXT: pop.store %[[X1]], %[[P]]
// CHECK-NEXT: "test.read"(%[[P]])
// CHECK-NEXT: %[[X2:.*]] = index.add %[[X1]], %[[C1]]
// CHECK-NEXT: pop.store %[[X2]], %[[P]]
// CHECK-NEXT: "test.read"(%[[P]])
// CHECK-NEXT: %[[X3:.*]] = index.add %[[X2]], %[[C1]]
// CHECK-NEXT: pop.store %[[X3]], %[[P]]
brox.func @shared_chain(%a: index, %p: !brox.pointer<index>) {
  %c1 = index.constant 1
  %x1 = index.add %a, %c1
  pop.store %x1, %p : !brox.pointer<index>
  "test.read"(%p) : (!brox.pointer<index>) -> ()
  // expected-remark @+1 {{no inner op of its own}}
  %x2 = index.add %x1, %c1 {test.notes}
  pop.store %x2, %p : !brox.pointer<index>
  "test.read"(%p) : (!brox.pointer<index>) -> ()
  %x3 = index.add %x2, %c1
  pop.store %x3, %p : !brox.pointer<index>
  brox.return
}

// -----

// Constants that do not fold the same at 32 and 64 bits stay apart, and
// nothing is built for them; an op without a constant is left as it is.
// CHECK-LABEL: brox.func @declines
// CHECK-SAME: (%[[A:.*]]: index, %[[B:.*]]: index)
// CHECK-DAG: %[[BIG:.*]] = index.constant 2147483648
// CHECK-DAG: %[[C0:.*]] = index.constant 0
// CHECK: %[[M0:.*]] = index.maxs %[[A]], %[[BIG]]
// CHECK-NEXT: %[[M:.*]] = index.maxs %[[M0]], %[[C0]]
// CHECK-NEXT: %[[S0:.*]] = index.add %[[A]], %[[B]]
// CHECK-NEXT: %[[S:.*]] = index.add %[[S0]], %[[B]]
// CHECK-NEXT: %[[T:.*]] = index.add %[[B]], %[[BIG]]
// CHECK: "test.use"(%[[M]], %[[S]], %[[T]])
brox.func @declines(%a: index, %b: index) {
  %big = index.constant 2147483648
  %c0 = index.constant 0
  %m0 = index.maxs %a, %big
  // expected-remark @+1 {{constants do not fold}}
  %m = index.maxs %m0, %c0 {test.notes}
  %s0 = index.add %a, %b
  // expected-remark @+1 {{right operand is no constant}}
  %s = index.add %s0, %b {test.notes}
  // expected-remark @+1 {{no inner op of its own}}
  %t = index.add %b, %big {test.notes}
  "test.use"(%m, %s, %t) : (index, index, index) -> ()
  brox.return
}
