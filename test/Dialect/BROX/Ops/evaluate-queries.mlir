// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// source_loc reads the location of a call on the interpreter's stack: 0 is
// the call of the running function, 1 the call of its caller. A call-site
// location gives its callee's position; a frame that does not exist gives
// the placeholder.

brox.func @inner() -> (index, index, !brox.string) {
  %l, %c, %f = brox.source_loc[0]
  brox.return %l, %c, %f : index, index, !brox.string
}
brox.func @inner1() -> (index, index, !brox.string) {
  %l, %c, %f = brox.source_loc[1]
  brox.return %l, %c, %f : index, index, !brox.string
}
brox.func @middle() -> (index, index, !brox.string) {
  %l, %c, %f = brox.call @inner1() : () -> (index, index, !brox.string) loc("middle.zarn":7:8)
  brox.return %l, %c, %f : index, index, !brox.string
}
// expected-remark @+1 {{results: 3 : index, 4 : index, "outer.zarn" : !brox.string}}
brox.func @outer() -> (index, index, !brox.string) attributes {test.evaluate} {
  %l, %c, %f = brox.call @inner() : () -> (index, index, !brox.string) loc("outer.zarn":3:4)
  brox.return %l, %c, %f : index, index, !brox.string
}
// expected-remark @+1 {{results: 9 : index, 10 : index, "outer.zarn" : !brox.string}}
brox.func @outer1() -> (index, index, !brox.string) attributes {test.evaluate} {
  %l, %c, %f = brox.call @middle() : () -> (index, index, !brox.string) loc("outer.zarn":9:10)
  brox.return %l, %c, %f : index, index, !brox.string
}
// The outermost function was not entered through a call.
// expected-remark @+1 {{results: 0 : index, 0 : index, "<unknown location in parameter context>" : !brox.string}}
brox.func @top() -> (index, index, !brox.string) attributes {test.evaluate} {
  %l, %c, %f = brox.source_loc[0]
  brox.return %l, %c, %f : index, index, !brox.string
}
// expected-remark @+1 {{results: 5 : index, 6 : index, "callee.zarn" : !brox.string}}
brox.func @callsite() -> (index, index, !brox.string) attributes {test.evaluate} {
  %l, %c, %f = brox.call @inner() : () -> (index, index, !brox.string) loc(callsite("callee.zarn":5:6 at "caller.zarn":3:4))
  brox.return %l, %c, %f : index, index, !brox.string
}

// Deeper than the stack: the placeholder too.
brox.func @inner9() -> (index, index, !brox.string) {
  %l, %c, %f = brox.source_loc[9]
  brox.return %l, %c, %f : index, index, !brox.string
}
// expected-remark @+1 {{results: 0 : index, 0 : index, "<unknown location in parameter context>" : !brox.string}}
brox.func @outer9() -> (index, index, !brox.string) attributes {test.evaluate} {
  %l, %c, %f = brox.call @inner9() : () -> (index, index, !brox.string) loc("outer.zarn":11:12)
  brox.return %l, %c, %f : index, index, !brox.string
}

// -----

// cost_of counts the operations of a function and of the functions it
// calls, by kind: loads, stores, additions, comparisons, divisions,
// multiplications, multiply-adds and others. A callee given as a parameter
// is rebound first.

brox.func @body(%x: index) {
  %s = index.add %x, %x
  %t = index.mul %s, %x
  %d = index.divs %t, %x
  %c = index.cmp slt(%d, %x)
  brox.call @leaf(%x) : (index) -> ()
  brox.return
}
brox.func @leaf(%x: index) {
  %m = index.mul %x, %x
  brox.return
}
// expected-remark @+1 {{results: 0 : index, 0 : index, 1 : index, 1 : index, 1 : index, 2 : index, 0 : index, 0 : index}}
brox.func @count() -> (index, index, index, index, index, index, index, index) attributes {test.evaluate} {
  %0:8 = brox.cost_of[(index) -> (): @body]
  brox.return %0#0, %0#1, %0#2, %0#3, %0#4, %0#5, %0#6, %0#7 : index, index, index, index, index, index, index, index
}
// expected-remark @+1 {{results: 0 : index, 0 : index, 0 : index, 0 : index, 0 : index, 1 : index, 0 : index, 0 : index}}
brox.generator @count_param<F: !brox.generator<(index) -> ()>>() -> (index, index, index, index, index, index, index, index) attributes {test.evaluate, test.params = [#brox.symbol.constant<@leaf> : !brox.generator<(index) -> ()>]} {
  %0:8 = brox.cost_of[(index) -> (): F]
  brox.return %0#0, %0#1, %0#2, %0#3, %0#4, %0#5, %0#6, %0#7 : index, index, index, index, index, index, index, index
}

// -----

// Code run by the compile-time interpreter knows it.

// expected-remark @+1 {{results: #brox<simd true> : !brox.scalar<bool>}}
brox.func @comptime() -> !brox.scalar<bool> attributes {test.evaluate} {
  %run = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
  brox.return %run : !brox.scalar<bool>
}
