// RUN: split-file %s %t
// RUN: zarn-opt %t/propagate.mlir --brox-test-offload-results="asm-fail='no device'" 2>&1 | FileCheck %s --check-prefix=PROPAGATE
// RUN: not zarn-opt %t/report.mlir --brox-test-offload-results="asm-fail='no device'" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=REPORT
// RUN: not zarn-opt %t/unbound.mlir --brox-test-offload-results="asm-result=ptx:0" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=UNBOUND
// RUN: not zarn-opt %t/report.mlir --elaborate-generators -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=NONE

// A failed compilation that propagates its error is a value: the message,
// then one line per diagnostic the compiler raised, notes included, and
// -1; nothing is reported and no capture writer is made.
// PROPAGATE-NOT:  warning
// PROPAGATE:      brox.param.constant: struct<(string, index, (!brox.pointer<none>) capturing -> !brox.none)> = <{ "no device\0Aloc(\22{{.*}}propagate.mlir\22:2:3): fake compilation of 'kern,N=2' warns\0Aloc(\22{{.*}}propagate.mlir\22:2:3): fake note", -1, #interp.uninitmem }>
// PROPAGATE-NOT:  _populate_captures
// PROPAGATE-NOT:  warning

// Otherwise what the compiler said is shown, then the message, once.
// REPORT:      report.mlir:2:3: warning: fake compilation of 'kern,N=2' warns
// REPORT-NOT:  error
// REPORT:      report.mlir:2:3: note: fake note
// REPORT-NOT:  error
// REPORT:      report.mlir:6:10: error: no device
// REPORT-NOT:  error
// REPORT:      report.mlir:5:3: note: function instantiation failed
// REPORT-NOT:  no device
// REPORT-NOT:  warning

// The instance's name is the node's error, before anything is compiled.
// UNBOUND:     unbound.mlir:6:10: error: 'compile_assembly' function is not fully bound: kern missing 1 parameter binding(s)
// UNBOUND:     unbound.mlir:5:3: note: function instantiation failed
// UNBOUND-NOT: error

// Without a cross-device compiler the request is an error, not a crash.
// NONE: report.mlir:6:10: error: 'kern,N=2' cannot be compiled for another device: this elaboration has no cross-device compiler

//--- propagate.mlir
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  brox.generator export @main() {
    %a = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =asm, "", true, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    brox.return
  }
}

//--- report.mlir
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  brox.generator export @main() {
    %a = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =asm, "", false, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    brox.return
  }
}

//--- unbound.mlir
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  brox.generator export @main() {
    %a = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =asm, "", false, :!brox.generator<<index>() -> ()> #brox.symbol.constant<@kern> : !brox.generator<<index>() -> ()>> : !brox.string>
    brox.return
  }
}
