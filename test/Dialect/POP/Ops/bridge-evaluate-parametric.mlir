// The parametric interpreter converts builtin constants into the SIMD type
// that the parameters make of the result type; a constant the substituted
// type cannot hold fails.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics

// Each non-zero integer is true.
// expected-remark @+1 {{results: #brox.simd<false, true> : !brox.simd<2, bool>}}
brox.generator @to_bool<D: !brox.dtype>() -> !brox.simd<2, #brox.param.decl.ref<"D"> : !brox.dtype> attributes {test.evaluate, test.params = [#brox.dtype.constant<bool> : !brox.dtype]} {
  %v = brox.param.constant: vector<2xi8> = <#Q.dense_array<0, 2>>
  %0 = pop.cast_from_builtin %v : vector<2xi8> to !brox.simd<2, #brox.param.decl.ref<"D"> : !brox.dtype>
  brox.return %0 : !brox.simd<2, #brox.param.decl.ref<"D"> : !brox.dtype>
}

// -----

// uindex and address read an index like index does.
// expected-remark @+1 {{results: #brox<simd 9> : !brox.scalar<uindex>, #brox<simd 9> : !brox.scalar<address>}}
brox.generator @index_like<U: !brox.dtype, A: !brox.dtype>() -> (!brox.simd<1, #brox.param.decl.ref<"U"> : !brox.dtype>, !brox.simd<1, #brox.param.decl.ref<"A"> : !brox.dtype>) attributes {test.evaluate, test.params = [#brox.dtype.constant<uindex> : !brox.dtype, #brox.dtype.constant<address> : !brox.dtype]} {
  %i = brox.param.constant: index = <9>
  %0 = pop.cast_from_builtin %i : index to !brox.simd<1, #brox.param.decl.ref<"U"> : !brox.dtype>
  %1 = pop.cast_from_builtin %i : index to !brox.simd<1, #brox.param.decl.ref<"A"> : !brox.dtype>
  brox.return %0, %1 : !brox.simd<1, #brox.param.decl.ref<"U"> : !brox.dtype>, !brox.simd<1, #brox.param.decl.ref<"A"> : !brox.dtype>
}

// -----

// An i32 constant is no f32, whatever the parameter made of the type.
// expected-error @+1 {{failed to interpret function @mismatch}}
brox.generator @mismatch<D: !brox.dtype>() -> !brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype> attributes {test.evaluate, test.params = [#brox.dtype.constant<f32> : !brox.dtype]} {
  %i = brox.param.constant: i32 = <3>
  // expected-note @+2 {{failed to interpret operation pop.cast_from_builtin(3 : i32)}}
  // expected-note @+1 {{failed to interpret pop.cast_from_builtin}}
  %0 = pop.cast_from_builtin %i : i32 to !brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype>
  brox.return %0 : !brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype>
}

// -----

// Three elements do not fill a SIMD value of two.
// expected-error @+1 {{failed to interpret function @count_mismatch}}
brox.generator @count_mismatch<N: index>() -> !brox.simd<#brox.param.decl.ref<"N"> : index, si32> attributes {test.evaluate, test.params = [2 : index]} {
  %v = brox.param.constant: vector<3xi32> = <#Q.dense_array<1, 2, 3>>
  // expected-note @+2 {{failed to interpret operation pop.cast_from_builtin(#Q.dense_array<1, 2, 3> : vector<3xi32>)}}
  // expected-note @+1 {{failed to interpret pop.cast_from_builtin}}
  %0 = pop.cast_from_builtin %v : vector<3xi32> to !brox.simd<#brox.param.decl.ref<"N"> : index, si32>
  brox.return %0 : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>
}
