// The folds of the value operations under -canonicalize: folded values
// become brox.param.constant, identities answer an operand, and operations
// that do not fold stay.
// RUN: zarn-opt %s -canonicalize -split-input-file | FileCheck %s

// CHECK-LABEL: brox.func @unary
// CHECK-DAG: brox.param.constant: simd<3, si8> = <<-128, -1, 0>>
// CHECK-DAG: brox.param.constant: simd<2, ui8> = <<255, 0>>
// CHECK-DAG: brox.param.constant: simd<3, f32> = <<"-2", "1", "-0">>
// CHECK-DAG: brox.param.constant: simd<2, f32> = <<"-1", "2">>
// CHECK-DAG: brox.param.constant: simd<2, f32> = <<"-1", "1">>
// CHECK-DAG: brox.param.constant: simd<4, f64> = <<"0", "2", "2", "-0">>
// CHECK-DAG: brox.param.constant: simd<2, index> = <<-5, 0>>
// CHECK-DAG: brox.param.constant: scalar<uindex> = <18446744073709551615>
// CHECK-DAG: brox.param.constant: simd<2, f32> = <<"-0", "+Inf">>
// CHECK-DAG: brox.param.constant: simd<2, si32> = <<-2147483648, 7>>
// CHECK: %[[NEG:.*]] = pop.neg %arg0 : !brox.simd<4, si32>
// CHECK: brox.return {{.*}}%[[NEG]]
brox.func @unary(%x: !brox.simd<4, si32>) -> (!brox.simd<3, si8>, !brox.simd<2, ui8>, !brox.simd<3, f32>, !brox.simd<2, f32>, !brox.simd<2, f32>, !brox.simd<4, f64>, !brox.simd<2, index>, !brox.scalar<uindex>, !brox.simd<2, f32>, !brox.simd<2, si32>, !brox.simd<4, si32>) {
  %s8 = brox.param.constant: !brox.simd<3, si8> = <#brox.simd<-128, 1, 0>>
  %0 = pop.neg %s8 : !brox.simd<3, si8>
  %u8 = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<1, 0>>
  %1 = pop.neg %u8 : !brox.simd<2, ui8>
  %f3 = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"-1.5", "1.5", "-0.0">>
  %2 = pop.floor %f3 : !brox.simd<3, f32>
  %f2 = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"-1.5", "1.5">>
  %3 = pop.ceil %f2 : !brox.simd<2, f32>
  %4 = pop.trunc %f2 : !brox.simd<2, f32>
  %d4 = brox.param.constant: !brox.simd<4, f64> = <#brox.simd<"0.5", "1.5", "2.5", "-0.5">>
  %5 = pop.round %d4 : !brox.simd<4, f64>
  %i2 = brox.param.constant: !brox.simd<2, index> = <#brox.simd<5, 0>>
  %6 = pop.neg %i2 : !brox.simd<2, index>
  %u1 = brox.param.constant: !brox.simd<1, uindex> = <#brox<simd 1>>
  %7 = pop.neg %u1 : !brox.simd<1, uindex>
  %fz = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"0.0", "-inf">>
  %8 = pop.neg %fz : !brox.simd<2, f32>
  %sm = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<-2147483648, -7>>
  %9 = pop.abs %sm : !brox.simd<2, si32>
  %10 = pop.neg %x : !brox.simd<4, si32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10 : !brox.simd<3, si8>, !brox.simd<2, ui8>, !brox.simd<3, f32>, !brox.simd<2, f32>, !brox.simd<2, f32>, !brox.simd<4, f64>, !brox.simd<2, index>, !brox.scalar<uindex>, !brox.simd<2, f32>, !brox.simd<2, si32>, !brox.simd<4, si32>
}

// -----

