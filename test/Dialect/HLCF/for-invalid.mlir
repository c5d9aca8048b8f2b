// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// A generic loop without its predicate fails before any operand check.
test_hlcf.func {
  %c = test_hlcf.constant 0 : i64
  // expected-error @+1 {{'hlcf.for' op requires attribute 'cmpPredicateType'}}
  "hlcf.for"(%c, %c, %c, %c) <{indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: i64):
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 0, 0>}> : (i64) -> ()
  }) : (i64, i64, i64, i64) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : i64
  // expected-error @+1 {{'hlcf.for' op operand #0 must be index or !brox.scalar<signed integer> type, but got 'i64'}}
  hlcf.for [%c to %c step %c : i64 slt add] (%i = %c : i64) {
    hlcf.for.yield [induction_var (%i : i64)] [retvals ()] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd 1> : !brox.simd<4, si64>
  // expected-error @+1 {{'hlcf.for' op operand #0 must be index or !brox.scalar<signed integer> type, but got '!brox.simd<4, si64>'}}
  hlcf.for [%c to %c step %c : !brox.simd<4, si64> slt add] (%i = %c : !brox.simd<4, si64>) {
    hlcf.for.yield [induction_var (%i : !brox.simd<4, si64>)] [retvals ()] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd 1> : !brox.scalar<ui64>
  // expected-error @+1 {{'hlcf.for' op operand #0 must be index or !brox.scalar<signed integer> type, but got '!brox.scalar<ui64>'}}
  hlcf.for [%c to %c step %c : !brox.scalar<ui64> slt add] (%i = %c : !brox.scalar<ui64>) {
    hlcf.for.yield [induction_var (%i : !brox.scalar<ui64>)] [retvals ()] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %i0 = test_hlcf.constant 0 : index
  %s = test_hlcf.constant #brox<simd 1> : !brox.scalar<si64>
  // expected-error @+1 {{'hlcf.for' op upper bound type 'index' does not match lower bound type '!brox.scalar<si64>'}}
  "hlcf.for"(%s, %i0, %s, %i0) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index):
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 0, 0>}> : (index) -> ()
  }) : (!brox.scalar<si64>, index, !brox.scalar<si64>, index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %i0 = test_hlcf.constant 0 : index
  %s = test_hlcf.constant #brox<simd 1> : !brox.scalar<si64>
  // expected-error @+1 {{'hlcf.for' op step type '!brox.scalar<si64>' does not match lower bound type 'index'}}
  "hlcf.for"(%i0, %i0, %s, %i0) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index):
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 0, 0>}> : (index) -> ()
  }) : (index, index, !brox.scalar<si64>, index) -> ()
  test_hlcf.return
}

// -----

// No initial values: no induction variable.
test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.for' op has no initial values; the first initial value is the induction variable's}}
  "hlcf.for"(%c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
    "test.op"() : () -> ()
  }) : (index, index, index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.for' op operand count do not match body region argument count}}
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index, %j: index):
    "hlcf.for.yield"(%i, %j) <{operandSegmentSizes = array<i32: 1, 0, 1>}> : (index, index) -> ()
  }) : (index, index, index, index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 0 : i64
  // expected-error @+1 {{'hlcf.for' op operand #0 type 'index' does not match type of corresponding block argument 'i64'}}
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: i64):
    "test.op"() : () -> ()
  }) : (index, index, index, index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 0 : i64
  %y = test_hlcf.constant 0 : i32
  // expected-error @+1 {{'hlcf.for' op operand types do not match return types}}
  %r:2 = hlcf.for [%c to %c step %c slt add] (%i = %c : index, %a = %x : i64, %b = %x : i64) -> (i64, i32) {
    hlcf.for.yield [induction_var (%i : index)] [retvals (%a, %b : i64, i64)] [iterargs ()]
  }
  test_hlcf.return
}

// -----

