// A location whose debug metadata has no LLVM form fails the lowering with
// the reason.
// RUN: not zarn-opt %s --convert-debuginfo-to-llvm 2>&1 | FileCheck %s

// CHECK: a.zarn:3:1: error: '#debuginfo.source_name<(fn)"k">' has no LLVM debug metadata of its own; a source name belongs in a subprogram's 'sourceName'
// CHECK: a.zarn:3:1: error: failed to legalize operation 'llvm.return'
llvm.func @k() {
  llvm.return loc(fused<#debuginfo.source_name<(fn)"k">>["a.zarn":3:1])
}