// Integers wrap; floats are IEEE arithmetic rounded to nearest.
// CHECK-LABEL: brox.func @arith
// CHECK-DAG: brox.param.constant: scalar<si8> = <-128>
// CHECK-DAG: brox.param.constant: simd<2, ui8> = <<0, 1>>
// CHECK-DAG: brox.param.constant: simd<2, ui8> = <255>
// CHECK-DAG: brox.param.constant: scalar<si32> = <0>
// CHECK-DAG: brox.param.constant: simd<2, f32> = <<"+Inf", "NaN">>
// CHECK-DAG: brox.param.constant: scalar<f64> = <"0.30000000000000004">
// CHECK-DAG: brox.param.constant: scalar<index> = <-9223372036854775808>
// CHECK-DAG: brox.param.constant: scalar<si8> = <-55>
// CHECK-DAG: brox.param.constant: scalar<f32> = <"-1.42108547E-14">
brox.func @arith() -> (!brox.scalar<si8>, !brox.simd<2, ui8>, !brox.simd<2, ui8>, !brox.scalar<si8>, !brox.scalar<si32>, !brox.simd<2, f32>, !brox.scalar<f64>, !brox.scalar<index>, !brox.scalar<si8>, !brox.scalar<f32>) {
  %a = brox.param.constant: !brox.scalar<si8> = <#brox<simd 127>>
  %one = brox.param.constant: !brox.scalar<si8> = <#brox<simd 1>>
  %0 = pop.add %a, %one : !brox.simd<1, si8>
  %u = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<255, 0>>
  %uo = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<1, 1>>
  %1 = pop.add %u, %uo : !brox.simd<2, ui8>
  %ub = pop.sub %uo, %uo : !brox.simd<2, ui8>
  %2 = pop.sub %ub, %uo : !brox.simd<2, ui8>
  %m = brox.param.constant: !brox.scalar<si8> = <#brox<simd -128>>
  %n = brox.param.constant: !brox.scalar<si8> = <#brox<simd -1>>
  %3 = pop.mul %m, %n : !brox.simd<1, si8>
  %b = brox.param.constant: !brox.scalar<si32> = <#brox<simd 65536>>
  %4 = pop.mul %b, %b : !brox.simd<1, si32>
  %f = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"3.0e38", "inf">>
  %g = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"3.0e38", "-inf">>
  %5 = pop.add %f, %g : !brox.simd<2, f32>
  %p = brox.param.constant: !brox.scalar<f64> = <#brox<simd "0.1">>
  %q = brox.param.constant: !brox.scalar<f64> = <#brox<simd "0.2">>
  %6 = pop.add %p, %q : !brox.simd<1, f64>
  %i = brox.param.constant: !brox.scalar<index> = <#brox<simd 9223372036854775807>>
  %io = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %7 = pop.add %i, %io : !brox.simd<1, index>
  %h = brox.param.constant: !brox.scalar<si8> = <#brox<simd 100>>
  %two = brox.param.constant: !brox.scalar<si8> = <#brox<simd 2>>
  %8 = pop.fma %h, %two, %one : !brox.simd<1, si8>
  // One rounding: (1 + 2^-23) * (1 - 2^-23) - 1 is -2^-46, not 0.
  %fa = brox.param.constant: !brox.scalar<f32> = <#brox<simd "1.00000012">>
  %fb = brox.param.constant: !brox.scalar<f32> = <#brox<simd "0.99999988">>
  %fc = brox.param.constant: !brox.scalar<f32> = <#brox<simd "-1.0">>
  %9 = pop.fma %fa, %fb, %fc : !brox.simd<1, f32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9 : !brox.scalar<si8>, !brox.simd<2, ui8>, !brox.simd<2, ui8>, !brox.scalar<si8>, !brox.scalar<si32>, !brox.simd<2, f32>, !brox.scalar<f64>, !brox.scalar<index>, !brox.scalar<si8>, !brox.scalar<f32>
}

// -----

