// The attributes of signatures: argument and parameter entries, their
// lists with body constraints and the variadic convention, constraints,
// deferred values and bitcode libraries. Every form reads back to the same
// attribute, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Entries: a default value follows "default", nothing follows without one;
// every passing and variadic kind.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.pog_metadata<"x", pos_or_kw, not_vararg>
// CHECK-SAME: b = #brox.pog_metadata<"y", kw, kw_vararg, default :i32 3>
// CHECK-SAME: c = #brox.pog_metadata<"z", implicit, pos_vararg>
// CHECK-SAME: d = #brox.pog_metadata<"w", inferred, pack_vararg>
// CHECK-SAME: e = #brox.pog_metadata<"v", pos, not_vararg, default 7>
"test.op"() {a = #brox.pog_metadata<"x", pos_or_kw, not_vararg>, b = #brox.pog_metadata<"y", "kw", kw_vararg, default :i32 3>, c = #brox.pog_metadata<"z", implicit, pos_vararg>, d = #brox.pog_metadata<"w", inferred, pack_vararg>, e = #brox.pog_metadata<"v", pos, not_vararg, default 7>} : () -> ()

// Lists: no constraints and no convention print nothing for them; a read
// convention prints no keyword; entries and constraints read in either
// form and print short.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.pog_list<[]>
// CHECK-SAME: b = #brox.pog_list<[<"xs", pos_or_kw, pack_vararg>], >
// CHECK-SAME: c = #brox.pog_list<[<"a", pos, pos_vararg>, <"b", kw, not_vararg>] {<true, #[[LOC:loc[0-9]*]], "a must hold">, <*?, #[[LOC]]>}, owned>
// CHECK-SAME: d = #brox.pog_list<[<"a", pos, pack_vararg>], byref_result>
"test.op"() {a = #brox.pog_list<[]>, b = #brox.pog_list<[<"xs", pos_or_kw, pack_vararg>], >, c = #brox.pog_list<[#brox.pog_metadata<"a", pos, pos_vararg>, <"b", kw, not_vararg>] {#brox.constraint<true, loc("s.zarn":3:4), "a must hold">, <#brox.unknown : !brox.scalar<bool>, loc("s.zarn":3:4)>}, owned>, d = #brox.pog_list<[<"a", pos, pack_vararg>], byref_result>} : () -> ()

// Constraints: the message is optional, the location is not.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.constraint<false, #[[LOC2:loc[0-9]*]]>
// CHECK-SAME: b = #brox.constraint<*?, #[[LOC2]], "lanes">
"test.op"() {a = #brox.constraint<false, loc("c.zarn":1:1)>, b = #brox.constraint<#brox.unknown : !brox.scalar<bool>, loc("c.zarn":1:1), "lanes">} : () -> ()

// Deferred values.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox<deferred [1, "x"]> : !brox.deferred
// CHECK-SAME: b = #brox<attr_ctor_deferred("a", #brox<to_string_deferred(42 : i32)>, "b")> : !brox.deferred
// CHECK-SAME: c = #brox<to_string_deferred(unit) elide_type unit>
"test.op"() {a = #brox<deferred [1, "x"]>, b = #brox<attr_ctor_deferred("a", #brox<to_string_deferred(42 : i32)>, "b")>, c = #brox<to_string_deferred(unit) elide_type unit>} : () -> ()

// Bitcode libraries: a file path or the bitcode itself.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.llvm.bitcode.lib<used = false, library = "/lib/x.bc">
// CHECK-SAME: b = #brox<llvm.bitcode.libs[]>
// CHECK-SAME: c = #brox<llvm.bitcode.libs[<used = true, library = "a.bc">, <used = false, library = "b.bc">]>
"test.op"() {a = #brox.llvm.bitcode.lib<used = false, library = "/lib/x.bc">, b = #brox<llvm.bitcode.libs[]>, c = #brox<llvm.bitcode.libs[<used = true, library = "a.bc">, #brox.llvm.bitcode.lib<used = false, library = "b.bc">]>} : () -> ()
