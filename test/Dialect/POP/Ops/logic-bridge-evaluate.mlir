// Both compile-time interpreters run comparisons, i1 logic, the builtin
// bridges and the dtype codes to the same results: the parametric one, and
// the bytecode one with concrete=true.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Signedness by dtype, NaN unordered, +0 equal to -0, false below true.
// expected-remark @+1 {{results: #brox.simd<true, false> : !brox.simd<2, bool>, #brox<simd false> : !brox.simd<2, bool>, #brox.simd<false, false, true> : !brox.simd<3, bool>, #brox.simd<true, true, false> : !brox.simd<3, bool>, #brox<simd false> : !brox.simd<3, bool>, #brox<simd true> : !brox.scalar<bool>, #brox<simd false> : !brox.scalar<bool>}}
brox.func @compare() -> (!brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<3, bool>, !brox.simd<3, bool>, !brox.simd<3, bool>, !brox.scalar<bool>, !brox.scalar<bool>) attributes {test.evaluate} {
  %a = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<-1, 2>>
  %b = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<1, 1>>
  %0 = pop.cmp lt(%a, %b) : <2, si8>
  %ua = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<255, 2>>
  %ub = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<1, 1>>
  %1 = pop.cmp lt(%ua, %ub) : <2, ui8>
  %n = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"nan", "1.0", "0.0">>
  %m = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"nan", "nan", "-0.0">>
  %2 = pop.cmp eq(%n, %m) : <3, f32>
  %3 = pop.cmp ne(%n, %m) : <3, f32>
  %4 = pop.cmp lt(%n, %m) : <3, f32>
  %f = brox.param.constant: !brox.scalar<bool> = <#brox<simd false>>
  %t = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
  %5 = pop.cmp lt(%f, %t) : <1, bool>
  %6 = pop.cmp ge(%f, %t) : <1, bool>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<3, bool>, !brox.simd<3, bool>, !brox.simd<3, bool>, !brox.scalar<bool>, !brox.scalar<bool>
}

// -----

// The interpreters' target is 64 bits wide: 2^32 < 1 is false there.
// expected-remark @+1 {{results: #brox<simd false> : !brox.scalar<bool>, #brox<simd true> : !brox.scalar<bool>}}
brox.func @compare_index() -> (!brox.scalar<bool>, !brox.scalar<bool>) attributes {test.evaluate} {
  %a = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967296>>
  %b = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %0 = pop.cmp lt(%a, %b) : <1, index>
  %ua = brox.param.constant: !brox.scalar<uindex> = <#brox<simd 18446744073709551615>>
  %ub = brox.param.constant: !brox.scalar<uindex> = <#brox<simd 1>>
  %1 = pop.cmp gt(%ua, %ub) : <1, uindex>
  brox.return %0, %1 : !brox.scalar<bool>, !brox.scalar<bool>
}

// -----

// expected-remark @+1 {{results: true, false, true, false, true, false}}
brox.func @logic() -> (i1, i1, i1, i1, i1, i1) attributes {test.evaluate} {
  %t = brox.param.constant: i1 = <1>
  %f = brox.param.constant: i1 = <0>
  %0 = pop.and %t, %t
  %1 = pop.and %t, %f
  %2 = pop.or %f, %t
  %3 = pop.or %f, %f
  %4 = pop.xor %t, %f
  %5 = pop.xor %t, %t
  brox.return %0, %1, %2, %3, %4, %5 : i1, i1, i1, i1, i1, i1
}

// -----