// Integer identities answer an operand; floats have none.
// CHECK-LABEL: brox.func @identities
// CHECK-DAG: %[[ZERO:.*]] = brox.param.constant: simd<4, si32> = <0>
// CHECK-DAG: %[[FZERO:.*]] = brox.param.constant: simd<4, f32> = <"0">
// CHECK-DAG: %[[MIXED:.*]] = brox.param.constant: simd<2, si32> = <<0, 1>>
// CHECK-DAG: %[[LEFT:.*]] = pop.sub %[[ZERO]], %arg0 : !brox.simd<4, si32>
// CHECK-DAG: %[[SELF:.*]] = pop.sub %arg0, %arg0 : !brox.simd<4, si32>
// CHECK-DAG: %[[FADD:.*]] = pop.add %arg1, %[[FZERO]] : !brox.simd<4, f32>
// CHECK-DAG: %[[FMUL:.*]] = pop.mul %arg1, %[[FZERO]] {fastmathFlags = #pop<fmf fast>} : !brox.simd<4, f32>
// CHECK-DAG: %[[NOSPLAT:.*]] = pop.add %arg2, %[[MIXED]] : !brox.simd<2, si32>
// CHECK-DAG: %[[EMPTY:.*]] = pop.add %arg4, %{{.*}} : !brox.simd<0, si32>
// CHECK: brox.return %arg0, %arg0, %arg0, %[[LEFT]], %[[SELF]], %arg0, %arg0, %[[ZERO]], %[[ZERO]], %[[FADD]], %[[FMUL]], %[[NOSPLAT]], %arg3, %[[EMPTY]]
brox.func @identities(%x: !brox.simd<4, si32>, %f: !brox.simd<4, f32>, %y: !brox.simd<2, si32>, %i: !brox.scalar<index>, %e: !brox.simd<0, si32>) -> (!brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, f32>, !brox.simd<4, f32>, !brox.simd<2, si32>, !brox.scalar<index>, !brox.simd<0, si32>) {
  %z = brox.param.constant: !brox.simd<4, si32> = <#brox<simd 0>>
  %o = brox.param.constant: !brox.simd<4, si32> = <#brox<simd 1>>
  %0 = pop.add %x, %z : !brox.simd<4, si32>
  %1 = pop.add %z, %x : !brox.simd<4, si32>
  %2 = pop.sub %x, %z : !brox.simd<4, si32>
  %3 = pop.sub %z, %x : !brox.simd<4, si32>
  %4 = pop.sub %x, %x : !brox.simd<4, si32>
  %5 = pop.mul %x, %o : !brox.simd<4, si32>
  %6 = pop.mul %o, %x : !brox.simd<4, si32>
  %7 = pop.mul %x, %z : !brox.simd<4, si32>
  %8 = pop.mul %z, %x : !brox.simd<4, si32>
  %fz = brox.param.constant: !brox.simd<4, f32> = <#brox<simd "0.0">>
  %9 = pop.add %f, %fz : !brox.simd<4, f32>
  %10 = pop.mul %f, %fz {fastmathFlags = #pop<fmf fast>} : !brox.simd<4, f32>
  %mixed = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<0, 1>>
  %11 = pop.add %y, %mixed : !brox.simd<2, si32>
  %iz = brox.param.constant: !brox.scalar<index> = <#brox<simd 0>>
  %12 = pop.add %i, %iz : !brox.simd<1, index>
  // A constant without elements has no splat value: no identity.
  %none = brox.param.constant: !brox.simd<0, si32> = <#brox.simd<>>
  %13 = pop.add %e, %none : !brox.simd<0, si32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13 : !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, f32>, !brox.simd<4, f32>, !brox.simd<2, si32>, !brox.scalar<index>, !brox.simd<0, si32>
}

// -----

// A constant left operand of a commutative operation that does not fold
// moves to the right; pop.sub keeps its order.
// CHECK-LABEL: brox.func @commute
// CHECK: %[[C:.*]] = brox.param.constant: simd<4, si32> = <3>
// CHECK: pop.add %arg0, %[[C]]
// CHECK: pop.max %arg0, %[[C]]
// CHECK: pop.sub %[[C]], %arg0
brox.func @commute(%x: !brox.simd<4, si32>) -> (!brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>) {
  %c = brox.param.constant: !brox.simd<4, si32> = <#brox<simd 3>>
  %0 = pop.add %c, %x : !brox.simd<4, si32>
  %1 = pop.max %c, %x : !brox.simd<4, si32>
  %2 = pop.sub %c, %x : !brox.simd<4, si32>
  brox.return %0, %1, %2 : !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>
}

// -----

// An unsigned division by constant powers of two becomes a right shift.
// CHECK-LABEL: brox.func @div_to_shift
// CHECK-DAG: %[[THREE:.*]] = brox.param.constant: simd<4, ui32> = <3>
// CHECK-DAG: %[[MIXED:.*]] = brox.param.constant: simd<2, ui32> = <<1, 4>>
// CHECK-DAG: %[[S0:.*]] = pop.shr %arg0, %[[THREE]] : !brox.simd<4, ui32>
// CHECK-DAG: %[[S1:.*]] = pop.shr %arg1, %[[MIXED]] : !brox.simd<2, ui32>
// CHECK-DAG: %[[D2:.*]] = pop.div %arg2, %{{.*}} : !brox.simd<4, si32>
// CHECK-DAG: %[[D3:.*]] = pop.div %arg3, %{{.*}} : !brox.scalar<ui8>
// CHECK-DAG: %[[D4:.*]] = pop.div %arg4, %{{.*}} : !brox.simd<2, ui8>
// CHECK-DAG: %[[D5:.*]] = pop.div %arg5, %{{.*}} : !brox.simd<2, ui8>
// CHECK-DAG: %[[D6:.*]] = pop.div %arg6, %{{.*}} : !brox.scalar<uindex>
// CHECK-DAG: %[[D7:.*]] = pop.div %arg7, %{{.*}} : !brox.scalar<f32>
// CHECK-DAG: %[[D8:.*]] = pop.div %arg0, %arg0 : !brox.simd<4, ui32>
// CHECK-DAG: %[[D9:.*]] = pop.floordiv %arg0, %[[EIGHT:.*]] : !brox.simd<4, ui32>
// CHECK-DAG: %[[D10:.*]] = pop.rem %arg0, %[[EIGHT]] : !brox.simd<4, ui32>
// CHECK-DAG: %[[D11:.*]] = pop.div %arg8, %{{.*}} : !brox.scalar<index>
// CHECK: brox.return %[[S0]], %[[S1]], %[[D2]], %[[D3]], %[[D4]], %[[D5]], %[[D6]], %[[D7]], %[[D8]], %[[D9]], %[[D10]], %[[D11]]
brox.func @div_to_shift(%a: !brox.simd<4, ui32>, %b: !brox.simd<2, ui32>, %s: !brox.simd<4, si32>, %u: !brox.scalar<ui8>, %v: !brox.simd<2, ui8>, %w: !brox.simd<2, ui8>, %x: !brox.scalar<uindex>, %f: !brox.scalar<f32>, %i: !brox.scalar<index>) -> (!brox.simd<4, ui32>, !brox.simd<2, ui32>, !brox.simd<4, si32>, !brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.simd<2, ui8>, !brox.scalar<uindex>, !brox.scalar<f32>, !brox.simd<4, ui32>, !brox.simd<4, ui32>, !brox.simd<4, ui32>, !brox.scalar<index>) {
  %c8 = brox.param.constant: !brox.simd<4, ui32> = <#brox<simd 8>>
  %0 = pop.div %a, %c8 : !brox.simd<4, ui32>
  %c2 = brox.param.constant: !brox.simd<2, ui32> = <#brox.simd<2, 16>>
  %1 = pop.div %b, %c2 : !brox.simd<2, ui32>
  %s8 = brox.param.constant: !brox.simd<4, si32> = <#brox<simd 8>>
  %2 = pop.div %s, %s8 : !brox.simd<4, si32>
  %top = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 128>>
  %3 = pop.div %u, %top : !brox.simd<1, ui8>
  %zero = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<4, 0>>
  %4 = pop.div %v, %zero : !brox.simd<2, ui8>
  %six = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<4, 6>>
  %5 = pop.div %w, %six : !brox.simd<2, ui8>
  %x4 = brox.param.constant: !brox.scalar<uindex> = <#brox<simd 4>>
  %6 = pop.div %x, %x4 : !brox.simd<1, uindex>
  %f2 = brox.param.constant: !brox.scalar<f32> = <#brox<simd "2.0">>
  %7 = pop.div %f, %f2 : !brox.simd<1, f32>
  %8 = pop.div %a, %a : !brox.simd<4, ui32>
  %9 = pop.floordiv %a, %c8 : !brox.simd<4, ui32>
  %10 = pop.rem %a, %c8 : !brox.simd<4, ui32>
  %i8 = brox.param.constant: !brox.scalar<index> = <#brox<simd 8>>
  %11 = pop.div %i, %i8 : !brox.simd<1, index>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11 : !brox.simd<4, ui32>, !brox.simd<2, ui32>, !brox.simd<4, si32>, !brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.simd<2, ui8>, !brox.scalar<uindex>, !brox.scalar<f32>, !brox.simd<4, ui32>, !brox.simd<4, ui32>, !brox.simd<4, ui32>, !brox.scalar<index>
}

// -----

// With a target, a uindex division shifts by amounts of the index width,
// and index extrema and remainders fold at that width.
// CHECK-LABEL: brox.func @with_target
// CHECK-DAG: %[[TWO:.*]] = brox.param.constant: scalar<uindex> = <2>
// CHECK-DAG: %[[S:.*]] = pop.shr %arg0, %[[TWO]] : !brox.scalar<uindex>
// CHECK-DAG: %[[MAX:.*]] = brox.param.constant: scalar<index> = <4294967296>
// CHECK-DAG: %[[REM:.*]] = brox.param.constant: scalar<index> = <0>
// CHECK: brox.return %[[S]], %[[MAX]], %[[REM]]
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64">} {
  brox.func @with_target(%x: !brox.scalar<uindex>) -> (!brox.scalar<uindex>, !brox.scalar<index>, !brox.scalar<index>) {
    %c4 = brox.param.constant: !brox.scalar<uindex> = <#brox<simd 4>>
    %0 = pop.div %x, %c4 : !brox.simd<1, uindex>
    %big = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967296>>
    %one = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
    %1 = pop.max %big, %one : !brox.simd<1, index>
    %n = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967301>>
    %three = brox.param.constant: !brox.scalar<index> = <#brox<simd 3>>
    %2 = pop.rem %n, %three : !brox.simd<1, index>
    brox.return %0, %1, %2 : !brox.scalar<uindex>, !brox.scalar<index>, !brox.scalar<index>
  }
}

