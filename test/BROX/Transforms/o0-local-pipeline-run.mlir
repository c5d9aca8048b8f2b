// The local passes of the O0 road, in the order the pipeline runs them, on
// a `main` that prints an integer kept in a stack slot: the slot becomes a
// value, and what is left compiles through the object compiler and runs.
// RUN: rm -rf %t && mkdir -p %t
// RUN: zarn-opt %s --pass-pipeline='builtin.module(verify-parameters{simplify=true},lift-and-fold-apply,reorder-param-ops,brox.func(sroa,mem-2-reg,canonicalizer),brox-verifier,update-materialization)' -o %t/local.mlir
// RUN: FileCheck %s --check-prefix=LOCAL < %t/local.mlir
// RUN: env HOME=%t zarn-llc %t/local.mlir -o %t/main.o --cache-dir=%t/cache > /dev/null
// RUN: bash -c 'clang-22 -fuse-ld=lld --ld-path="$(command -v ld.lld-22)" %t/main.o -o %t/main'
// RUN: bash -c '%t/main; echo "exit=$?"' | FileCheck %s --check-prefix=EXE

// LOCAL-LABEL: brox.func export @main
// LOCAL-NOT: pop.stack_allocation
// LOCAL-NOT: pop.load
// LOCAL: pop.external_call @dprintf
// EXE:      42
// EXE-NEXT: exit=0

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func export @main() -> !brox.scalar<si32> {
  %stdout = brox.param.constant : !brox.scalar<si32> = <#brox.simd<1> : !brox.scalar<si32>>
  %six = brox.param.constant : !brox.scalar<si32> = <#brox.simd<6> : !brox.scalar<si32>>
  %seven = brox.param.constant : !brox.scalar<si32> = <#brox.simd<7> : !brox.scalar<si32>>
  %x = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %six, %x : !brox.pointer<!brox.scalar<si32>>
  %v = pop.load %x : !brox.pointer<!brox.scalar<si32>>
  %p = pop.mul %v, %seven : !brox.scalar<si32>
  pop.store %p, %x : !brox.pointer<!brox.scalar<si32>>
  %format = brox.param.constant : !brox.string = <"%d\0A">
  %fbytes = pop.string.address %format
  %value = pop.load %x : !brox.pointer<!brox.scalar<si32>>
  %printed = pop.external_call @dprintf(%stdout, %fbytes, %value) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si32>) -> !brox.scalar<si32>
  %zero = brox.param.constant : !brox.scalar<si32> = <#brox.simd<0> : !brox.scalar<si32>>
  brox.return %zero : !brox.scalar<si32>
}
}
