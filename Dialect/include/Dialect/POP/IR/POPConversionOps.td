//===- POPConversionOps.td - Conversions of pop ------------*- tablegen -*-===//
//
// The 22 operations that move a value between representations without
// touching memory: value and bit casts, the bridges to builtin types and
// dtype codes, pointer casts, offsets and pointer-to-index, string constant
// access, array values and element addresses, union values and variant
// access. The trait lists keep the order in which the operations verify.
// The hand-written parts live in Dialect/lib/POP/IR/POPConversionOps.cpp,
// the folds of the bridges and dtype codes in POPOpsFoldersBridges.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPCONVERSIONOPS_TD
#define DIALECT_POP_IR_POPCONVERSIONOPS_TD

include "Dialect/POP/IR/POPOpBase.td"

include "mlir/Interfaces/CastInterfaces.td"

//===----------------------------------------------------------------------===//
// Constraints of this family
//===----------------------------------------------------------------------===//

def POP_SIMDBitcastableType
    : POP_SIMDConstraint<"isSIMDBitcastableType",
                         "SIMD type whose element type is either unbound, "
                         "boolean, integral, or float dtype">;

def POP_ParamTypeConstraint
    : Type<CPred<"::llvm::isa<::Q::BROX::ParamType>($_self)">,
           "Type specified by a parameter expression (type domain)">;

def POP_PointerLikeType
    : AnyTypeOf<[POP_ParamTypeConstraint, POP_PointerType,
                 BROX_FuncTypeGeneratorType]>;

def POP_DTypeValueType
    : Type<CPred<"::llvm::isa<::Q::BROX::DTypeType>($_self)">,
           "8-bit integer DType type", "::Q::BROX::DTypeType">,
      BuildableType<"::Q::BROX::DTypeType::get($_builder.getContext())">;

// Buildable, so the text needs not write the type of a string operand.
def POP_StringValueType
    : Type<BROX_StringValueType.predicate, BROX_StringValueType.summary,
           "::Q::BROX::StringType">,
      BuildableType<"::Q::BROX::StringType::get($_builder.getContext())">;

def POP_BytePointerType
    : Type<CPred<"::Q::BROX::POP::isBytePointerType($_self)">,
           "pointer to !brox.scalar<si8>", "::Q::BROX::PointerType">;

def POP_KnownSizeArrayType
    : Type<CPred<"::llvm::isa<::Q::BROX::POP::ArrayType>($_self) && "
                 "::llvm::cast<::Q::BROX::POP::ArrayType>($_self)"
                 ".getResolvedSize()">,
           "array with known size", "::Q::BROX::POP::ArrayType">;

def POP_ArrayPointerType
    : Type<CPred<"::Q::BROX::POP::isPointerTo<::Q::BROX::POP::ArrayType>"
                 "($_self)">,
           "pointer to parameterized array type", "::Q::BROX::PointerType">;

def POP_UnionValueType
    : Type<CPred<"::llvm::isa<::Q::BROX::POP::UnionType>($_self)">,
           "a parameterized union type", "::Q::BROX::POP::UnionType">;

def POP_UnionPointerType
    : Type<CPred<"::Q::BROX::POP::isPointerTo<::Q::BROX::POP::UnionType>"
                 "($_self)">,
           "pointer to a parameterized union type", "::Q::BROX::PointerType">;

def POP_VariantPointerType
    : Type<CPred<"::Q::BROX::POP::isPointerTo<::Q::BROX::VariantType>($_self)">,
           "pointer to A parametric variant type.", "::Q::BROX::PointerType">;

def POP_UIntScalarPointerType
    : Type<CPred<"::Q::BROX::POP::isUIntScalarPointerType($_self)">,
           "pointer to uint scalar", "::Q::BROX::PointerType">;

//===----------------------------------------------------------------------===//
// Value casts and bit casts
//===----------------------------------------------------------------------===//