// The body must end in the loop's yield: a body that only exits is no
// counted loop.
test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.for' op body does not end in 'hlcf.for.yield'; end it with the next induction value and the carried values}}
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    test_hlcf.return
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.for' op region #0 ('body') failed to verify constraint: region with 1 blocks}}
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  }) : (index, index, index, index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+3 {{'hlcf.for' op attribute 'unrollLevel' failed to satisfy constraint: loop unroll level}}
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = 3 : i64}
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{Invalid attribute `cmpPredicateType` in property conversion: #hlcf<for_loop_ind_var_compute add>}}
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_ind_var_compute add>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index):
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 0, 0>}> : (index) -> ()
  }) : (index, index, index, index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // A full attribute after the step needs the type first, or it would read
  // as a result number.
  // expected-error @+1 {{invalid kind of attribute specified}}
  hlcf.for [%c to %c step %c : index #hlcf<unroll_level 2> add] (%i = %c : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+2 {{expected ::Q::HLCF::ForLoopBoundCmpPredicate to be one of: sgt, slt, sge, sle}}
  // expected-error @+1 {{failed to parse HLCF_ForLoopBoundCmpPredicateAttr parameter 'value' which is to be a `::Q::HLCF::ForLoopBoundCmpPredicate`}}
  hlcf.for [%c to %c step %c eq add] (%i = %c : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.for.yield' op expects parent op 'hlcf.for'}}
  hlcf.for.yield [induction_var (%c : index)] [retvals ()] [iterargs ()]
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 0 : i64
  hlcf.for [%c to %c step %c slt add] (%i = %c : index, %a = %x : i64) {
    // expected-error @+1 {{'hlcf.for.yield' op number of operands in return value segment do not match parent for-loop's number of results.}}
    hlcf.for.yield [induction_var (%i : index)] [retvals (%a : i64)] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 0 : i64
  hlcf.for [%c to %c step %c slt add] (%i = %c : index, %a = %x : i64) {
    // expected-error @+1 {{'hlcf.for.yield' op operand types do not match parent for-loop's body region argument types}}
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 0 : i64
  %y = test_hlcf.constant 0 : i32
  hlcf.for [%c to %c step %c slt add] (%i = %c : index, %a = %x : i64) {
    // expected-error @+1 {{'hlcf.for.yield' op operand types do not match parent for-loop's operand types}}
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs (%y : i32)]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 0 : i64
  hlcf.for [%c to %c step %c slt add] (%i = %c : index, %a = %x : i64) {
    // expected-error @+1 {{'hlcf.for.yield' op operand #0 must be index or !brox.scalar<signed integer> type, but got 'i64'}}
    hlcf.for.yield [induction_var (%a : i64)] [retvals ()] [iterargs (%a : i64)]
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.for' op requires attribute 'indVarComputeType'}}
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>}> ({
  ^bb0(%i: index):
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 0, 0>}> : (index) -> ()
  }) : (index, index, index, index) -> ()
  test_hlcf.return
}

// -----

// Properties named in the attribute dictionary are checked where the
// dictionary begins.
test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  // expected-error @+1 {{'hlcf.for' op attribute 'cmpPredicateType' failed to satisfy constraint: loop unroll bound compare predicate type}}
  } {cmpPredicateType = #hlcf<for_loop_ind_var_compute add>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  // expected-error @+1 {{'hlcf.for' op attribute 'indVarComputeType' failed to satisfy constraint: loop unroll induction variable compute type}}
  } {indVarComputeType = 1 : i32}
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %t = "test.token"() : () -> !llvm.token
  // expected-error @+1 {{'hlcf.for' op operand #4 must be variadic of any non-token type, but got '!llvm.token'}}
  "hlcf.for"(%c, %c, %c, %c, %t) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index, %u: !llvm.token):
    "hlcf.for.yield"(%i, %u) <{operandSegmentSizes = array<i32: 1, 0, 1>}> : (index, !llvm.token) -> ()
  }) : (index, index, index, index, !llvm.token) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 1 : i64
  // expected-error @+1 {{'hlcf.for' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = "hlcf.for"(%c, %c, %c, %c, %x) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index, %u: i64):
    "hlcf.for.yield"(%i, %u) <{operandSegmentSizes = array<i32: 1, 1, 0>}> : (index, i64) -> ()
  }) : (index, index, index, index, i64) -> !llvm.token
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 0 : index
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index):
    // expected-error @+1 {{'hlcf.for.yield' op operand count (1) does not match with the total size (2) specified in attribute 'operandSegmentSizes'}}
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 1, 0>}> : (index) -> ()
  }) : (index, index, index, index) -> ()
  test_hlcf.return
}
