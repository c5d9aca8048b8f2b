// Both compile-time interpreters run the value operations to the same
// results: the parametric one, and the bytecode one with concrete=true.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Integers wrap at their width.
// expected-remark @+1 {{results: #brox<simd -128> : !brox.scalar<si8>, #brox<simd 255> : !brox.scalar<ui8>, #brox<simd -128> : !brox.scalar<si8>, #brox<simd -128> : !brox.scalar<si8>, #brox<simd 0> : !brox.scalar<si32>}}
brox.func @wrap() -> (!brox.scalar<si8>, !brox.scalar<ui8>, !brox.scalar<si8>, !brox.scalar<si8>, !brox.scalar<si32>) attributes {test.evaluate} {
  %max = brox.param.constant: !brox.scalar<si8> = <#brox<simd 127>>
  %one = brox.param.constant: !brox.scalar<si8> = <#brox<simd 1>>
  %0 = pop.add %max, %one : !brox.simd<1, si8>
  %uz = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 0>>
  %uo = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 1>>
  %1 = pop.sub %uz, %uo : !brox.simd<1, ui8>
  %min = brox.param.constant: !brox.scalar<si8> = <#brox<simd -128>>
  %m1 = brox.param.constant: !brox.scalar<si8> = <#brox<simd -1>>
  %2 = pop.mul %min, %m1 : !brox.simd<1, si8>
  %3 = pop.neg %min : !brox.simd<1, si8>
  %big = brox.param.constant: !brox.scalar<si32> = <#brox<simd 65536>>
  %4 = pop.mul %big, %big : !brox.simd<1, si32>
  brox.return %0, %1, %2, %3, %4 : !brox.scalar<si8>, !brox.scalar<ui8>, !brox.scalar<si8>, !brox.scalar<si8>, !brox.scalar<si32>
}

// NaN, -0 and rounding.
// expected-remark @+1 {{results: #brox.simd<"2", "1", "0"> : !brox.simd<3, f32>, #brox.simd<"2", "1", "-0"> : !brox.simd<3, f32>, #brox.simd<"-0", "1.5", "-1.5"> : !brox.simd<3, f32>, #brox.simd<"2", "4", "-2"> : !brox.simd<3, f64>, #brox.simd<"-2", "1", "-1"> : !brox.simd<3, f64>, #brox.simd<"-0", "+Inf"> : !brox.simd<2, f32>, #brox<simd "-1.42108547E-14"> : !brox.scalar<f32>, #brox.simd<"1", "0"> : !brox.simd<2, f32>}}
brox.func @floats() -> (!brox.simd<3, f32>, !brox.simd<3, f32>, !brox.simd<3, f32>, !brox.simd<3, f64>, !brox.simd<3, f64>, !brox.simd<2, f32>, !brox.scalar<f32>, !brox.simd<2, f32>) attributes {test.evaluate} {
  %a = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"nan", "1.0", "-0.0">>
  %b = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"2.0", "nan", "0.0">>
  %0 = pop.max %a, %b : !brox.simd<3, f32>
  %1 = pop.min %a, %b : !brox.simd<3, f32>
  %p = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"-4.0", "5.5", "-5.5">>
  %q = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"2.0", "2.0", "2.0">>
  %2 = pop.rem %p, %q : !brox.simd<3, f32>
  %r = brox.param.constant: !brox.simd<3, f64> = <#brox.simd<"2.5", "3.5", "-2.5">>
  %3 = pop.round %r : !brox.simd<3, f64>
  %s = brox.param.constant: !brox.simd<3, f64> = <#brox.simd<"-1.5", "1.5", "-0.5">>
  %4 = pop.floor %s : !brox.simd<3, f64>
  %z = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"0.0", "-inf">>
  %5 = pop.neg %z : !brox.simd<2, f32>
  %fa = brox.param.constant: !brox.scalar<f32> = <#brox<simd "1.00000012">>
  %fb = brox.param.constant: !brox.scalar<f32> = <#brox<simd "0.99999988">>
  %fc = brox.param.constant: !brox.scalar<f32> = <#brox<simd "-1.0">>
  %6 = pop.fma %fa, %fb, %fc : !brox.simd<1, f32>
  %c = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"1.5", "-0.5">>
  %7 = pop.abs %c : !brox.simd<2, f32>
  %8 = pop.trunc %7 : !brox.simd<2, f32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %8 : !brox.simd<3, f32>, !brox.simd<3, f32>, !brox.simd<3, f32>, !brox.simd<3, f64>, !brox.simd<3, f64>, !brox.simd<2, f32>, !brox.scalar<f32>, !brox.simd<2, f32>
}

