// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -lower-brox-to-llvm %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -lower-brox-to-llvm -skip-c-abi-coercion %s | FileCheck %s --check-prefix=SKIP

// x86-64: a 16-byte struct travels in two i64 registers, a 24-byte one by
// value in memory, and a 24-byte result through the hidden first pointer.
// The pointer of the memory argument keeps "llvm.noundef"; the registers
// get no attributes. The callee rebuilds its arguments and stores its
// result through the hidden pointer; the caller passes a fresh result slot
// and drops the tail-call marker.
// CHECK-LABEL: llvm.func internal @big
// CHECK-SAME:    (%[[SRET:[a-z0-9]+]]: !llvm.ptr {llvm.sret = !llvm.struct<packed (i64, i64, i64)>}, %[[A0:[a-z0-9]+]]: i64, %[[A1:[a-z0-9]+]]: i64, %[[N:[a-z0-9]+]]: i32 {llvm.noundef}, %[[B:[a-z0-9]+]]: !llvm.ptr {llvm.byval = !llvm.struct<packed (i64, i64, i64)>, llvm.noundef})
// CHECK-SAME:    attributes {brox.c_abi
// CHECK:         %[[SLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (i64, i64)> {alignment = 8 : i64}
// CHECK-NEXT:    %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i64, i64)>
// CHECK-NEXT:    %[[P0:.*]] = llvm.insertvalue %[[A0]], %[[U]][0]
// CHECK-NEXT:    %[[P1:.*]] = llvm.insertvalue %[[A1]], %[[P0]][1]
// CHECK-NEXT:    llvm.store %[[P1]], %[[SLOT]] : !llvm.struct<(i64, i64)>, !llvm.ptr
// CHECK-NEXT:    %[[A:.*]] = llvm.load %[[SLOT]] : !llvm.ptr -> !llvm.struct<packed (i64, i64)>
// CHECK-NEXT:    %[[BV:.*]] = llvm.load %[[B]] : !llvm.ptr -> !llvm.struct<packed (i64, i64, i64)>
// CHECK-NEXT:    %[[AC:.*]] = builtin.unrealized_conversion_cast %[[A]]
// CHECK-NEXT:    "test.use"(%[[AC]], %[[N]])
// CHECK-NEXT:    llvm.store %[[BV]], %[[SRET]] : !llvm.struct<packed (i64, i64, i64)>, !llvm.ptr
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-LABEL: llvm.func internal @caller
// CHECK-SAME:    (%{{[a-z0-9]+}}: !llvm.struct<packed (i64, i64)> {llvm.noundef}, %[[CB:[a-z0-9]+]]: !llvm.struct<packed (i64, i64, i64)> {llvm.noundef}, %[[CN:[a-z0-9]+]]: i32 {llvm.noundef})
// CHECK:         %[[COPY:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (i64, i64, i64)> : (i32) -> !llvm.ptr
// CHECK:         %[[RSLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (i64, i64, i64)> : (i32) -> !llvm.ptr
// CHECK:         llvm.store %[[CB]], %[[COPY]]
// CHECK-NEXT:    llvm.call @big(%[[RSLOT]], %{{.*}}, %{{.*}}, %[[CN]], %[[COPY]]) : (!llvm.ptr {llvm.sret = !llvm.struct<packed (i64, i64, i64)>}, i64, i64, i32, !llvm.ptr {llvm.byval = !llvm.struct<packed (i64, i64, i64)>}) -> ()
// CHECK-NEXT:    llvm.load %[[RSLOT]] : !llvm.ptr -> !llvm.struct<packed (i64, i64, i64)>
// SKIP-LABEL: llvm.func internal @big
// SKIP-SAME:    (%{{[a-z0-9]+}}: !llvm.struct<packed (i64, i64)> {llvm.noundef}, %{{[a-z0-9]+}}: i32 {llvm.noundef}, %{{[a-z0-9]+}}: !llvm.struct<packed (i64, i64, i64)> {llvm.noundef}) -> !llvm.struct<packed (i64, i64, i64)>
// SKIP:         llvm.call tail @big(%{{.*}}) : (!llvm.struct<packed (i64, i64)>, i32, !llvm.struct<packed (i64, i64, i64)>) -> !llvm.struct<packed (i64, i64, i64)>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @big(%a: !brox.struct<(i64, i64)>, %n: i32, %b: !brox.struct<(i64, i64, i64)>) cabi -> !brox.struct<(i64, i64, i64)> {
  "test.use"(%a, %n) : (!brox.struct<(i64, i64)>, i32) -> ()
  brox.return %b : !brox.struct<(i64, i64, i64)>
}
brox.func @caller(%a: !brox.struct<(i64, i64)>, %b: !brox.struct<(i64, i64, i64)>, %n: i32) {
  %r = brox.call tail @big(%a, %n, %b) : (!brox.struct<(i64, i64)>, i32, !brox.struct<(i64, i64, i64)>) -> !brox.struct<(i64, i64, i64)>
  "test.use"(%r) : (!brox.struct<(i64, i64, i64)>) -> ()
  brox.return
}
}

