//===- BROXTypes.td - Types of the brox dialect ------------*- tablegen -*-===//
//
// The 22 types of the core dialect, in registration order.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTYPES_TD
#define BROX_BROXDIALECT_BROXTYPES_TD

include "BROX/BROXDialect/BROXBase.td"
include "BROX/BROXDialect/BROXTypeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Support/QDialect/QTypeInterfaces.td"
include "BROX/Interpreter/MemoryableTypeInterface.td"

// 1
def BROX_ParamType : BROX_Type<"Param", "param", [
    DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["getMetaType"]>]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$param);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The type that `value` denotes: the representation of a type value,
    /// looking through sugar, upcasts and extensions; else `!brox.param` of
    /// `value` as given.
    static ::mlir::Type get(::mlir::TypedAttr value);
    /// `!brox.param` of `value` as stored, without normalising.
    static ParamType getFromBytecode(::mlir::TypedAttr value);

    /// A replaced value is wrapped again through `get`, so that a type value
    /// substituted for a parameter becomes the type it denotes.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        auto value = ::llvm::dyn_cast_if_present<::mlir::TypedAttr>(
            attrs.empty() ? ::mlir::Attribute() : attrs.front());
        return value ? get(value) : ::mlir::Type();
      };
    }
  }];
}

// 2
def BROX_TypeValueType : BROX_Type<"TypeValue", "typevalue", [
    DeclareTypeInterfaceMethods<BROX_TraitSymbolInterface>]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$typeValue);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The type of a type value whose representation is the type itself;
    /// else `!brox.typevalue` of `value`.
    static ::mlir::Type get(::mlir::TypedAttr value);
    /// `!brox.typevalue` of `value`, always wrapped.
    static TypeValueType getFromBytecode(::mlir::TypedAttr value);

    /// A replaced value is wrapped again through `get`.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        auto value = ::llvm::dyn_cast_if_present<::mlir::TypedAttr>(
            attrs.empty() ? ::mlir::Attribute() : attrs.front());
        return value ? get(value) : ::mlir::Type();
      };
    }
  }];
}

// 3
def BROX_TypeType : BROX_Type<"Type", "type", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let hasCustomAssemblyFormat = 1;
}

// 4
def BROX_NonStructTypeType : BROX_Type<"NonStructType", "non_struct_type", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue", "getMetaType"]>]> {
  let hasCustomAssemblyFormat = 1;
}

// 5
def BROX_DTypeType : BROX_Type<"DType", "dtype", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>]> {
  let hasCustomAssemblyFormat = 1;
}

// 6
def BROX_StringType : BROX_Type<"String", "string", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>]> {
  let hasCustomAssemblyFormat = 1;
}

// 7
def BROX_GeneratorType : BROX_Type<"Generator", "generator", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    BROX_ParameterTypeInterface,
    BROX_ParameterScopeTypeInterface]> {
  let parameters = (ins BROX_ArrayParameter<"Type">:$inputParamTypes,
      OptionalParameter<"Type">:$body,
      OptionalParameter<"PogListAttr">:$paramListAttrs);
  let assemblyFormat = "`<` $inputParamTypes (`,` `body` `=` $body^)? (`,` `paramListAttrs` `=` $paramListAttrs^)? `>`";
}

// 8
def BROX_FuncGeneratorTypeBuilderType : BROX_Type<"FuncGeneratorTypeBuilder", "func_gen_type_builder"> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$paramDecls,
      TypeParameter<"TypedAttr", "">:$argTypes,
      TypeParameter<"TypedAttr", "">:$resultType,
      TypeParameter<"TypedAttr", "">:$metadata);
  let assemblyFormat = "`<` $paramDecls `,` $argTypes `,` $resultType `,` $metadata `>`";
}

// 9
def BROX_FuncType : BROX_Type<"Func", "func", [
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let parameters = (ins TypeParameter<"FunctionType", "">:$values,
      TypeParameter<"FnMetadataAttr", "">:$metadataAttr,
      TypeParameter<"PogListAttr", "">:$argListAttrs);
  let assemblyFormat = "`<` $values `,` $metadataAttr `,` $argListAttrs `>`";
}

// 10
def BROX_FuncLiteralType : BROX_Type<"FuncLiteral", "func.literal", [
    BROX_ParameterTypeInterface]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$funcLiteral);
  let assemblyFormat = "`<` $funcLiteral `>`";
}

// 11
def BROX_PointerType : BROX_Type<"Pointer", "pointer", [
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let parameters = (ins TypeParameter<"Type", "">:$elementType,
      TypeParameter<"TypedAttr", "">:$addressSpace,
      BROX_BoolParameter:$isNonNull);
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType,
                                        "unsigned":$addressSpace,
                                        CArg<"bool", "false">:$isNonNull), [{
      return $_get(elementType.getContext(), elementType,
                   getAddressSpaceAttr(elementType.getContext(), addressSpace),
                   isNonNull);
    }]>,
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType,
                                        "::mlir::TypedAttr":$addressSpace,
                                        "bool":$isNonNull), [{
      return $_get(elementType.getContext(), elementType, addressSpace,
                   isNonNull);
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The address space when it is a constant.
    std::optional<uint32_t> getAddrSpace() const;

    /// The pointee as a core type; a pointee of another kind is a broken
    /// invariant.
    template <typename T> T getElementAs() const {
      return ::llvm::cast<T>(getElementType());
    }

    /// The address space as a parameter value.
    static ::mlir::TypedAttr getAddressSpaceAttr(::mlir::MLIRContext *context,
                                                 unsigned addressSpace);
  }];
}

