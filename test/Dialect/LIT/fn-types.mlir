// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A lit function type is a core function type; its metadata writes it.
// CHECK-LABEL: "test.empty"
// CHECK-SAME: a = !brox.func<!lit.fn<() -> ()>>
"test.empty"() {a = !lit.fn<() -> ()>} : () -> ()

// The origin parts come before the signature, in the grammar's order; both
// keywords are separated by one blank. A symbolic capture set stays.
// CHECK-LABEL: "test.origins"
// CHECK-SAME: a = !brox.func<!lit.fn<[2]() -> ()>>
// CHECK-SAME: b = !brox.func<!lit.fn<:{mut #lit.any.origin}:() -> ()>>
// CHECK-SAME: c = !brox.func<!lit.fn<no_nested_origin_exclusivity() -> ()>>
// CHECK-SAME: d = !brox.func<!lit.fn<defines_interior_origins() -> ()>>
// CHECK-SAME: e = !brox.func<!lit.fn<[1]:{imm #lit.static.origin}:no_nested_origin_exclusivity defines_interior_origins() -> ()>>
// CHECK-SAME: f = !brox.func<!lit.fn<:S:() -> ()>>
"test.origins"() {
  a = !lit.fn<[2]() -> ()>,
  b = !lit.fn<:{mut #lit.any.origin : !lit.origin<true>}:() -> ()>,
  c = !lit.fn<no_nested_origin_exclusivity () -> ()>,
  d = !lit.fn<defines_interior_origins () -> ()>,
  e = !lit.fn<[1] : {imm #lit.static.origin : !lit.origin<false>} : no_nested_origin_exclusivity defines_interior_origins () -> ()>,
  f = !lit.fn<:S:() -> ()>
} : () -> ()

// Conventions other than read and owned take references; effects stand
// before the arrow.
// CHECK-LABEL: "test.conventions"
// CHECK-SAME: a = !brox.func<!lit.fn<(i32, i64 owned, !lit.ref<i64, mut #lit.any.origin> mut, !lit.ref<i64, imm #lit.any.origin> read_mem) -> i32>>
// CHECK-SAME: b = !brox.func<!lit.fn<(!lit.ref<i64, mut #lit.any.origin> byref_error, !lit.ref<i64, mut #lit.any.origin> byref_result) throws|async -> ()>>
"test.conventions"() {
  a = !lit.fn<(i32, i64 owned, !lit.ref<i64, mut #lit.any.origin> mut, !lit.ref<i64, imm #lit.any.origin> read_mem) -> i32>,
  b = !lit.fn<(!lit.ref<i64, mut #lit.any.origin> byref_error, !lit.ref<i64, mut #lit.any.origin> byref_result) throws | async -> ()>
} : () -> ()

// Names, markers and defaults. A default of a reference passed by
// reference is a value of its element type; one passed by value is a value
// of the reference type.
// CHECK-LABEL: "test.entries"
// CHECK-SAME: a = !brox.func<!lit.fn<("a": i32, |, "b": i64 = 3, *, "c": i32) -> (i32, i64)>>
// CHECK-SAME: b = !brox.func<!lit.fn<("x": !lit.ref<i64, mut #lit.any.origin> mut = 4) -> ()>>
// CHECK-SAME: c = !brox.func<!lit.fn<(i32, +, "n": index) -> ()>>
"test.entries"() {
  a = !lit.fn<("a": i32, |, "b": i64 = 3, *, "c": i32) -> (i32, i64)>,
  b = !lit.fn<("x": !lit.ref<i64, mut #lit.any.origin> mut = 4) -> ()>,
  c = !lit.fn<(i32, +, "n": index) -> ()>
} : () -> ()

// Unnamed positional-only arguments are the empty argument list, which is
// written with its marker; without the marker they are positional or
// keyword arguments, another list.
// CHECK-LABEL: "test.positional"
// CHECK-SAME: a = !brox.func<!lit.fn<(i32, i64, |) -> ()>>
// CHECK-SAME: b = !brox.func<!lit.fn<(i32, i64) -> ()>>
"test.positional"() {
  a = !lit.fn<(i32, i64, |) -> ()>,
  b = !lit.fn<(i32, i64) -> ()>
} : () -> ()

// A variadic argument is written with the convention of its elements.
// CHECK-LABEL: "test.variadic"
// CHECK-SAME: a = !brox.func<!lit.fn<(!lit.ref<i64, imm #lit.any.origin> owned|pack_vararg) -> ()>>
// CHECK-SAME: b = !brox.func<!lit.fn<(!lit.ref<i64, imm #lit.any.origin> owned_in_mem|pos_vararg) -> ()>>
// CHECK-SAME: c = !brox.func<!lit.fn<(!lit.ref<i64, imm #lit.any.origin> pos_vararg, !lit.ref<i64, imm #lit.any.origin> pack_vararg) -> ()>>
// CHECK-SAME: d = !brox.func<!lit.fn<(i32 kw_vararg) -> ()>>
"test.variadic"() {
  a = !lit.fn<(!lit.ref<i64, imm #lit.any.origin> owned|pack_vararg) -> ()>,
  b = !lit.fn<(!lit.ref<i64, imm #lit.any.origin> owned_in_mem|pos_vararg) -> ()>,
  c = !lit.fn<(!lit.ref<i64, imm #lit.any.origin> pos_vararg, !lit.ref<i64, imm #lit.any.origin> read|pack_vararg) -> ()>,
  d = !lit.fn<(i32 kw_vararg) -> ()>
} : () -> ()

// Generators: an optional parameter signature, then a lit signature or any
// type in the core syntax.
// CHECK-LABEL: "test.generators"
// CHECK-SAME: a = !brox.generator<<index>!lit.fn<[1]("x": i32) -> ()> metadata #brox.pog_list<[<"n", pos_or_kw, not_vararg>]>>
// CHECK-SAME: b = !brox.generator<<>i32 metadata #brox.pog_list<[]>>
// CHECK-SAME: c = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>
// CHECK-SAME: d = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>
"test.generators"() {
  a = !lit.generator<<"n": index> [1]("x": i32) -> ()>,
  b = !lit.generator<i32>,
  c = !lit.generator<<> () -> ()>,
  d = !lit.generator<!lit.fn<() -> ()>>
} : () -> ()
