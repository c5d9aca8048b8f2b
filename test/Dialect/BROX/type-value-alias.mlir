// A type value whose representation differs from the type it denotes is
// named once through the alias "type_value"; one with an identical
// representation prints inline, and the option prints every one inline.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s --check-prefix=ALIAS
// RUN: zarn-opt -allow-unregistered-dialect --brox-print-inline-type-values %s | FileCheck %s --check-prefix=INLINE

// ALIAS: #type_value = #brox.type<i32, i64> : !brox.type
// ALIAS-NOT: #type_value1
// ALIAS: "test.op"() {a = #type_value, b = #brox.type<i32> : !brox.type, c = #type_value}
// INLINE-NOT: #type_value
// INLINE: "test.op"() {a = #brox.type<i32, i64> : !brox.type, b = #brox.type<i32> : !brox.type, c = #brox.type<i32, i64> : !brox.type}
"test.op"() {a = #brox.type<i32, i64> : !brox.type, b = #brox.type<i32, i32> : !brox.type, c = #brox.type<i32, i64> : !brox.type} : () -> ()
