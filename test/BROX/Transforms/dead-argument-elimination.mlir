// RUN: zarn-opt -allow-unregistered-dialect %s -dead-argument-elimination | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -dead-argument-elimination -dead-argument-elimination | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -dead-argument-elimination --korvo-workers=8 > %t.eight
// RUN: zarn-opt -allow-unregistered-dialect %s -dead-argument-elimination --korvo-workers=1 > %t.one
// RUN: cmp %t.one %t.eight
// With its debug type the pass tells what it finds live and why.
// RUN: zarn-opt -allow-unregistered-dialect %s -dead-argument-elimination --korvo-workers=1 -debug-only=brox-dead-argument-elimination -o /dev/null 2>&1 | FileCheck %s --check-prefix=DEBUG
// DEBUG:      Function as_value maybe live due references other than a CallOp. Mark live.
// DEBUG-NEXT: DeadArgumentEliminationPass - Intrinsically live fn: as_value
// DEBUG:      DeadArgumentEliminationPass - Inspecting callers for fn: unused
// DEBUG:      Live functions: {{$}}
// DEBUG:      Live values: {{$}}

// An unused argument goes, with the chain of side-effect-free operations
// that only feeds dead parameters; returned, stored and effect-feeding
// arguments stay, and so does one used by a terminator other than the
// return.
// CHECK-LABEL: brox.func @unused(%arg0: index, %arg1: index, %arg2: !brox.pointer<index>, %arg3: index, %arg4: !brox.scalar<bool>, %arg5: index) -> index {
// CHECK-NEXT: pop.store %arg1, %arg2
// CHECK-NEXT: "test.effect"(%arg3)
// CHECK-NEXT: hlcf.if %arg4 -> index {
// CHECK-NEXT: hlcf.yield %arg5 : index
// CHECK: brox.return %arg0 : index
brox.func @unused(%ret: index, %dead: index, %stored: index, %ptr: !brox.pointer<index>, %effect: index, %c: !brox.scalar<bool>, %yielded: index) -> index {
  pop.store %stored, %ptr : !brox.pointer<index>
  "test.effect"(%effect) : (index) -> ()
  %y = hlcf.if %c -> index {
    hlcf.yield %yielded : index
  } else {
    %z = index.constant 0
    hlcf.yield %z : index
  }
  brox.return %ret : index
}

