// The pointer type: the address space is an index value in the shared
// value syntax and 0 is left out, "nonnull" and the address space may come
// in any order and print address space first, the last address space
// written counts, and a pointee uses the short form of types. Every form reads back to the same type, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.pointer<i8>
// CHECK-SAME: b = !brox.pointer<i8, 2, nonnull>
// CHECK-SAME: c = !brox.pointer<scalar<si32>, 5>
// CHECK-SAME: d = !brox.pointer<f32, AS, nonnull>
// CHECK-SAME: e = !brox.pointer<pointer<index, 4294967295>>
// CHECK-SAME: f = !brox.pointer<simd<4, f32>, 3, nonnull>
// CHECK-SAME: g = !brox.pointer<i8, nonnull>
// CHECK-SAME: h = !brox.pointer<type>
"test.op"() {a = !brox.pointer<i8, 0>, b = !brox.pointer<i8, nonnull, 2>, c = !brox.pointer<!brox.scalar<si32>, 3, 5>, d = !brox.pointer<f32, #brox.param.decl.ref<"AS"> : index, nonnull>, e = !brox.pointer<!brox.pointer<index, 4294967295>>, f = !brox.pointer<!brox.simd<4, f32>, 3, nonnull>, g = !brox.pointer<i8, nonnull, nonnull>, h = !brox.pointer<type>} : () -> ()

// A bare function type as a pointee keeps its own keyword, so it reads back
// as the same function type.
// CHECK: "test.op"() {a = !brox.pointer<function_type<(i32) -> i64>>, b = !brox.pointer<function_type<() -> ()>>} : () -> ()
"test.op"() {a = !brox.pointer<function_type<(i32) -> i64>>, b = !brox.pointer<function_type<() -> ()>>} : () -> ()

// Address spaces that are references and expressions. A parameter named
// like the flag is quoted, so it does not read back as the flag.
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.pointer<i8, *"nonnull">
// CHECK-SAME: b = !brox.pointer<i8, *"nonnull", nonnull>
// CHECK-SAME: c = !brox.pointer<i8, to_builtin(:scalar<index> add(from_builtin(AS), 1)), nonnull>
// CHECK-SAME: d = !brox.pointer<i8, *(1,0)>
// CHECK-SAME: e = !brox.pointer<i8, 7>
// CHECK-SAME: f = !brox.pointer<i8>
"test.op"() {a = !brox.pointer<i8, *"nonnull">, b = !brox.pointer<i8, nonnull, *"nonnull">, c = !brox.pointer<i8, nonnull, add(AS, 1)>, d = !brox.pointer<i8, *(1,0)>, e = !brox.pointer<i8, add(3, 4)>, f = !brox.pointer<i8, AS, 0>} : () -> ()

// A pointee that is a type parameter is written as its value, bare or in
// full, and prints bare.
// CHECK: "test.op"() {a = !brox.pointer<T>, b = !brox.pointer<T, 3, nonnull>, c = !brox.pointer<T>, d = !brox.pointer<pointer<T>>} : () -> ()
"test.op"() {a = !brox.pointer<T>, b = !brox.pointer<T, nonnull, 3>, c = !brox.pointer<!brox.param<T>>, d = !brox.pointer<!brox.pointer<T>>} : () -> ()
