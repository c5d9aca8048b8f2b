// Problems of the input are reported before anything changes, and the pass
// fails.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics --lower-async-functions %s

// Without a target the frame cannot be laid out.
// expected-error@+1 {{could not find an enclosing target specification}}
module {
brox.func @no_target_callee() async {
  brox.return
}
brox.func @no_target() {
  %h = co.invoke[() async -> (): @no_target_callee]()
  brox.return
}
}


// -----

module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @external() async {
}
brox.func @caller() {
  // expected-error@+1 {{cannot lower invocation of external async function "external"}}
  %h = co.invoke[() async -> (): @external]()
  brox.return
}
}

// -----

module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @unnumbered() async {
  // expected-error@+1 {{suspension point without a 'co.resume_index'}}
  co.suspend {
    co.suspend.end
  }
  brox.return
}
brox.func @caller() {
  %h = co.invoke[() async -> (): @unnumbered]()
  brox.return
}
}