def POP_CastOp : POP_Op<"cast", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    DeclareOpInterfaceMethods<CastOpInterface>]> {
  let summary = "Element-wise value conversion between SIMD dtypes";
  let arguments = (ins UnitAttr:$fast, POP_SIMDBoolOrNumericType:$input);
  let results = (outs POP_SIMDBoolOrNumericType:$output);
  let assemblyFormat = [{
    (`fast` $fast^)? $input attr-dict `:` custom<FullType>(type($input)) `to`
    custom<FullType>(type($output))
  }];
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_BitcastOp : POP_Op<"bitcast", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "The bits of a SIMD value as another SIMD type of one size";
  let arguments = (ins POP_SIMDBitcastableType:$input);
  let results = (outs POP_SIMDBitcastableType:$output);
  let assemblyFormat = [{
    $input attr-dict `:` custom<FullType>(type($input)) `to`
    custom<FullType>(type($output))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// Builtin-type bridges and dtype codes
//===----------------------------------------------------------------------===//

def POP_CastToBuiltinOp : POP_Op<"cast_to_builtin", [
    AlwaysSpeculatable, NoMemoryEffect]> {
  let summary = "A SIMD value as the equivalent builtin scalar or vector";
  let arguments = (ins POP_AnySIMDType:$input);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = [{
    $input attr-dict `:` custom<FullType>(type($input)) `to`
    custom<FullType>(type($result))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
}

def POP_CastFromBuiltinOp : POP_Op<"cast_from_builtin", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "A builtin scalar or vector as the equivalent SIMD value";
  let arguments = (ins BROX_NonTokenType:$input);
  let results = (outs POP_AnySIMDType:$output);
  let assemblyFormat = [{
    $input attr-dict `:` custom<FullType>(type($input)) `to`
    custom<FullType>(type($output))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_DTypeToUI8 : POP_Op<"dtype.to_ui8", [
    AlwaysSpeculatable, NoMemoryEffect,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The one-byte code of a dtype";
  let arguments = (ins POP_DTypeValueType:$dtype);
  let results = (outs UI8:$result);
  let assemblyFormat = "$dtype attr-dict";
  let hasFolder = 1;
}

def POP_DTypeFromUI8 : POP_Op<"dtype.from_ui8", [
    AlwaysSpeculatable, NoMemoryEffect,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The dtype of a one-byte code";
  let arguments = (ins UI8:$value);
  let results = (outs POP_DTypeValueType:$result);
  let assemblyFormat = "$value attr-dict";
  let hasFolder = 1;
}

//===----------------------------------------------------------------------===//
// Pointer casts, offsets and pointer-to-index
//===----------------------------------------------------------------------===//

def POP_PointerBitcastOp : POP_Op<"pointer.bitcast", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    ReadsUnboxedInterpreterValues,
    DeclareOpInterfaceMethods<CastOpInterface>]> {
  let summary = "A pointer-like value as another pointer-like type";
  let arguments = (ins POP_PointerLikeType:$input);
  let results = (outs POP_PointerLikeType:$result);
  let assemblyFormat = "$input attr-dict `:` type($input) `to` type($result)";
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_NoAliasPointerCastOp : POP_Op<"noalias_pointer_cast", [
    AlwaysSpeculatable, NoMemoryEffect, AllTypesMatch<["in", "out"]>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The pointer, marked as aliasing no other pointer";
  let arguments = (ins POP_PointerType:$in);
  let results = (outs POP_PointerType:$out);
  let assemblyFormat = "$in attr-dict `:` type($in)";
}

def POP_OffsetOp : POP_Op<"offset", [
    AlwaysSpeculatable, NoMemoryEffect, AllTypesMatch<["result", "ptr"]>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, InterpreterDelegate,
    ReadsUnboxedInterpreterValues]> {
  let summary = "The pointer advanced by a signed count of pointees";
  let arguments = (ins POP_PointerType:$ptr, Index:$index);
  let results = (outs POP_PointerType:$result);
  let assemblyFormat = [{
    $ptr `[` $index `]` attr-dict `:` custom<FullType>(type($ptr))
  }];
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_PointerToIndexOp : POP_Op<"pointer_to_index", [
    AlwaysSpeculatable, NoMemoryEffect,
    DeclareOpInterfaceMethods<CastOpInterface>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, InterpreterDelegate]> {
  let summary = "The address a pointer holds, as an index";
  let arguments = (ins POP_PointerType:$value);
  let results = (outs Index:$result);
  let assemblyFormat = "$value attr-dict `:` type($value)";
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// String constant access
//===----------------------------------------------------------------------===//

def POP_StringAddressOp : POP_Op<"string.address", [
    AlwaysSpeculatable, NoMemoryEffect,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, InterpreterDelegate]> {
  let summary = "The address of a string's bytes";
  let arguments = (ins POP_StringValueType:$str);
  let results = (outs POP_BytePointerType:$result);
  let assemblyFormat = "$str attr-dict";
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_StringSizeOp : POP_Op<"string.size", [
    AlwaysSpeculatable, NoMemoryEffect,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The length of a string in bytes";
  let arguments = (ins POP_StringValueType:$str);
  let results = (outs Index:$result);
  let assemblyFormat = "$str attr-dict";
  let hasFolder = 1;
}

//===----------------------------------------------------------------------===//
// Array values and element addresses
//===----------------------------------------------------------------------===//

def POP_ArrayCreateOp : POP_Op<"array.create", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "An array of one value per element";
  let arguments = (ins Variadic<BROX_NonTokenType>:$elements);
  let results = (outs POP_KnownSizeArrayType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::ValueRange":$elements), [{
      build($_builder, $_state,
            ::Q::BROX::POP::ArrayType::get(elements), elements);
    }]>
  ];
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_ArrayRepeatOp : POP_Op<"array.repeat", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "An array cycling through a list of values";
  let arguments = (ins Variadic<BROX_NonTokenType>:$elements);
  let results = (outs POP_ArrayValueType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_ArrayGetOp : POP_Op<"array.get", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    TypesMatchWith<"value type matches array element type", "array",
                   "result",
                   "::llvm::cast<::Q::BROX::POP::ArrayType>($_self)"
                   ".getElementType()">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The element at a compile-time position";
  let arguments = (ins POP_ArrayValueType:$array, POP_IndexParamProp:$index);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = [{
    $array `[` custom<IndexParamValue>($index) `]` attr-dict `:`
    custom<ArrayOperandType>(type($array))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_ArrayReplaceOp : POP_Op<"array.replace", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate, AllTypesMatch<["array", "result"]>,
    TypesMatchWith<"value type matches array element type", "result",
                   "value",
                   "::llvm::cast<::Q::BROX::POP::ArrayType>($_self)"
                   ".getElementType()">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The array with the element at a compile-time position "
                "replaced";
  let arguments = (ins BROX_NonTokenType:$value, POP_ArrayValueType:$array,
                       POP_IndexParamProp:$index);
  let results = (outs POP_ArrayValueType:$result);
  let assemblyFormat = [{
    $value `,` $array `[` custom<IndexParamValue>($index) `]` attr-dict `:`
    custom<ArrayResultType>(type($result))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_ArrayGEPOp : POP_Op<"array.gep", [
    AlwaysSpeculatable, NoMemoryEffect,
    TypesMatchWith<"pointer to array element type", "array", "result",
                   "::Q::BROX::POP::getPointerToArrayElementType($_self)">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, InterpreterDelegate,
    ReadsUnboxedInterpreterValues]> {
  let summary = "The address of an array element at a run-time position";
  let arguments = (ins POP_ArrayPointerType:$array, Index:$index);
  let results = (outs POP_PointerType:$result);
  let assemblyFormat = [{
    $array `[` $index `]` attr-dict `:` custom<ArrayPointerType>(type($array))
  }];
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// Union values and variant access
//===----------------------------------------------------------------------===//

def POP_UnionWrapOp : POP_Op<"union.wrap", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "A union value holding a value of one of its members";
  let arguments = (ins BROX_NonTokenType:$input);
  let results = (outs POP_UnionValueType:$result);
  let assemblyFormat = [{
    $input attr-dict `:` custom<FullType>(type($input)) `as` type($result)
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_UnionUnwrapOp : POP_Op<"union.unwrap", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "A union value read as one of its members";
  let arguments = (ins POP_UnionValueType:$value);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = [{
    $value attr-dict `:` type($value) `as` custom<FullType>(type($result))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_UnionBitcastOp : POP_Op<"union.bitcast", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "A pointer to a union as a pointer to one of its members";
  let arguments = (ins POP_UnionPointerType:$value);
  let results = (outs POP_PointerType:$result);
  let assemblyFormat = "$value attr-dict `:` type($value) `as` type($result)";
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_VariantBitcastOp : POP_Op<"variant.bitcast", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate]> {
  let summary = "A pointer to a variant as a pointer to one alternative";
  let arguments = (ins POP_VariantPointerType:$variant,
                       POP_IndexParamProp:$index);
  let results = (outs POP_PointerType:$result);
  let assemblyFormat = [{
    $variant `,` `<` custom<IndexParamValue>($index) `>` attr-dict `:`
    type($variant) `as` type($result)
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_VariantDiscrGEPOp : POP_Op<"variant.discr_gep", [
    AlwaysSpeculatable, NoMemoryEffect, BytecodeDelegate]> {
  let summary = "The address of a variant's discriminator";
  let arguments = (ins POP_VariantPointerType:$variant);
  let results = (outs POP_UIntScalarPointerType:$discr);
  let assemblyFormat = [{
    $variant attr-dict `:` type($variant) `as` type($discr)
  }];
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// The byte offset of the discriminator from the start of the variant.
    struct Payload {
      int32_t discrOffset;
    };
    ::Q::ErrorOrSuccess compile(Payload &payload, ::Q::TargetInfoAttr target);
    ::Q::ErrorOrSuccess
    parametric_compile(Payload &payload, ::Q::TargetInfoAttr target,
                       ::llvm::ArrayRef<::mlir::Attribute> operands,
                       ::Q::ParametricInterpreterState &state);
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      const Payload &payload,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         const Payload &payload,
                         ::Q::ParametricInterpreterState &state);
  }];
}

#endif // DIALECT_POP_IR_POPCONVERSIONOPS_TD
