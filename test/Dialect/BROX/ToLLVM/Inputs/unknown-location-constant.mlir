module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @unused() {
  %0 = brox.param.constant = <#brox.param.decl.ref<"z"> : index> loc(unknown)
  brox.return
}
}
