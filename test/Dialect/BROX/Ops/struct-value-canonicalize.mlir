// RUN: zarn-opt %s -allow-unregistered-dialect -canonicalize -split-input-file | FileCheck %s

// Constant elements build a struct constant; no elements the empty one.
// CHECK-LABEL: func.func @create_constant
// CHECK-DAG: %[[S:.*]] = brox.param.constant: struct<(i32, i64)> = <{ 7, 9 }>
// CHECK-DAG: %[[E:.*]] = brox.param.constant: struct<()> = <{  }>
// CHECK-NOT: brox.struct.create
// CHECK: return %[[S]], %[[E]]
func.func @create_constant() -> (!brox.struct<(i32, i64)>, !brox.struct<()>) {
  %a = brox.param.constant: i32 = <7>
  %b = brox.param.constant: i64 = <9>
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %e = brox.struct.create() : !brox.struct<()>
  return %s, %e : !brox.struct<(i32, i64)>, !brox.struct<()>
}

// -----

// One element not constant: the create stays.
// CHECK-LABEL: func.func @create_partly_constant
// CHECK: %[[S:.*]] = brox.struct.create(%{{.*}}, %arg0) : !brox.struct<(i32, i64)>{{$}}
// CHECK: return %[[S]]
func.func @create_partly_constant(%b: i64) -> !brox.struct<(i32, i64)> {
  %a = brox.param.constant: i32 = <7>
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  return %s : !brox.struct<(i32, i64)>
}

// -----

// The extractions 0, 1, 2 of one struct of the same type rebuild it; a
// field from another struct, or a container of another struct type with the
// same fields, does not.
// CHECK-LABEL: func.func @trivial_copy
// CHECK-SAME: (%[[S:[^:]*]]: !brox.struct<(i8, i64, i32)>, %[[T:[^:]*]]: !brox.struct<(i8, i64, i32)>, %[[M:[^:]*]]: !brox.struct<(i8, i64, i32) memoryOnly align(16)>)
// CHECK: %[[MIX:.*]] = brox.struct.create(%{{.*}}, %{{.*}}, %{{.*}}) : !brox.struct<(i8, i64, i32)>{{$}}
// CHECK: %[[OTHER:.*]] = brox.struct.create(%{{.*}}, %{{.*}}, %{{.*}}) : !brox.struct<(i8, i64, i32)>{{$}}
// CHECK-NEXT: return %[[S]], %[[MIX]], %[[OTHER]]
func.func @trivial_copy(%s: !brox.struct<(i8, i64, i32)>, %t: !brox.struct<(i8, i64, i32)>,
                        %m: !brox.struct<(i8, i64, i32) memoryOnly align(16)>)
    -> (!brox.struct<(i8, i64, i32)>, !brox.struct<(i8, i64, i32)>, !brox.struct<(i8, i64, i32)>) {
  %s0 = brox.struct.extract %s[0] : <(i8, i64, i32)>
  %s1 = brox.struct.extract %s[1] : <(i8, i64, i32)>
  %s2 = brox.struct.extract %s[2] : <(i8, i64, i32)>
  %t1 = brox.struct.extract %t[1] : <(i8, i64, i32)>
  %copy = brox.struct.create(%s0, %s1, %s2) : !brox.struct<(i8, i64, i32)>
  %mix = brox.struct.create(%s0, %t1, %s2) : !brox.struct<(i8, i64, i32)>
  %m0 = brox.struct.extract %m[0] : <(i8, i64, i32) memoryOnly align(16)>
  %m1 = brox.struct.extract %m[1] : <(i8, i64, i32) memoryOnly align(16)>
  %m2 = brox.struct.extract %m[2] : <(i8, i64, i32) memoryOnly align(16)>
  %other = brox.struct.create(%m0, %m1, %m2) : !brox.struct<(i8, i64, i32)>
  return %copy, %mix, %other : !brox.struct<(i8, i64, i32)>, !brox.struct<(i8, i64, i32)>, !brox.struct<(i8, i64, i32)>
}

// -----

// Fields in another order are no copy.
// CHECK-LABEL: func.func @reordered
// CHECK: %[[R:.*]] = brox.struct.create
// CHECK: return %[[R]]
func.func @reordered(%s: !brox.struct<(i32, i32)>) -> !brox.struct<(i32, i32)> {
  %s0 = brox.struct.extract %s[0] : <(i32, i32)>
  %s1 = brox.struct.extract %s[1] : <(i32, i32)>
  %r = brox.struct.create(%s1, %s0) : !brox.struct<(i32, i32)>
  return %r : !brox.struct<(i32, i32)>
}

