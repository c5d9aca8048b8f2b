// Errors of the signature attributes: entries, lists, constraints, deferred
// values and bitcode libraries.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+2 {{expected one of [pos_or_kw, pos, kw, implicit, inferred] for How an argument or parameter is allowed to be passed, got: positional}}
// expected-error @+1 {{failed to parse BROX_PogMetadataAttr parameter 'passingKind' which is to be a `PassingKind`}}
"test.op"() {a = #brox.pog_metadata<"x", positional, not_vararg>} : () -> ()

// -----

// expected-error @+2 {{expected keyword for Whether an argument is a homogenous variadic or pack}}
// expected-error @+1 {{failed to parse BROX_PogMetadataAttr parameter 'variadic' which is to be a `VariadicKind`}}
"test.op"() {a = #brox.pog_metadata<"x", pos, 1>} : () -> ()

// -----

// expected-error @+2 {{expected one of [not_vararg, pos_vararg, pack_vararg, kw_vararg] for Whether an argument is a homogenous variadic or pack, got: Pack_vararg}}
// expected-error @+1 {{failed to parse BROX_PogMetadataAttr parameter 'variadic' which is to be a `VariadicKind`}}
"test.op"() {a = #brox.pog_metadata<"x", pos, Pack_vararg>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_PogMetadataAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #brox.pog_metadata<x, pos, not_vararg>} : () -> ()

// -----

// expected-error @+1 {{expected a valid input convention}}
"test.op"() {a = #brox.pog_list<[], fast>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse BROX_PogListAttr parameter 'pogs' which is to be a `::llvm::ArrayRef<PogMetadataAttr>`}}
"test.op"() {a = #brox.pog_list<[#brox.export<exported>]>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse BROX_PogListAttr parameter 'bodyConstraints' which is to be a `::llvm::ArrayRef<ConstraintAttr>`}}
"test.op"() {a = #brox.pog_list<[] {#brox.export<exported>}>} : () -> ()

// -----

// A constraint says where it was written.
// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_ConstraintAttr parameter 'loc' which is to be a `LocationAttr`}}
"test.op"() {a = #brox.constraint<true, >} : () -> ()

// -----

// expected-error @+1 {{`#brox.deferred` can only be used for non-typed attributes}}
"test.op"() {a = #brox<deferred 1 : i32>} : () -> ()

// -----

// expected-error @+1 {{`#brox.attr_ctor_deferred` can only be used for 'StringAttr', or '#brox.to_string_deferred', but got '1 : i64'}}
"test.op"() {a = #brox<attr_ctor_deferred("a", 1)>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_AttrCtorDeferredAttr parameter 'strings' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox<attr_ctor_deferred()>} : () -> ()

// -----

// expected-error @+1 {{library attribute must be either StringAttr (for file paths) or DenseResourceElementsAttr (for package bitcode)}}
"test.op"() {a = #brox.llvm.bitcode.lib<used = true, library = 3>} : () -> ()

// -----

// expected-error @+1 {{expected 'used'}}
"test.op"() {a = #brox.llvm.bitcode.lib<true, "a.bc">} : () -> ()

// -----

// expected-error @+2 {{expected '<'}}
// expected-error @+1 {{failed to parse BROX_LLVMBitcodeLibArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<LLVMBitcodeLibAttr>`}}
"test.op"() {a = #brox<llvm.bitcode.libs[,]>} : () -> ()

// -----

// A written byref_error would read back as no convention given.
// expected-error @+1 {{'byref_error' is not a variadic convention; leave the convention out when there is none}}
"test.op"() {a = #brox.pog_list<[<"a", pos, pos_vararg>], byref_error>} : () -> ()
