// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// Struct values over literal element lists.

// CHECK-LABEL: func.func @values
// CHECK-SAME: (%[[A:.*]]: i32, %[[B:.*]]: i64)
func.func @values(%a: i32, %b: i64) {
  // CHECK: %[[S:.*]] = brox.struct.create(%[[A]], %[[B]]) : !brox.struct<(i32, i64)>{{$}}
  // GENERIC: "brox.struct.create"(%{{.*}}, %{{.*}}) : (i32, i64) -> !brox.struct<(i32, i64)>
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  // CHECK: brox.struct.create() : !brox.struct<()>{{$}}
  %empty = brox.struct.create() : !brox.struct<()>
  // Discardable attributes stay in the dictionary.
  // CHECK: brox.struct.create(%[[A]]) {note = "x"} : !brox.struct<(i32)>{{$}}
  %one = brox.struct.create(%a) {note = "x"} : !brox.struct<(i32)>
  // CHECK: %{{.*}} = brox.struct.extract %[[S]][1] : <(i32, i64)>{{$}}
  // GENERIC: "brox.struct.extract"(%{{.*}}) <{index = 1 : index}> : (!brox.struct<(i32, i64)>) -> i64
  %e = brox.struct.extract %s[1] : <(i32, i64)>
  // The full type is accepted too and printed stripped.
  // CHECK: brox.struct.extract %[[S]][0] {note = 1 : i32} : <(i32, i64)>{{$}}
  %e0 = brox.struct.extract %s[0] {note = 1 : i32} : !brox.struct<(i32, i64)>
  // CHECK: brox.struct.replace %[[A]], %[[S]][0] : !brox.struct<(i32, i64)>{{$}}
  // GENERIC: "brox.struct.replace"(%{{.*}}, %{{.*}}) <{index = 0 : index}> : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>
  %r = brox.struct.replace %a, %s[0] : !brox.struct<(i32, i64)>
  // The extracted value has the element type.
  // CHECK: brox.struct.replace %{{.*}}, %[[S]][1] : !brox.struct<(i32, i64)>{{$}}
  %r1 = brox.struct.replace %e, %s[1] : !brox.struct<(i32, i64)>
  return
}

// Parametric indices and parametric structs, as in generator bodies.

// CHECK-LABEL: func.func @parametric
func.func @parametric(%s: !brox.struct<(i32, i64)>, %ps: !brox.struct<L>) {
  // A parameter index gives a parameter type standing for the element.
  // CHECK: %[[E:.*]] = brox.struct.extract %{{.*}}[N] : <(i32, i64)>{{$}}
  // GENERIC: "brox.struct.extract"(%{{.*}}) <{index = #brox.param.decl.ref<"N"> : index}> : (!brox.struct<(i32, i64)>) -> !brox.param<#brox.param_list.get<:param_list<type> [i32, i64], N>>
  %e = brox.struct.extract %s[N] : <(i32, i64)>
  // CHECK: %[[F:.*]] = brox.struct.extract %[[PS:.*]][1] : <L>{{$}}
  // GENERIC: "brox.struct.extract"(%{{.*}}) <{index = 1 : index}> : (!brox.struct<L>) -> !brox.param<#brox.param_list.get<:param_list<type> L, 1>>
  %f = brox.struct.extract %ps[1] : <L>
  // A replace in a parametric struct takes the parameter type of the
  // element, so its text reads back.
  // CHECK: brox.struct.replace %[[F]], %[[PS]][1] : !brox.struct<L>{{$}}
  // GENERIC: "brox.struct.replace"(%{{.*}}, %{{.*}}) <{index = 1 : index}> : (!brox.param<#brox.param_list.get<:param_list<type> L, 1>>, !brox.struct<L>) -> !brox.struct<L>
  %r = brox.struct.replace %f, %ps[1] : !brox.struct<L>
  return
}

// Struct addresses.

// CHECK-LABEL: func.func @addresses
func.func @addresses(%p: !brox.pointer<!brox.struct<(i32, i64)>>,
                     %q: !brox.pointer<!brox.struct<(i32, i64)>, 3, nonnull>,
                     %pp: !brox.pointer<!brox.struct<L>>,
                     %pt: !brox.pointer<!brox.param<T>>,
                     %ps: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>,
                     %pk: !brox.struct<(i32, !brox.pointer<i64>) memoryOnly align(8)>,
                     %pack: !brox.struct<L isParamPack>) {
  // The derived field pointer is left out.
  // CHECK: brox.struct.gep %{{.*}}[1] : <struct<(i32, i64)>>{{$}}
  // GENERIC: "brox.struct.gep"(%{{.*}}) <{index = 1 : index}> : (!brox.pointer<struct<(i32, i64)>>) -> !brox.pointer<i64>
  %g1 = brox.struct.gep %p[1] : <!brox.struct<(i32, i64)>>
  // A field keeps the container's address space and non-null flag.
  // CHECK: brox.struct.gep %{{.*}}[0] : <struct<(i32, i64)>, 3, nonnull>{{$}}
  // GENERIC: -> !brox.pointer<i32, 3, nonnull>
  %g2 = brox.struct.gep %q[0] : <!brox.struct<(i32, i64)>, 3, nonnull>
  // Any other result type is written.
  // CHECK: brox.struct.gep %{{.*}}[1] : <struct<(i32, i64)>> -> <P>{{$}}
  %g3 = brox.struct.gep %p[1] : <!brox.struct<(i32, i64)>> -> <!brox.param<P>>
  // CHECK: brox.struct.gep %{{.*}}[N] : <struct<(i32, i64)>> -> <i8>{{$}}
  %g4 = brox.struct.gep %p[N] : <!brox.struct<(i32, i64)>> -> <i8>
  // CHECK: brox.struct.gep %{{.*}}[1] : <struct<L>> -> <i8>{{$}}
  %g5 = brox.struct.gep %pp[1] : <!brox.struct<L>> -> <i8>
  // CHECK: brox.struct.gep %{{.*}}[N] {note} : <T> -> <i16>{{$}}
  %g6 = brox.struct.gep %pt[N] {note} : <!brox.param<T>> -> <i16>
  // CHECK: brox.struct.gep %{{.*}}[0] : <i32> -> <i32>{{$}}
  %i = "test.value"() : () -> !brox.pointer<i32>
  %g7 = brox.struct.gep %i[0] : <i32> -> <i32>
  // CHECK: brox.struct.load_indirect %{{.*}} : <(pointer<i32>, pointer<i64>)>{{$}}
  // GENERIC: "brox.struct.load_indirect"(%{{.*}}) : (!brox.struct<(pointer<i32>, pointer<i64>)>) -> !brox.struct<(i32, i64)>
  %l1 = brox.struct.load_indirect %ps : <(!brox.pointer<i32>, !brox.pointer<i64>)>
  // Not every element is a pointer: the list stays an expression, and the
  // memory-only flag and the alignment are not carried over.
  // CHECK: brox.struct.load_indirect %{{.*}} {note} : <(i32, pointer<i64>) memoryOnly align(8)>{{$}}
  // GENERIC: -> !brox.struct<variadic_ptrremove_map([i32, pointer<i64>])>{{$}}
  %l2 = brox.struct.load_indirect %pk {note} : !brox.struct<(i32, !brox.pointer<i64>) memoryOnly align(8)>
  // A pack stays a pack.
  // CHECK: brox.struct.load_indirect %{{.*}} : <L isParamPack>{{$}}
  // GENERIC: -> !brox.struct<variadic_ptrremove_map(L) isParamPack>{{$}}
  %l3 = brox.struct.load_indirect %pack : <L isParamPack>
  return
}
