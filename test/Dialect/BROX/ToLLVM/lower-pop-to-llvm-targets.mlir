// One pass instance lowers the functions of modules for different targets:
// each function's types follow its own module's target, in either order.
// RUN: zarn-opt --pass-pipeline="builtin.module(builtin.module(llvm.func(lower-pop-to-llvm)))" %s --mlir-disable-threading | FileCheck %s

// CHECK-LABEL: module @wide
// CHECK: llvm.func @add_wide
// CHECK: llvm.add %{{.*}}, %{{.*}} : i64
// CHECK-LABEL: module @narrow
// CHECK: llvm.func @add_narrow
// CHECK: llvm.add %{{.*}}, %{{.*}} : i32
// CHECK-LABEL: module @wide_again
// CHECK: llvm.func @add_wide_again
// CHECK: llvm.add %{{.*}}, %{{.*}} : i64
module {
module @wide attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @add_wide(%a: i64, %b: i64) -> i64 {
  %x = builtin.unrealized_conversion_cast %a : i64 to index
  %y = builtin.unrealized_conversion_cast %b : i64 to index
  %s = index.add %x, %y
  %r = builtin.unrealized_conversion_cast %s : index to i64
  llvm.return %r : i64
}
}
module @narrow attributes {Q.target_info = #Q.target<triple = "i386-unknown-linux-gnu", arch = "i686", data_layout = "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-f64:32:64-f80:32-n8:16:32-S128">} {
llvm.func @add_narrow(%a: i32, %b: i32) -> i32 {
  %x = builtin.unrealized_conversion_cast %a : i32 to index
  %y = builtin.unrealized_conversion_cast %b : i32 to index
  %s = index.add %x, %y
  %r = builtin.unrealized_conversion_cast %s : index to i32
  llvm.return %r : i32
}
}
module @wide_again attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @add_wide_again(%a: i64, %b: i64) -> i64 {
  %x = builtin.unrealized_conversion_cast %a : i64 to index
  %y = builtin.unrealized_conversion_cast %b : i64 to index
  %s = index.add %x, %y
  %r = builtin.unrealized_conversion_cast %s : index to i64
  llvm.return %r : i64
}
}
}