// Division rounds toward zero, floor division toward negative infinity;
// remainders take the dividend's sign.
// expected-remark @+1 {{results: #brox.simd<-3, -3, 3, -4> : !brox.simd<4, si8>, #brox.simd<-4, -4, 3, -4> : !brox.simd<4, si8>, #brox.simd<-1, 1, -1, 0> : !brox.simd<4, si8>, #brox<simd -128> : !brox.scalar<si8>, #brox<simd 4> : !brox.scalar<ui8>, #brox<simd "-4"> : !brox.scalar<f32>, #brox<simd "-3.5"> : !brox.scalar<f32>}}
brox.func @division() -> (!brox.simd<4, si8>, !brox.simd<4, si8>, !brox.simd<4, si8>, !brox.scalar<si8>, !brox.scalar<ui8>, !brox.scalar<f32>, !brox.scalar<f32>) attributes {test.evaluate} {
  %p = brox.param.constant: !brox.simd<4, si8> = <#brox.simd<-7, 7, -7, -8>>
  %q = brox.param.constant: !brox.simd<4, si8> = <#brox.simd<2, -2, -2, 2>>
  %0 = pop.div %p, %q : !brox.simd<4, si8>
  %1 = pop.floordiv %p, %q : !brox.simd<4, si8>
  %2 = pop.rem %p, %q : !brox.simd<4, si8>
  %min = brox.param.constant: !brox.scalar<si8> = <#brox<simd -128>>
  %m1 = brox.param.constant: !brox.scalar<si8> = <#brox<simd -1>>
  %3 = pop.div %min, %m1 : !brox.simd<1, si8>
  %u = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 200>>
  %seven = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 7>>
  %4 = pop.rem %u, %seven : !brox.simd<1, ui8>
  %f = brox.param.constant: !brox.scalar<f32> = <#brox<simd "-7.0">>
  %two = brox.param.constant: !brox.scalar<f32> = <#brox<simd "2.0">>
  %5 = pop.floordiv %f, %two : !brox.simd<1, f32>
  %6 = pop.div %f, %two {isExact} : !brox.simd<1, f32>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.simd<4, si8>, !brox.simd<4, si8>, !brox.simd<4, si8>, !brox.scalar<si8>, !brox.scalar<ui8>, !brox.scalar<f32>, !brox.scalar<f32>
}

// Shifts and absolute values compute index elements at the run's target's
// index width, 64 bits here.
// expected-remark @+1 {{results: #brox<simd 1099511627776> : !brox.scalar<index>, #brox<simd -1> : !brox.scalar<si8>, #brox<simd 1> : !brox.scalar<ui8>, #brox.simd<5, -128> : !brox.simd<2, si8>, #brox<simd 4294967296> : !brox.scalar<index>}}
brox.func @shifts() -> (!brox.scalar<index>, !brox.scalar<si8>, !brox.scalar<ui8>, !brox.simd<2, si8>, !brox.scalar<index>) attributes {test.evaluate} {
  %one = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %forty = brox.param.constant: !brox.scalar<index> = <#brox<simd 40>>
  %0 = pop.shl %one, %forty : !brox.simd<1, index>
  %m = brox.param.constant: !brox.scalar<si8> = <#brox<simd -128>>
  %s7 = brox.param.constant: !brox.scalar<si8> = <#brox<simd 7>>
  %1 = pop.shr %m, %s7 : !brox.simd<1, si8>
  %u = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 128>>
  %u7 = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 7>>
  %2 = pop.shr %u, %u7 : !brox.simd<1, ui8>
  %a = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<-5, -128>>
  %3 = pop.abs %a : !brox.simd<2, si8>
  %big = brox.param.constant: !brox.scalar<index> = <#brox<simd -4294967296>>
  %4 = pop.abs %big : !brox.simd<1, index>
  brox.return %0, %1, %2, %3, %4 : !brox.scalar<index>, !brox.scalar<si8>, !brox.scalar<ui8>, !brox.simd<2, si8>, !brox.scalar<index>
}

