// Argument/parameter lists that verify: every passing-kind section in order,
// keyword variadics without a convention, packs defaulting to unknown. Each
// reads back to the same list, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.pog_list<[<"a", inferred, not_vararg>, <"b", pos, not_vararg>, <"c", pos_or_kw, not_vararg>, <"d", kw, not_vararg>, <"", implicit, not_vararg>]>
// CHECK-SAME: b = #brox.pog_list<[<"k", kw, kw_vararg>]>
// CHECK-SAME: c = #brox.pog_list<[<"xs", pos_or_kw, pack_vararg, default *?>], owned>
// CHECK-SAME: d = #brox.pog_list<[<"a", inferred, not_vararg>, <"b", inferred, not_vararg>, <"c", implicit, not_vararg>]>
"test.op"() {a = #brox.pog_list<[<"a", inferred, not_vararg>, <"b", pos, not_vararg>, <"c", pos_or_kw, not_vararg>, <"d", kw, not_vararg>, <"", implicit, not_vararg>]>, b = #brox.pog_list<[<"k", kw, kw_vararg>]>, c = #brox.pog_list<[<"xs", pos_or_kw, pack_vararg, default #brox.unknown>], owned>, d = #brox.pog_list<[<"a", inferred, not_vararg>, <"b", inferred, not_vararg>, <"c", implicit, not_vararg>]>} : () -> ()
