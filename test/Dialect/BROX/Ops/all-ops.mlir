// Every operation of the core dialect in one module. Text and bytecode
// give the same module back, and printing is a fixed point.
// RUN: zarn-opt -allow-unregistered-dialect %s > %t.text
// RUN: zarn-opt -allow-unregistered-dialect %t.text > %t.again
// RUN: diff %t.text %t.again
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect > %t.bytecode
// RUN: diff %t.text %t.bytecode
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect > %t.generic
// RUN: diff %t.text %t.generic
// RUN: FileCheck %s < %t.text

// Each of the 42 operations appears at least once.
// CHECK-DAG: brox.call_indirect
// CHECK-DAG: brox.call @callee
// CHECK-DAG: brox.call_param
// CHECK-DAG: brox.codegen.reachable
// CHECK-DAG: brox.compile_offload
// CHECK-DAG: brox.conformance
// CHECK-DAG: brox.cost_of
// CHECK-DAG: brox.create_closure
// CHECK-DAG: brox.create_reg_stub
// CHECK-DAG: brox.deferred
// CHECK-DAG: brox.extern.generator
// CHECK-DAG: brox.func @callee
// CHECK-DAG: brox.generator @gen
// CHECK-DAG: brox.is_run_in_comptime_interpreter
// CHECK-DAG: brox.param.apply
// CHECK-DAG: brox.param.assert
// CHECK-DAG: brox.param.constant
// CHECK-DAG: brox.param.declare M
// CHECK-DAG: brox.param.declare.region
// CHECK-DAG: brox.param.for.break
// CHECK-DAG: brox.param.for.continue
// CHECK-DAG: brox.param.for.goto.else
// CHECK-DAG: brox.param.for i
// CHECK-DAG: brox.param.if
// CHECK-DAG: brox.param.materialize
// CHECK-DAG: brox.param.yield
// CHECK-DAG: brox.rebind
// CHECK-DAG: brox.return
// CHECK-DAG: brox.source_loc
// CHECK-DAG: brox.stage_closure
// CHECK-DAG: brox.struct.create
// CHECK-DAG: brox.struct.extract
// CHECK-DAG: brox.struct.gep
// CHECK-DAG: brox.struct.generator
// CHECK-DAG: brox.struct.instance
// CHECK-DAG: brox.struct.load_indirect
// CHECK-DAG: brox.struct.replace
// CHECK-DAG: brox.unreachable
// CHECK-DAG: brox.variant.create
// CHECK-DAG: brox.variant.get
// CHECK-DAG: brox.variant.is
// CHECK-DAG: brox.witness

brox.func @callee(%a: i32) -> i64 {
  %c = "test.value"() : () -> i64
  brox.return %c : i64
}

brox.func @stop() {
  brox.unreachable
}

brox.generator @gen<n: index>(%a: i32) -> i64 {
  %c = "test.value"() : () -> i64
  brox.return %c : i64
}

brox.extern.generator @ext<N>(!brox.simd<N, f16>, i32 owned) -> i64

brox.func @more(%i: index) -> !brox.scalar<bool> {
  %c = "test.value"() : () -> !brox.scalar<bool>
  brox.return %c : !brox.scalar<bool>
}

brox.func @next(%i: index) -> index {
  brox.return %i : index
}

brox.func @values(%a: i32, %b: i64, %v: !brox.variant<i32, i64>,
                  %p: !brox.pointer<!brox.struct<(i32, i64)>>,
                  %pp: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>,
                  %f: !brox.generator<(i32) -> i64>) -> i64 {
  %0 = brox.call @callee(%a) : (i32) -> i64
  %1 = brox.call_indirect %f(%a) : (i32) -> i64
  %2:8 = brox.cost_of[(i32) -> i64: @callee]
  brox.codegen.reachable <1>, "always"
  %3 = brox.compile_offload<t, 3, "", "", :(i32) -> i64 @callee> : i32
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %e = brox.struct.extract %s[1] : <(i32, i64)>
  %r = brox.struct.replace %a, %s[0] : !brox.struct<(i32, i64)>
  %g = brox.struct.gep %p[1] : <!brox.struct<(i32, i64)>>
  %l = brox.struct.load_indirect %pp : <(!brox.pointer<i32>, !brox.pointer<i64>)>
  %vc = brox.variant.create %a, 0 : <i32, i64>
  %vg = brox.variant.get %v, 1 : <i32, i64>
  %vi = brox.variant.is %v, 1 : <i32, i64>
  %line, %col, %file = brox.source_loc[-1]
  %run = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
  %k = brox.param.constant: i32 = <7>
  %m = brox.param.materialize = <4>
  %rb = brox.rebind %a : i32 to i32
  %stub = brox.create_reg_stub [(i32) -> (): @sink] : <(i32) -> ()>
  brox.return %0 : i64
}

brox.func @sink(%a: i32) {
  brox.return
}

brox.generator @parametric<N: index>(%a: i32) {
  brox.param.declare M: index = <N>
  brox.param.apply R = [(index) -> index: @twice](4)
  brox.param.assert <true>, "always"
  %0 = brox.call_param[(i32) -> i64: @gen](%a)
  %cl = brox.create_closure[(i32) -> i64: @callee]()
  %st = brox.stage_closure = (%x: i32) -> i32 {
    brox.return %x : i32
  }
  brox.deferred "brox.rebind" {} properties unit
  brox.param.declare.region p = (%x: i32) -> i32 {
    brox.return %x : i32
  }
  brox.param.if <true> {
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.if <true> {
      brox.param.for.continue
    } else {
      brox.param.for.goto.else
    }
    brox.param.for.break
  } else {
    brox.param.yield
  }
  brox.return
}

brox.func @twice(%n: index) -> index {
  brox.return %n : index
}

brox.struct.generator @Pair<T: !brox.type, n: index> : !brox.type = !brox.struct_inst<"Pair"(a: i32, b: index)> {
  brox.conformance @Copyable {}
}

brox.struct.instance @Pair_i32_4 = !brox.struct_inst<"Pair"(a: i32, b: index)> {
  brox.conformance @Copyable {
    brox.witness "copy" : index = 1
  }
}
