// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A list body is not a pretty dialect body, so lists print in the
// namespace's angle brackets.

// CHECK-LABEL: "test.strings"
// CHECK-SAME: both = #Q<strings["a", "b\0A"]>
// CHECK-SAME: empty = #Q<strings[]>
// CHECK-SAME: reversed = #Q<strings["b\0A", "a"]>
// CHECK-SAME: typed = #Q<strings["x" : i32, "y"]>
"test.strings"() {
  both = #Q<strings["a", "b\n"]>,
  reversed = #Q<strings["b\n", "a"]>,
  empty = #Q<strings[]>,
  typed = #Q<strings["x" : i32, "y"]>
} : () -> ()

// The same strings as lines are another attribute.
// CHECK-LABEL: "test.multiline"
// CHECK-SAME: empty = #Q<multiline[]>
// CHECK-SAME: lines = #Q<multiline["a", "b\0A"]>
"test.multiline"() {
  lines = #Q<multiline["a", "b\n"]>,
  empty = #Q<multiline[]>
} : () -> ()

// CHECK-LABEL: "test.symbols"
// CHECK-SAME: empty = #Q<symbols[]>
// CHECK-SAME: nested = #Q<symbols[@outer::@inner, @f]>
"test.symbols"() {
  nested = #Q<symbols[@outer::@inner, @f]>,
  empty = #Q<symbols[]>
} : () -> ()

// The mnemonic with a dot is one keyword; its elements may be Q types.
// CHECK-LABEL: "test.types"
// CHECK-SAME: empty = #Q<type.array[]>
// CHECK-SAME: mixed = #Q<type.array[i32, !Q.array<2xf32>, tensor<?xi8>, !Q.aligned_bytes<4, align 2>]>
"test.types"() {
  mixed = #Q<type.array[i32, !Q.array<2xf32>, tensor<?xi8>, !Q.aligned_bytes<4, align 2>]>,
  empty = #Q<type.array[]>
} : () -> ()
