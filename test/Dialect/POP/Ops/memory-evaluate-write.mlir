// The emulated write sends the bytes to the compiler's own standard output
// or error stream at once and yields their number, at the result's width;
// a failing stream yields -1.
// RUN: zarn-opt %s -brox-test-evaluate -o /dev/null 2>/dev/null | FileCheck %s --check-prefix=OUT
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -o /dev/null 2>/dev/null | FileCheck %s --check-prefix=OUT
// RUN: zarn-opt %s -brox-test-evaluate -o /dev/null 2>&1 >/dev/null | FileCheck %s --check-prefix=ERR
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -o /dev/null 2>&1 >/dev/full | FileCheck %s --check-prefix=FULL

// OUT: hello{{$}}
// OUT-NEXT: hi
// OUT-NOT: oops
// ERR: oops
// ERR: remark: results: 6 : i32, 3 : i64, #brox<simd 5> : !brox.scalar<si64>, 5 : i8
// FULL: oops
// FULL: remark: results: -1 : i32, -1 : i64, #brox<simd -1> : !brox.scalar<si64>, 5 : i8
brox.func @write() -> (i32, i64, !brox.scalar<si64>, i8) attributes {test.evaluate} {
  %p = pop.stack_allocation 8 x i8
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %c4 = index.constant 4
  %c5 = index.constant 5
  %c6 = index.constant 6
  %h = brox.param.constant: i8 = <104>
  %e = brox.param.constant: i8 = <101>
  %l = brox.param.constant: i8 = <108>
  %o = brox.param.constant: i8 = <111>
  %nl = brox.param.constant: i8 = <10>
  pop.store %h, %p : !brox.pointer<i8>
  %p1 = pop.offset %p[%c1] : !brox.pointer<i8>
  pop.store %e, %p1 : !brox.pointer<i8>
  %p2 = pop.offset %p[%c2] : !brox.pointer<i8>
  pop.store %l, %p2 : !brox.pointer<i8>
  %p3 = pop.offset %p[%c3] : !brox.pointer<i8>
  pop.store %l, %p3 : !brox.pointer<i8>
  %p4 = pop.offset %p[%c4] : !brox.pointer<i8>
  pop.store %o, %p4 : !brox.pointer<i8>
  %p5 = pop.offset %p[%c5] : !brox.pointer<i8>
  pop.store %nl, %p5 : !brox.pointer<i8>
  %out = brox.param.constant: i32 = <1>
  %err = brox.param.constant: i64 = <2>
  %0 = pop.external_call @write(%out, %p, %c6) : (i32, !brox.pointer<i8>, index) -> i32
  %hi = brox.param.constant: !brox.string = <"hi\0A">
  %s = pop.string.address %hi
  %pack = brox.struct.create(%out, %s, %c3) : !brox.struct<(i32, !brox.pointer<!brox.scalar<si8>>, index) isParamPack>
  %1 = pop.external_call @write(%pack) : (!brox.struct<(i32, !brox.pointer<!brox.scalar<si8>>, index) isParamPack>) -> i64
  %2 = pop.external_call @write(%out, %p, %c5) : (i32, !brox.pointer<i8>, index) -> !brox.scalar<si64>
  %oops = brox.param.constant: !brox.string = <"oops\0A">
  %t = pop.string.address %oops
  %3 = pop.external_call @write(%err, %t, %c5) : (i64, !brox.pointer<!brox.scalar<si8>>, index) -> i8
  brox.return %0, %1, %2, %3 : i32, i64, !brox.scalar<si64>, i8
}
