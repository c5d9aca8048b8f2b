// Closures: their exact text, the inferred closure types and every round
// trip (text, bytecode, generic form).
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// Captures bind the leading arguments: the rest keep their types and
// conventions, the results stay and the closure is capturing. The callee
// sits right after the name, the operands right after it, and one blank
// always follows the parenthesis.
// CHECK-LABEL: test_hlcf.func {
// CHECK: %[[A:.*]] = "test.value"() : () -> i32
// CHECK: %[[B:.*]] = "test.value"() : () -> i64
// CHECK: brox.create_closure[(i32, i64, f32 owned) throws -> i1: @f](%[[A]], %[[B]]) {{$}}
// CHECK: brox.create_closure[(i32, i64, f32 owned) throws -> i1: @f]() {{$}}
// CHECK: brox.create_closure[(i32, i64, f32 owned) throws -> i1: @f](%[[A]])  {note = "kept"}{{$}}
// GENERIC-LABEL: "test_hlcf.func"() ({
// GENERIC: "brox.create_closure"(%{{.*}}, %{{.*}}) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64, f32 owned) throws -> i1>}> : (i32, i64) -> !brox.generator<(f32 owned) throws|capturing -> i1>
// GENERIC: "brox.create_closure"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64, f32 owned) throws -> i1>}> : () -> !brox.generator<(i32, i64, f32 owned) throws -> i1>
// GENERIC: "brox.create_closure"(%{{.*}}) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64, f32 owned) throws -> i1>}> {note = "kept"} : (i32) -> !brox.generator<(i64, f32 owned) throws|capturing -> i1>
test_hlcf.func {
  %a = "test.value"() : () -> i32
  %b = "test.value"() : () -> i64
  %0 = brox.create_closure[!brox.generator<(i32, i64, f32 owned) throws -> i1>: #brox.symbol.constant<@f>](%a, %b)
  %1 = brox.create_closure[(i32, i64, f32 owned) throws -> i1: @f]()
  %2 = brox.create_closure[(i32, i64, f32 owned) throws -> i1: @f](%a) {note = "kept"}
  test_hlcf.return
}

// The callee's input parameters and parameter metadata stay; its argument
// list loses the bound entries; a by-name callee reads back by name.
// CHECK-LABEL: test_hlcf.func {
// CHECK: brox.create_closure[<index>(i32, i64) -> (): @g](%{{.*}}) {{$}}
// A signature that ends in its argument list is written in full, so that
// the colon after it is not read as the list's type.
// CHECK: brox.create_closure[!brox.generator<(i32, i64) -> () args #brox.pog_list<[<"x", pos_or_kw, not_vararg>, <"y", kw, not_vararg>]>>: @h](%{{.*}}) {{$}}
// CHECK: brox.create_closure[(i32) -> (): f]() {{$}}
// GENERIC-LABEL: "test_hlcf.func"() ({
// GENERIC: -> !brox.generator<<index>(i64) capturing -> ()>
// GENERIC: -> !brox.generator<(i64) capturing -> () args #brox.pog_list<[<"y", kw, not_vararg>]>>
// GENERIC: -> !brox.generator<(i32) -> ()>
test_hlcf.func {
  %a = "test.value"() : () -> i32
  %0 = brox.create_closure[<index>(i32, i64) -> (): @g](%a)
  %1 = brox.create_closure[!brox.generator<(i32, i64) -> () args #brox.pog_list<[<"x", pos_or_kw, not_vararg>, <"y", kw, not_vararg>]>>: @h](%a)
  %2 = brox.create_closure[(i32) -> (): f]()
  test_hlcf.return
}

// An explicit result type that equals the inferred one is accepted.
// CHECK-LABEL: test_hlcf.func {
// CHECK: brox.create_closure[(i32, !brox.pointer<i8> mut) -> i64: @k](%{{.*}}) {{$}}
// GENERIC-LABEL: "test_hlcf.func"() ({
// GENERIC: : (i32) -> !brox.generator<(!brox.pointer<i8> mut) capturing -> i64>
test_hlcf.func {
  %a = "test.value"() : () -> i32
  %0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@k> : !brox.generator<(i32, !brox.pointer<i8> mut) -> i64>}> : (i32) -> !brox.generator<(!brox.pointer<i8> mut) capturing -> i64>
  test_hlcf.return
}

// Staged closures: the signature names the body's arguments, the body's
// returns give the signature's results.
// CHECK-LABEL: test_hlcf.func {
// CHECK: %{{.*}} = brox.stage_closure = (%[[X:.*]]: i32, %{{.*}}: !brox.pointer<i8> mut) -> i32 {{{$}}
// CHECK-NEXT: brox.return %[[X]] : i32{{$}}
// CHECK-NEXT: }{{$}}
// CHECK: %{{.*}} = brox.stage_closure = () async|capturing {{{$}}
// CHECK-NEXT: brox.return{{$}}
// CHECK-NEXT: } {tag = 1 : i64}{{$}}
// GENERIC-LABEL: "test_hlcf.func"() ({
// GENERIC: "brox.stage_closure"() ({
// GENERIC: }) : () -> !brox.generator<(i32, !brox.pointer<i8> mut) -> i32>
// GENERIC: }) {tag = 1 : i64} : () -> !brox.generator<() async|capturing -> ()>
test_hlcf.func {
  %0 = brox.stage_closure = (%x: i32, %y: !brox.pointer<i8> mut) -> i32 {
    brox.return %x : i32
  }
  %1 = brox.stage_closure = () capturing|async {
    brox.return
  } {tag = 1}
  test_hlcf.return
}

// Register stubs: the signature is written short after the colon.
// CHECK-LABEL: test_hlcf.func {
// A stub of the callee's own signature.
// CHECK: brox.create_reg_stub [(i32, !brox.pointer<i8> mut) -> (): @g] : <(i32, !brox.pointer<i8> mut) -> ()>{{$}}
// A pointer to the value the callee takes by read.
// CHECK: brox.create_reg_stub [(i32) -> (): @g] : <(!brox.pointer<i32>) -> ()>{{$}}
// A pointer to a one-element memory-only struct for a pointer to that element.
// CHECK: brox.create_reg_stub [(i32, !brox.pointer<i64> mut) -> (): @g] : <(i32, !brox.pointer<struct<(i64) memoryOnly>> mut) -> ()>{{$}}
// A result slot for the callee's result; none-typed stub results.
// CHECK: brox.create_reg_stub [(i32) -> i64: @g] {note} : <(i32, !brox.pointer<i64> byref_result) -> !brox.none>{{$}}
// Callee and stub both return through memory: no extra slot.
// CHECK: brox.create_reg_stub [(!brox.pointer<i64> byref_result) -> (): @g] : <(!brox.pointer<i64> byref_result) -> ()>{{$}}
// GENERIC-LABEL: "test_hlcf.func"() ({
// GENERIC: "brox.create_reg_stub"() <{callee = #brox.symbol.constant<@g> : !brox.generator<(i32, !brox.pointer<i8> mut) -> ()>}> : () -> !brox.generator<(i32, !brox.pointer<i8> mut) -> ()>
test_hlcf.func {
  %0 = brox.create_reg_stub [(i32, !brox.pointer<i8> mut) -> (): @g] : !brox.generator<(i32, !brox.pointer<i8> mut) -> ()>
  %1 = brox.create_reg_stub [(i32) -> (): @g] : <(!brox.pointer<i32> read) -> ()>
  %2 = brox.create_reg_stub [(i32, !brox.pointer<i64> mut) -> (): @g] : <(i32, !brox.pointer<!brox.struct<(i64) memoryOnly>> mut) -> ()>
  %3 = brox.create_reg_stub [(i32) -> i64: @g] {note} : <(i32, !brox.pointer<i64> byref_result) -> !brox.none>
  %4 = brox.create_reg_stub [(!brox.pointer<i64> byref_result) -> (): @g] : <(!brox.pointer<i64> byref_result) -> ()>
  test_hlcf.return
}

// Closures and stubs of concrete callees stay in concrete functions.
// CHECK-LABEL: brox.func @concrete(%arg0: i32) {
// CHECK: brox.create_closure[(i32) -> (): @f](%arg0) {{$}}
// CHECK: brox.create_reg_stub [(i32) -> (): @g] : <(i32) -> ()>{{$}}
brox.func @concrete(%a: i32) {
  %0 = brox.create_closure[(i32) -> (): @f](%a)
  %1 = brox.create_reg_stub [(i32) -> (): @g] : <(i32) -> ()>
  brox.return
}