// -----

// x86-64: a 3-byte struct travels in an i32 and a 12-byte one in an i64
// and an i32; both coercion slots are as large and as aligned as the
// larger of the value and its register form. The result comes back as the
// literal pair struct, loaded from the slot the returned value was stored
// in. Scalars and pointers are direct, so that function keeps its
// signature and attributes. A declaration only changes its signature.
// CHECK-LABEL: llvm.func internal @small
// CHECK-SAME:    (%[[C:[a-z0-9]+]]: i32, %[[R0:[a-z0-9]+]]: i64, %[[R1:[a-z0-9]+]]: i32) -> !llvm.struct<(i64, i32)>
// CHECK:         %[[RET:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i32)> {alignment = 8 : i64}
// CHECK:         %[[CS:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 4 : i64}
// CHECK-NEXT:    llvm.store %[[C]], %[[CS]] : i32, !llvm.ptr
// CHECK-NEXT:    %[[CV:.*]] = llvm.load %[[CS]] : !llvm.ptr -> !llvm.struct<packed (i8, i8, i8)>
// CHECK:         %[[PS:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i32)> {alignment = 8 : i64}
// CHECK:         llvm.store %{{.*}}, %[[PS]] : !llvm.struct<(i64, i32)>, !llvm.ptr
// CHECK-NEXT:    %[[RV:.*]] = llvm.load %[[PS]] : !llvm.ptr -> !llvm.struct<packed (i32, i32, i32)>
// CHECK:         llvm.store %[[RV]], %[[RET]] : !llvm.struct<packed (i32, i32, i32)>, !llvm.ptr
// CHECK-NEXT:    %[[OUT:.*]] = llvm.load %[[RET]] : !llvm.ptr -> !llvm.struct<(i64, i32)>
// CHECK-NEXT:    llvm.return %[[OUT]] : !llvm.struct<(i64, i32)>
// CHECK-LABEL: llvm.func internal @scalars
// CHECK-SAME:    (%[[S:[a-z0-9]+]]: i32 {llvm.noundef}, %{{[a-z0-9]+}}: !llvm.ptr {llvm.noundef}) -> i32
// CHECK-NEXT:    llvm.return %[[S]] : i32
// CHECK-LABEL: llvm.func @decl
// CHECK-SAME:    (!llvm.ptr {llvm.sret = !llvm.struct<packed (f64, f64, f64)>}, !llvm.ptr {llvm.byval = !llvm.struct<packed (i64, i64, i64)>, llvm.noundef}, f64)
// CHECK-SAME:    attributes {brox.c_abi, passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""]]}{{$}}
// CHECK-NEXT:  }
// SKIP-LABEL: llvm.func internal @small
// SKIP-SAME:    (%{{[a-z0-9]+}}: !llvm.struct<packed (i8, i8, i8)> {llvm.noundef}, %{{[a-z0-9]+}}: !llvm.struct<packed (i32, i32, i32)> {llvm.noundef}) -> !llvm.struct<packed (i32, i32, i32)>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small(%a: !brox.struct<(i8, i8, i8)>, %r: !brox.struct<(i32, i32, i32)>) cabi -> !brox.struct<(i32, i32, i32)> {
  "test.use"(%a) : (!brox.struct<(i8, i8, i8)>) -> ()
  brox.return %r : !brox.struct<(i32, i32, i32)>
}
brox.func @scalars(%a: i32, %p: !brox.pointer<i8>) cabi -> i32 {
  brox.return %a : i32
}
brox.func @decl(!brox.struct<(i64, i64, i64)>, !brox.struct<(f32, f32)>) cabi -> !brox.struct<(f64, f64, f64)> attributes {external} {
}
}