// -----

// Without a target the same index folds are made only where 32- and 64-bit
// indices agree.
// CHECK-LABEL: brox.func @without_target
// CHECK-DAG: %[[MAX:.*]] = pop.max %{{.*}}, %{{.*}} : !brox.scalar<index>
// CHECK-DAG: %[[REM:.*]] = pop.rem %{{.*}}, %{{.*}} : !brox.scalar<index>
// CHECK-DAG: %[[ONE:.*]] = brox.param.constant: scalar<index> = <1>
// CHECK-DAG: %[[SHL:.*]] = pop.shl %{{.*}}, %{{.*}} : !brox.scalar<index>
// CHECK: brox.return %[[MAX]], %[[REM]], %[[ONE]], %[[SHL]]
brox.func @without_target() -> (!brox.scalar<index>, !brox.scalar<index>, !brox.scalar<index>, !brox.scalar<index>) {
  %big = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967296>>
  %one = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %0 = pop.max %big, %one : !brox.simd<1, index>
  %n = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967301>>
  %three = brox.param.constant: !brox.scalar<index> = <#brox<simd 3>>
  %1 = pop.rem %n, %three : !brox.simd<1, index>
  %m = brox.param.constant: !brox.scalar<index> = <#brox<simd -1>>
  %2 = pop.max %m, %one : !brox.simd<1, index>
  %forty = brox.param.constant: !brox.scalar<index> = <#brox<simd 40>>
  %3 = pop.shl %one, %forty : !brox.simd<1, index>
  brox.return %0, %1, %2, %3 : !brox.scalar<index>, !brox.scalar<index>, !brox.scalar<index>, !brox.scalar<index>
}

