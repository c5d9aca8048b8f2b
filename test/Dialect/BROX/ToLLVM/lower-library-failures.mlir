// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm %s | FileCheck %s

// A failure of the library is placed at the innermost of its call sites in
// the program's own code: inside it lie the library's frames, outside it
// the callers of an inlined function of the program and the prelude. The
// sites the inliners recorded come first; without them, the location's own.
// A failure met in the library alone is placed at its outermost frame, and
// one without any file position keeps the call it was.

// Each place is the file's text (its length), the line and the column.
// CHECK-LABEL: llvm.func internal @sites
// CHECK:         llvm.mlir.constant(9 : i64)
// CHECK:         llvm.mlir.constant(4 : i64)
// CHECK:         llvm.mlir.constant(13 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_FailAt(%{{.*}}) :
// CHECK:         llvm.mlir.constant(9 : i64)
// CHECK:         llvm.mlir.constant(7 : i64)
// CHECK:         llvm.mlir.constant(3 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_FailAt(%{{.*}}) :
// CHECK:         llvm.mlir.constant(34 : i64)
// CHECK:         llvm.mlir.constant(124 : i64)
// CHECK:         llvm.mlir.constant(30 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_FailAt(%{{.*}}) :
// CHECK:         llvm.mlir.constant(19 : i64)
// CHECK:         llvm.mlir.constant(4 : i64)
// CHECK:         llvm.mlir.constant(33 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_FailAt(%{{.*}}) :
// CHECK-NEXT:    pop.external_call @BROX_CompilerRT_Fail(%{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}) :
// CHECK-NEXT:    llvm.return
// An error the library places is given the same place after its four
// fields; one placed in the library alone, or without a position, is given
// none: no file, line 0.
// CHECK-LABEL: llvm.func internal @errors
// CHECK:         llvm.mlir.constant(9 : i64)
// CHECK:         llvm.mlir.constant(6 : i64)
// CHECK:         llvm.mlir.constant(12 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_PlaceError(%{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}, %{{[^,]*}}) :
// CHECK-NOT:     llvm.mlir.constant(356 : i64)
// CHECK-COUNT-3: llvm.mlir.constant(0 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_PlaceError(
// CHECK-COUNT-3: llvm.mlir.constant(0 : i64)
// CHECK:         pop.external_call @BROX_CompilerRT_PlaceError(
// CHECK-NEXT:    llvm.return
// CHECK-DAG:   llvm.mlir.global {{.*}}("user.zarn\00")
// CHECK-DAG:   llvm.mlir.global {{.*}}("/opt/lib/zarn/std/builtin/int.zarn\00")
// CHECK-DAG:   llvm.mlir.global {{.*}}("Zarn cell 3 wrapper\00")
// CHECK-NOT:   pop.failure_site
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @sites(%text: !brox.pointer<!brox.scalar<si8>>, %length: index, %start: index) {
  pop.external_call @BROX_CompilerRT_Fail(%text, %length, %start) attributes {pop.failure_site = loc(callsite(callsite("/opt/lib/zarn/std/builtin/abort.zarn":80:6 at "/opt/lib/zarn/std/builtin/int.zarn":366:10) at callsite("/opt/lib/zarn/std/builtin/int.zarn":124:30 at callsite("user.zarn":4:13 at callsite("user.zarn":9:5 at "/opt/lib/zarn/std/builtin/_startup.zarn":18:5)))))} : (!brox.pointer<!brox.scalar<si8>>, index, index) -> ()
  pop.external_call @BROX_CompilerRT_Fail(%text, %length, %start) : (!brox.pointer<!brox.scalar<si8>>, index, index) -> () loc("user.zarn":7:3)
  pop.external_call @BROX_CompilerRT_Fail(%text, %length, %start) attributes {pop.failure_site = loc(callsite("/opt/lib/zarn/std/builtin/abort.zarn":80:6 at "/opt/lib/zarn/std/builtin/int.zarn":124:30))} : (!brox.pointer<!brox.scalar<si8>>, index, index) -> () loc("user.zarn":1:1)
  pop.external_call @BROX_CompilerRT_Fail(%text, %length, %start) attributes {pop.failure_site = loc(callsite("/opt/lib/zarn/std/builtin/abort.zarn":80:6 at "Zarn cell 3 wrapper":4:33))} : (!brox.pointer<!brox.scalar<si8>>, index, index) -> ()
  pop.external_call @BROX_CompilerRT_Fail(%text, %length, %start) : (!brox.pointer<!brox.scalar<si8>>, index, index) -> () loc(unknown)
  brox.return
}
brox.func @errors(%file: !brox.pointer<none>, %length: !brox.pointer<none>, %line: !brox.pointer<none>, %column: !brox.pointer<none>) {
  pop.external_call @BROX_CompilerRT_PlaceError(%file, %length, %line, %column) attributes {pop.failure_site = loc(callsite(callsite("/opt/lib/zarn/std/builtin/error.zarn":90:9 at "/opt/lib/zarn/std/collections/dict.zarn":356:13) at "user.zarn":6:12))} : (!brox.pointer<none>, !brox.pointer<none>, !brox.pointer<none>, !brox.pointer<none>) -> ()
  pop.external_call @BROX_CompilerRT_PlaceError(%file, %length, %line, %column) attributes {pop.failure_site = loc(callsite("/opt/lib/zarn/std/builtin/error.zarn":90:9 at "/opt/lib/zarn/std/collections/dict.zarn":356:13))} : (!brox.pointer<none>, !brox.pointer<none>, !brox.pointer<none>, !brox.pointer<none>) -> ()
  pop.external_call @BROX_CompilerRT_PlaceError(%file, %length, %line, %column) : (!brox.pointer<none>, !brox.pointer<none>, !brox.pointer<none>, !brox.pointer<none>) -> () loc(unknown)
  brox.return
}
}
