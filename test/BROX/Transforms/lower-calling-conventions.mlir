// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -lower-calling-conventions | FileCheck %s

// Variants become a struct of the union of their alternatives and an
// unsigned discriminator wide enough for the largest index: 8 bits for 3
// alternatives and for none, 16 for 300. Their operations become struct,
// union and comparison operations.

// CHECK-LABEL: brox.func @three(%arg0: !brox.struct<(union<i32, i64, f32>, scalar<ui8>)>, %arg1: i64) -> (!brox.scalar<bool>, !brox.struct<(union<i32, i64, f32>, scalar<ui8>)>) {
// CHECK-NEXT: %[[D:.*]] = brox.struct.extract %arg0[1] : <(union<i32, i64, f32>, scalar<ui8>)>
// CHECK-NEXT: %[[K:.*]] = brox.param.constant: scalar<ui8> = <2>
// CHECK-NEXT: %[[IS:.*]] = pop.cmp eq(%[[D]], %[[K]]) : <1, ui8>
// CHECK-NEXT: %[[U:.*]] = brox.struct.extract %arg0[0] : <(union<i32, i64, f32>, scalar<ui8>)>
// CHECK-NEXT: %[[G:.*]] = pop.union.unwrap %[[U]] : <i32, i64, f32> as i64
// CHECK-NEXT: %[[W:.*]] = pop.union.wrap %arg1 : i64 as <i32, i64, f32>
// CHECK-NEXT: %[[K1:.*]] = brox.param.constant: scalar<ui8> = <1>
// CHECK-NEXT: %[[N:.*]] = brox.struct.create(%[[W]], %[[K1]]) : !brox.struct<(union<i32, i64, f32>, scalar<ui8>)>
// CHECK-NEXT: "test.use"(%[[G]])
// CHECK-NEXT: brox.return %[[IS]], %[[N]]
// CHECK-LABEL: brox.func @ptrs(%arg0: !brox.pointer<struct<(union<i32, f32, i8>, scalar<ui8>)>>) {
// CHECK-NEXT: %[[F:.*]] = brox.struct.gep %arg0[0] : <struct<(union<i32, f32, i8>, scalar<ui8>)>>
// CHECK-NEXT: %[[B:.*]] = pop.union.bitcast %[[F]] : <union<i32, f32, i8>> as <f32>
// CHECK-NEXT: %[[DG:.*]] = brox.struct.gep %arg0[1] : <struct<(union<i32, f32, i8>, scalar<ui8>)>>
// CHECK-NEXT: "test.use"(%[[B]], %[[DG]])
// A nested variant constant is lowered at both levels.
// CHECK-LABEL: brox.func @const() -> !brox.struct<(union<i8, struct<(union<i32, i64>, scalar<ui8>)>>, scalar<ui8>)> {
// CHECK-NEXT: brox.param.constant: struct<(union<i8, struct<(union<i32, i64>, scalar<ui8>)>>, scalar<ui8>)> = <{ {:struct<(union<i32, i64>, scalar<ui8>)> { {:i64 7}, 1 }}, 1 }>
// CHECK-LABEL: brox.func @widths()
// CHECK-SAME: empty = !brox.struct<(union<>, scalar<ui8>)>
// CHECK-SAME: nested = !brox.struct<(union<struct<(union<i8, i16>, scalar<ui8>)>, i32>, scalar<ui8>)>
// CHECK-SAME: wide = !brox.struct<(union<{{(i8, ){200}(i8, ){99}i8}}>, scalar<ui16>)>
module {
  brox.func @three(%v: !brox.variant<i32, i64, f32>, %x: i64) -> (!brox.scalar<bool>, !brox.variant<i32, i64, f32>) {
    %is = brox.variant.is %v, 2 : <i32, i64, f32>
    %g = brox.variant.get %v, 1 : <i32, i64, f32>
    %n = brox.variant.create %x, 1 : <i32, i64, f32>
    "test.use"(%g) : (i64) -> ()
    brox.return %is, %n : !brox.scalar<bool>, !brox.variant<i32, i64, f32>
  }
  brox.func @ptrs(%p: !brox.pointer<!brox.variant<i32, f32, i8>>) {
    %0 = pop.variant.bitcast %p, <1> : <!brox.variant<i32, f32, i8>> as <f32>
    %1 = pop.variant.discr_gep %p : <!brox.variant<i32, f32, i8>> as <!brox.scalar<ui8>>
    "test.use"(%0, %1) : (!brox.pointer<f32>, !brox.pointer<!brox.scalar<ui8>>) -> ()
    brox.return
  }
  brox.func @const() -> !brox.variant<i8, !brox.variant<i32, i64>> {
    %c = brox.param.constant : !brox.variant<i8, !brox.variant<i32, i64>> = <#brox.variant<:!brox.variant<i32, i64> #brox.variant<:i64 7, 1> : !brox.variant<i32, i64>, 1> : !brox.variant<i8, !brox.variant<i32, i64>>>
    brox.return %c : !brox.variant<i8, !brox.variant<i32, i64>>
  }
  brox.func @widths() attributes {empty = !brox.variant<[#brox.param_list<> : !brox.param_list<!brox.type>]>, wide = !brox.variant<i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8, i8>, nested = !brox.variant<!brox.variant<i8, i16>, i32>} {
    brox.return
  }
}

// -----

// None results disappear: from the function type, its returns, its calls
// and the branches of an hlcf.if; former uses read a none constant. A
// function type that loses a none result loses throws and its byref_error
// conventions become read, unless it is asynchronous; one that loses
// nothing keeps both. Packs become plain structs, also behind pointers;
// loads through a struct of pointers are expanded.

// CHECK-LABEL: brox.func @noneres(%arg0: i64) {
// CHECK-NEXT: brox.param.constant: none
// CHECK-NEXT: brox.return{{$}}
// CHECK-LABEL: brox.func @usenone(%arg0: i64) -> i64 {
// CHECK-NEXT: brox.call @noneres(%arg0) : (i64) -> (){{$}}
// CHECK-NEXT: %[[NONE:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT: "test.use"(%[[NONE]], %[[NONE]])
// CHECK-LABEL: brox.func @ifnone(
// CHECK-NEXT: %[[IF:.*]] = hlcf.if %arg0 -> i32 {
// CHECK: hlcf.yield %{{.*}} : i32
// CHECK: hlcf.yield %{{.*}} : i32
// CHECK: %[[NONE:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT: "test.use"(%[[NONE]], %[[IF]])
// CHECK-NEXT: %[[P0:.*]] = brox.struct.extract %arg1[0] : <(pointer<i32>, pointer<i64>)>
// CHECK-NEXT: %[[L0:.*]] = pop.load %[[P0]] : !brox.pointer<i32>
// CHECK-NEXT: %[[P1:.*]] = brox.struct.extract %arg1[1] : <(pointer<i32>, pointer<i64>)>
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[P1]] : !brox.pointer<i64>
// CHECK-NEXT: %[[S:.*]] = brox.struct.create(%[[L0]], %[[L1]]) : !brox.struct<(i32, i64)>
// CHECK-NEXT: brox.return %[[S]]
// CHECK-LABEL: brox.func @types()
// CHECK-SAME: test.t = [!brox.func<(i32, !brox.pointer<i8>) -> ()>, !brox.func<(i32, !brox.pointer<i8> byref_error) throws|async -> ()>, !brox.func<(i32) throws -> i32>, !brox.pointer<struct<(i32, i64)>>]
module {
  brox.func @noneres(%x: i64) -> !brox.none {
    %n = brox.param.constant : !brox.none = <#brox.none : !brox.none>
    brox.return %n : !brox.none
  }
  brox.func @usenone(%x: i64) -> i64 {
    %n = brox.call @noneres(%x) : (i64) -> !brox.none
    "test.use"(%n, %n) : (!brox.none, !brox.none) -> ()
    brox.return %x : i64
  }
  brox.func @ifnone(%c: !brox.scalar<bool>, %p: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>) -> !brox.struct<(i32, i64)> {
    %n:2 = hlcf.if %c -> !brox.none, i32 {
      %a = brox.param.constant : !brox.none = <#brox.none : !brox.none>
      %i = "test.value"() : () -> i32
      hlcf.yield %a, %i : !brox.none, i32
    } else {
      %b = brox.param.constant : !brox.none = <#brox.none : !brox.none>
      %i = "test.value"() : () -> i32
      hlcf.yield %b, %i : !brox.none, i32
    }
    "test.use"(%n#0, %n#1) : (!brox.none, i32) -> ()
    %l = brox.struct.load_indirect %p : <(!brox.pointer<i32>, !brox.pointer<i64>)>
    brox.return %l : !brox.struct<(i32, i64)>
  }
  brox.func @types() attributes {test.t = [!brox.func<(i32, !brox.pointer<i8> byref_error) throws -> !brox.none>, !brox.func<(i32, !brox.pointer<i8> byref_error) throws|async -> !brox.none>, !brox.func<(i32) throws -> i32>, !brox.pointer<!brox.struct<(i32, i64) isParamPack>>]} {
    brox.return
  }
}

// -----

// Register stubs: one of the callee's own type is a closure of the callee;
// one that takes a pointer and a result slot loads the argument, calls and
// stores the result through the slot.

// CHECK-LABEL: brox.func @stubs() {
// CHECK-NEXT: %[[C:.*]] = brox.create_closure[(i32) -> (): @h]() {{$}}
// CHECK-NEXT: %[[S:.*]] = brox.stage_closure = (%[[A:.*]]: !brox.pointer<i32> read_mem, %[[R:.*]]: !brox.pointer<i64> byref_result) {
// CHECK-NEXT: %[[V:.*]] = pop.load %[[A]] : !brox.pointer<i32>
// CHECK-NEXT: %[[X:.*]] = brox.call @g(%[[V]]) : (i32) -> i64
// CHECK-NEXT: pop.store %[[X]], %[[R]] : !brox.pointer<i64>
// CHECK-NEXT: brox.return{{$}}
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[C]], %[[S]])
module {
  brox.func @g(%x: i32) -> i64 {
    %r = "test.value"() : () -> i64
    brox.return %r : i64
  }
  brox.func @h(%x: i32) {
    brox.return
  }
  brox.func @stubs() {
    %0 = brox.create_reg_stub [(i32) -> (): @h] : <(i32) -> ()>
    %1 = brox.create_reg_stub [(i32) -> i64: @g] : <(!brox.pointer<i32> read_mem, !brox.pointer<i64> byref_result) -> ()>
    "test.use"(%0, %1) : (!brox.generator<(i32) -> ()>, !brox.generator<(!brox.pointer<i32> read_mem, !brox.pointer<i64> byref_result) -> ()>) -> ()
    brox.return
  }
}