// -----

// CHECK-LABEL: brox.func @division
// CHECK-DAG: brox.param.constant: simd<3, si8> = <<-1, 1, 0>>
// CHECK-DAG: brox.param.constant: scalar<ui8> = <4>
// CHECK-DAG: brox.param.constant: simd<4, f32> = <<"1.5", "-1.5", "-0", "1">>
// CHECK-DAG: brox.param.constant: simd<4, si8> = <<-4, -4, 3, -4>>
// CHECK-DAG: brox.param.constant: scalar<f32> = <"-4">
// CHECK-DAG: brox.param.constant: scalar<si8> = <-128>
// CHECK-DAG: pop.rem %{{.*}}, %{{.*}} : !brox.simd<2, si8>
// CHECK-DAG: pop.rem %{{.*}}, %{{.*}} : !brox.scalar<f32>
// CHECK-DAG: pop.div %{{.*}}, %{{.*}} : !brox.simd<2, si8>
brox.func @division() -> (!brox.simd<3, si8>, !brox.scalar<ui8>, !brox.simd<2, si8>, !brox.simd<4, f32>, !brox.scalar<f32>, !brox.simd<4, si8>, !brox.scalar<f32>, !brox.scalar<si8>, !brox.simd<2, si8>) {
  %a = brox.param.constant: !brox.simd<3, si8> = <#brox.simd<-7, 7, -128>>
  %b = brox.param.constant: !brox.simd<3, si8> = <#brox.simd<2, -2, -1>>
  %0 = pop.rem %a, %b : !brox.simd<3, si8>
  %u = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 200>>
  %seven = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 7>>
  %1 = pop.rem %u, %seven : !brox.simd<1, ui8>
  %c = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<5, 6>>
  %z = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<2, 0>>
  %2 = pop.rem %c, %z : !brox.simd<2, si8>
  %f = brox.param.constant: !brox.simd<4, f32> = <#brox.simd<"5.5", "-5.5", "-4.0", "1.0">>
  %g = brox.param.constant: !brox.simd<4, f32> = <#brox.simd<"2.0", "2.0", "2.0", "inf">>
  %3 = pop.rem %f, %g : !brox.simd<4, f32>
  %one = brox.param.constant: !brox.scalar<f32> = <#brox<simd "1.0">>
  %nz = brox.param.constant: !brox.scalar<f32> = <#brox<simd "-0.0">>
  %4 = pop.rem %one, %nz : !brox.simd<1, f32>
  %p = brox.param.constant: !brox.simd<4, si8> = <#brox.simd<-7, 7, -7, -8>>
  %q = brox.param.constant: !brox.simd<4, si8> = <#brox.simd<2, -2, -2, 2>>
  %5 = pop.floordiv %p, %q : !brox.simd<4, si8>
  %m7 = brox.param.constant: !brox.scalar<f32> = <#brox<simd "-7.0">>
  %f2 = brox.param.constant: !brox.scalar<f32> = <#brox<simd "2.0">>
  %6 = pop.floordiv %m7, %f2 : !brox.simd<1, f32>
  %min = brox.param.constant: !brox.scalar<si8> = <#brox<simd -128>>
  %neg = brox.param.constant: !brox.scalar<si8> = <#brox<simd -1>>
  %7 = pop.div %min, %neg : !brox.simd<1, si8>
  %8 = pop.div %c, %z : !brox.simd<2, si8>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8 : !brox.simd<3, si8>, !brox.scalar<ui8>, !brox.simd<2, si8>, !brox.simd<4, f32>, !brox.scalar<f32>, !brox.simd<4, si8>, !brox.scalar<f32>, !brox.scalar<si8>, !brox.simd<2, si8>
}

