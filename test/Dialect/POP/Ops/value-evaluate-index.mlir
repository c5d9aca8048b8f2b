// The interpreters compute index elements at the index width of the run's
// target, both of them alike.
// RUN: zarn-opt %s -brox-test-evaluate 2>&1 | FileCheck %s --check-prefix=WIDE
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true 2>&1 | FileCheck %s --check-prefix=WIDE
// RUN: not zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 32>}' 2>&1 | FileCheck %s --check-prefix=NARROW
// RUN: not zarn-opt %s '-brox-test-evaluate=concrete=true target={#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 32>}' 2>&1 | FileCheck %s --check-prefix=NARROW

// WIDE: remark: results: #brox<simd 0> : !brox.scalar<index>, #brox<simd 4294967296> : !brox.scalar<index>
// NARROW: remark: results: #brox<simd 2> : !brox.scalar<index>, #brox<simd 0> : !brox.scalar<index>
brox.func @remainder_and_abs() -> (!brox.scalar<index>, !brox.scalar<index>) attributes {test.evaluate} {
  %n = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967301>>
  %three = brox.param.constant: !brox.scalar<index> = <#brox<simd 3>>
  %0 = pop.rem %n, %three : !brox.simd<1, index>
  %big = brox.param.constant: !brox.scalar<index> = <#brox<simd -4294967296>>
  %1 = pop.abs %big : !brox.simd<1, index>
  brox.return %0, %1 : !brox.scalar<index>, !brox.scalar<index>
}

// WIDE: remark: results: #brox<simd 1099511627776> : !brox.scalar<index>
// NARROW: error: failed to interpret function @shift
// NARROW: note: failed to interpret pop.shl
brox.func @shift() -> !brox.scalar<index> attributes {test.evaluate} {
  %one = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %forty = brox.param.constant: !brox.scalar<index> = <#brox<simd 40>>
  %0 = pop.shl %one, %forty : !brox.simd<1, index>
  brox.return %0 : !brox.scalar<index>
}
