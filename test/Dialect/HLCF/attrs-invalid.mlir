// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+1 {{expected a positive integer for unroll factor}}
"test.op"() {a = #hlcf<unroll_level 0>} : () -> ()

// -----

// expected-error@+1 {{expected a positive integer for unroll factor}}
"test.op"() {a = #hlcf<unroll_level -2>} : () -> ()

// -----

// expected-error@+1 {{integer value too large}}
"test.op"() {a = #hlcf<unroll_level 4294967296>} : () -> ()

// -----

// Beyond a signed 32-bit level.
// expected-error@+1 {{integer value too large}}
"test.op"() {a = #hlcf<unroll_level 2147483648>} : () -> ()

// -----

// Keywords are matched case-sensitively.
// expected-error@+1 {{expected 'none', 'full', or a positive integer}}
"test.op"() {a = #hlcf<unroll_level Full>} : () -> ()

// -----

// expected-error@+2 {{expected ::Q::HLCF::ForLoopBoundCmpPredicate to be one of: sgt, slt, sge, sle}}
// expected-error@+1 {{failed to parse HLCF_ForLoopBoundCmpPredicateAttr parameter 'value' which is to be a `::Q::HLCF::ForLoopBoundCmpPredicate`}}
"test.op"() {a = #hlcf<for_loop_bound_cmp_predicate eq>} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword or string}}
// expected-error@+1 {{failed to parse HLCF_ForLoopBoundCmpPredicateAttr parameter 'value' which is to be a `::Q::HLCF::ForLoopBoundCmpPredicate`}}
"test.op"() {a = #hlcf<for_loop_bound_cmp_predicate 3>} : () -> ()

// -----

// expected-error@+2 {{expected ::Q::HLCF::ForLoopIndVarCompute to be one of: add, sub}}
// expected-error@+1 {{failed to parse HLCF_ForLoopIndVarComputeAttr parameter 'value' which is to be a `::Q::HLCF::ForLoopIndVarCompute`}}
"test.op"() {a = #hlcf<for_loop_ind_var_compute mul>} : () -> ()

// -----

// expected-error@+1 {{unknown attribute `loop_unroll` in dialect `hlcf`}}
"test.op"() {a = #hlcf<loop_unroll full>} : () -> ()

// -----

// The dialect has no types.
// expected-error@+1 {{dialect 'hlcf' provides no type parsing hook}}
"test.op"() : () -> !hlcf.loop