// The selects pick by constant conditions; a select of one value is that
// value whatever the condition.
// expected-remark @+1 {{results: #brox.simd<1, 6, 3, 8> : !brox.simd<4, si32>, #brox<simd 5> : !brox.simd<4, si32>, #brox.simd<1, 2, 3, 4> : !brox.simd<4, si32>, #brox<simd 5> : !brox.simd<4, si32>, #brox.simd<true, false, true, false> : !brox.simd<4, bool>}}
brox.func @selects() -> (!brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, bool>) attributes {test.evaluate} {
  %m = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<true, false, true, false>>
  %a = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<1, 2, 3, 4>>
  %b = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<5, 6, 7, 8>>
  %0 = pop.simd.select %m, %a, %b : <4, si32>
  %five = brox.param.constant: !brox.simd<4, si32> = <#brox<simd 5>>
  %1 = pop.simd.select %m, %five, %five : <4, si32>
  %t = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
  %f = brox.param.constant: !brox.scalar<bool> = <#brox<simd false>>
  %2 = pop.select %t, %a, %b : !brox.simd<4, si32>
  %3 = pop.select %f, %a, %five : !brox.simd<4, si32>
  %vt = brox.param.constant: !brox.simd<4, bool> = <#brox<simd true>>
  %vf = brox.param.constant: !brox.simd<4, bool> = <#brox<simd false>>
  %4 = pop.simd.select %m, %vt, %vf : <4, bool>
  brox.return %0, %1, %2, %3, %4 : !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, bool>
}

// -----

// A zero divisor is no value: the run fails at the operation.
// expected-error @+1 {{failed to interpret function @rem_by_zero}}
brox.func @rem_by_zero() -> !brox.simd<2, si8> attributes {test.evaluate} {
  %a = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<5, 6>>
  %z = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<2, 0>>
  // expected-note @+2 {{failed to interpret operation}}
  // expected-note @+1 {{failed to interpret POP::RemOp}}
  %0 = pop.rem %a, %z : !brox.simd<2, si8>
  brox.return %0 : !brox.simd<2, si8>
}

// -----

// An integer division by zero is the program's error.
// expected-error @+1 {{failed to interpret function @div_by_zero}}
brox.func @div_by_zero() -> !brox.scalar<ui32> attributes {test.evaluate} {
  %a = brox.param.constant: !brox.scalar<ui32> = <#brox<simd 5>>
  %z = brox.param.constant: !brox.scalar<ui32> = <#brox<simd 0>>
  // expected-note @+2 {{failed to interpret operation}}
  // expected-note @+1 {{integer division by zero}}
  %0 = pop.div %a, %z : !brox.simd<1, ui32>
  brox.return %0 : !brox.scalar<ui32>
}

// -----

// A float remainder by zero declines too.
// expected-error @+1 {{failed to interpret function @frem_by_zero}}
brox.func @frem_by_zero() -> !brox.scalar<f32> attributes {test.evaluate} {
  %a = brox.param.constant: !brox.scalar<f32> = <#brox<simd "1.0">>
  %z = brox.param.constant: !brox.scalar<f32> = <#brox<simd "-0.0">>
  // expected-note @+2 {{failed to interpret operation}}
  // expected-note @+1 {{failed to interpret POP::RemOp}}
  %0 = pop.rem %a, %z : !brox.simd<1, f32>
  brox.return %0 : !brox.scalar<f32>
}

// -----

// A shift by the element width has no value.
// expected-error @+1 {{failed to interpret function @shift_too_far}}
brox.func @shift_too_far() -> !brox.scalar<ui8> attributes {test.evaluate} {
  %a = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 1>>
  %w = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 8>>
  // expected-note @+2 {{failed to interpret operation}}
  // expected-note @+1 {{failed to interpret pop.shl}}
  %0 = pop.shl %a, %w : !brox.simd<1, ui8>
  brox.return %0 : !brox.scalar<ui8>
}
