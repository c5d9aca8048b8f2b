// Errors of function, closure and operation values, and of the linkage,
// bitcode-library and deferred attributes.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected symbol constant}}
"test.op"() {a = #brox.func_ptr_bitcast<1 : i32> : !brox.generator<() -> ()>} : () -> ()

// -----

// A bitcast may change the function type only, not the inputs.
// expected-error @+1 {{func_ptr_bitcast must only change the function type body}}
"test.op"() {a = #brox.func_ptr_bitcast<#brox.symbol.constant<@f> : !brox.generator<<index>() -> ()>> : !brox.generator<<i32>() -> ()>} : () -> ()

// -----

// expected-error @+1 {{operation parameter expression must return one result}}
"test.op"() {a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<() -> (i32, i32)>} : () -> ()

// -----

// expected-error @+1 {{operation parameter expression must be a concrete signature}}
"test.op"() {a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<<index>() -> i32>} : () -> ()

// -----

// expected-error @+2 {{expected Q::BROX::ClosureMethod to be one of: call, del, move, copy, none}}
// expected-error @+1 {{failed to parse BROX_ClosureMethodAttr parameter 'value'}}
"test.op"() {a = #brox.closure_method<jump>} : () -> ()

// -----

// expected-error @+1 {{`#brox.deferred` can only be used for non-typed attributes}}
"test.op"() {a = #brox<deferred 1 : i32>} : () -> ()

// -----

// expected-error @+1 {{`#brox.attr_ctor_deferred` can only be used for 'StringAttr', or '#brox.to_string_deferred', but got '1 : i32'}}
"test.op"() {a = #brox<attr_ctor_deferred("a", 1 : i32)>} : () -> ()

// -----

// expected-error @+1 {{library attribute must be either StringAttr (for file paths) or DenseResourceElementsAttr (for package bitcode)}}
"test.op"() {a = #brox.llvm.bitcode.lib<used = true, library = 3>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse BROX_LLVMBitcodeLibAttr parameter 'used'}}
"test.op"() {a = #brox.llvm.bitcode.lib<used = 1, library = "x">} : () -> ()

// -----

// Link dependencies are flat symbols.
// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse BROX_LinkDependencyArrayAttr parameter 'value'}}
"test.op"() {a = #brox<link.dependencies[@a::@b]>} : () -> ()

// -----

// A list of libraries fails with its first bad element.
// expected-error @+2 {{library attribute must be either StringAttr}}
// expected-error @+1 {{failed to parse BROX_LLVMBitcodeLibArrayAttr parameter 'value'}}
module attributes {brox.llvm.bitcode.libs = #brox<llvm.bitcode.libs[<used = true, library = "a.bc">, <used = false, library = 2>]>} {}

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.symbol.constant<@f>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.symbol.constant<@f> : i32} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_SymbolConstantAttr parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #brox.symbol.constant<3> : !brox.generator<() -> ()>} : () -> ()

// -----

// A generator value needs its generator type to know its inputs.
// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.gen<1>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.gen<1> : index} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_TypeGeneratorRefAttr parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #brox.genref<"S">} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_TypeInstanceRefAttr parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #brox.instref<1>} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_StructDefFieldAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #brox.struct_def.field<x : #brox.unknown : !brox.type>} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_StructDefFieldAttr parameter 'typeValue' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.struct_def.field<"x" : unit>} : () -> ()

// -----

// expected-error @+2 {{unknown dtype 'f33'}}
// expected-error @+1 {{failed to parse BROX_DTypeConstantAttr parameter 'dType' which is to be a `BROXDType`}}
"test.op"() {a = #brox.dtype.constant<f33>} : () -> ()
