// The parametric interpreter runs the array and SIMD operations on the
// types and indices its bindings give.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics

// expected-remark @+1 {{results: #pop.array<1, 2, 1> : !pop.array<3, index>, 2 : index, #brox<simd 7> : !brox.simd<4, si32>, #pop.array<1, 9> : !pop.array<2, index>}}
brox.generator @bound<N: index, I: index, W: index>(%x: index, %y: index) -> (!pop.array<#brox.param.decl.ref<"N"> : index, index>, index, !brox.simd<#brox.param.decl.ref<"W"> : index, si32>, !pop.array<2, index>) attributes {test.evaluate, test.params = [3 : index, 1 : index, 4 : index], test.args = [1 : index, 2 : index]} {
  %0 = pop.array.repeat [%x, %y] : !pop.array<#brox.param.decl.ref<"N"> : index, index>
  %a = pop.array.create [%x, %y] : !pop.array<2, index>
  %1 = pop.array.get %a[#brox.param.decl.ref<"I"> : index] : !pop.array<2, index>
  %s = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %2 = pop.simd.splat %s : !brox.simd<#brox.param.decl.ref<"W"> : index, si32>
  %nine = brox.param.constant = <9>
  %3 = pop.array.replace %nine, %a[#brox.param.decl.ref<"I"> : index] : !pop.array<2, index>
  brox.return %0, %1, %2, %3 : !pop.array<#brox.param.decl.ref<"N"> : index, index>, index, !brox.simd<#brox.param.decl.ref<"W"> : index, si32>, !pop.array<2, index>
}

// -----

// expected-error @+1 {{failed to interpret function @get_out_of_bounds}}
brox.generator @get_out_of_bounds<I: index>(%x: index) -> index attributes {test.evaluate, test.params = [2 : index], test.args = [1 : index]} {
  %a = pop.array.create [%x, %x] : !pop.array<2, index>
  // expected-note @+2 {{failed to interpret operation pop.array.get}}
  // expected-note @+1 {{out-of-bound array get}}
  %0 = pop.array.get %a[#brox.param.decl.ref<"I"> : index] : !pop.array<2, index>
  brox.return %0 : index
}

// -----

// expected-error @+1 {{failed to interpret function @replace_out_of_bounds}}
brox.generator @replace_out_of_bounds<I: index>(%x: index) -> !pop.array<2, index> attributes {test.evaluate, test.params = [-1 : index], test.args = [1 : index]} {
  %a = pop.array.create [%x, %x] : !pop.array<2, index>
  // expected-note @+2 {{failed to interpret operation pop.array.replace}}
  // expected-note @+1 {{out-of-bound array replace}}
  %0 = pop.array.replace %x, %a[#brox.param.decl.ref<"I"> : index] : !pop.array<2, index>
  brox.return %0 : !pop.array<2, index>
}

// -----

// No pattern to repeat into a non-empty array.
// expected-error @+1 {{failed to interpret function @repeat_nothing}}
brox.generator @repeat_nothing<N: index>() -> !pop.array<#brox.param.decl.ref<"N"> : index, index> attributes {test.evaluate, test.params = [2 : index]} {
  // expected-note @+2 {{failed to interpret operation pop.array.repeat}}
  // expected-note @+1 {{cannot interpret pop.array.repeat}}
  %0 = pop.array.repeat [] : !pop.array<#brox.param.decl.ref<"N"> : index, index>
  brox.return %0 : !pop.array<#brox.param.decl.ref<"N"> : index, index>
}
