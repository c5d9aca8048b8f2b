// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -verify-diagnostics

// `index` arithmetic at compile time on a 64-bit target: plain 64-bit
// arithmetic, no operand is ever too large, overflow of `index.sub` and a
// zero divisor are errors. Debug-info operations are skipped.

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 1> : !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>

// Rounding of the divisions, for divisors of either sign.
// expected-remark @+1 {{results: 4 : index, -3 : index, -3 : index, 4 : index, 4 : index, 4 : index, -1 : index, 1 : index, -4 : index, 2147483648 : index, 9223372036854775807 : index}}
brox.func @divisions(%a: index, %b: index) -> (index, index, index, index, index, index, index, index, index, index, index) attributes {test.evaluate, test.args = [7 : index, 2 : index]} {
  %m7 = index.constant -7
  %m2 = index.constant -2
  %c8 = index.constant 8
  %cm1 = index.constant -1
  %big = index.constant 4294967297
  %q0 = index.ceildivs %a, %b
  %q1 = index.ceildivs %m7, %b
  %q2 = index.ceildivs %a, %m2
  %q3 = index.ceildivs %m7, %m2
  %q4 = index.ceildivu %a, %b
  %q5 = index.ceildivu %c8, %b
  %r0 = index.rems %m7, %b
  %r1 = index.remu %a, %b
  %f0 = index.floordivs %m7, %b
  // The folder refuses this one: its 32-bit result differs.
  %f1 = index.floordivs %big, %b
  %u0 = index.divu %cm1, %b
  brox.return %q0, %q1, %q2, %q3, %q4, %q5, %r0, %r1, %f0, %f1, %u0 : index, index, index, index, index, index, index, index, index, index, index
}

// expected-remark @+1 {{results: 2 : index, 0 : index, -9223372036854775808 : index, 0 : index, -1 : index, 9223372036854775804 : index, 0 : index, -1 : index, -1 : index, 0 : index, 8 : index, 14 : index, 6 : index, true, false}}
brox.func @wrapping(%a: index, %b: index) -> (index, index, index, index, index, index, index, index, index, index, index, index, index, i1, i1) attributes {test.evaluate, test.args = [5 : index, 3 : index]} {
  %min = index.constant -9223372036854775808
  %cm1 = index.constant -1
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c4 = index.constant 4
  %cm8 = index.constant -8
  %c10 = index.constant 10
  %c12 = index.constant 12
  %c64 = index.constant 64
  %p62 = index.constant 4611686018427387904
  %s = index.sub %a, %b
  debuginfo.value #x = %s : index
  %m = index.mul %p62, %c4
  %d = index.divs %min, %cm1
  %sh0 = index.shl %c1, %c64
  %sh1 = index.shrs %cm8, %c64
  %sh2 = index.shru %cm8, %c1
  %x0 = index.maxs %cm1, %c0
  %x1 = index.maxu %cm1, %c0
  %n0 = index.mins %cm1, %c0
  %n1 = index.minu %cm1, %c0
  %b0 = index.and %c12, %c10
  %b1 = index.or %c12, %c10
  %b2 = index.xor %c12, %c10
  %l0 = index.cmp slt(%cm1, %c0)
  %l1 = index.cmp ult(%cm1, %c0)
  debuginfo.kill #x
  debuginfo.line_table_loc
  brox.return %s, %m, %d, %sh0, %sh1, %sh2, %x0, %x1, %n0, %n1, %b0, %b1, %b2, %l0, %l1 : index, index, index, index, index, index, index, index, index, index, index, index, index, i1, i1
}

// expected-error @+1 {{failed to interpret function @sub_overflow}}
brox.func @sub_overflow(%a: index) -> index attributes {test.evaluate, test.args = [-9223372036854775808 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.sub(-9223372036854775808 : index, 1 : index)}}
  // expected-note @+1 {{`index.sub` failed due to overflow}}
  %s = index.sub %a, %c1
  brox.return %s : index
}

// expected-error @+1 {{failed to interpret function @zero_divisor}}
brox.func @zero_divisor(%a: index) -> index attributes {test.evaluate, test.args = [7 : index]} {
  %c0 = index.constant 0
  // expected-note @+2 {{failed to interpret operation index.ceildivu(7 : index, 0 : index)}}
  // expected-note @+1 {{division by zero in `index.ceildivu`}}
  %s = index.ceildivu %a, %c0
  brox.return %s : index
}