// -----

// CHECK-LABEL: brox.func @extrema
// CHECK-DAG: brox.param.constant: simd<3, f32> = <<"2", "1", "0">>
// CHECK-DAG: brox.param.constant: simd<3, f32> = <<"2", "1", "-0">>
// CHECK-DAG: brox.param.constant: simd<2, bool> = <<true, false>>
// CHECK-DAG: brox.param.constant: simd<2, bool> = <false>
// CHECK-DAG: %[[XY:.*]] = pop.max %arg0, %arg1
// CHECK: brox.return {{.*}}, %arg0, %[[XY]]
brox.func @extrema(%x: !brox.simd<4, si32>, %y: !brox.simd<4, si32>) -> (!brox.simd<3, f32>, !brox.simd<3, f32>, !brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<4, si32>, !brox.simd<4, si32>) {
  %a = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"nan", "1.0", "-0.0">>
  %b = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"2.0", "nan", "0.0">>
  %0 = pop.max %a, %b : !brox.simd<3, f32>
  %1 = pop.min %a, %b : !brox.simd<3, f32>
  %t = brox.param.constant: !brox.simd<2, bool> = <#brox.simd<true, false>>
  %f = brox.param.constant: !brox.simd<2, bool> = <#brox<simd false>>
  %2 = pop.max %t, %f : !brox.simd<2, bool>
  %3 = pop.min %t, %f : !brox.simd<2, bool>
  %4 = pop.max %x, %x : !brox.simd<4, si32>
  %5 = pop.max %x, %y : !brox.simd<4, si32>
  brox.return %0, %1, %2, %3, %4, %5 : !brox.simd<3, f32>, !brox.simd<3, f32>, !brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<4, si32>, !brox.simd<4, si32>
}

