//===- BROXTypes.td - Types of the brox dialect ------------*- tablegen -*-===//
//
// The 22 types of the core dialect, in registration order.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTYPES_TD
#define BROX_BROXDIALECT_BROXTYPES_TD

include "Dialect/BROX/IR/BROXBase.td"
include "Dialect/BROX/IR/BROXTypeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/Q/IR/QTypeInterfaces.td"
include "Dialect/Interp/IR/MemoryableTypeInterface.td"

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
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>,
    BROX_ParameterScopeTypeInterface]> {
  let parameters = (ins BROX_ArrayParameter<"Type">:$inputParamTypes,
      OptionalParameter<"Type">:$body,
      OptionalParameter<"PogListAttr">:$paramListAttrs);
  // `<` the generator text `>`, the metadata after the keyword `metadata`
  // (BROXTypesFunc.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    TypeBuilder<(ins "::llvm::ArrayRef<::mlir::Type>":$inputParamTypes,
                     "::mlir::Type":$body,
                     "::mlir::Attribute":$paramListAttrs), [{
      return $_get($_ctxt, inputParamTypes, body,
                   ::llvm::cast_if_present<PogListAttr>(paramListAttrs));
    }]>
  ];
  let extraClassDeclaration = [{
    /// The same inputs and metadata with a new body.
    GeneratorType getWithBody(::mlir::Type body) const;
    /// The body constraints of the metadata; none without metadata.
    ::llvm::ArrayRef<ConstraintAttr> getBodyConstraints() const;
    /// This generator without body constraints.
    GeneratorType getWithoutBodyConstraints() const;
    bool isFullyBound() const { return getInputParamTypes().empty(); }
    /// The body of a generator without inputs.
    ::mlir::Type getInstantiatedBody() const;

    /// This generator with `values` bound to its inputs (`UnboundAttr`
    /// leaves an input open): the open inputs, the body and the metadata
    /// rewritten with the bound values. Null when the values do not fit;
    /// the reason goes to `emitError` when one is given. No values give the
    /// receiver.
    GeneratorType getSpecializedGenerator(
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::Q::BROX::ParameterEvaluationContext *context,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;
    GeneratorType getSpecializedGenerator(
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::Q::BROX::ParameterEvaluationContext *context,
        ::mlir::Location loc) const;
    /// The same with a binding checked beforehand.
    GeneratorType getSpecializedGenerator(
        ::Q::BROX::PartiallySpecializedInputParams &params,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;

    /// A rebuild whose parameters break the verifier gives null instead of
    /// a generator no reader could use.
    static auto getReplaceImmediateSubElementsFn() {
      return [](::mlir::Type type, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Type {
        return rebuildFromSubElements(::llvm::cast<GeneratorType>(type), attrs, types);
      };
    }
    static GeneratorType
    rebuildFromSubElements(GeneratorType type,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs,
                           ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 8
def BROX_FuncGeneratorTypeBuilderType : BROX_Type<"FuncGeneratorTypeBuilder", "func_gen_type_builder"> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$paramDecls,
      TypeParameter<"TypedAttr", "">:$argTypes,
      TypeParameter<"TypedAttr", "">:$resultType,
      TypeParameter<"TypedAttr", "">:$metadata);
  // Four values in the generic attribute syntax; concrete pieces read as
  // the function-type generator they describe (BROXTypesFunc.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins "::mlir::TypedAttr":$paramDecls,
                     "::mlir::TypedAttr":$argTypes,
                     "::mlir::TypedAttr":$resultType,
                     "::mlir::TypedAttr":$metadata), [{}], "::mlir::Type">
  ];
  let extraClassDeclaration = [{
    /// The uniqued builder type of the four pieces, as they are.
    static FuncGeneratorTypeBuilderType
    getUniqued(::mlir::MLIRContext *context, ::mlir::TypedAttr paramDecls,
               ::mlir::TypedAttr argTypes, ::mlir::TypedAttr resultType,
               ::mlir::TypedAttr metadata);

    static auto getReplaceImmediateSubElementsFn() {
      return [](::mlir::Type type, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        return rebuildFromSubElements(::llvm::cast<FuncGeneratorTypeBuilderType>(type), attrs);
      };
    }
    static ::mlir::Type
    rebuildFromSubElements(FuncGeneratorTypeBuilderType type,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
  // Defined beside the storage, which only the generated file knows.
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(::mlir::MLIRContext *context,
        ::mlir::TypedAttr paramDecls, ::mlir::TypedAttr argTypes,
        ::mlir::TypedAttr resultType, ::mlir::TypedAttr metadata) {
      return Base::get(context, paramDecls, argTypes, resultType, metadata);
    }
  }];
}

// 9
def BROX_FuncType : BROX_Type<"Func", "func", [
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let parameters = (ins TypeParameter<"FunctionType", "">:$values,
      TypeParameter<"FnMetadataAttr", "">:$metadataAttr,
      TypeParameter<"PogListAttr", "">:$argListAttrs);
  // `<` the signature `>` (BROXTypesFunc.cpp, BROXSignatureSyntax.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The function type of `values` with `conventions` resized to the
    /// argument count (missing ones are read), the given effects, extra
    /// metadata (null or a `FnMetadataAttrInterface`) and argument list
    /// (null for the empty one).
    static FuncType get(::mlir::FunctionType values,
                        ::llvm::ArrayRef<ArgConvention> conventions,
                        FnEffects effects, ::mlir::Attribute metadata,
                        ::mlir::Attribute argList);
    static FuncType
    getChecked(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
               ::mlir::FunctionType values,
               ::llvm::ArrayRef<ArgConvention> conventions, FnEffects effects,
               ::mlir::Attribute metadata, ::mlir::Attribute argList);
    /// Every argument read, no effects.
    static FuncType get(::mlir::FunctionType values,
                        FnMetadataAttrInterface metadata, PogListAttr argList);
    static FuncType get(::mlir::MLIRContext *context,
                        ::mlir::TypeRange arguments, ::mlir::TypeRange results);

    FuncType getWithFnEffects(FnEffects effects) const;
    FuncType getWithValuesReplaced(::mlir::FunctionType values) const;
    FuncType getWithMetadata(FnMetadataAttrInterface metadata,
                             PogListAttr argList) const;

    ::llvm::ArrayRef<::mlir::Type> getArguments() const {
      return getValues().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResults() const {
      return getValues().getResults();
    }
    ::llvm::ArrayRef<ArgConvention> getArgConventions() const;
    ArgConvention getArgConvention(unsigned index) const;
    FnEffects getFnEffects() const;
    FnMetadataAttrInterface getMetadata() const;

    /// Entry queries of the argument list; an empty list answers the
    /// empty name and no variadic for every index.
    ::llvm::StringRef getArgName(unsigned index) const;
    bool isAnyVarArg(unsigned index) const;
    bool isPosVarArg(unsigned index) const;
    bool isPack(unsigned index) const;
    bool isKwVarArg(unsigned index) const;
    /// The recorded variadic convention for a positional or pack variadic
    /// entry; byref_error (none) otherwise.
    ArgConvention getVariadicConvention(unsigned index) const;

    bool hasMemoryOnlyResult() const;
    std::optional<unsigned> findPackVarArgIndex() const;
    unsigned getNumAsyncReturnSlots() const;

    /// The origin queries of lit function types, defined by the lit
    /// dialect: a type without metadata answers no implicit origins, the
    /// empty capture set and clear flags; other metadata than lit's is a
    /// caller's mistake.
    ::mlir::TypedAttr getCaptureOrigins() const;
    bool getIsNestedOriginsReadOnly() const;
    bool getDefinesInteriorOrigins() const;
    uint64_t getNumImplicitOriginDecls() const;
    FuncType getWithCaptureOrigins(::mlir::TypedAttr origins) const;
    /// The argument and result types with the implicit origins replaced by
    /// `values`, one per implicit origin declaration; null after reporting
    /// an out-of-range reference through `emitError`.
    ::mlir::FunctionType substituteImplicitOriginsIntoValues(
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;
    /// Also defined by the lit dialect, without needing its metadata: the
    /// result the user sees (the memory-only result's reference element, or
    /// the first result), the type a raising function throws (null when it
    /// cannot raise), and the element type a variadic or pack argument is
    /// seen as (null for other arguments).
    ::mlir::Type getUserResultType() const;
    ::mlir::Type getUserThrownType() const;
    ::mlir::Type getIfVariadicListOrPack(unsigned index) const;

    /// Whether the parameters satisfy `verify`, without reporting.
    static bool isValid(::mlir::FunctionType values, FnMetadataAttr metadata,
                        PogListAttr argList);

    static auto getReplaceImmediateSubElementsFn() {
      return [](::mlir::Type type, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Type {
        return rebuildFromSubElements(::llvm::cast<FuncType>(type), attrs, types);
      };
    }
    static FuncType
    rebuildFromSubElements(FuncType type,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs,
                           ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 10
def BROX_FuncLiteralType : BROX_Type<"FuncLiteral", "func.literal", [
    BROX_ParameterTypeInterface]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$funcLiteral);
  // `<` the literal as a type-parameter value `>` (BROXTypesFunc.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$funcLiteral), [{
      return $_get(funcLiteral.getContext(), funcLiteral);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The literal without its sugar.
    FuncSymbolAttr getTargetLiteral() const;
    /// The function type of the literal.
    FuncType getFuncType() const;

    static auto getReplaceImmediateSubElementsFn() {
      return [](::mlir::Type type, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        return rebuildFromSubElements(::llvm::cast<FuncLiteralType>(type), attrs);
      };
    }
    static FuncLiteralType
    rebuildFromSubElements(FuncLiteralType type,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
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

    /// The memory form of a pointer of this type, for interpreters that
    /// keep addresses unboxed: what `writeTo` does with a pointer attribute
    /// of `value`, and the address `readFrom` reads.
    ::Q::ErrorOrSuccess writeAddress(int64_t value, int64_t address,
                                     ::Q::InterpreterState &state) const;
    ::Q::ErrorOr<int64_t> readAddress(int64_t address,
                                      ::Q::InterpreterState &state) const;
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
  // The element is in a parameter position: short form (BROXTypeSyntax.h).
  let assemblyFormat = "`<` custom<ParamType>($elementType) `>`";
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
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<BROX_ContextuallyEvaluatedTypeInterface,
                                ["evaluateWithContext"]>]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$elementTypesVariadic,
      TypeParameter<"TypedAttr", "">:$isMemoryOnly,
      TypeParameter<"TypedAttr", "">:$minAlignment,
      BROX_BoolParameter:$isParamPack);
  // Every form fills in the defaults and, outside packs, normalises the
  // element list before uniquing (BROXTypesStruct.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins "::mlir::TypedAttr":$elementTypesVariadic,
        "::mlir::TypedAttr":$isMemoryOnly, "::mlir::TypedAttr":$minAlignment,
        "bool":$isParamPack), [{
      ::Q::BROX::StructType::normalizeParams($_ctxt, elementTypesVariadic,
          isMemoryOnly, minAlignment, isParamPack);
      return $_get($_ctxt, elementTypesVariadic, isMemoryOnly, minAlignment,
                   isParamPack);
    }]>,
    TypeBuilder<(ins "::mlir::TypedAttr":$elementTypesVariadic,
        "bool":$isMemoryOnly, "::mlir::TypedAttr":$minAlignment,
        "bool":$isParamPack), [{
      ::mlir::TypedAttr flag = ::mlir::BoolAttr::get($_ctxt, isMemoryOnly);
      ::Q::BROX::StructType::normalizeParams($_ctxt, elementTypesVariadic,
          flag, minAlignment, isParamPack);
      return $_get($_ctxt, elementTypesVariadic, flag, minAlignment,
                   isParamPack);
    }]>,
    TypeBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::Type>":$types, "bool":$isMemoryOnly), [{
      assert(!types.empty() && "the empty struct needs a context");
      ::mlir::MLIRContext *context = types.front().getContext();
      ::mlir::TypedAttr elements = convertTypesToVariadicAttr(context, types);
      ::mlir::TypedAttr flag = ::mlir::BoolAttr::get(context, isMemoryOnly);
      ::mlir::TypedAttr align;
      ::Q::BROX::StructType::normalizeParams(context, elements, flag, align,
                                             false);
      return $_get(context, elements, flag, align, false);
    }]>,
    TypeBuilder<(ins "::llvm::ArrayRef<::mlir::Type>":$types,
        "bool":$isMemoryOnly, "::mlir::TypedAttr":$minAlignment), [{
      ::mlir::TypedAttr elements = convertTypesToVariadicAttr($_ctxt, types);
      ::mlir::TypedAttr flag = ::mlir::BoolAttr::get($_ctxt, isMemoryOnly);
      ::Q::BROX::StructType::normalizeParams($_ctxt, elements, flag,
                                             minAlignment, false);
      return $_get($_ctxt, elements, flag, minAlignment, false);
    }]>,
    TypeBuilder<(ins "::llvm::ArrayRef<::mlir::Type>":$types,
        "::mlir::TypedAttr":$isMemoryOnly, "::mlir::TypedAttr":$minAlignment),
    [{
      ::mlir::TypedAttr elements = convertTypesToVariadicAttr($_ctxt, types);
      ::Q::BROX::StructType::normalizeParams($_ctxt, elements, isMemoryOnly,
                                             minAlignment, false);
      return $_get($_ctxt, elements, isMemoryOnly, minAlignment, false);
    }]>,
  ];
  // `(T1, T2) memoryOnly isParamPack align(n)` (BROXTypesStruct.cpp).
  let hasCustomAssemblyFormat = 1;
  // Flag, alignment and pack checks; layout and queries (BROXTypesStruct.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The element list when it is a concrete list, else null.
    ::Q::BROX::ParamListAttr getVariadicIfResolved() const;
    bool isResolved() const { return bool(getVariadicIfResolved()); }
    /// One type per element of a concrete list, or none.
    std::optional<::llvm::SmallVector<::mlir::Type>> getElementTypes() const;
    std::optional<size_t> getNumElements() const;
    /// True unless the flag is the constant false.
    bool isDefinitelyMemoryOnly() const;
    /// The none type, or a struct of no elements that is not memory-only.
    static bool isNoneOrEmpty(::mlir::Type type);
    /// The representation type of every element, or none when the list is
    /// not concrete or an element is not a type constant.
    std::optional<::llvm::SmallVector<::mlir::Type>> resolveTypes() const;
    /// The offset of every field on `target`, or none when unknown.
    std::optional<::llvm::SmallVector<uint64_t>>
    getFieldOffsets(::Q::TargetInfoAttr target) const;

    /// The canonical list of `types`: a list of type values typed by the
    /// plain type of types.
    static ParamListAttr
    convertTypesToVariadicAttr(::mlir::MLIRContext *context,
                               ::llvm::ArrayRef<::mlir::Type> types);
    /// `elements` with every type constant reduced to its MLIR type alone,
    /// typed by the plain type of types; the same list when nothing changes.
    static ::mlir::TypedAttr
    normalizeVariadicForUniquing(::mlir::TypedAttr elements);
    /// Fills in the defaults of a missing flag and alignment and, outside
    /// packs, normalises the element list.
    static void normalizeParams(::mlir::MLIRContext *context,
                                ::mlir::TypedAttr &elements,
                                ::mlir::TypedAttr &isMemoryOnly,
                                ::mlir::TypedAttr &minAlignment,
                                bool isParamPack);
  }];
}

