// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Struct values are made, read and changed at compile time; a changed
// struct is a new value and leaves the one it came from as it was.

// expected-remark @+1 {{results: #brox.struct<1, 2> : !brox.struct<(i32, i64)>, #brox.struct<1, 3> : !brox.struct<(i32, i64)>, 1 : i32, 3 : i64}}
brox.func @structs(%a: i32, %b: i64, %c: i64) -> (!brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>, i32, i64) attributes {test.evaluate, test.args = [1 : i32, 2 : i64, 3 : i64]} {
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %r = brox.struct.replace %c, %s[1] : !brox.struct<(i32, i64)>
  %x = brox.struct.extract %s[0] : <(i32, i64)>
  %y = brox.struct.extract %r[1] : <(i32, i64)>
  brox.return %s, %r, %x, %y : !brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>, i32, i64
}

// Structs cross calls whole and nest.
brox.func @pair(%a: index, %b: index) -> !brox.struct<(index, index)> {
  %s = brox.struct.create(%a, %b) : !brox.struct<(index, index)>
  brox.return %s : !brox.struct<(index, index)>
}
// expected-remark @+1 {{results: #brox.struct<{ 4, 5 }, 9> : !brox.struct<(struct<(index, index)>, index)>}}
brox.func @nested() -> !brox.struct<(!brox.struct<(index, index)>, index)> attributes {test.evaluate} {
  %a = index.constant 4
  %b = index.constant 5
  %p = brox.call @pair(%a, %b) : (index, index) -> !brox.struct<(index, index)>
  %x = brox.struct.extract %p[0] : <(index, index)>
  %y = brox.struct.extract %p[1] : <(index, index)>
  %sum = index.add %x, %y
  %n = brox.struct.create(%p, %sum) : !brox.struct<(!brox.struct<(index, index)>, index)>
  brox.return %n : !brox.struct<(!brox.struct<(index, index)>, index)>
}

// -----

// Variants: the alternative made is the one tested and read.

// expected-remark @+1 {{results: #brox.variant<:i64 3, 1> : !brox.variant<i32, i64>, #brox<simd true> : !brox.scalar<bool>, #brox<simd false> : !brox.scalar<bool>, 3 : i64}}
brox.func @variants(%c: i64) -> (!brox.variant<i32, i64>, !brox.scalar<bool>, !brox.scalar<bool>, i64) attributes {test.evaluate, test.args = [3 : i64]} {
  %v = brox.variant.create %c, 1 : <i32, i64>
  %is1 = brox.variant.is %v, 1 : <i32, i64>
  %is0 = brox.variant.is %v, 0 : <i32, i64>
  %g = brox.variant.get %v, 1 : <i32, i64>
  brox.return %v, %is1, %is0, %g : !brox.variant<i32, i64>, !brox.scalar<bool>, !brox.scalar<bool>, i64
}
// Two alternatives of one type stay apart by their index.
// expected-remark @+1 {{results: #brox<simd false> : !brox.scalar<bool>, #brox<simd true> : !brox.scalar<bool>, 8 : i32}}
brox.func @same_type(%a: i32) -> (!brox.scalar<bool>, !brox.scalar<bool>, i32) attributes {test.evaluate, test.args = [8 : i32]} {
  %v = brox.variant.create %a, 1 : <i32, i32>
  %is0 = brox.variant.is %v, 0 : <i32, i32>
  %is1 = brox.variant.is %v, 1 : <i32, i32>
  %g = brox.variant.get %v, 1 : <i32, i32>
  brox.return %is0, %is1, %g : !brox.scalar<bool>, !brox.scalar<bool>, i32
}

