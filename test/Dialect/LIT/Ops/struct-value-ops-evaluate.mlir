// Struct values and field references in the compile-time interpreter: an
// insertion and the extractions after it run through their folds; a field
// reference gives no value, so only a use of it is reported.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -verify-diagnostics

lit.struct.decl @S {
  lit.struct.field a : i32
  lit.struct.field c : index
}

// expected-remark @+1 {{results: 5 : i32, 2 : index, 1 : i32}}
brox.func @values(%s: !lit.struct<@S>, %v: i32) -> (i32, index, i32) attributes {test.evaluate, test.args = [#lit.struct<{a: i32 = 1, c = 2}> : !lit.struct<@S>, 5 : i32]} {
  %0 = lit.struct.insert %v, %s[a] : i32 into !lit.struct<@S>
  %1 = lit.struct.extract %0[a] : i32 from !lit.struct<@S>
  %2 = lit.struct.extract %0[c] : index from !lit.struct<@S>
  %3 = lit.struct.extract %s[a] : i32 from !lit.struct<@S>
  brox.return %1, %2, %3 : i32, index, i32
}

// expected-remark @+1 {{results: 4 : index}}
brox.func @unused_ref(%r: !lit.ref<!lit.struct<@S>, mut o>) -> index attributes {test.evaluate, test.args = [#brox.unknown : !lit.ref<!lit.struct<@S>, mut o>]} {
  %0 = lit.ref.struct.ger %r[c] : <!lit.struct<@S>, mut o> -> index
  %1 = lit.ref.struct.ger %r[idx 1] : <!lit.struct<@S>, mut o> -> <index, mut o->c>
  %2 = index.constant 4
  brox.return %2 : index
}

// expected-error @+1 {{failed to interpret function @used_ref}}
brox.func @used_ref(%r: !lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<index, mut o->c> attributes {test.evaluate, test.args = [#brox.unknown : !lit.ref<!lit.struct<@S>, mut o>]} {
  %0 = lit.ref.struct.ger %r[c] : <!lit.struct<@S>, mut o> -> index
  // expected-note @+1 {{operand #0 of 'brox.return' has no compile-time value}}
  brox.return %0 : !lit.ref<index, mut o->c>
}