// 17
def BROX_StructInstanceType : BROX_Type<"StructInstance", "struct_inst"> {
  let parameters = (ins TypeParameter<"StringAttr", "">:$name,
      BROX_ArrayParameter<"StringAttr">:$paramNames,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      BROX_ArrayParameter<"StructDefFieldAttr">:$fields,
      TypeParameter<"TypedAttr", "">:$isMemoryOnly);
  // `"Name"[p]<v>(f: T) memoryOnly` (BROXTypesStruct.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
}

// 18
def BROX_VariantType : BROX_Type<"Variant", "variant", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let parameters = (ins TypeParameter<"TypedAttr", "">:$variadic);
  // `T1, T2` or `[value]` (BROXTypesStruct.cpp).
  let hasCustomAssemblyFormat = 1;
  // A concrete list is normalised to type constants of the plain type of
  // types before uniquing; the bytecode reader keeps what was stored.
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins "::mlir::TypedAttr":$variadic), [{
      return $_get($_ctxt, normalizeAlternatives(variadic));
    }]>,
    TypeBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::Type>":$types), [{
      assert(!types.empty() && "a variant of no types needs a context");
      ::mlir::MLIRContext *context = types.front().getContext();
      return $_get(context, ::Q::BROX::StructType::convertTypesToVariadicAttr(
                                context, types));
    }]>,
  ];
  // Uniquing needs the storage, which only the generated definitions see.
  let extraClassDefinition = [{
    $cppClass $cppClass::getFromBytecode(::mlir::TypedAttr variadic) {
      return Base::get(variadic.getContext(), variadic);
    }
  }];
  // Alternatives, discriminator and layout (BROXTypesStruct.cpp).
  let extraClassDeclaration = [{
    /// The variant of `variadic` as stored, without normalising.
    static VariantType getFromBytecode(::mlir::TypedAttr variadic);
    /// A concrete list with every element a type constant of the plain type
    /// of types, in the canonical list type; other values unchanged.
    static ::mlir::TypedAttr normalizeAlternatives(::mlir::TypedAttr variadic);
    /// The alternatives of a concrete variant, in index order.
    ::llvm::SmallVector<::mlir::Type> getTypes() const;
    /// The number of alternatives of a concrete variant.
    unsigned getNumTypes() const;
    /// Alternative `index` of a concrete variant.
    ::mlir::Type getType(unsigned index) const;
    /// The discriminator width of a concrete variant.
    unsigned getDiscrSizeInBits() const {
      return getDiscrSizeInBits(getNumTypes());
    }
    /// The alternatives when they are a concrete list, else null.
    ::Q::BROX::ParamListAttr getVariadicIfConcrete() const;
    /// The number of alternatives, or none for a non-concrete variant.
    std::optional<unsigned> getNumTypesIfConcrete() const;
    /// The discriminator width for `numTypes` alternatives.
    static unsigned getDiscrSizeInBits(uint64_t numTypes);
    /// The largest allocation size of the alternatives, or none.
    std::optional<uint64_t> getContentSize(::Q::TargetInfoAttr target) const;
    /// Where the discriminator lies on `target`, or none.
    std::optional<uint64_t> getDiscrOffset(::Q::TargetInfoAttr target) const;
  }];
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
