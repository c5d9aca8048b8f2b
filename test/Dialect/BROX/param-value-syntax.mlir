// The shared value syntax inside a type that holds a value: calls of
// function values, trait conformance, member-alias sugar, and the operand
// type written whenever the first operand's type is not the contextual
// one, so that each value reads back at its own types. Every form reads
// back to the same value, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// The type value with another representation gets an alias.
// CHECK-DAG: #[[TV:.+]] = #brox.type<i64, i32> : !brox.type

// A call names the callee's signature; each argument is read at the type of
// the argument it binds.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.param<:i64 apply(:(i32) -> i64 f, x)>
// CHECK-SAME: b = !brox.param<:i64 apply(:(i32, index) -> i64 f, 3, n)>
// CHECK-SAME: c = !brox.param<:i64 apply(:() -> i64 g)>
"test.op"() {a = !brox.param<:i64 apply(:!brox.generator<(i32) -> i64> f, x)>, b = !brox.param<:i64 apply(:!brox.generator<(i32, index) -> i64> f, 3, n)>, c = !brox.param<:i64 apply(:!brox.generator<() -> i64> g)>} : () -> ()

// The result slot of a callee that returns through memory is no operand;
// a plain last argument may be left out as well.
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.param<:i32 apply_result_slot(:(i32, !brox.pointer<i32> byref_result) -> () f, x)>
// CHECK-SAME: b = !brox.param<:i32 apply_result_slot(:(i32, !brox.pointer<i32>) -> () f, x)>
"test.op"() {a = !brox.param<:i32 apply_result_slot(:!brox.generator<(i32, !brox.pointer<i32> byref_result) -> ()> f, x)>, b = !brox.param<:i32 apply_result_slot(:!brox.generator<(i32, !brox.pointer<i32>) -> ()> f, x)>} : () -> ()

// The operand type is written exactly when it is not the contextual type
// (for comparisons: not index; index comparisons read as their canonical
// form over the scalar of index).
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.param<:string attr_to_str(:index x)>
// CHECK-SAME: b = !brox.param<:string attr_to_str(x)>
// CHECK-SAME: c = !brox.param<:index rebind(:i32 x)>
// CHECK-SAME: d = !brox.param<function_get_arg_types(:!brox.param<F> f)>
// CHECK-SAME: e = !brox.param<:scalar<bool> eq(:scalar<index> from_builtin(a), from_builtin(b))>
// CHECK-SAME: f = !brox.param<:scalar<bool> eq(:i32 a, b)>
"test.op"() {a = !brox.param<:string attr_to_str(:index x)>, b = !brox.param<:!brox.string attr_to_str(:!brox.string x)>, c = !brox.param<:index rebind(:i32 x)>, d = !brox.param<function_get_arg_types(:!brox.param<F> f)>, e = !brox.param<:scalar<bool> eq(:index a, b)>, f = !brox.param<:scalar<bool> eq(:i32 a, b)>} : () -> ()

// Trait conformance writes the type of its type value and its trait value
// with their types.
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.param<:scalar<bool> conforms_to(:type T, :type U)>
// CHECK-SAME: b = !brox.param<:scalar<bool> conforms_to(:non_struct_type T, :type *(0,0))>
"test.op"() {a = !brox.param<:!brox.scalar<bool> conforms_to(:type T, :type U)>, b = !brox.param<:scalar<bool> conforms_to(:non_struct_type T, :type *(0, 0))>} : () -> ()

// Member-alias sugar names the aggregate type in full and the member as a
// quoted string; the value is read at the contextual type.
// CHECK: "test.op"() {
// CHECK-SAME: a = !brox.param<:index sugar_member_alias(i32, "len", n)>
// CHECK-SAME: b = !brox.param<sugar_member_alias(!brox.pointer<i8>, "elem", T)>
// CHECK-SAME: c = !brox.param<sugar_member_alias(!brox.simd<4, f32>, "a \22b\22", #[[TV]])>
"test.op"() {a = !brox.param<:index sugar_member_alias(i32, "len", n)>, b = !brox.param<sugar_member_alias(!brox.pointer<i8>, "elem", T)>, c = !brox.param<sugar_member_alias(!brox.simd<4, f32>, "a \22b\22", [i64, i32])>} : () -> ()
