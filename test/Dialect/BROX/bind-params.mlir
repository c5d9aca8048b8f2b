// Partial bindings of generators: the attribute's text and the
// `bind_params(...)` value form read back to the same binding, also through
// bytecode; the builder simplifies what it can as the text is read.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Two values for three inputs: the third stays open, and the type is the
// generator of that input.
// CHECK-LABEL: "test.prefix"
// CHECK-SAME: a = #brox.bind_params<:<index, index, index>index g, 1, 2> : !brox.generator<<index>index>
"test.prefix"() {a = #brox.bind_params<:!brox.generator<<index, index, index>index> g, 1, 2>} : () -> ()

// An open input in the middle prints as '?'.
// CHECK-LABEL: "test.open"
// CHECK-SAME: a = #brox.bind_params<:<index, index, index>index g, ?, 2> : !brox.generator<<index, index>index>
"test.open"() {a = #brox.bind_params<:!brox.generator<<index, index, index>index> g, ?, 2>} : () -> ()

// Every input bound and no constraint: the binding has the body's type.
// CHECK-LABEL: "test.full"
// CHECK-SAME: a = #brox.bind_params<:<index, index>index g, 1, 2> : index
"test.full"() {a = #brox.bind_params<:!brox.generator<<index, index>index> g, 1, 2> : index} : () -> ()

// The mask "101" discharges the first and third constraints; only the
// second is left in the type.
// CHECK-LABEL: "test.mask"
// CHECK-SAME: g | "101"> : !brox.generator<<index>index metadata #brox.pog_list<[<"a", pos, not_vararg>] {<true, #loc, "two">}>>
"test.mask"() {a = #brox.bind_params<:!brox.generator<<index>index metadata #brox.pog_list<[<"a", pos, not_vararg>] {<true, loc("s.zarn":1:2), "one">, <true, loc("s.zarn":1:2), "two">, <true, loc("s.zarn":1:2), "three">}>> g | "101">} : () -> ()

// An empty mask is no mask and is not printed back.
// CHECK-LABEL: "test.empty_mask"
// CHECK-SAME: a = #brox.bind_params<:<index, index>index g, 1> : !brox.generator<<index>index>
"test.empty_mask"() {a = #brox.bind_params<:!brox.generator<<index, index>index> g, 1 | "">} : () -> ()

// A generator value is specialised as it is read, and a fully bound one
// collapses into its body.
// CHECK-LABEL: "test.generator_value"
// CHECK-SAME: a = 5 : index
"test.generator_value"() {a = #brox.bind_params<:!brox.generator<<index>index> #brox.gen<*(0,0)> : !brox.generator<<index>index>, 5>} : () -> ()

// A symbol constant takes the values into its own list.
// CHECK-LABEL: "test.symbol"
// CHECK-SAME: a = #brox.symbol.constant<@f<7>> : !brox.generator<<index>() -> ()>
"test.symbol"() {a = #brox.bind_params<:!brox.generator<<index, index>() -> ()> #brox.symbol.constant<@f> : !brox.generator<<index, index>() -> ()>, 7>} : () -> ()

// A binding of a binding flattens over the innermost generator.
// CHECK-LABEL: "test.nested"
// CHECK-SAME: a = #brox.bind_params<:<index, index, index>index g, 1, 3, 2> : index
"test.nested"() {a = #brox.bind_params<:!brox.generator<<index>index> #brox.bind_params<:!brox.generator<<index, index, index>index> g, 1, ?, 2>, 3>} : () -> ()

// A binding as a parameter value.
// CHECK-LABEL: "test.value"
// CHECK-SAME: a = #brox.param_list<bind_params(:<index, index>index g, 1)> : !brox.param_list<<index>index>
"test.value"() {a = #brox.param_list<bind_params(:!brox.generator<<index, index>index> g, 1)> : !brox.param_list<!brox.generator<<index>index>>} : () -> ()

// References to a struct generator, a struct instance and traits: without a
// trailing type they have the none type, which is not printed back.
// CHECK-LABEL: "test.references"
// CHECK-SAME: a = #brox.genref<@S<1, :i32 2>>
// CHECK-SAME: b = #brox.genref<@S<1>> : !brox.type
// CHECK-SAME: c = #brox.instref<@S::@I>
// CHECK-SAME: d = #brox.trait_ref<[@A, @B]>
// CHECK-SAME: e = #brox.trait_ref<[]> : !brox.type
"test.references"() {a = #brox.genref<@S<1, :i32 2>>, b = #brox.genref<@S<1>> : !brox.type, c = #brox.instref<@S::@I>, d = #brox.trait_ref<[@A, @B]>, e = #brox.trait_ref<[]> : !brox.type} : () -> ()