// 12
def BROX_ParamListType : BROX_Type<"ParamList", "param_list", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    // List values are written "[a, b]" (BROXAttrsExprListValues.cpp).
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let parameters = (ins TypeParameter<"Type", "">:$elementType);
  let builders = [
    TypeBuilderWithInferredContext<(ins "Type":$elementType), [{
      return $_get(elementType.getContext(), elementType);
    }]>
  ];
  let assemblyFormat = "`<` $elementType `>`";
}

// 13
def BROX_NoneType : BROX_Type<"None", "none", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>]> {
  let hasCustomAssemblyFormat = 1;
}

// 14
def BROX_TargetType : BROX_Type<"Target", "target"> {
  let hasCustomAssemblyFormat = 1;
}

// 15
def BROX_BuildInfoType : BROX_Type<"BuildInfo", "build_info"> {
  let hasCustomAssemblyFormat = 1;
}

// 16
def BROX_StructType : BROX_Type<"Struct", "struct", [
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    BROX_ParameterTypeInterface,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    BROX_ContextuallyEvaluatedTypeInterface]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$elementTypesVariadic,
      TypeParameter<"TypedAttr", "">:$isMemoryOnly,
      TypeParameter<"TypedAttr", "">:$minAlignment,
      BROX_BoolParameter:$isParamPack);
  let assemblyFormat = "`<` $elementTypesVariadic `,` $isMemoryOnly `,` $minAlignment `,` $isParamPack `>`";
}

// 17
def BROX_StructInstanceType : BROX_Type<"StructInstance", "struct_inst"> {
  let parameters = (ins TypeParameter<"StringAttr", "">:$name,
      BROX_ArrayParameter<"StringAttr">:$paramNames,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      BROX_ArrayParameter<"StructDefFieldAttr">:$fields,
      TypeParameter<"TypedAttr", "">:$isMemoryOnly);
  let assemblyFormat = "`<` $name `,` $paramNames `,` $paramValues `,` $fields `,` $isMemoryOnly `>`";
}

// 18
def BROX_VariantType : BROX_Type<"Variant", "variant", [
    BROX_ParameterTypeInterface,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$variadic);
  let assemblyFormat = "`<` $variadic `>`";
}

// 19
def BROX_DeferredType : BROX_Type<"Deferred", "deferred", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let hasCustomAssemblyFormat = 1;
}

// 20
def BROX_MLIRDeferredType : BROX_Type<"MLIRDeferred", "deferred_type", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let parameters = (ins TypeParameter<"Attribute", "">:$attr);
  let assemblyFormat = "`<` $attr `>`";
}

// 21
def BROX_NeverType : BROX_Type<"Never", "never", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let hasCustomAssemblyFormat = 1;
}

// 22
def BROX_SIMDType : BROX_Type<"SIMD", "simd", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    // The value text of SIMD constants (BROXAttrsSIMD.cpp).
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$size,
      TypeParameter<"TypedAttr", "">:$dType);
  let builders = [
    TypeBuilderWithInferredContext<(ins "int64_t":$size,
                                        "::mlir::TypedAttr":$dType), [{
      return $_get(dType.getContext(), getCountAttr(dType.getContext(), size),
                   dType);
    }]>,
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$size,
                                        "BROXDType":$dType), [{
      return $_get(size.getContext(), size,
                   getDTypeAttr(size.getContext(), dType));
    }]>,
    TypeBuilder<(ins "int64_t":$size, "BROXDType":$dType), [{
      return $_get($_ctxt, getCountAttr($_ctxt, size),
                   getDTypeAttr($_ctxt, dType));
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// Counts above this are refused: a SIMD value holds one element per
    /// lane, and no target has vectors anywhere near this wide.
    static constexpr int64_t kMaxCount = int64_t(1) << 16;

    /// The SIMD of one bool, the language's scalar bool.
    static SIMDType getScalarBoolType(::mlir::MLIRContext *context);

    /// The count when it is a constant.
    std::optional<int64_t> getResolvedSize() const;
    /// The element dtype when it is a constant.
    std::optional<BROXDType> getResolvedDType() const;

  private:
    static ::mlir::TypedAttr getCountAttr(::mlir::MLIRContext *context,
                                          int64_t count);
    static ::mlir::TypedAttr getDTypeAttr(::mlir::MLIRContext *context,
                                          BROXDType dtype);
  public:
  }];
}

#endif // BROX_BROXDIALECT_BROXTYPES_TD