// -----

// Extraction from a constant gives the element; from a create, its operand.
// CHECK-LABEL: func.func @extract
// CHECK-SAME: (%[[A:[^:]*]]: i32, %[[B:[^:]*]]: i64)
// CHECK-DAG: %[[NINE:.*]] = brox.param.constant: i64 = <9>
// CHECK-NOT: brox.struct.extract
// CHECK: return %[[NINE]], %[[A]], %[[B]]
func.func @extract(%a: i32, %b: i64) -> (i64, i32, i64) {
  %c = brox.param.constant: !brox.struct<(i32, i64)> = <#brox.struct<7, 9> : !brox.struct<(i32, i64)>>
  %e = brox.struct.extract %c[1] : <(i32, i64)>
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %f = brox.struct.extract %s[0] : <(i32, i64)>
  %g = brox.struct.extract %s[1] : <(i32, i64)>
  return %e, %f, %g : i64, i32, i64
}

// -----

// A parameter index, or a constant whose struct type is not resolved, is
// not folded.
// CHECK-LABEL: func.func @extract_unresolved
// CHECK: %[[U:.*]] = brox.param.constant: struct<L> = <*?>
// CHECK: %[[C:.*]] = brox.param.constant: struct<(i32, i64)> = <{ 7, 9 }>
// CHECK: %[[N:.*]] = brox.struct.extract %[[C]][N] : <(i32, i64)>{{$}}
// CHECK: %[[X:.*]] = brox.struct.extract %[[U]][1] : <L>{{$}}
// CHECK: %[[Y:.*]] = brox.struct.extract %[[U]][4294967296] : <L>{{$}}
// CHECK: "test.use"(%[[N]], %[[X]], %[[Y]])
func.func @extract_unresolved() {
  %c = brox.param.constant: !brox.struct<(i32, i64)> = <#brox.struct<7, 9> : !brox.struct<(i32, i64)>>
  %n = brox.struct.extract %c[N] : <(i32, i64)>
  %u = brox.param.constant: !brox.struct<L> = <#brox.unknown : !brox.struct<L>>
  %x = brox.struct.extract %u[1] : <L>
  %y = brox.struct.extract %u[4294967296] : <L>
  "test.use"(%n, %x, %y) : (!brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>>, !brox.param<#brox.param_list.get<:param_list<!brox.type> L, 1>>, !brox.param<#brox.param_list.get<:param_list<!brox.type> L, 4294967296>>) -> ()
  return
}

// -----

// A constant replacement in a struct constant gives a new struct constant.
// CHECK-LABEL: func.func @replace
// CHECK-DAG: %[[R:.*]] = brox.param.constant: struct<(i32, i64)> = <{ 7, 5 }>
// CHECK-DAG: %[[P:.*]] = brox.struct.replace %{{.*}}, %arg0[1] : !brox.struct<(i32, i64)>{{$}}
// CHECK-NOT: brox.struct.replace
// CHECK: return %[[R]], %[[P]]
func.func @replace(%s: !brox.struct<(i32, i64)>) -> (!brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>) {
  %c = brox.param.constant: !brox.struct<(i32, i64)> = <#brox.struct<7, 9> : !brox.struct<(i32, i64)>>
  %v = brox.param.constant: i64 = <5>
  %r = brox.struct.replace %v, %c[1] : !brox.struct<(i32, i64)>
  // The container is not constant: no fold.
  %p = brox.struct.replace %v, %s[1] : !brox.struct<(i32, i64)>
  return %r, %p : !brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>
}

// -----

// A field address of the container's own type is the container; any other
// stays.
// CHECK-LABEL: func.func @gep
// CHECK-SAME: (%[[I:[^:]*]]: !brox.pointer<i32>, %[[P:[^:]*]]: !brox.pointer<struct<(i32, i64)>>)
// CHECK-NEXT: %[[G:.*]] = brox.struct.gep %[[P]][0] : <struct<(i32, i64)>>{{$}}
// CHECK-NEXT: return %[[I]], %[[G]]
func.func @gep(%i: !brox.pointer<i32>, %p: !brox.pointer<!brox.struct<(i32, i64)>>)
    -> (!brox.pointer<i32>, !brox.pointer<i32>) {
  %same = brox.struct.gep %i[0] : <i32> -> <i32>
  %field = brox.struct.gep %p[0] : <!brox.struct<(i32, i64)>>
  return %same, %field : !brox.pointer<i32>, !brox.pointer<i32>
}