// A parameter passed only to the same position of its own recursive call
// is dead, and the pure arithmetic feeding it goes with it. Passed on to a
// live parameter, it lives.
// CHECK-LABEL: brox.func @recursive(%arg0: !brox.scalar<bool>) {
// CHECK-NEXT: hlcf.if %arg0 {
// CHECK-NOT: index.add
// CHECK: brox.call @recursive(%arg0) : (!brox.scalar<bool>) -> ()
brox.func @recursive(%c: !brox.scalar<bool>, %n: index) {
  hlcf.if %c {
    %one = index.constant 1
    %m = index.add %n, %one
    brox.call @recursive(%c, %m) : (!brox.scalar<bool>, index) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// CHECK-LABEL: brox.func @forwards(%arg0: index, %arg1: !brox.scalar<bool>) -> index {
// CHECK: %[[R:.*]] = brox.call @unused(%arg0, %arg0, %{{.*}}, %arg0, %arg1, %arg0) : (index, index, !brox.pointer<index>, index, !brox.scalar<bool>, index) -> index
brox.func @forwards(%x: index, %c: !brox.scalar<bool>) -> index {
  %p = "test.pointer"() : () -> !brox.pointer<index>
  %r = brox.call @unused(%x, %x, %x, %p, %x, %c, %x) : (index, index, index, !brox.pointer<index>, index, !brox.scalar<bool>, index) -> index
  brox.return %r : index
}

// One value at a dead and at a live position of one call stays.
// CHECK-LABEL: brox.func @twice(%arg0: index) {
// CHECK-NEXT: brox.call @pair(%arg0) : (index) -> ()
// CHECK-LABEL: brox.func @pair(%arg0: index) {
brox.func @twice(%x: index) {
  brox.call @pair(%x, %x) : (index, index) -> ()
  brox.return
}
brox.func @pair(%dead: index, %live: index) {
  "test.effect"(%live) : (index) -> ()
  brox.return
}

// Arguments of exported and external functions, of functions named
// outside a call, and of functions whose arguments are all live keep
// their signatures, and their calls are not rebuilt.
// CHECK-LABEL: brox.func export @exported(%arg0: index)
// CHECK-LABEL: brox.func @external(index) attributes {external}
// CHECK-LABEL: brox.func @as_value(%arg0: index)
// CHECK-LABEL: brox.func export @calls(
// CHECK-NEXT: brox.call @exported(%arg0) : (index) -> ()
// CHECK-NEXT: brox.call @external(%arg0) : (index) -> ()
// CHECK-NEXT: brox.call @as_value(%arg0) : (index) -> ()
// CHECK-NEXT: brox.call @forwards(%arg0, %arg1) : (index, !brox.scalar<bool>) -> index
// CHECK-NEXT: brox.call @twice(%arg0) : (index) -> ()
// CHECK-NEXT: brox.call @recursive(%arg1) : (!brox.scalar<bool>) -> ()
brox.func export @exported(%x: index) {
  brox.return
}
brox.func @external(index) attributes {external} {
}
brox.func @as_value(%x: index) {
  brox.return
}
"test.global"() {f = #brox.symbol.constant<@as_value> : !brox.generator<(index) -> ()>} : () -> ()
brox.func export @calls(%x: index, %c: !brox.scalar<bool>) {
  brox.call @exported(%x) : (index) -> ()
  brox.call @external(%x) : (index) -> ()
  brox.call @as_value(%x) : (index) -> ()
  %r = brox.call @forwards(%x, %c) : (index, !brox.scalar<bool>) -> index
  brox.call @twice(%x) : (index) -> ()
  brox.call @recursive(%c, %x) : (!brox.scalar<bool>, index) -> ()
  brox.return
}

// Argument metadata and the argument list follow the arguments.
// CHECK-LABEL: brox.func @metadata(%arg0: index)
// CHECK-SAME: LLVMArgMetadata = [{llvm.b}]
brox.func @metadata(%a: index, %b: index) attributes {LLVMArgMetadata = [{llvm.a}, {llvm.b}]} {
  "test.effect"(%b) : (index) -> ()
  brox.return
}
brox.func export @metadata_caller(%x: index) {
  brox.call @metadata(%x, %x) : (index, index) -> ()
  brox.return
}

// A return inside a nested closure is not the function's own: what it
// returns is observable whenever the closure runs.
// CHECK-LABEL: brox.func @captures(%arg0: index) {
// CHECK-NEXT: brox.stage_closure = () -> index {
// CHECK-NEXT: brox.return %arg0 : index
brox.func @captures(%x: index) {
  %0 = brox.stage_closure = () -> index {
    brox.return %x : index
  }
  "test.effect"(%0) : (!brox.generator<() -> index>) -> ()
  brox.return
}
brox.func export @captures_caller(%x: index) {
  brox.call @captures(%x) : (index) -> ()
  brox.return
}

// A call from a generator is no call the pass rewrites: its callee keeps
// its arguments.
// CHECK-LABEL: brox.func @from_generator(%arg0: index) {
brox.func @from_generator(%x: index) {
  brox.return
}
brox.generator @calls_from_generator(%x: index) {
  brox.call @from_generator(%x) : (index) -> ()
  brox.return
}

// A callee that some call other than `brox.call` reaches keeps its
// arguments, however many plain calls one caller makes beside it; each of
// the plain calls of another callee loses the dead operand.
// CHECK-LABEL: brox.func @invoked(%arg0: index) async -> index {
// CHECK-LABEL: brox.func @plain(%arg0: index) {
// CHECK-LABEL: brox.func export @mixed_calls(
// CHECK-NEXT: brox.call @plain(%arg0) : (index) -> ()
// CHECK-NEXT: co.invoke[(index) async -> index: @invoked](%arg0)
// CHECK-NEXT: co.destroy
// CHECK-NEXT: brox.call @plain(%arg0) : (index) -> ()
// CHECK-NEXT: co.invoke[(index) async -> index: @invoked](%arg0)
// CHECK-NEXT: co.destroy
// CHECK-NEXT: brox.call @plain(%arg0) : (index) -> ()
brox.func @invoked(%dead: index) async -> index {
  %z = index.constant 0
  brox.return %z : index
}
brox.func @plain(%dead: index, %live: index) {
  "test.effect"(%live) : (index) -> ()
  brox.return
}
brox.func export @mixed_calls(%x: index) {
  brox.call @plain(%x, %x) : (index, index) -> ()
  %h = co.invoke[(index) async -> index: @invoked](%x)
  co.destroy %h
  brox.call @plain(%x, %x) : (index, index) -> ()
  %g = co.invoke[(index) async -> index: @invoked](%x)
  co.destroy %g
  brox.call @plain(%x, %x) : (index, index) -> ()
  brox.return
}
