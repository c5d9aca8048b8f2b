module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @plain() {
  brox.return
}
brox.func @caller() {
  %h = co.invoke[() async -> (): @plain]()
  brox.return
}
}
