// RUN: zarn-opt %s -split-input-file --brox-test-offload-results="results=" -verify-diagnostics -o /dev/null

// A function value that is no instance to compile is the node's error,
// reported with the texts of 'compile_offload'.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  // expected-note @+1 {{function instantiation failed}}
  brox.generator export @main() {
    // expected-error @+1 {{'compile_offload' func is not fully bound: kern missing 1 parameter binding(s)}}
    %a = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@kern> : !brox.generator<<index>() -> ()>> : !brox.string>
    brox.return
  }
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.func @plain() {
    brox.return
  }
  // expected-note @+1 {{function instantiation failed}}
  brox.generator export @main() {
    // expected-error @+1 {{compile_offload must reference a valid GeneratorOp, but got plain}}
    %a = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@plain> : !brox.generator<() -> ()>> : !brox.string>
    brox.return
  }
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  // expected-note @+1 {{function instantiation failed}}
  brox.generator export @main() {
    // expected-error @+1 {{'compile_offload' func argument did not resolve to a concrete function}}
    %a = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, 3 : index> : !brox.string>
    brox.return
  }
}

// -----

// A thunk whose callee cannot be evaluated reports why.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  brox.generator @thunk<M: index>() attributes {brox.transparent_thunk_callee_expr = #brox.symbol.constant<@kern<#brox.param.expr<get_env, "NOPE" : !brox.string> : index>> : !brox.generator<() -> ()>} {
    brox.return
  }
  // expected-note @+1 {{function instantiation failed}}
  brox.generator export @main() {
    // expected-error @+1 {{define 'NOPE' does not exist, please provide it via -D}}
    %a = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@thunk<3>> : !brox.generator<() -> ()>> : !brox.string>
    brox.return
  }
}
