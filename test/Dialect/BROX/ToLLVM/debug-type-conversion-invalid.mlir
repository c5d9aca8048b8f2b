// RUN: zarn-opt --allow-unregistered-dialect -test-debug-type-conversion -split-input-file -verify-diagnostics %s

// Only the first union without a computable alignment is reported; both
// become "unresolved union".
// expected-error @+1 {{debug info type conversion failed: failed to compute alignment for union type: !pop.union<*?, i64>}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
"test.op"() {debug_type = !pop.union<!brox.param<#brox.unknown : !brox.type>, i64>} : () -> ()
"test.op"() {debug_type = !pop.union<!brox.param<#brox.unknown : !brox.type>, i8>} : () -> ()
}

// -----

// expected-error @+1 {{could not find an enclosing target specification}}
module {
"test.op"() {debug_type = index} : () -> ()
}
