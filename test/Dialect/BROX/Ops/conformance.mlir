// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: brox.struct.generator @S<n> = struct_inst<"S"(x: index)> {{{$}}
brox.struct.generator @S<n> = !brox.struct_inst<"S"(x: index)> {
  // Without "where" the conformance always holds, and a constraint that is
  // the constant true is not written; the parents are always written.
  // CHECK-NEXT: brox.conformance @Sized {{{$}}
  // CHECK-NEXT:   brox.witness "size" : index = 8{{$}}
  // CHECK-NEXT:   brox.witness "name" : string = "S" attributes {sym_visibility = "private"}{{$}}
  // CHECK-NEXT: } attributes {immediateParents = #brox<trait_symbols[<@Base>, <@Other>]>}{{$}}
  brox.conformance @Sized {
    brox.witness "size" : index = 8
    brox.witness "name" : !brox.string = "S" attributes {sym_visibility = "private"}
  } attributes {immediateParents = #brox<trait_symbols[<@Base>, <@Other>]>}

  // CHECK-NEXT: brox.conformance @Trivial {{{$}}
  // CHECK-NEXT: } attributes {immediateParents = #brox<trait_symbols[]>}{{$}}
  brox.conformance @Trivial {} where #brox.constraint<true, loc("kept nowhere":1:2), "gone">

  // A constraint that is not the constant true is written after "where".
  // CHECK-NEXT: brox.conformance @mod::@Never {{{$}}
  // CHECK-NEXT: } where #brox.constraint<false, #loc{{[0-9]*}}, "never"> attributes {immediateParents = #brox<trait_symbols[]>}{{$}}
  brox.conformance @mod::@Never {} where #brox.constraint<false, loc("c.zarn":3:4), "never">

  // CHECK-NEXT: brox.conformance @Cond {{{$}}
  // CHECK-NEXT:   brox.witness "f" : index = 1{{$}}
  // CHECK-NEXT: } where #brox.constraint<eq(:scalar<index> n, 2), #loc{{[0-9]*}}> attributes {immediateParents = #brox<trait_symbols[]>, note = 1 : i64}{{$}}
  brox.conformance @Cond {
    brox.witness "f" : index = 1
  } where #brox.constraint<#brox.param.expr<eq, #brox.param.decl.ref<"n"> : !brox.scalar<index>, #brox<simd 2> : !brox.scalar<index>> : !brox.scalar<bool>, loc(unknown)> attributes {note = 1}
}
// CHECK-NEXT: }{{$}}

// The properties, in the order of their names; the default constraint is
// kept in the generic form.
// GENERIC: "brox.conformance"() <{constraint = #brox.constraint<true, #loc{{[0-9]*}}>, immediateParents = #brox<trait_symbols[<@Base>, <@Other>]>, traitSymbol = #brox.trait_symbol<@Sized>}>
// GENERIC: "brox.witness"() <{sym_name = "size", value = 8 : index}> : () -> ()
// GENERIC: "brox.witness"() <{sym_name = "name", value = "S" : !brox.string}> {sym_visibility = "private"} : () -> ()
