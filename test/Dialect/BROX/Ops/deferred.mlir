// Operations kept until their parameters are known: their text and every
// round trip; absent parts print nothing.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: test_hlcf.func {
// CHECK: %[[V:.*]]:2 = "test.values"() : () -> (i32, i64)
// No operands, no results, no properties.
// CHECK: brox.deferred "test_hlcf.return" {}{{$}}
// Operands (one result of a multi-result value), attributes holding
// parameter expressions, discardable attributes, results, properties.
// CHECK: %{{.*}} = brox.deferred "brox.rebind"(%[[V]]#1 : i64) {width = #brox.param.decl.ref<"N"> : index} {note = "kept"} : !brox.scalar<si32> properties {extra = 1 : i64}{{$}}
// CHECK: %{{.*}}:2 = brox.deferred "brox.rebind"(%[[V]]#0, %[[V]]#0 : i32, i32) {} : i32, i64{{$}}
// CHECK: brox.deferred "brox.rebind" {} properties unit{{$}}
// GENERIC-LABEL: "test_hlcf.func"() ({
// GENERIC: "brox.deferred"() <{opAttrs = {}, opName = "test_hlcf.return"}> : () -> ()
// GENERIC: "brox.deferred"(%{{.*}}#1) <{opAttrs = {width = #brox.param.decl.ref<"N"> : index}, opName = "brox.rebind", opProperties = {extra = 1 : i64}}> {note = "kept"} : (i64) -> !brox.scalar<si32>
// GENERIC: "brox.deferred"(%{{.*}}#0, %{{.*}}#0) <{opAttrs = {}, opName = "brox.rebind"}> : (i32, i32) -> (i32, i64)
// GENERIC: "brox.deferred"() <{opAttrs = {}, opName = "brox.rebind", opProperties}> : () -> ()
test_hlcf.func {
  %v:2 = "test.values"() : () -> (i32, i64)
  brox.deferred "test_hlcf.return" {}
  %0 = brox.deferred "brox.rebind"(%v#1 : i64) {width = #brox.param.decl.ref<"N"> : index} {note = "kept"} : !brox.scalar<si32> properties {extra = 1}
  %1:2 = brox.deferred "brox.rebind"(%v#0, %v#0 : i32, i32) {} : i32, i64
  brox.deferred "brox.rebind" {} properties unit
  test_hlcf.return
}

// Properties given only in the dictionary are the operation's properties.
// CHECK-LABEL: test_hlcf.func {
// CHECK: brox.deferred "brox.rebind" {} properties [1, 2]{{$}}
test_hlcf.func {
  brox.deferred "brox.rebind" {} {opProperties = [1, 2]}
  test_hlcf.return
}

// A template names its operation as text with placeholders, parsed only
// when elaboration knows the parameters: it verifies as it stands.
// CHECK-LABEL: test_hlcf.func {
// CHECK: brox.deferred "index.add %arg<0>, %param<0>"(%{{.*}} : index) {fstring_params = [3 : index]} : index{{$}}
test_hlcf.func {
  %i = "test.index"() : () -> index
  %0 = brox.deferred "index.add %arg<0>, %param<0>"(%i : index) {fstring_params = [3 : index]} : index
  test_hlcf.return
}
