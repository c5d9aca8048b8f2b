// The index width comes from the target's `index_bit_width`, else from the
// width of its address-space-0 pointers.
// RUN: zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 32>}' -verify-diagnostics
// RUN: zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 32>} concrete=true' -verify-diagnostics
// RUN: zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "i386-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:32:32-i64:64">}' -verify-diagnostics
// RUN: zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "i386-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:32:32-i64:64">} concrete=true' -verify-diagnostics

// `index` arithmetic at compile time on a 32-bit target: operands must fit
// 32 bits as the operation reads them, results wrap at 32 bits and come back
// sign-extended from signed operations and zero-extended from unsigned ones.

// expected-remark @+1 {{results: 2147483648 : index, 4294967295 : index, -1 : index, 0 : index, 0 : index, 0 : index, -1 : index, 2147483648 : index, -2147483648 : index, 2147483648 : index, 4294967295 : index, true, false}}
brox.func @narrow(%a: index, %b: index) -> (index, index, index, index, index, index, index, index, index, index, index, i1, i1) attributes {test.evaluate, test.args = [2147483648 : index, 1 : index]} {
  %cm1 = index.constant -1
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c31 = index.constant 31
  %c32 = index.constant 32
  %cm8 = index.constant -8
  %c65536 = index.constant 65536
  %min = index.constant -2147483648
  %max = index.constant 2147483647
  // Unsigned: 2^31 fits 32 bits.
  %u = index.divu %a, %b
  %and = index.and %cm1, %cm1
  %mins = index.mins %cm1, %c0
  %maxs = index.maxs %cm1, %c0
  %mul = index.mul %c65536, %c65536
  %shl = index.shl %c1, %c32
  %shrs = index.shrs %cm8, %c32
  %shl31 = index.shl %c1, %c31
  %divs = index.divs %min, %cm1
  // Additions run through the folder, whose 64-bit result stands.
  %add = index.add %max, %c1
  %maxu = index.maxu %cm1, %c0
  %lt = index.cmp slt(%min, %max)
  %ult = index.cmp ult(%cm1, %c0)
  brox.return %u, %and, %mins, %maxs, %mul, %shl, %shrs, %shl31, %divs, %add, %maxu, %lt, %ult : index, index, index, index, index, index, index, index, index, index, index, i1, i1
}

// expected-error @+1 {{failed to interpret function @signed_too_large}}
brox.func @signed_too_large(%a: index) -> index attributes {test.evaluate, test.args = [2147483648 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.divs(2147483648 : index, 1 : index)}}
  // expected-note @+1 {{value '2147483648' of the operation `index.divs` is too large for 32-bit index}}
  %s = index.divs %a, %c1
  brox.return %s : index
}

// expected-error @+1 {{failed to interpret function @unsigned_too_large}}
brox.func @unsigned_too_large(%a: index) -> index attributes {test.evaluate, test.args = [4294967296 : index]} {
  %c0 = index.constant 0
  // expected-note @+2 {{failed to interpret operation index.or(4294967296 : index, 0 : index)}}
  // expected-note @+1 {{value '4294967296' of the operation `index.or` is too large for 32-bit index}}
  %s = index.or %a, %c0
  brox.return %s : index
}

// A comparison checks its operands too: saturating 2^32 to 2^31 - 1 would
// make the two compare equal.
// expected-error @+1 {{failed to interpret function @compare_too_large}}
brox.func @compare_too_large(%a: index) -> i1 attributes {test.evaluate, test.args = [4294967296 : index]} {
  %max = index.constant 2147483647
  // expected-note @+2 {{failed to interpret operation index.cmp{pred: #index<cmp_predicate eq>}(4294967296 : index, 2147483647 : index)}}
  // expected-note @+1 {{value '4294967296' of the operation `index.cmp` is too large for 32-bit index}}
  %e = index.cmp eq(%a, %max)
  brox.return %e : i1
}

// expected-error @+1 {{failed to interpret function @sub_overflow}}
brox.func @sub_overflow(%a: index) -> index attributes {test.evaluate, test.args = [-2147483648 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.sub(-2147483648 : index, 1 : index)}}
  // expected-note @+1 {{`index.sub` failed due to overflow}}
  %s = index.sub %a, %c1
  brox.return %s : index
}

// expected-error @+1 {{failed to interpret function @zero_divisor}}
brox.func @zero_divisor(%a: index) -> index attributes {test.evaluate, test.args = [-7 : index]} {
  %c0 = index.constant 0
  // expected-note @+2 {{failed to interpret operation index.rems(-7 : index, 0 : index)}}
  // expected-note @+1 {{division by zero in `index.rems`}}
  %s = index.rems %a, %c0
  brox.return %s : index
}
