// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// Parameters are printed in angle brackets right after the name, a meta type
// other than the type of types after ": ", and a body only when it holds an
// operation.

// CHECK-LABEL: module
// CHECK-NEXT: brox.struct.generator @Pair<T: type, n> = struct_inst<"Pair"(a: i32, b: index)> {{{$}}
// CHECK-NEXT:   brox.conformance @Copyable {{{$}}
// CHECK-NEXT:   } attributes {immediateParents = #brox<trait_symbols[]>}{{$}}
// CHECK-NEXT: }{{$}}
brox.struct.generator @Pair<T: !brox.type, n: index> : !brox.type = !brox.struct_inst<"Pair"(a: i32, b: index)> {
  brox.conformance @Copyable {}
}

// A declaration without parameters, with an empty body or none at all.
// CHECK-NEXT: brox.struct.generator @Empty = struct_inst<"Empty">{{$}}
// CHECK-NEXT: brox.struct.generator @NoBody = struct_inst<"NoBody">{{$}}
brox.struct.generator @Empty = !brox.struct_inst<"Empty"> {
}
brox.struct.generator @NoBody = !brox.struct_inst<"NoBody">

// Another meta type, and discardable attributes after the keyword.
// CHECK-NEXT: brox.struct.generator @Meta<n>: string = struct_inst<"Meta"(x: i8)> attributes {note = "kept", sym_visibility = "private"}{{$}}
brox.struct.generator @Meta<n> : !brox.string = !brox.struct_inst<"Meta"(x: i8)> attributes {note = "kept", sym_visibility = "private"}

// The concrete struct: the same text without parameters.
// CHECK-NEXT: brox.struct.instance @Pair_i32_4 = struct_inst<"Pair"(a: i32, b: index)> {{{$}}
// CHECK-NEXT:   brox.conformance @Copyable {{{$}}
// CHECK-NEXT:     brox.witness "copy" : index = 1{{$}}
// CHECK-NEXT:   } attributes {immediateParents = #brox<trait_symbols[]>}{{$}}
// CHECK-NEXT: }{{$}}
// CHECK-NEXT: brox.struct.instance @Bare: string = struct_inst<"Bare">{{$}}
brox.struct.instance @Pair_i32_4 = !brox.struct_inst<"Pair"(a: i32, b: index)> {
  brox.conformance @Copyable {
    brox.witness "copy" : index = 1
  }
}
brox.struct.instance @Bare : !brox.string = !brox.struct_inst<"Bare"> {}

// The properties, in the order of their names.
// GENERIC: "brox.struct.generator"() <{inputParams = #brox<param.decls[T : !brox.type, n : index]>, metaType = !brox.type, sym_name = "Pair", valueDomainType = !brox.struct_inst<"Pair"(a: i32, b: index)>}>
// GENERIC: "brox.struct.generator"() <{inputParams = #brox<param.decls[]>, metaType = !brox.type, sym_name = "Empty", valueDomainType = !brox.struct_inst<"Empty">}>
// GENERIC: "brox.struct.instance"() <{metaType = !brox.type, sym_name = "Pair_i32_4", valueDomainType = !brox.struct_inst<"Pair"(a: i32, b: index)>}>
