// Errors of function metadata and target values.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected one of [read, read_mem, owned, owned_in_mem, deinit_mem, mut, ref, mutref, byref_result, byref_error] for Function argument convention, got: foo}}
"test.op"() {a = #brox.fn_metadata<[foo], "none">} : () -> ()

// -----

// Conventions are matched with their letter case.
// expected-error @+1 {{expected one of [read, read_mem, owned, owned_in_mem, deinit_mem, mut, ref, mutref, byref_result, byref_error] for Function argument convention, got: Read}}
"test.op"() {a = #brox.fn_metadata<[Read], "none">} : () -> ()

// -----

// expected-error @+1 {{expected keyword for Function argument convention}}
"test.op"() {a = #brox.fn_metadata<[3], "none">} : () -> ()

// -----

// expected-error @+1 {{invalid function effects: bogus}}
"test.op"() {a = #brox.fn_metadata<[read], "bogus">} : () -> ()

// -----

// An empty flag between two bars is no flag.
// expected-error @+1 {{invalid function effects: throws||async}}
"test.op"() {a = #brox.fn_metadata<[read], "throws||async">} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.op"() {a = #brox.fn_metadata<[read], throws>} : () -> ()

// -----

// The further metadata must be function metadata of another dialect.
// expected-error @+1 {{invalid kind of attribute specified}}
"test.op"() {a = #brox.fn_metadata<[read], "none", unit>} : () -> ()

// -----

// expected-error @+1 {{target parameter expected a target type}}
"test.op"() {a = #brox<target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>>>} : () -> ()

// -----

// expected-error @+1 {{target parameter expected a target type}}
"test.op"() {a = #brox<target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>>> : index} : () -> ()

// -----

// expected-error @+2 {{expected ::Q::BROX::TailKind to be one of: none, musttail, notail, tail}}
// expected-error @+1 {{failed to parse BROX_TailKindAttr parameter 'value' which is to be a `::Q::BROX::TailKind`}}
"test.op"() {a = #brox<tailkind tail_call>} : () -> ()

// -----

// expected-error @+2 {{expected valid keyword or string}}
// expected-error @+1 {{failed to parse BROX_ExportKindAttr parameter 'value' which is to be a `::Q::BROX::ExportKind`}}
"test.op"() {a = #brox.export<>} : () -> ()

// -----

// expected-error @+2 {{expected Q::BROX::ClosureMethod to be one of: call, del, move, copy, none}}
// expected-error @+1 {{failed to parse BROX_ClosureMethodAttr parameter 'value' which is to be a `Q::BROX::ClosureMethod`}}
"test.op"() {a = #brox.closure_method<Call>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.func.symbol<@f> : !brox.generator<() -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.func.symbol<@f>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.closure.symbol<@f, "g", #brox.closure_method<call>>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
"test.op"() {a = #brox.closure.symbol<@f, "g", #brox.export<exported>> : !brox.generator<() -> ()>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_DecoratorsAttr parameter 'value' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox<decorators[1 : index, ]>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.param.mlir_op<"pop.add", {}>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<<>index>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_MLIROpAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #brox.param.mlir_op<pop.add, {}> : !brox.generator<() -> i32>} : () -> ()