// -----

// An empty struct result is dropped like none, and its former uses read the
// empty struct constant; a loop loses a none result, its breaks the matching
// operand; a debug subroutine type loses the debug types of none results.

// CHECK: !subroutine = !debuginfo.subroutine<(i32) -> (i64): DW_CC_normal>
// CHECK-LABEL: brox.func @empty() {
// CHECK-NEXT: brox.struct.create() : !brox.struct<()>
// CHECK-NEXT: brox.return{{$}}
// CHECK-LABEL: brox.func @calls() {
// CHECK-NEXT: brox.call @empty() : () -> (){{$}}
// CHECK-NEXT: %[[E:.*]] = brox.param.constant: struct<()> = <{  }>
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT: brox.param.constant: none
// CHECK-NEXT: hlcf.break{{$}}
// CHECK-NEXT: }
// CHECK-NEXT: %[[N:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT: "test.use"(%[[E]], %[[N]])
// CHECK-LABEL: brox.func @di() attributes {t = !subroutine}
module {
  brox.func @empty() -> !brox.struct<()> {
    %e = brox.struct.create() : !brox.struct<()>
    brox.return %e : !brox.struct<()>
  }
  brox.func @calls() {
    %e = brox.call @empty() : () -> !brox.struct<()>
    %l = hlcf.loop () -> !brox.none {
      %n = brox.param.constant : !brox.none = <#brox.none : !brox.none>
      hlcf.break %n : !brox.none
    }
    "test.use"(%e, %l) : (!brox.struct<()>, !brox.none) -> ()
    brox.return
  }
  brox.func @di() attributes {t = !debuginfo.subroutine<(!debuginfo.unresolved<i32>) -> (!debuginfo.unresolved<!brox.none>, !debuginfo.unresolved<i64>): DW_CC_normal>} {
    brox.return
  }
}

