// The SIMD type: count and dtype are values in the shared value syntax
// (constants, parameter names, positional references, expressions), a
// constant dtype prints by name; a one-element SIMD prints
// as "scalar". Every form reads back to the same type, also through
// bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.simd<4, f32>
// CHECK-SAME: b = !brox.scalar<si32>
// CHECK-SAME: c = !brox.simd<0, complex<f32>>
// CHECK-SAME: d = !brox.simd<65536, ui4>
// CHECK-SAME: e = !brox.simd<N, bool>
// CHECK-SAME: f = !brox.simd<8, D>
// CHECK-SAME: g = !brox.simd<3, uindex>
// CHECK-SAME: h = !brox.scalar<address>
"test.op"() {a = !brox.simd<4, f32>, b = !brox.simd<1, si32>, c = !brox.simd<0, complex<f32>>, d = !brox.simd<65536, ui4>, e = !brox.simd<#brox.param.decl.ref<"N"> : index, bool>, f = !brox.simd<8, #brox.param.decl.ref<"D"> : !brox.dtype>, g = !brox.simd<3, uindex>, h = !brox.simd<1, address>} : () -> ()

// A constant dtype written in full is the same type as its name.
// CHECK: "test.op"() {a = !brox.simd<2, si8>} : () -> ()
"test.op"() {a = !brox.simd<2, #brox.dtype.constant<si8> : !brox.dtype>} : () -> ()

// A count written in full is the same value as in the short syntax.
// CHECK: "test.op"() {a = !brox.simd<N, si8>, b = !brox.simd<N, si8>} : () -> ()
"test.op"() {a = !brox.simd<#brox.param.decl.ref<"N"> : index, si8>, b = !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<si8> : !brox.dtype>} : () -> ()

// Counts that are references and expressions; names that a keyword would
// claim elsewhere are plain names here, names that are no identifier are
// quoted, and an expression over constants folds to its value. Index
// arithmetic prints in its canonical form, over the scalar of index.
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.simd<*(0,1), f32>
// CHECK-SAME: b = !brox.simd<to_builtin(:scalar<index> add(from_builtin(N), 1)), si32>
// CHECK-SAME: c = !brox.simd<to_builtin(:scalar<index> mul(from_builtin(M), from_builtin(N))), bool>
// CHECK-SAME: d = !brox.simd<*"a b", si8>
// CHECK-SAME: e = !brox.simd<si32, ui8>
// CHECK-SAME: f = !brox.simd<nonnull, f64>
// CHECK-SAME: g = !brox.simd<6, si16>
// CHECK-SAME: h = !brox.simd<*?, si8>
"test.op"() {a = !brox.simd<*(0, 1), f32>, b = !brox.simd<add(N, 1), si32>, c = !brox.simd<mul(N, M), bool>, d = !brox.simd<*"a b", si8>, e = !brox.simd<si32, ui8>, f = !brox.simd<nonnull, f64>, g = !brox.simd<add(2, 4), si16>, h = !brox.simd<*?, si8>} : () -> ()

// Dtype parameters: a name that is a dtype's is quoted so that it reads back
// as the parameter, and so is the name "complex".
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.simd<4, *"si32">
// CHECK-SAME: b = !brox.simd<4, *"complex">
// CHECK-SAME: c = !brox.simd<N, *(0,1)>
// CHECK-SAME: d = !brox.simd<4, *?>
// CHECK-SAME: e = !brox.simd<4, si33>
// CHECK-SAME: f = !brox.simd<2, complex<f64>>
"test.op"() {a = !brox.simd<4, *"si32">, b = !brox.simd<4, *"complex">, c = !brox.simd<N, *(0, 1)>, d = !brox.simd<4, *?>, e = !brox.simd<4, si33>, f = !brox.simd<2, complex<f64>>} : () -> ()
