// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// brox.cost_of

test_hlcf.func {
  // expected-error @+1 {{callee parameter type must be a func type generator type. Got index}}
  %0:8 = brox.cost_of[index: 3]
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'callee' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  %0:8 = brox.cost_of[() -> (): g] {callee = #brox.param.decl.ref<"g"> : !brox.generator<() -> ()>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.cost_of' op requires attribute 'callee'}}
  %0:8 = "brox.cost_of"() : () -> (index, index, index, index, index, index, index, index)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{Invalid attribute `callee` in property conversion: @g}}
  %0:8 = "brox.cost_of"() <{callee = @g}> : () -> (index, index, index, index, index, index, index, index)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.cost_of' op expected 8 results}}
  %0:7 = "brox.cost_of"() <{callee = #brox.param.decl.ref<"g"> : !brox.generator<() -> ()>}> : () -> (index, index, index, index, index, index, index)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.cost_of' op result #2 must be index, but got 'i64'}}
  %0:8 = "brox.cost_of"() <{callee = #brox.param.decl.ref<"g"> : !brox.generator<() -> ()>}> : () -> (index, index, i64, index, index, index, index, index)
  test_hlcf.return
}

// -----

// brox.codegen.reachable

test_hlcf.func {
  // expected-error @+1 {{attribute 'message' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.codegen.reachable <1>, "a" {message = "b" : !brox.string}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // A missing condition is reported before a missing message.
  // expected-error @+1 {{'brox.codegen.reachable' op requires attribute 'cond'}}
  "brox.codegen.reachable"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.codegen.reachable' op requires attribute 'message'}}
  "brox.codegen.reachable"() <{cond = true}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.codegen.reachable' op attribute 'cond' failed to satisfy constraint: TypedAttr instance 1-bit signless integer or !brox.scalar<bool>}}
  "brox.codegen.reachable"() <{cond = 1 : i32, message = "m" : !brox.string}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // Booleans of several lanes have no one truth.
  // expected-error @+1 {{'brox.codegen.reachable' op attribute 'cond' failed to satisfy constraint: TypedAttr instance 1-bit signless integer or !brox.scalar<bool>}}
  brox.codegen.reachable <:!brox.simd<2, bool> #brox<simd true>>, "m"
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.codegen.reachable' op attribute 'message' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  "brox.codegen.reachable"() <{cond = true, message = 5 : i32}> : () -> ()
  test_hlcf.return
}

// -----

// brox.compile_offload

test_hlcf.func {
  // expected-error @+1 {{attribute 'func' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  %0 = brox.compile_offload<t, 3, "", "", :(i32) -> i64 @f {func = 1 : i32}> : i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op attribute 'kernelID' failed to satisfy constraint: TypedAttr instance index}}
  %0 = brox.compile_offload<t, 3, "", "", :(i32) -> i64 @f {kernelID = 1 : i32}> : i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // Only the first missing property is reported.
  // expected-error @+1 {{'brox.compile_offload' op requires attribute 'func'}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : index, emission_link_option = "" : !brox.string, emission_option = "" : !brox.string}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // The target type is checked before the emission kind.
  // expected-error @+1 {{'brox.compile_offload' op attribute 'target_type' failed to satisfy constraint: TypedAttr instance The type of a target.}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : i32, emission_link_option = "" : !brox.string, emission_option = "" : !brox.string, func = 1 : i32, target_type = 1 : i32}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op attribute 'emission_kind' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : i32, emission_link_option = "" : !brox.string, emission_option = "" : !brox.string, func = 1 : i32, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op attribute 'emission_option' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : index, emission_link_option = "" : !brox.string, emission_option = "", func = 1 : i32, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op attribute 'emission_link_option' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : index, emission_link_option = 0 : index, emission_option = "" : !brox.string, func = 1 : i32, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op attribute 'func' failed to satisfy constraint: TypedAttr instance any non-token type}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : index, emission_link_option = "" : !brox.string, emission_option = "" : !brox.string, func = #brox.param.decl.ref<"f"> : !llvm.token, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op result #0 must be any non-token type, but got '!llvm.token'}}
  %0 = "brox.compile_offload"() <{emission_kind = 3 : index, emission_link_option = "" : !brox.string, emission_option = "" : !brox.string, func = 1 : i32, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> !llvm.token
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op emission kind 6 is not one of the kinds 0 to 5; use 0 (asm), 1 (llvm), 2 (llvm-opt), 3 (object), 4 (llvm-bitcode) or 5 (llvm-opt-bitcode)}}
  %0 = brox.compile_offload<t, 6, "", "", :(i32) -> i64 @f> : i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.compile_offload' op emission kind -1 is not one of the kinds 0 to 5}}
  %0 = "brox.compile_offload"() <{emission_kind = -1 : index, emission_link_option = "" : !brox.string, emission_option = "" : !brox.string, func = 1 : i32, target_type = #brox.param.decl.ref<"t"> : !brox.target}> : () -> i32
  test_hlcf.return
}
