// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Memory handles print once, as aliases at the top; two different handles
// get two names.
// CHECK-DAG: #[[TEXT:memory_handle[0-9]*]] = #interp.memory_handle<16, "a\22b\\\0A" string>
// CHECK-DAG: #[[HEX:memory_handle[0-9]*]] = #interp.memory_handle<8, "0x0ABC">
// CHECK-DAG: #[[BYTE:memory_handle[0-9]*]] = #interp.memory_handle<1, "0x00">
// CHECK-DAG: #[[EMPTY:memory_handle[0-9]*]] = #interp.memory_handle<4096, "0x">
// CHECK-DAG: #[[WIDE:memory_handle[0-9]*]] = #interp.memory_handle<8, "0x00000000000000000000000000000000">

// CHECK-LABEL: "test.values"
// CHECK-SAME: null = #interp.pointer<0> : !llvm.ptr
// CHECK-SAME: pointer = #interp.pointer<1000000000> : i64
// CHECK-SAME: stored = #interp.store_to_mem<5 : i64> : !llvm.ptr
// CHECK-SAME: stored_pointer = #interp.store_to_mem<#interp.pointer<-1> : i32> : i64
// CHECK-SAME: uninit = #interp.uninitmem : f32
// CHECK-SAME: untyped = #interp.pointer<7>
"test.values"() {
  null = #interp.pointer<0> : !llvm.ptr,
  pointer = #interp.pointer<1000000000> : i64,
  stored = #interp.store_to_mem<5 : i64> : !llvm.ptr,
  stored_pointer = #interp.store_to_mem<#interp.pointer<-1> : i32> : i64,
  uninit = #interp.uninitmem : f32,
  untyped = #interp<pointer<7>>
} : () -> ()

// CHECK-LABEL: "test.handles"
// CHECK-SAME: empty = #[[EMPTY]]
// CHECK-SAME: hex = #[[HEX]]
// CHECK-SAME: text = #[[TEXT]]
"test.handles"() {
  text = #interp.memory_handle<16, "a\"b\\\n" string>,
  hex = #interp.memory_handle<8, "0xabc">,
  empty = #interp.memory_handle<4096, "0x">
} : () -> ()

// CHECK-LABEL: "test.images"
// CHECK-SAME: blob = #interp<memory_blob(#[[BYTE]], persistent, [(0, 1, 4), (-8, 0, -1)], [3, -2], 4294967295)>
// CHECK-SAME: blob_space_zero = #interp<memory_blob(#[[BYTE]], heap, [], [])>
// CHECK-SAME: coord = #interp<coord(18446744073709551615, 2)> : i64
// CHECK-SAME: empty_model = #interp<model{[], []}>
// CHECK-SAME: memref = #interp.memref<{[(#[[WIDE]], heap, [(0, 1, 2), (8, 0, 16)], [4]), (#[[HEX]], const_global, [], [])], [#interp<coord(1, 1)> : i64, 3 : i32], self = 0}, 1, -4> : !llvm.ptr
// CHECK-SAME: space = #interp<memory_space[(#[[BYTE]], stack, [], []), (#[[TEXT]], const_global, [], [], 2)]>
// CHECK-SAME: symbols = #interp<symbols[1 : i32, #interp.pointer<4> : i64]>
"test.images"() {
  blob = #interp<memory_blob(#interp.memory_handle<1, "0x00">, persistent, [(0, 1, 4), (-8, 0, -1)], [3, -2], 4294967295)>,
  blob_space_zero = #interp<memory_blob(#interp.memory_handle<1, "0x00">, heap, [], [], 0)>,
  coord = #interp<coord(18446744073709551615, 2)> : i64,
  empty_model = #interp<model{#interp<memory_space[]>, #interp<symbols[]>, self = }>,
  memref = #interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000">, heap, [(0, 1, 2), (8, 0, 16)], [4]), #interp<memory_blob(#interp.memory_handle<8, "0x0ABC">, const_global, [], [])>], [#interp<coord(1, 1)> : i64, 3 : i32], self = 0}, 1, -4> : !llvm.ptr,
  space = #interp<memory_space[(#interp.memory_handle<1, "0x00">, stack, [], []), (#interp.memory_handle<16, "a\"b\\\n" string>, const_global, [], [], 2)]>,
  symbols = #interp<symbols[1 : i32, #interp.pointer<4> : i64]>
} : () -> ()