// -----

// CHECK-LABEL: brox.func @shifts
// CHECK-DAG: brox.param.constant: scalar<si8> = <-1>
// CHECK-DAG: brox.param.constant: scalar<ui8> = <1>
// CHECK-DAG: %[[SHL:.*]] = pop.shl %{{.*}}, %{{.*}} : !brox.scalar<ui8>
// CHECK: brox.return {{.*}}, %[[SHL]]
brox.func @shifts() -> (!brox.scalar<si8>, !brox.scalar<ui8>, !brox.scalar<ui8>) {
  %m = brox.param.constant: !brox.scalar<si8> = <#brox<simd -128>>
  %s7 = brox.param.constant: !brox.scalar<si8> = <#brox<simd 7>>
  %0 = pop.shr %m, %s7 : !brox.simd<1, si8>
  %u = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 128>>
  %u7 = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 7>>
  %1 = pop.shr %u, %u7 : !brox.simd<1, ui8>
  %one = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 1>>
  %u8 = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 8>>
  %2 = pop.shl %one, %u8 : !brox.simd<1, ui8>
  brox.return %0, %1, %2 : !brox.scalar<si8>, !brox.scalar<ui8>, !brox.scalar<ui8>
}

// -----

// CHECK-LABEL: brox.func @selects
// CHECK-DAG: %[[TRUE:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[FALSE:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-DAG: %[[A:.*]] = brox.param.constant: simd<4, f32> = <"1">
// CHECK-DAG: %[[NOT:.*]] = pop.select %arg0, %[[FALSE]], %[[TRUE]] : !brox.scalar<bool>
// CHECK: brox.return %[[A]], %arg0, %[[NOT]], %arg1, %arg1, %arg2
brox.func @selects(%c: !brox.scalar<bool>, %x: !brox.simd<4, f32>, %y: !brox.simd<4, f32>) -> (!brox.simd<4, f32>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.simd<4, f32>, !brox.simd<4, f32>, !brox.simd<4, f32>) {
  %t = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
  %f = brox.param.constant: !brox.scalar<bool> = <#brox<simd false>>
  %a = brox.param.constant: !brox.simd<4, f32> = <#brox<simd "1.0">>
  %0 = pop.select %t, %a, %x : !brox.simd<4, f32>
  %1 = pop.select %c, %t, %f : !brox.scalar<bool>
  %2 = pop.select %c, %f, %t : !brox.scalar<bool>
  %3 = pop.select %c, %x, %x : !brox.simd<4, f32>
  %u = brox.param.constant: !brox.simd<4, f32> = <#interp.uninitmem : !brox.simd<4, f32>>
  %4 = pop.select %c, %u, %x : !brox.simd<4, f32>
  %5 = pop.select %c, %y, %u : !brox.simd<4, f32>
  brox.return %0, %1, %2, %3, %4, %5 : !brox.simd<4, f32>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.simd<4, f32>, !brox.simd<4, f32>, !brox.simd<4, f32>
}

// -----

// A select of a select on the same condition takes the inner choice.
// CHECK-LABEL: brox.func @select_of_select
// CHECK-DAG: %[[R0:.*]] = pop.select %arg0, %arg2, %arg4
// CHECK-DAG: %[[R1:.*]] = pop.select %arg0, %arg4, %arg3
// CHECK-DAG: %[[I2:.*]] = pop.select %arg1, %arg2, %arg3
// CHECK-DAG: %[[I3:.*]] = pop.select %arg0, %arg3, %arg2
// CHECK-DAG: %[[R2:.*]] = pop.select %arg0, %[[I2]], %[[I3]]
// CHECK: brox.return %[[R0]], %[[R1]], %[[R2]]
brox.func @select_of_select(%c: !brox.scalar<bool>, %d: !brox.scalar<bool>, %a: i64, %b: i64, %y: i64) -> (i64, i64, i64) {
  %i0 = pop.select %c, %a, %b : i64
  %0 = pop.select %c, %i0, %y : i64
  %1 = pop.select %c, %y, %i0 : i64
  %i2 = pop.select %d, %a, %b : i64
  %i3 = pop.select %c, %b, %a : i64
  %2 = pop.select %c, %i2, %i3 : i64
  brox.return %0, %1, %2 : i64, i64, i64
}

