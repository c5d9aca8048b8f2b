// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s

// A generator without parameters: argument conventions other than read are
// written, the result after the arrow.
// CHECK-LABEL: brox.generator @plain(%arg0: i32, %arg1: i64 owned) -> i32 {{{$}}
// CHECK-NEXT:    brox.return %arg0 : i32
brox.generator @plain(%x: i32, %y: i64 owned) -> i32 {
  brox.return %x : i32
}

// Empty angle brackets are no parameters; no results print no arrow.
// CHECK-LABEL: brox.generator @no_params() {{{$}}
brox.generator @no_params<>() {
  brox.return
}

// Parameters, export, effects, inline level, decorators and the properties
// without syntax of their own, which the dictionary shows.
// CHECK-LABEL: brox.generator export @full<N, T: type>(%arg0: i32, %arg1: !brox.simd<N, f16> owned) throws -> (i32, i64) no_inline{{$}}
// CHECK-NEXT:    decorators <{{$}}
// CHECK-NEXT:      1, {{$}}
// CHECK-NEXT:      2> attributes {LLVMArgMetadataArray = [{}, {}], LLVMMetadataArray = [{a = 1 : i64}], inlinedForm = 3 : index, linkageName = #brox.linkage_name<"full_impl", true> : !brox.string, sourceName = "full", sourceParamList = #brox.pog_list<[<"x", pos, not_vararg>]>} {{{$}}
// CHECK-NEXT:    %[[C:.*]] = test_hlcf.constant 7 : i64
// CHECK-NEXT:    brox.return %arg0, %[[C]] : i32, i64
brox.generator export @full<N, T: !brox.type>(%x: i32, %y: !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<f16> : !brox.dtype> owned) throws -> (i32, i64) no_inline decorators <1, 2> attributes {inlinedForm = 3 : index, linkageName = #brox.linkage_name<"full_impl", true>, LLVMMetadataArray = [{a = 1}], LLVMArgMetadataArray = [{}, {}], sourceParamList = #brox.pog_list<[<"x", pos, not_vararg>]>, sourceName = "full"} {
  %c = test_hlcf.constant 7 : i64
  brox.return %x, %c : i32, i64
}

// One decorator stays on the line of the keyword; the inline keywords.
// CHECK-LABEL: brox.generator @decorated() always_inline_builtin{{$}}
// CHECK-NEXT:    decorators <:i32 5> {{{$}}
brox.generator @decorated() always_inline_builtin decorators <:i32 5> {
  brox.return
}

// An external generator's body is not held to the signature.
// CHECK-LABEL: brox.generator @external(%arg0: i64) -> i32 attributes {external} {{{$}}
brox.generator @external(%x: i64) -> i32 attributes {external} {
  %c = test_hlcf.constant 7 : i32
  brox.return %c : i32
}

// Without a body the signature lists the argument types alone.
// CHECK-LABEL: brox.generator @bodiless(i32, i64 owned) -> i32 {{{$}}
// CHECK-NEXT:  }
brox.generator @bodiless(i32, i64 owned) -> i32 {
}

// What the signature cannot show of the generator (here its parameter list)
// is kept in the dictionary.
// CHECK-LABEL: brox.generator @listed<a>(%arg0: i32 owned) -> i32 attributes {funcTypeGenerator = !brox.generator<<index>(i32 owned) -> i32 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>} {{{$}}
brox.generator @listed<a>(%x: i32 owned) -> i32 attributes {funcTypeGenerator = !brox.generator<<index>(i32 owned) -> i32 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>} {
  brox.return %x : i32
}

// Passing kinds and body constraints of the parameter list are kept too.
// CHECK-LABEL: brox.generator @constrained<a>() attributes {funcTypeGenerator = !brox.generator<<index>() -> () metadata #brox.pog_list<[<"a", kw, not_vararg>] {<true, #{{loc[0-9]*}}, "a must hold">}>>} {{{$}}
brox.generator @constrained<a>() attributes {funcTypeGenerator = !brox.generator<<index>() -> () metadata #brox.pog_list<[<"a", kw, not_vararg>] {<true, loc("s.zarn":1:2), "a must hold">}>>} {
  brox.return
}

// CHECK-LABEL: brox.extern.generator @ext<N>(!brox.simd<N, f16>, i32 owned) -> i64{{$}}
brox.extern.generator @ext<N>(%a: !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<f16> : !brox.dtype>, %b: i32 owned) -> i64

// Empty braces are no body and are not printed back.
// CHECK: brox.extern.generator export @ext_export() async attributes {note = "kept"}{{$}}
brox.extern.generator export @ext_export() async attributes {note = "kept"} {}

// CHECK: brox.extern.generator @ext_listed<a>(i32 owned) -> i32 attributes {funcTypeGenerator = !brox.generator<<index>(i32 owned) -> i32 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>}{{$}}
brox.extern.generator @ext_listed<a>(i32 owned) -> i32 attributes {funcTypeGenerator = !brox.generator<<index>(i32 owned) -> i32 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>}

// CHECK-LABEL: func.func @nested
func.func @nested(%outer: i32) {
  // The source name is written only when it differs from the parameter's.
  // CHECK:      brox.param.declare.region p = (%arg1: i32) -> i32 {{{$}}
  // CHECK-NEXT:   brox.return %arg0 : i32
  // CHECK-NEXT: }{{$}}
  brox.param.declare.region p = (%a: i32) -> i32 {
    brox.return %outer : i32
  }
  // CHECK:      brox.param.declare.region q["source name"] = <N>(%arg1: i32 owned) always_inline {{{$}}
  // CHECK-NEXT:   brox.return
  // CHECK-NEXT: } {isolated, linkageName = #brox.linkage_name<"q_impl", false> : !brox.string, sym_name = "q"}{{$}}
  brox.param.declare.region q["source name"] = <N>(%a: i32 owned) always_inline {
    brox.return
  } {isolated, linkageName = #brox.linkage_name<"q_impl", false>, sym_name = "q"}
  // CHECK:      brox.param.declare.region *"a b"[src] = <a>(%arg1: i32 owned) -> i32 {{{$}}
  // CHECK:      } {LLVMArgMetadataArray = [{}], funcTypeGenerator = !brox.generator<<index>(i32 owned) -> i32 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>}{{$}}
  brox.param.declare.region *"a b"[src] = <a>(%a: i32 owned) -> i32 {
    brox.return %a : i32
  } {LLVMArgMetadataArray = [{}], funcTypeGenerator = !brox.generator<<index>(i32 owned) -> i32 metadata #brox.pog_list<[<"a", pos, not_vararg>]>>}
  return
}

// A nested function inside a generator's body may use the generator's
// arguments.
// CHECK-LABEL: brox.generator @outer<N>(%arg0: i32) -> i32 {
// CHECK-NEXT:    brox.param.declare.region inner = (%arg1: i32) -> i32 {
// CHECK-NEXT:      brox.return %arg0 : i32
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return %arg0 : i32
brox.generator @outer<N>(%x: i32) -> i32 {
  brox.param.declare.region inner = (%y: i32) -> i32 {
    brox.return %x : i32
  }
  brox.return %x : i32
}
