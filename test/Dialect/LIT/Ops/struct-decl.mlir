// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// Only the required properties: the syntax makes them even when nothing of
// them is written.
// CHECK-LABEL: lit.struct.decl @Bare {
// CHECK-NEXT: }
// GENERIC-LABEL: "lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, decorators = #brox<decorators[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "Bare"}> ({
// GENERIC-NEXT: ^bb0:
// GENERIC-NEXT: }) : () -> ()
lit.struct.decl @Bare {
}

// "memory_only" written out reads as the default.
// CHECK-LABEL: lit.struct.decl @Memory {
lit.struct.decl @Memory memory_only {
}

// Parameters, a composition, a convention, the dictionary, the
// initialisers, decorators, and fields with and without bare names.
// CHECK-LABEL: lit.struct.decl @Pair<T: type, n = 3>(trait<@Copyable, @Movable>) register_passable attributes {definesClosure, hasStableDecorator, linearTypeErrorMsg = "type 'Pair' does not conform to 'Deinitable' and must be explicitly destroyed", minAlignment = 8 : index, stableSinceVersion = "1.0", synthetic}
// CHECK-NEXT: {{^   }}move :() -> () @moveinit
// CHECK-NEXT: {{^  }}copy :() -> () @copyinit {
// CHECK-NEXT: lit.struct.field first : !brox.type
// CHECK-NEXT: "test.method"() {sym_name = "size"} : () -> ()
// CHECK-NEXT: lit.struct.field "with space" {isDocHidden} : i32
// CHECK-NEXT: lit.struct.field "0th" {allowLegacyAnyOrigin} : i64
// CHECK-NEXT: }
// GENERIC-LABEL: "lit.struct.decl"() <{canonicalTrait = !lit.trait<@Copyable, @Movable>, convention = 1 : i32, copyInit = #brox.symbol.constant<@copyinit> : !brox.generator<() -> ()>, decorators = #brox<decorators[]>, definesClosure, hasStableDecorator, linearTypeErrorMsg = "type 'Pair' does not conform to 'Deinitable' and must be explicitly destroyed", minAlignment = 8 : index, moveInit = #brox.symbol.constant<@moveinit> : !brox.generator<() -> ()>, params = #brox<param.decls[T : !brox.type, n : index]>, signature = !lit.type_signature<"T": type, "n": index = 3>, stableSinceVersion = "1.0", sym_name = "Pair", synthetic}> ({
// GENERIC: "lit.struct.field"() <{name = "first", type = !brox.type}> : () -> ()
// GENERIC: "lit.struct.field"() <{isDocHidden, name = "with space", type = i32}> : () -> ()
lit.struct.decl @Pair<T: !brox.type, n: index = 3>(!lit.trait<@Copyable, @Movable>) register_passable attributes {
    synthetic, definesClosure, hasStableDecorator, stableSinceVersion = "1.0",
    linearTypeErrorMsg = "type 'Pair' does not conform to 'Deinitable' and must be explicitly destroyed",
    minAlignment = 8 : index}
  move :!brox.generator<() -> ()> #brox.symbol.constant<@moveinit>
  copy :!brox.generator<() -> ()> #brox.symbol.constant<@copyinit> {
  lit.struct.field first : !brox.type
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field "with space" {isDocHidden} : i32
  lit.struct.field "0th" {allowLegacyAnyOrigin} : i64
}

// The same field name in two structs.
// CHECK-LABEL: lit.struct.decl @Other register_passable_trivial {
// CHECK-NEXT: lit.struct.field first : i8
lit.struct.decl @Other register_passable_trivial {
  lit.struct.field first : i8
}

// A convention written in the attribute dictionary is the declaration's
// convention, not an attribute beside it.
// CHECK-LABEL: lit.struct.decl @Written register_passable_trivial {
// GENERIC-LABEL: "lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 2 : i32, decorators = #brox<decorators[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "Written"}> ({
lit.struct.decl @Written attributes {convention = 2 : i32} {
}

// A file scope in the location is the declaration's file.
// CHECK-LABEL: lit.struct.decl @InFile unspecified {
lit.struct.decl @InFile unspecified {
} loc(fused<#debuginfo.file<"a.zn" in "/src">>["a.zn":1:1])

// Decorators come after the initialisers, each on a line of its own.
// CHECK-LABEL: lit.struct.decl @Decorated
// CHECK-NEXT: {{^    }}decorators <
// CHECK-NEXT: 1,
// CHECK-NEXT: :i64 2> {
// GENERIC-LABEL: "lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, decorators = #brox<decorators[1 : index, 2 : i64]>
lit.struct.decl @Decorated
  decorators <1, :i64 2> {
}
