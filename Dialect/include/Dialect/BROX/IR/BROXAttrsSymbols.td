//===- BROXAttrsSymbols.td - Bindings and symbols ----------*- tablegen -*-===//
//
// Bindings and symbols of the core dialect: parameter bindings, generator and
// instance references, dtype constants, symbol and function-pointer constants,
// generators and the target. Each kind carries its number in the order of
// registration; BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSSYMBOLS_TD
#define DIALECT_BROX_IR_BROXATTRSSYMBOLS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 47
def BROX_BindParamsAttr : BROX_Attr<"BindParams", "bind_params", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$generator,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      OptionalParameter<"DenseBoolArrayAttr">:$discharged);
  // `<` the bind-params body `>`; the type is inferred, never stored
  // (BROXAttrsBinding.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // Every binding is built by the simplifying builders below, which may
  // answer with an attribute of another class.
  let skipDefaultBuilders = 1;
  let extraClassDeclaration = [{
    /// The type of the binding: the generator's type specialised with the
    /// values and the mask.
    ::mlir::Type getType() const;

    /// The simplest value for `generator` bound with `values` and the
    /// discharge mask: nested bindings flatten, generator values and
    /// symbol constants specialise, a fully bound non-function generator
    /// collapses to its body. Null when specialising a generator value
    /// fails.
    static ::mlir::TypedAttr
    get(::mlir::MLIRContext *context, ::mlir::TypedAttr generator,
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::mlir::DenseBoolArrayAttr discharged,
        ParameterEvaluationContext *evaluationContext = nullptr);
    static ::mlir::TypedAttr
    get(::mlir::MLIRContext *context, ::mlir::TypedAttr generator,
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ParameterEvaluationContext *evaluationContext);

    /// The attribute exactly as stored, without simplification; null when
    /// the parts do not form a valid binding (damaged bytecode).
    static BindParamsAttr getFromBytecode(::mlir::TypedAttr generator,
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::mlir::DenseBoolArrayAttr discharged);

    /// The result type of binding `generator` with `values` and the mask.
    static ::mlir::Type
    inferResultType(::mlir::TypedAttr generator,
                    ::llvm::ArrayRef<::mlir::TypedAttr> values,
                    ::mlir::DenseBoolArrayAttr discharged,
                    ParameterEvaluationContext *evaluationContext);

    /// Replacing the sub-elements rebinds through the simplifying builder.
    static auto getReplaceImmediateSubElementsFn() {
      return [](::mlir::Attribute attr,
                ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return ::llvm::cast<BindParamsAttr>(attr).rebuild(attrs, types);
      };
    }
    /// `attrs` holds the generator, one value per bound value of this
    /// binding and the mask when this binding has one.
    ::mlir::Attribute rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                              ::llvm::ArrayRef<::mlir::Type> types) const;

  private:
    /// The uniqued parts as they are, for the builder's symbolic case and
    /// the reader, after their checks.
    static BindParamsAttr getUniqued(::mlir::MLIRContext *context,
        ::mlir::TypedAttr generator,
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::mlir::DenseBoolArrayAttr discharged);
  public:
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(::mlir::MLIRContext *context,
        ::mlir::TypedAttr generator,
        ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::mlir::DenseBoolArrayAttr discharged) {
      return Base::get(context, generator, values, discharged);
    }
  }];
}

// 48
def BROX_TypeGeneratorRefAttr : BROX_Attr<"TypeGeneratorRef", "genref", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface, DeclareAttrInterfaceMethods<BROX_DeclRefAttrInterface, ["verifySymbolUses"]>]> {
  let parameters = (ins AttrParameter<"SymbolRefAttr", "">:$symbol,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<@symbol<values>>`; the none type when none is written
  // (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol,
        "::llvm::ArrayRef<TypedAttr>":$paramValues, "Type":$type), [{
      return $_get(type.getContext(), symbol, paramValues, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The symbol-use check from `symbolTableOp` (BROXAttrsSymbols.cpp).
    ::mlir::LogicalResult
    verifySymbolUsesIn(::mlir::Operation *symbolTableOp,
                       ::mlir::SymbolTableCollection &symbolTables,
                       ::mlir::Location loc) const;
  }];
}

// 49
def BROX_TypeInstanceRefAttr : BROX_Attr<"TypeInstanceRef", "instref", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"SymbolRefAttr", "">:$symbol,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<@symbol>`; the none type when none is written (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol,
        "Type":$type), [{
      return $_get(type.getContext(), symbol, type);
    }]>
  ];
}