// Builtin values cross into SIMD form and back.
// expected-remark @+1 {{results: #brox<simd 7> : !brox.scalar<si32>, 7 : i32, #brox<simd 5> : !brox.scalar<uindex>, #brox.simd<false, true> : !brox.simd<2, bool>, #brox<simd "1.5"> : !brox.scalar<f32>, 1 : index}}
brox.func @bridges() -> (!brox.scalar<si32>, i32, !brox.scalar<uindex>, !brox.simd<2, bool>, !brox.scalar<f32>, index) attributes {test.evaluate} {
  %i = brox.param.constant: i32 = <7>
  %0 = pop.cast_from_builtin %i : i32 to !brox.scalar<si32>
  %1 = pop.cast_to_builtin %0 : !brox.scalar<si32> to i32
  %five = brox.param.constant: index = <5>
  %2 = pop.cast_from_builtin %five : index to !brox.scalar<uindex>
  %bits = brox.param.constant: vector<2xi1> = <#Q.dense_array<false, true>>
  %3 = pop.cast_from_builtin %bits : vector<2xi1> to !brox.simd<2, bool>
  %h = brox.param.constant: f32 = <1.5>
  %4 = pop.cast_from_builtin %h : f32 to !brox.scalar<f32>
  %s = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %5 = pop.cast_to_builtin %s : !brox.scalar<index> to index
  brox.return %0, %1, %2, %3, %4, %5 : !brox.scalar<si32>, i32, !brox.scalar<uindex>, !brox.simd<2, bool>, !brox.scalar<f32>, index
}

// -----

// expected-remark @+1 {{results: 81 : ui8, 139 : ui8, 3 : ui8, #brox.dtype.constant<si8> : !brox.dtype}}
brox.func @dtype_codes() -> (ui8, ui8, ui8, !brox.dtype) attributes {test.evaluate} {
  %f32 = brox.param.constant: !brox.dtype = <#brox.dtype.constant<f32>>
  %0 = pop.dtype.to_ui8 %f32
  %si32 = brox.param.constant: !brox.dtype = <#brox.dtype.constant<si32>>
  %1 = pop.dtype.to_ui8 %si32
  %index = brox.param.constant: !brox.dtype = <#brox.dtype.constant<index>>
  %2 = pop.dtype.to_ui8 %index
  %c135 = brox.param.constant: ui8 = <135>
  %3 = pop.dtype.from_ui8 %c135
  brox.return %0, %1, %2, %3 : ui8, ui8, ui8, !brox.dtype
}

// -----

// A byte that names no dtype does not fold, so it cannot run.
// expected-error @+1 {{failed to interpret function @bad_code}}
brox.func @bad_code() -> !brox.dtype attributes {test.evaluate} {
  %c = brox.param.constant: ui8 = <200>
  // expected-note @+1 {{failed to fold operation pop.dtype.from_ui8(200 : ui8)}}
  %0 = pop.dtype.from_ui8 %c
  brox.return %0 : !brox.dtype
}

// -----

// A comparison of a value that is no constant has no answer in either
// interpreter.
// expected-error @+1 {{failed to interpret function @cmp_symbolic}}
brox.func @cmp_symbolic(%x: !brox.scalar<si32>) -> !brox.scalar<bool> attributes {test.evaluate, test.args = [#brox.param.decl.ref<"X"> : !brox.scalar<si32>]} {
  %one = brox.param.constant: !brox.scalar<si32> = <#brox<simd 1>>
  // expected-note @+2 {{failed to interpret operation pop.cmp{pred: #brox<cmp_pred lt>}(#brox.param.decl.ref<"X"> : !brox.scalar<si32>, #brox<simd 1> : !brox.scalar<si32>)}}
  // expected-note @+1 {{failed to interpret pop.cmp}}
  %0 = pop.cmp lt(%x, %one) : <1, si32>
  brox.return %0 : !brox.scalar<bool>
}

// -----

// The no-alias cast has neither hooks nor a fold: it cannot run at compile
// time.
// expected-error @+1 {{failed to interpret function @noalias}}
brox.func @noalias(%p: !brox.pointer<i32>) -> !brox.pointer<i32> attributes {test.evaluate, test.args = [#brox.param.decl.ref<"P"> : !brox.pointer<i32>]} {
  // expected-note @+1 {{failed to fold operation pop.noalias_pointer_cast(#brox.param.decl.ref<"P"> : !brox.pointer<i32>)}}
  %0 = pop.noalias_pointer_cast %p : <i32>
  brox.return %0 : !brox.pointer<i32>
}
