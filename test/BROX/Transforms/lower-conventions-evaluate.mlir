// Lowered functions still compute their values: memory arguments become
// values, a raising function with both slots returns a variant, and after
// the calling convention lowering the variant is a union with a
// discriminator. The three runs give the same results.
// RUN: zarn-opt %s -brox-test-evaluate -o /dev/null 2>&1 | FileCheck %s
// RUN: zarn-opt %s -lower-arg-conventions -brox-test-evaluate -o /dev/null 2>&1 | FileCheck %s
// RUN: zarn-opt %s -lower-arg-conventions -lower-calling-conventions -brox-test-evaluate -o /dev/null 2>&1 | FileCheck %s
// RUN: zarn-opt %s -lower-arg-conventions -lower-calling-conventions | FileCheck %s --check-prefix=IR

// 40 + 2, 40 / 2, and the error code of a division by zero; the sum of a
// pack, flattened into two arguments.
// CHECK: remark: results: 42 : index, 20 : index, 99 : index
// CHECK: remark: results: 11 : index

// IR-LABEL: brox.func @divide(%arg0: index, %arg1: index) throws -> !brox.struct<(union<index, index>, scalar<ui8>)>
// IR-NOT: variant
// IR-LABEL: brox.func @sumpack(%arg0: index, %arg1: index) -> index
module {
  brox.func @addmem(%a: !brox.pointer<index> read_mem, %b: !brox.pointer<index> owned_in_mem, %r: !brox.pointer<index> byref_result) -> !brox.scalar<bool> {
    %x = pop.load %a : !brox.pointer<index>
    %y = pop.load %b : !brox.pointer<index>
    %sum = index.add %x, %y
    pop.store %sum, %r : !brox.pointer<index>
    %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
    brox.return %f : !brox.scalar<bool>
  }
  brox.func @divide(%a: index, %b: index, %e: !brox.pointer<index> byref_error, %r: !brox.pointer<index> byref_result) throws -> !brox.scalar<bool> {
    %zero = index.constant 0
    %bad = index.cmp eq(%b, %zero)
    %raised = pop.cast_from_builtin %bad : i1 to !brox.scalar<bool>
    hlcf.if %raised {
      %code = index.constant 99
      pop.store %code, %e : !brox.pointer<index>
      hlcf.yield
    } else {
      %q = index.divu %a, %b
      pop.store %q, %r : !brox.pointer<index>
      hlcf.yield
    }
    brox.return %raised : !brox.scalar<bool>
  }
  brox.func @main(%x: index, %y: index, %z: index) -> (index, index, index) attributes {test.evaluate, test.args = [40 : index, 2 : index, 0 : index]} {
    %a = pop.stack_allocation 1 x index
    pop.store %x, %a : !brox.pointer<index>
    %b = pop.stack_allocation 1 x index
    pop.store %y, %b : !brox.pointer<index>
    %r = pop.stack_allocation 1 x index
    %f = brox.call @addmem(%a, %b, %r) : (!brox.pointer<index> read_mem, !brox.pointer<index> owned_in_mem, !brox.pointer<index> byref_result) -> !brox.scalar<bool>
    %v = pop.load %r : !brox.pointer<index>
    %e = pop.stack_allocation 1 x index
    %q = pop.stack_allocation 1 x index
    %g = brox.call @divide(%x, %y, %e, %q) : (index, index, !brox.pointer<index> byref_error, !brox.pointer<index> byref_result) throws -> !brox.scalar<bool>
    %qv = pop.load %q : !brox.pointer<index>
    %h = brox.call @divide(%x, %z, %e, %q) : (index, index, !brox.pointer<index> byref_error, !brox.pointer<index> byref_result) throws -> !brox.scalar<bool>
    %ev = pop.load %e : !brox.pointer<index>
    brox.return %v, %qv, %ev : index, index, index
  }
  brox.func @sumpack(%p: !brox.struct<(index, index) isParamPack>) -> index {
    %a = brox.struct.extract %p[0] : <(index, index) isParamPack>
    %b = brox.struct.extract %p[1] : <(index, index) isParamPack>
    %s = index.add %a, %b
    brox.return %s : index
  }
  brox.func @pack_main(%x: index, %y: index) -> index attributes {test.evaluate, test.args = [5 : index, 6 : index]} {
    %p = brox.struct.create(%x, %y) : !brox.struct<(index, index) isParamPack>
    %s = brox.call @sumpack(%p) : (!brox.struct<(index, index) isParamPack>) -> index
    brox.return %s : index
  }
}