// 50
def BROX_TraitInstanceRefAttr : BROX_Attr<"TraitInstanceRef", "trait_ref", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TraitSymbolAttr">:$symbols,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<[@A, @B]>`; the none type when none is written (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<TraitSymbolAttr>":$symbols, "Type":$type), [{
      return $_get(type.getContext(), symbols, type);
    }]>
  ];
}

// 51
def BROX_DTypeConstantAttr : BROX_Attr<"DTypeConstant", "dtype.constant", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant", "isLessThan"]>]> {
  let parameters = (ins BROX_DTypeParameter:$dType);
  let assemblyFormat = "`<` $dType `>`";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// Whether a value of the dtype converts to the builtin `type`
    /// (BROXAttrsSymbols.cpp).
    bool isConvertibleTo(::mlir::Type type) const;
  }];
}

// 52
def BROX_SymbolConstantAttr : BROX_Attr<"SymbolConstant", "symbol.constant", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>, BROX_CallableSymbolAttrInterface, DeclareAttrInterfaceMethods<BROX_DeclRefAttrInterface, ["verifySymbolUses"]>]> {
  let parameters = (ins AttrParameter<"SymbolRefAttr", "">:$symbol,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      AttributeSelfTypeParameter<"", "FuncTypeGeneratorType">:$type);
  // `<@symbol<values>>`, the values only when there are some
  // (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol,
        "FuncTypeGeneratorType":$type,
        "::llvm::ArrayRef<TypedAttr>":$paramValues), [{
      return $_get(type.getContext(), symbol, paramValues, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The symbol-use check from `symbolTableOp` (BROXAttrsSymbols.cpp).
    ::mlir::LogicalResult
    verifySymbolUsesIn(::mlir::Operation *symbolTableOp,
                       ::mlir::SymbolTableCollection &symbolTables,
                       ::mlir::Location loc) const;
  }];
}

// 53
def BROX_FuncPtrBitcastAttr : BROX_Attr<"FuncPtrBitcast", "func_ptr_bitcast", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>, BROX_CallableSymbolAttrInterface]> {
  let parameters = (ins BROX_FullAttrParameter<"SymbolConstantAttr">:$callee,
      AttributeSelfTypeParameter<"", "FuncTypeGeneratorType">:$type);
  let assemblyFormat = "`<` custom<FuncPtrBitcastCallee>($callee) `>`";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolConstantAttr":$callee,
        "FuncTypeGeneratorType":$type), [{
      return $_get(type.getContext(), callee, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// A replacement that makes the new type differ from the callee's in
    /// more than its body gives no attribute (BROXAttrsSymbols.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static FuncPtrBitcastAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                      ::llvm::ArrayRef<::mlir::Type> types);
    ::mlir::SymbolRefAttr getSymbol() const { return getCallee().getSymbol(); }
    ::llvm::ArrayRef<::mlir::TypedAttr> getParamValues() const {
      return getCallee().getParamValues();
    }
  }];
}

// 54
def BROX_GeneratorAttr : BROX_Attr<"Generator", "gen", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan"]>, BROX_ParameterScopeAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$body,
      BROX_ArrayParameter<"Type">:$inputParamTypes,
      OptionalParameter<"PogListAttr">:$metadata);
  // `<body>`; the inputs and metadata come from the generator type after it
  // (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<Type>":$inputParamTypes,
        "TypedAttr":$body, "Attribute":$metadata), [{
      return $_get(body.getContext(), body, inputParamTypes,
                   ::llvm::cast_if_present<PogListAttr>(metadata));
    }]>
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// The body of a generator without inputs, its references to enclosing
    /// binders one level further in (BROXAttrsSymbols.cpp).
    ::mlir::TypedAttr getInstantiatedValue() const;
    /// This generator with `values` bound to its inputs, one per input and
    /// an `UnboundAttr` for each input left open; null after a report
    /// through `emitError`, when given, if they do not fit.
    GeneratorAttr getSpecializedGenerator(
        ::llvm::ArrayRef<TypedAttr> values,
        ParameterEvaluationContext *context,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;
    /// The same with a binding checked beforehand: the body rewritten by
    /// its evaluator, the entries of bound inputs and the discharged
    /// constraints dropped from the list. Null when the body or the list
    /// does not survive, or the mask does not fit the list.
    GeneratorAttr getSpecializedGenerator(
        PartiallySpecializedInputParams &params,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;
  }];
}

// 55
def BROX_TargetParamAttr : BROX_Attr<"TargetParam", "target", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"::Q::TargetInfoAttr", "">:$target);
  // `<` the target's own text `>`; read only with a target type after it
  // (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

#endif // DIALECT_BROX_IR_BROXATTRSSYMBOLS_TD