// -----

// AArch64: a 24-byte struct is passed as a pointer to the caller's copy,
// without "llvm.byval", and returned through the hidden pointer; a 12-byte
// one travels in an i64 and an i32; four floats are a homogeneous
// aggregate and stay as they are, attributes included. The call matches.
// CHECK-LABEL: llvm.func internal @arm
// CHECK-SAME:    (%[[SRET:[a-z0-9]+]]: !llvm.ptr {llvm.sret = !llvm.struct<packed (i64, i64, i64)>}, %[[BIG:[a-z0-9]+]]: !llvm.ptr {llvm.noundef}, %[[P0:[a-z0-9]+]]: i64, %[[P1:[a-z0-9]+]]: i32, %[[HFA:[a-z0-9]+]]: !llvm.struct<packed (f32, f32, f32, f32)> {llvm.noundef})
// CHECK-NEXT:    %[[BV:.*]] = llvm.load %[[BIG]] : !llvm.ptr -> !llvm.struct<packed (i64, i64, i64)>
// CHECK:         %[[PS:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i32)> {alignment = 8 : i64}
// CHECK:         llvm.insertvalue %[[P0]], %{{.*}}[0]
// CHECK:         llvm.insertvalue %[[P1]], %{{.*}}[1]
// CHECK:         llvm.load %[[PS]] : !llvm.ptr -> !llvm.struct<packed (i32, i32, i32)>
// CHECK:         builtin.unrealized_conversion_cast %[[HFA]]
// CHECK:         llvm.store %[[BV]], %[[SRET]] : !llvm.struct<packed (i64, i64, i64)>, !llvm.ptr
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-LABEL: llvm.func internal @arm_caller
// CHECK:         llvm.call @arm(%{{.*}}) : (!llvm.ptr {llvm.sret = !llvm.struct<packed (i64, i64, i64)>}, !llvm.ptr, i64, i32, !llvm.struct<packed (f32, f32, f32, f32)>) -> ()
module attributes {Q.target_info = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", data_layout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128", abi = "lp64">} {
brox.func @arm(%big: !brox.struct<(i64, i64, i64)>, %pair: !brox.struct<(i32, i32, i32)>, %hfa: !brox.struct<(f32, f32, f32, f32)>) cabi -> !brox.struct<(i64, i64, i64)> {
  "test.use"(%pair, %hfa) : (!brox.struct<(i32, i32, i32)>, !brox.struct<(f32, f32, f32, f32)>) -> ()
  brox.return %big : !brox.struct<(i64, i64, i64)>
}
brox.func @arm_caller(%big: !brox.struct<(i64, i64, i64)>, %pair: !brox.struct<(i32, i32, i32)>, %hfa: !brox.struct<(f32, f32, f32, f32)>) {
  %r = brox.call @arm(%big, %pair, %hfa) : (!brox.struct<(i64, i64, i64)>, !brox.struct<(i32, i32, i32)>, !brox.struct<(f32, f32, f32, f32)>) -> !brox.struct<(i64, i64, i64)>
  "test.use"(%r) : (!brox.struct<(i64, i64, i64)>) -> ()
  brox.return
}
}
