// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// The header: export, name, signature with conventions and effects, inline
// level and decorators; defaults are left out of the dictionary.

// CHECK-LABEL: brox.func export @exported(%arg0: i32, %arg1: i64 owned) -> i32 always_inline {{{$}}
// CHECK-NEXT: brox.return %arg0 : i32{{$}}
// GENERIC-LABEL: "brox.func"() <{LLVMArgMetadata = [], LLVMMetadata = {}, crossDeviceCaptures = #Q<strings[]>, decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<(i32, i64 owned) -> i32>, inlineLevel = 1 : i32, sym_name = "exported"}>
brox.func export @exported(%a: i32, %b: i64 owned) -> i32 always_inline {
  brox.return %a : i32
}

// An argument written with `read` has the default convention.
// CHECK-LABEL: brox.func @explicit_read(%arg0: i32) {{{$}}
brox.func @explicit_read(%a: i32 read) {
  brox.return
}

// CHECK-LABEL: brox.func @effects(%arg0: i32) throws|async -> (i32, i64) no_inline{{$}}
// CHECK-NEXT: {{^    }}decorators <1> {{{$}}
brox.func @effects(%a: i32) throws|async -> (i32, i64) no_inline
  decorators <1> {
  %0 = "test.value"() : () -> i64
  brox.return %a, %0 : i32, i64
}

// Several decorators: one a line, the separator before the line break.
// CHECK-LABEL: brox.func @decorated() always_inline_no_debug{{$}}
// CHECK-NEXT: {{^    }}decorators <{{$}}
// CHECK-NEXT: {{^      }}1, {{$}}
// CHECK-NEXT: {{^      }}:i32 7> {{{$}}
brox.func @decorated() always_inline_no_debug decorators <1, :i32 7> {
  brox.return
}

// The other properties go to the dictionary, non-empty metadata included.
// CHECK-LABEL: brox.func @attributed(%arg0: i32) always_inline_builtin attributes {LLVMArgMetadata = [{llvm.noalias}], LLVMMetadata = {a = 1 : i32}, convergent, coroutineType = i64, crossDeviceCaptures = #Q<strings["a"]>, foo = 3 : i32, linkageName = #brox.linkage_name<"g_link", true> : !brox.string} {{{$}}
brox.func @attributed(%a: i32) always_inline_builtin attributes {
    LLVMArgMetadata = [{llvm.noalias}], LLVMMetadata = {a = 1 : i32},
    convergent, coroutineType = i64, crossDeviceCaptures = #Q<strings["a"]>,
    foo = 3 : i32, linkageName = #brox.linkage_name<"g_link", true>} {
  brox.return
}

// Empty defaults given explicitly are left out as well.
// CHECK-LABEL: brox.func @empty_defaults() {{{$}}
brox.func @empty_defaults() attributes {LLVMArgMetadata = [], LLVMMetadata = {}, crossDeviceCaptures = #Q<strings[]>} {
  brox.return
}

// A function without a body lists its argument types alone; its metadata
// is checked all the same.
// CHECK-LABEL: brox.func @declared(i32, i64 owned) -> i32 attributes {LLVMArgMetadata = [{}, {llvm.noalias}], external} {{{$}}
// CHECK-NEXT: {{^  }}}{{$}}
// GENERIC-LABEL: "brox.func"() <{LLVMArgMetadata = [{}, {llvm.noalias}], LLVMMetadata = {}, crossDeviceCaptures = #Q<strings[]>, decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, external, funcTypeGenerator = !brox.generator<(i32, i64 owned) -> i32>, inlineLevel = 0 : i32, sym_name = "declared"}> ({
// GENERIC-NEXT: }) : () -> ()
brox.func @declared(i32, i64 owned) -> i32 attributes {LLVMArgMetadata = [{}, {llvm.noalias}], external} {
}

// CHECK-LABEL: brox.func @no_body() {{{$}}
// CHECK-NEXT: {{^  }}}{{$}}
brox.func @no_body() {
}

// A generator that carries more than the header shows stays in the
// dictionary.
// CHECK-LABEL: brox.func @with_args(%arg0: i32) attributes {funcTypeGenerator = !brox.generator<(i32) -> () args #brox.pog_list<[<"x", pos, not_vararg>]>>} {{{$}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> () args #brox.pog_list<[<"x", pos, not_vararg>]>>, inlineLevel = 0 : i32, sym_name = "with_args"}> ({
^bb0(%a: i32):
  brox.return
}) : () -> ()

// An external function's body is not held to the signature by the body
// check (only by the function's own check).
// CHECK-LABEL: brox.func @external_body(%arg0: i32) attributes {external} {{{$}}
brox.func @external_body(%a: i32) attributes {external} {
  brox.return
}