// -----

// CHECK-LABEL: brox.func @vector_selects
// CHECK-DAG: %[[E:.*]] = brox.param.constant: simd<4, si32> = <<1, 6, 3, 8>>
// CHECK-DAG: %[[T:.*]] = brox.param.constant: simd<4, bool> = <true>
// CHECK-DAG: %[[NOT:.*]] = pop.simd.xor %arg0, %[[T]] : <4, bool>
// CHECK-DAG: %[[MIXED:.*]] = pop.simd.select %{{.*}}, %arg1, %arg2 : <4, si32>
// CHECK-DAG: %[[FLOATS:.*]] = pop.simd.select %arg0, %{{.*}}, %{{.*}} : <4, si32>
// CHECK: brox.return %[[E]], %{{.*}}, %[[MIXED]], %arg1, %arg0, %[[NOT]], %[[FLOATS]]
brox.func @vector_selects(%c: !brox.simd<4, bool>, %x: !brox.simd<4, si32>, %y: !brox.simd<4, si32>) -> (!brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, bool>, !brox.simd<4, bool>, !brox.simd<4, si32>) {
  %m = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<true, false, true, false>>
  %a = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<1, 2, 3, 4>>
  %b = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<5, 6, 7, 8>>
  %0 = pop.simd.select %m, %a, %b : <4, si32>
  %t = brox.param.constant: !brox.simd<4, bool> = <#brox<simd true>>
  %f = brox.param.constant: !brox.simd<4, bool> = <#brox<simd false>>
  %1 = pop.simd.select %t, %a, %y : <4, si32>
  %2 = pop.simd.select %m, %x, %y : <4, si32>
  %3 = pop.simd.select %c, %x, %x : <4, si32>
  %4 = pop.simd.select %c, %t, %f : <4, bool>
  %5 = pop.simd.select %c, %f, %t : <4, bool>
  %6 = pop.simd.select %c, %b, %a : <4, si32>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, bool>, !brox.simd<4, bool>, !brox.simd<4, si32>
}

// -----

// The logic operations have no folds of their own yet; their traits fold a
// value combined with itself (and, or) and move constants to the right.
// CHECK-LABEL: brox.func @logic_traits
// CHECK-DAG: %[[C:.*]] = brox.param.constant: simd<8, bool> = <true>
// CHECK-DAG: %[[XOR:.*]] = pop.xor %arg0, %arg0
// CHECK-DAG: %[[OR:.*]] = pop.or %arg0, %arg1
// CHECK-DAG: %[[VXOR:.*]] = pop.simd.xor %arg2, %arg2 : <8, bool>
// CHECK-DAG: %[[VAND:.*]] = pop.simd.and %arg2, %[[C]] : <8, bool>
// CHECK: brox.return %arg0, %arg0, %[[XOR]], %[[OR]], %arg2, %[[VXOR]], %[[VAND]]
brox.func @logic_traits(%x: i1, %y: i1, %v: !brox.simd<8, bool>) -> (i1, i1, i1, i1, !brox.simd<8, bool>, !brox.simd<8, bool>, !brox.simd<8, bool>) {
  %0 = pop.and %x, %x
  %1 = pop.or %x, %x
  %2 = pop.xor %x, %x
  %3 = pop.or %x, %y
  %4 = pop.simd.or %v, %v : <8, bool>
  %5 = pop.simd.xor %v, %v : <8, bool>
  %c = brox.param.constant: !brox.simd<8, bool> = <#brox<simd true>>
  %6 = pop.simd.and %c, %v : <8, bool>
  brox.return %0, %1, %2, %3, %4, %5, %6 : i1, i1, i1, i1, !brox.simd<8, bool>, !brox.simd<8, bool>, !brox.simd<8, bool>
}