// -----

// A stub argument that points to a one-element memory-only struct reaches a
// callee that takes a pointer to the element through a pointer cast.

// CHECK-LABEL: brox.func @stub_cast() {
// CHECK-NEXT: brox.stage_closure = (%[[P:.*]]: !brox.pointer<struct<(i64) memoryOnly>> mut) {
// CHECK-NEXT: %[[C:.*]] = pop.pointer.bitcast %[[P]] : !brox.pointer<struct<(i64) memoryOnly>> to !brox.pointer<i64>
// CHECK-NEXT: brox.call @k(%[[C]]) : (!brox.pointer<i64> mut) -> ()
// CHECK-NEXT: brox.return{{$}}
module {
  brox.func @k(%p: !brox.pointer<i64> mut) {
    brox.return
  }
  brox.func @stub_cast() {
    %0 = brox.create_reg_stub [(!brox.pointer<i64> mut) -> (): @k] : <(!brox.pointer<!brox.struct<(i64) memoryOnly>> mut) -> ()>
    "test.use"(%0) : (!brox.generator<(!brox.pointer<!brox.struct<(i64) memoryOnly>> mut) -> ()>) -> ()
    brox.return
  }
}

// -----

// Coroutine results of the none type go the same way.

// CHECK-LABEL: brox.func @co(%arg0: !co.routine) -> i32 {
// CHECK-NEXT: %[[R:.*]] = co.get_results %arg0 : i32{{$}}
// CHECK-NEXT: %[[N0:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT: co.await %arg0 : (!co.routine) -> (){{$}}
// CHECK-NEXT: %[[N1:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT: "test.use"(%[[N0]], %[[N1]])
// CHECK-NEXT: brox.return %[[R]] : i32
brox.func @co(%h: !co.routine) -> i32 {
  %r:2 = co.get_results %h : !brox.none, i32
  %a = co.await %h : (!co.routine) -> !brox.none
  "test.use"(%r#0, %a) : (!brox.none, !brox.none) -> ()
  brox.return %r#1 : i32
}
