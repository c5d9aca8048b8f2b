//===- BROXAttrs.td - Attributes of the brox dialect -------*- tablegen -*-===//
//
// The 85 attribute kinds of the core dialect, in registration order. The
// order is part of the canonical form: it is the order in which the text
// dispatch tries mnemonics and in which kinds are registered.
//
// Parameter types are spelled as the generated parse messages name them
// (`TypedAttr`, `::llvm::ArrayRef<TypedAttr>`, `::Q::BROX::CmpPredicate`), so
// the header brings the MLIR names into `Q::BROX`. A typed kind whose type is
// a parameter takes it from MLIR's trailing " : type"; the other typed kinds
// compute it (`getType` in BROXAttrs.cpp).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXATTRS_TD
#define BROX_BROXDIALECT_BROXATTRS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "mlir/IR/OpAsmInterface.td"

// 1
def BROX_CmpPredicateAttr : BROX_Attr<"CmpPredicate", "cmp_pred"> {
  let parameters = (ins AttrParameter<"::Q::BROX::CmpPredicate", "">:$value);
  // " eq": the keyword after a space (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 2
def BROX_ParameterExprArrayAttr : BROX_Attr<"ParameterExprArray", "exprs"> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$value);
  // "[a, b]" right after the mnemonic (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 3
def BROX_ParamDeclAttr : BROX_Attr<"ParamDecl", "param.decl"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"Type", "">:$type);
  // " name : type" (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(type.getContext(), name, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "::llvm::StringRef":$name, "Type":$type), [{
      return $_get(type.getContext(), StringAttr::get(type.getContext(), name), type);
    }]>,
    AttrBuilderWithInferredContext<(ins "ParamDeclRefAttr":$ref), [{}]>
  ];
  let extraClassDeclaration = [{
    /// The short form: the body without its leading space.
    void printShort(::mlir::AsmPrinter &printer) const;
    static ParamDeclAttr parseShort(::mlir::AsmParser &parser);
  }];
}

// 4
def BROX_ParamDeclArrayAttr : BROX_Attr<"ParamDeclArray", "param.decls"> {
  let parameters = (ins BROX_ArrayParameter<"ParamDeclAttr">:$value);
  // "[a : T, b : U]" right after the mnemonic (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 5
def BROX_FnGenBuilderParamDeclAttr : BROX_Attr<"FnGenBuilderParamDecl", "fn_gen_builder.param.decl"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"Type", "">:$type);
  // " name : type" (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(name.getContext(), name, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The short form: the body without its leading space.
    void printShort(::mlir::AsmPrinter &printer) const;
    static FnGenBuilderParamDeclAttr parseShort(::mlir::AsmParser &parser);
  }];
}

// 6
def BROX_FnGenBuilderParamDeclRefAttr : BROX_Attr<"FnGenBuilderParamDeclRef", "fn_gen_builder.param.decl.ref", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"Type", "">:$type);
  let assemblyFormat = "`<` $name `,` $type `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(name.getContext(), name, type);
    }]>
  ];
}

// 7
def BROX_FnGenBuilderParamDeclArrayAttr : BROX_Attr<"FnGenBuilderParamDeclArray", "fn_gen_builder.param.decls", [TypedAttrInterface]> {
  let parameters = (ins BROX_ArrayParameter<"FnGenBuilderParamDeclAttr">:$value);
  // "[a : T, b : U]" right after the mnemonic (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

// 8
def BROX_ParamListAttr : BROX_Attr<"ParamList", "param_list", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$values,
      AttributeSelfTypeParameter<"", "ParamListType">:$type);
  // Elements read against the list's element type and checked before the
  // list is made (BROXAttrsParamLists.cpp). Builders inside the dialect that
  // make lists of mixed values as scratch containers unique them unchecked.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    static ::llvm::LogicalResult verify(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::llvm::ArrayRef<::mlir::TypedAttr> values, ParamListType type);
    /// Checks first; null after a diagnostic.
    static ParamListAttr getChecked(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::mlir::MLIRContext *context, ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ParamListType type);
  }];
}

// 9
def BROX_ParamListReduceAttr : BROX_Attr<"ParamListReduce", "param_list.reduce", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$base,
      AttrParameter<"TypedAttr", "">:$paramList,
      AttrParameter<"TypedAttr", "">:$generator);
  // Without a written type the accumulator is `none` (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
}

// 10
def BROX_ParamListTabulateAttr : BROX_Attr<"ParamListTabulate", "param_list.tabulate", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "ParamListType">:$type,
      AttrParameter<"TypedAttr", "">:$count,
      AttrParameter<"TypedAttr", "">:$generator);
  // Read through the checked folding builder (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // The rebuild after a sub-element replacement: an empty list for a zero
  // count (BROXSubElements.cpp); its checked form verifies first
  // (BROXAttrsParamLists.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "ParamListType":$type,
      "TypedAttr":$count, "TypedAttr":$generator), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// The most elements a tabulation may have: larger lists are refused
    /// before anything is allocated for them.
    static constexpr uint64_t kMaxCount = uint64_t(1) << 20;
  }];
}

// 11
def BROX_ParamListSizeAttr : BROX_Attr<"ParamListSize", "param_list.size", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$paramList);
  // '<' the list as a colon-typed value '>', checked and kept unfolded when
  // read (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
  // The size of a literal list is its length (BROXSubElements.cpp); the form
  // with the context and the index type is the same builder.
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$paramList),
      [{}], "::mlir::TypedAttr">,
    AttrBuilder<(ins "IndexType":$type, "TypedAttr":$paramList), [{
      return get(paramList);
    }], "::mlir::TypedAttr">];
}

// 12
def BROX_ParamListGetAttr : BROX_Attr<"ParamListGet", "param_list.get", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["validateForElaborator"]>, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$paramList,
      AttrParameter<"TypedAttr", "">:$index);
  // Read through the checked folding builder (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // An element of a literal list at a constant index is that element; the
  // rebuild over the whole key ignores the type it is given and recomputes it
  // (BROXSubElements.cpp).
  let builders = [
    AttrBuilderWithInferredContext<(ins "TypedAttr":$paramList,
        "TypedAttr":$index), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "Type":$type, "TypedAttr":$paramList,
        "TypedAttr":$index), [{}], "::mlir::TypedAttr">];
}

// 13
def BROX_ParamListConcatAttr : BROX_Attr<"ParamListConcat", "param_list.concat", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "ParamListType">:$type,
      AttrParameter<"TypedAttr", "">:$paramLists);
  // Read through the checked folding builder (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // A literal list of literal lists concatenates (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "ParamListType":$type,
      "TypedAttr":$paramLists), [{}], "::mlir::TypedAttr">];
}

// 14
def BROX_UnknownAttr : BROX_Attr<"Unknown", "unknown", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type);
  // No body; without a written type the value is of type none
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

// 15
def BROX_SingletonAttr : BROX_Attr<"Singleton", "singleton", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type);
  // No body; without a written type the value is of type none
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

// 16
def BROX_UnboundAttr : BROX_Attr<"Unbound", "unbound", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type);
  // No body; without a written type the value is of type none
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

// 17
def BROX_NoneAttr : BROX_Attr<"None", "none", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  // No body; the type is always the core none type.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

// 18
def BROX_ParamDeclRefAttr : BROX_Attr<"ParamDeclRef", "param.decl.ref", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan"]>]> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' name '>'; without a written type the reference is of type none
  // (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(name.getContext(), name, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "::llvm::StringRef":$name, "Type":$type), [{
      return $_get(type.getContext(), StringAttr::get(type.getContext(), name), type);
    }]>,
    AttrBuilderWithInferredContext<(ins "ParamDeclAttr":$decl), [{
      return $_get(decl.getContext(), decl.getName(), decl.getType());
    }]>
  ];
}

// 19
def BROX_ParamIndexRefAttr : BROX_Attr<"ParamIndexRef", "param.index.ref", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan"]>]> {
  let parameters = (ins AttrParameter<"size_t", "">:$depth,
      AttrParameter<"size_t", "">:$index,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' depth ", " index '>'; without a written type the reference is of
  // type none (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "size_t":$depth, "size_t":$index, "Type":$type), [{
      return $_get(type.getContext(), depth, index, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "size_t":$index, "Type":$type), [{
      return $_get(type.getContext(), size_t(0), index, type);
    }]>
  ];
}

// 20
def BROX_TypeParamAttr : BROX_Attr<"TypeParam", "type", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"Type", "">:$typeValue,
      AttrParameter<"Type", "">:$mlirType,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' the type, then ", " and the representation when it differs '>', in
  // the short type syntax; read through the folding builder
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  // A type value that only wraps a parameter value is that value
  // (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "Type":$typeValue,
      "Type":$mlirType, "Type":$type), [{}], "::mlir::TypedAttr">,
    // A type value represented by itself.
    AttrBuilderWithInferredContext<(ins "Type":$typeValue, "Type":$type), [{
      return get(typeValue, typeValue, type);
    }], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// Whether the representation type is the type value itself.
    bool hasIdenticalRepresentation() const {
      return getMlirType() == getTypeValue();
    }
    /// The attribute of exactly these fields, without folding; null when
    /// they are invalid (damaged bytecode).
    static TypeParamAttr getFromBytecode(::mlir::Type typeValue,
        ::mlir::Type mlirType, ::mlir::Type type);
  }];
}

// 21
def BROX_TypeConformsToTraitAttr : BROX_Attr<"TypeConformsToTrait", "type_conforms_to_trait", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TypedAttr", "">:$traitType);
  // '<' type value ", " type value '>', read through the folding builder
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  // A literal list of types is tested element by element, joined by "and"
  // (BROXAttrsTypeRelations.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$typeValue,
      "TypedAttr":$traitType), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// The same as `get`: nothing is checked and nothing reported.
    static ::mlir::TypedAttr getChecked(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        TypedAttr typeValue, TypedAttr traitType);
    /// The symbols of the trait tested, when the trait is a type value of a
    /// trait type.
    std::optional<::llvm::ArrayRef<TraitSymbolAttr>> getTraitSymbols() const;
    /// The query decided against the tested type's declaration, whose
    /// parameters `evaluator` binds; none when it stays open.
    std::optional<::mlir::TypedAttr>
    simplify(StructDeclInterface decl, ParameterEvaluator &evaluator) const;
  }];
}

// 22
def BROX_IsRefinedTypeAttr : BROX_Attr<"IsRefinedType", "is_refined_type", [TypedAttrInterface, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$sourceType,
      AttrParameter<"TypedAttr", "">:$targetType);
  // '<' type value ", " type value '>' (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$sourceType,
      "TypedAttr":$targetType), [{
      return $_get(sourceType.getContext(), sourceType, targetType);
    }]>];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

// 23
def BROX_UpcastAttr : BROX_Attr<"Upcast", "upcast", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$inputTypeValue);
  // '<' the input as a complete attribute '>', checked and folded when read
  // (BROXAttrsCasts.cpp).
  let hasCustomAssemblyFormat = 1;
  // A list casts only to a list (BROXAttrsCasts.cpp).
  let genVerifyDecl = 1;
  // The cast of a value: no-op casts vanish and casts of casts collapse
  // (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "Type":$type,
      "TypedAttr":$inputTypeValue), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// The input of `value` when it is an upcast of this kind, else `value`
    /// (one level, sugar kept).
    static TypedAttr strip(TypedAttr value);
  }];
}

// 24
def BROX_DowncastAttr : BROX_Attr<"Downcast", "downcast", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$inputTypeValue);
  // '<' the input as a type value '>', checked and folded when read
  // (BROXAttrsCasts.cpp).
  let hasCustomAssemblyFormat = 1;
  // A list casts only to a list (BROXAttrsCasts.cpp).
  let genVerifyDecl = 1;
  // The cast of a value: no-op casts vanish and casts of casts collapse
  // (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "Type":$type,
      "TypedAttr":$inputTypeValue), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// The input of `value` when it is a downcast of this kind, else `value`
    /// (one level, sugar kept).
    static TypedAttr strip(TypedAttr value);
  }];
}

// 25
def BROX_ExtensionAttr : BROX_Attr<"Extension", "extension", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$anchor,
      BROX_ArrayParameter<"TypedAttr">:$extensions);
  // '<' type value ", [" type values "]>"; an empty list of extensions
  // reads back (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The anchor of an extension value, else `value` (one level).
    static TypedAttr strip(TypedAttr value);
  }];
}

// 26
def BROX_TraitSymbolAttr : BROX_Attr<"TraitSymbol", "trait_symbol"> {
  let parameters = (ins AttrParameter<"SymbolRefAttr", "">:$symbol);
  let assemblyFormat = "`<` $symbol `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol), [{
      return $_get(symbol.getContext(), symbol);
    }]>
  ];
}

// 27
def BROX_TraitSymbolArrayAttr : BROX_Attr<"TraitSymbolArray", "trait_symbols"> {
  let parameters = (ins BROX_ArrayParameter<"TraitSymbolAttr">:$value);
  // "[<@A>, <@B>]" right after the mnemonic (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 28
def BROX_GetWitnessAttr : BROX_Attr<"GetWitness", "get_witness", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TraitSymbolAttr", "">:$traitSymbol,
      AttrParameter<"StringAttr", "">:$witnessName,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' type value ", " symbol ", " name '>' (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  // A witness of a cast type value is the witness of the value itself
  // (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$typeValue,
      "TraitSymbolAttr":$traitSymbol, "StringAttr":$witnessName,
      "Type":$type), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// The witness that `conformance` (a "brox.conformance" op) provides:
    /// none when no entry matches, null when `evaluator` fails to rewrite
    /// the entry, else the value.
    std::optional<::mlir::TypedAttr>
    simplify(::mlir::Operation *conformance,
             ParameterEvaluator *evaluator) const;
  }];
}

// 29
def BROX_CompileOffloadClosureAttr : BROX_Attr<"CompileOffloadClosure", "compile_offload_closure", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$target,
      AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // The target is read against the target type, then checked
  // (BROXAttrsQueries.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// Sub-element replacement checks the new parts: parts that fail the
    /// checks give no attribute (BROXAttrsQueries.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(instance.getContext(), attrs, types);
      };
    }
    static ::mlir::Attribute rebuild(::mlir::MLIRContext *context,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 30
def BROX_GetLinkageNameAttr : BROX_Attr<"GetLinkageName", "get_linkage_name", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$target,
      AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // As for the offload closure (BROXAttrsQueries.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// Sub-element replacement checks the new parts: parts that fail the
    /// checks give no attribute (BROXAttrsQueries.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(instance.getContext(), attrs, types);
      };
    }
    static ::mlir::Attribute rebuild(::mlir::MLIRContext *context,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 31
def BROX_LinkageNameAttr : BROX_Attr<"LinkageName", "linkage_name", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$name,
      AttrParameter<"BoolAttr", "">:$mangle);
  let assemblyFormat = "`<` $name `,` $mangle `>`";
  // From a plain name (made a string value) and a plain flag
  // (BROXAttrsQueries.cpp).
  let builders = [
    AttrBuilder<(ins "::llvm::StringRef":$name, "bool":$mangle), [{}]>,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$name, "bool":$mangle),
      [{}]>
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

// 32
def BROX_GetSourceNameAttr : BROX_Attr<"GetSourceName", "get_source_name", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "Type">:$type);
  let assemblyFormat = "`<` $func `>`";
}

// 33
def BROX_GetFunctionParameterCountAttr : BROX_Attr<"GetFunctionParameterCount", "get_function_parameter_count", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "Type">:$type);
  let assemblyFormat = "`<` $func `>`";
}

// 34
def BROX_GetFunctionParameterNamesAttr : BROX_Attr<"GetFunctionParameterNames", "get_function_parameter_names", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "ParamListType">:$type);
  let assemblyFormat = "`<` $func `>`";
}

// 35
def BROX_GetFunctionIsRaisingAttr : BROX_Attr<"GetFunctionIsRaising", "get_function_is_raising", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "IntegerType">:$type);
  let assemblyFormat = "`<` $func `>`";
}

// 36
def BROX_CompileAssemblyAttr : BROX_Attr<"CompileAssembly", "compile_assembly", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$target,
      AttrParameter<"TypedAttr", "">:$emissionKind,
      AttrParameter<"TypedAttr", "">:$emissionOptions,
      AttrParameter<"BoolAttr", "">:$propagateError,
      AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // The emission kind as `=keyword` when constant (BROXAttrsQueries.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// Sub-element replacement checks the new parts: parts that fail the
    /// checks give no attribute (BROXAttrsQueries.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(instance.getContext(), attrs, types);
      };
    }
    static ::mlir::Attribute rebuild(::mlir::MLIRContext *context,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 37
def BROX_GetTypeNameAttr : BROX_Attr<"GetTypeName", "get_type_name", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TypedAttr", "">:$qualifiedBuiltins,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<` the type value `,` the flag `>` (BROXAttrsQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 38
def BROX_StructFieldTypesAttr : BROX_Attr<"StructFieldTypes", "struct_field_types", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttributeSelfTypeParameter<"", "ParamListType">:$type);
  // `<T>` with the list type after it (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 39
def BROX_StructFieldNamesAttr : BROX_Attr<"StructFieldNames", "struct_field_names", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttributeSelfTypeParameter<"", "ParamListType">:$type);
  // `<T>` with the list type after it (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 40
def BROX_StructFieldIndexByNameAttr : BROX_Attr<"StructFieldIndexByName", "struct_field_index_by_name", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TypedAttr", "">:$fieldName,
      AttributeSelfTypeParameter<"", "IndexType">:$type);
  // `<T, name>` with index after it (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 41
def BROX_StructFieldTypeByNameAttr : BROX_Attr<"StructFieldTypeByName", "struct_field_type_by_name", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TypedAttr", "">:$fieldName,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<T, name>` with the field type after it (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 42
def BROX_StructFieldOffsetByIndexAttr : BROX_Attr<"StructFieldOffsetByIndex", "struct_field_offset_by_index", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TypedAttr", "">:$fieldIndex,
      AttrParameter<"TypedAttr", "">:$target);
  // `<T, index, target>` (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
  // The target operand is of the target type.
  let genVerifyDecl = 1;
}

// 43
def BROX_StructFieldOffsetByNameAttr : BROX_Attr<"StructFieldOffsetByName", "struct_field_offset_by_name", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttrParameter<"TypedAttr", "">:$fieldName,
      AttrParameter<"TypedAttr", "">:$target);
  // `<T, name, target>` (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
  // The target operand is of the target type.
  let genVerifyDecl = 1;
}

// 44
def BROX_IsStructTypeAttr : BROX_Attr<"IsStructType", "is_struct_type", [TypedAttrInterface, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttributeSelfTypeParameter<"", "IntegerType">:$type);
  // `<T>` (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 45
def BROX_FnTypeIsCABIAttr : BROX_Attr<"FnTypeIsCABI", "fn_type_is_cabi", [TypedAttrInterface, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue,
      AttributeSelfTypeParameter<"", "IntegerType">:$type);
  // `<T>` (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 46
def BROX_GetBaseTypeNameAttr : BROX_Attr<"GetBaseTypeName", "get_base_type_name", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$typeValue);
  // `<T>` (BROXStructFieldQueries.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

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

// 56
def BROX_StructDefFieldAttr : BROX_Attr<"StructDefField", "struct_def.field"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"TypedAttr", "">:$typeValue);
  // `<"name" : value>` with the value in full (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 57
def BROX_StructAttr : BROX_Attr<"Struct", "struct", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$elements,
      AttributeSelfTypeParameter<"", "StructType">:$type);
  // `<v1, v2>`, each value read against its element type; the struct type
  // after it is required (BROXAttrsStructValues.cpp).
  let hasCustomAssemblyFormat = 1;
  // One value of the very element type per field (BROXAttrsStructValues.cpp).
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values,
        "StructType":$type), [{
      return $_get(type.getContext(), values, type);
    }]>,
    // The struct of the values' own types; `values` must not be empty.
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values), [{}]>,
  ];
  let extraClassDeclaration = [{
    ::llvm::ArrayRef<::mlir::TypedAttr> getValues() const {
      return getElements();
    }
  }];
}

// 58
def BROX_StructExtractAttr : BROX_Attr<"StructExtract", "struct.extract", [TypedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$structValue,
      AttrParameter<"TypedAttr", "">:$fieldNo,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<value, field>`: the struct value with its type before it, the field
  // number as an index value; the none type when none is written
  // (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  // The extraction of a known field is that field (BROXAttrsValues.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$structValue,
      "TypedAttr":$fieldNo, "Type":$type), [{}], "::mlir::TypedAttr">,
    // Field `fieldNo` of a value of a resolved struct type.
    AttrBuilderWithInferredContext<(ins "TypedAttr":$structValue,
      "unsigned":$fieldNo), [{}], "::mlir::TypedAttr">];
  // A constant field number lies within a resolved struct's fields
  // (BROXAttrsValues.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The attribute as stored, without folding; null when the parts are
    /// invalid (damaged bytecode).
    static StructExtractAttr getFromBytecode(::mlir::TypedAttr structValue,
        ::mlir::TypedAttr fieldNo, ::mlir::Type type);
  }];
}

// 59
def BROX_VariantAttr : BROX_Attr<"Variant", "variant", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$value,
      AttrParameter<"unsigned", "">:$index,
      AttributeSelfTypeParameter<"", "VariantType">:$type);
  // `<:T value, index>`; the variant type after it is required
  // (BROXAttrsStructValues.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
        "unsigned":$index, "VariantType":$type), [{
      return $_get(type.getContext(), value, index, type);
    }]>,
  ];
  // An alternative in range, of the very alternative type
  // (BROXAttrsStructValues.cpp).
  let genVerifyDecl = 1;
}

// 60
def BROX_EnvAttr : BROX_Attr<"Env", "env"> {
  let parameters = (ins AttrParameter<"DictionaryAttr", "">:$values);
  let assemblyFormat = "`<` $values `>`";
  // Values are index integers, strings or units (BROXAttrsExprEnv.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The environment of -D defines, each "NAME" or "NAME=VALUE", in the
    /// order given; a repeated name is an error (BROXAttrsEnv.cpp).
    static ::Q::ErrorOr<EnvAttr>
    parseDefines(::mlir::MLIRContext *context,
                 ::llvm::ArrayRef<std::string> defines);
    /// This environment with every entry of `other` put in, replacing the
    /// entry of the same name.
    EnvAttr extend(EnvAttr other) const;
    /// The define `name` as a value of `type`: index, `!brox.string`, or
    /// i1 for whether it is defined at all.
    ::Q::ErrorOr<::mlir::TypedAttr> queryValue(::llvm::StringRef name,
                                               ::mlir::Type type) const;
  }];
}

// 61
def BROX_ParamOperatorAttr : BROX_Attr<"ParamOperator", "param.expr", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan", "validateForElaborator"]>, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"POC", "">:$opcode,
      BROX_ArrayParameter<"TypedAttr">:$operands,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // "<keyword, a, b>" (BROXAttrsExpr.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // No expression is uniqued as written: every builder simplifies through
  // `getParamOperator` and may return a constant, an operand or a cast
  // (BROXAttrsExpr.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "POC":$opcode, "::llvm::ArrayRef<TypedAttr>":$operands,
        "Type":$type), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "POC":$opcode,
        "::llvm::ArrayRef<TypedAttr>":$operands, "Type":$type), [{}],
        "::mlir::TypedAttr">,
    // The result type inferred from the operands.
    AttrBuilderWithInferredContext<(ins "POC":$opcode,
        "::llvm::ArrayRef<TypedAttr>":$operands), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "POC":$opcode, "TypedAttr":$lhs,
        "TypedAttr":$rhs), [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// `-x`: the product of x and minus one of its type.
    static ::mlir::TypedAttr getNeg(TypedAttr x);
    /// `a - b`: the sum of a and the negation of b.
    static ::mlir::TypedAttr getSub(TypedAttr a, TypedAttr b);
    /// The logical not of a boolean value: its xor with true.
    static ::mlir::TypedAttr getNot(TypedAttr x);
    /// The operand of a "rebind" expression, else `value` unchanged.
    static ::mlir::TypedAttr stripRebind(TypedAttr value);

    /// The uniqued expression of exactly these fields, which must verify.
    static ParamOperatorAttr getUniqued(::mlir::MLIRContext *context,
                                        POC opcode,
                                        ::llvm::ArrayRef<TypedAttr> operands,
                                        Type type);

    /// Sub-element replacement rebuilds through the simplifying builder, so
    /// a substitution that makes operands constant folds the expression; new
    /// parts that do not verify give no attribute.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<ParamOperatorAttr>(instance), attrs,
                       types);
      };
    }
    static ::mlir::TypedAttr rebuild(ParamOperatorAttr expr,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(::mlir::MLIRContext *context, POC opcode,
                                    ::llvm::ArrayRef<TypedAttr> operands,
                                    Type type) {
      // The construction verifies before it uniques; MLIR's checked paths
      // would verify a second time.
      return ::mlir::detail::AttributeUniquer::get<$cppClass>(
          context, opcode, operands, type);
    }
  }];
}

// 62
def BROX_ParamIdenticalAttr : BROX_Attr<"ParamIdentical", "param.identical", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["validateForElaborator"]>, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$operands);
  // "<a, b>": the operands without brackets (BROXAttrsIdentity.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // Built only decided as far as it can be: a test whose answer is known is
  // the constant true or false; the survivors are sorted and one per class
  // of operands not proven equal (BROXAttrsIdentity.cpp). The same builder
  // is the rebuild after a replacement of sub-elements.
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<TypedAttr>":$operands),
      [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$lhs, "TypedAttr":$rhs),
      [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;

  private:
    static ParamIdenticalAttr getUniqued(::mlir::MLIRContext *context,
                                         ::llvm::ArrayRef<TypedAttr> operands);
  public:
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(::mlir::MLIRContext *context,
                                    ::llvm::ArrayRef<TypedAttr> operands) {
      return Base::get(context, operands);
    }
  }];
}

// 63
def BROX_MLIROpAttr : BROX_Attr<"MLIROp", "param.mlir_op", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"DictionaryAttr", "">:$attrs,
      AttributeSelfTypeParameter<"", "FuncTypeGeneratorType">:$type);
  let assemblyFormat = "`<` $name `,` $attrs `>`";
  // A concrete signature with one result (BROXAttrsIdentity.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// A replacement that breaks the signature's rules gives no attribute
    /// (BROXAttrsSymbols.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static MLIROpAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                              ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 64
def BROX_DecoratorsAttr : BROX_Attr<"Decorators", "decorators"> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$value);
  // `[` the values `]` right after the mnemonic (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 65
def BROX_PreservedAttr : BROX_Attr<"Preserved", "preserved"> {
  let parameters = (ins BROX_FullAttrParameter<"Attribute">:$value);
  let assemblyFormat = "`<` $value `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "Attribute":$value), [{
      return $_get(value.getContext(), value);
    }]>
  ];
  // What it holds is kept as written: walks do not enter it and
  // replacements leave it as it is.
  let extraClassDeclaration = [{
    static auto getWalkImmediateSubElementsFn() {
      return [](auto, ::llvm::function_ref<void(::mlir::Attribute)>,
                ::llvm::function_ref<void(::mlir::Type)>) {};
    }
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute>,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return instance;
      };
    }
  }];
}

// 66
def BROX_ExportKindAttr : BROX_Attr<"ExportKind", "export"> {
  let parameters = (ins AttrParameter<"::Q::BROX::ExportKind", "">:$value);
  // `<` the keyword `>` (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 67
def BROX_LinkDependencyArrayAttr : BROX_Attr<"LinkDependencyArray", "link.dependencies"> {
  let parameters = (ins BROX_ArrayParameter<"FlatSymbolRefAttr">:$value);
  // `[` the symbols `]` right after the mnemonic (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 68
def BROX_TailKindAttr : BROX_Attr<"TailKind", "tailkind"> {
  let parameters = (ins AttrParameter<"::Q::BROX::TailKind", "">:$value);
  // A space and the keyword (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 69
def BROX_ClosureMethodAttr : BROX_Attr<"ClosureMethod", "closure_method"> {
  let parameters = (ins AttrParameter<"Q::BROX::ClosureMethod", "">:$value);
  // `<` the keyword `>` (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 70
def BROX_ClosureSymbolAttr : BROX_Attr<"ClosureSymbol", "closure.symbol", [TypedAttrInterface]> {
  let parameters = (ins AttrParameter<"SymbolRefAttr", "">:$parentSymbol,
      AttrParameter<"StringAttr", "">:$nestedFuncName,
      AttrParameter<"ClosureMethodAttr", "">:$method,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      AttributeSelfTypeParameter<"", "FuncTypeGeneratorType">:$type);
  // `<@parent, "name", #method[, <values>]>` with the generator after it
  // (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 71
def BROX_FuncSymbolAttr : BROX_Attr<"FuncSymbol", "func.symbol", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>, DeclareAttrInterfaceMethods<BROX_DeclRefAttrInterface, ["verifySymbolUses"]>]> {
  let parameters = (ins AttrParameter<"SymbolRefAttr", "">:$symbol,
      BROX_ArrayParameter<"TypedAttr">:$paramValues,
      AttributeSelfTypeParameter<"", "FuncType">:$type);
  // `<@symbol<values>>` with the function type after it
  // (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol,
                                        "FuncType":$type,
                                        "::llvm::ArrayRef<TypedAttr>":$paramValues), [{
      return $_get(type.getContext(), symbol, paramValues, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "FuncType":$type,
                                        "::llvm::ArrayRef<TypedAttr>":$paramValues), [{
      return $_get(type.getContext(), FlatSymbolRefAttr::get(name),
                   paramValues, type);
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

// 72
def BROX_DeferredAttr : BROX_Attr<"Deferred", "deferred", [TypedAttrInterface]> {
  let parameters = (ins BROX_FullAttrParameter<"Attribute">:$attr);
  let assemblyFormat = "$attr";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Attribute":$attr), [{
      return $_get(attr.getContext(), attr);
    }]>
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// A replacement that breaks the invariants gives no attribute
    /// (BROXAttrsLinkage.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<DeferredAttr>(instance), attrs);
      };
    }
    static DeferredAttr rebuild(DeferredAttr instance,
                      ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
}

// 73
def BROX_AttrCtorDeferredAttr : BROX_Attr<"AttrCtorDeferred", "attr_ctor_deferred", [TypedAttrInterface]> {
  let parameters = (ins BROX_NonEmptyListParameter<"TypedAttr">:$strings);
  let assemblyFormat = "`(` $strings `)`";
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  // The context comes from the first piece; an empty list has none, and the
  // checked builder refuses it (BROXAttrsSignature.cpp).
  let builders = [
    AttrBuilder<(ins "::llvm::ArrayRef<TypedAttr>":$strings), [{
      return $_get($_ctxt, strings);
    }]>,
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<TypedAttr>":$strings), [{}]>
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// A replacement that breaks the invariants gives no attribute
    /// (BROXAttrsLinkage.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<AttrCtorDeferredAttr>(instance), attrs);
      };
    }
    static AttrCtorDeferredAttr rebuild(AttrCtorDeferredAttr instance,
                      ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
}

// 74
def BROX_ToStringDeferredAttr : BROX_Attr<"ToStringDeferred", "to_string_deferred", [TypedAttrInterface]> {
  let parameters = (ins BROX_FullAttrParameter<"Attribute">:$attr,
      OptionalParameter<"UnitAttr">:$needElideType);
  let assemblyFormat = "`(` $attr `)` (`elide_type` $needElideType^)?";
  let builders = [
    AttrBuilderWithInferredContext<(ins "Attribute":$attr,
                                        "bool":$needElideType), [{
      return $_get(attr.getContext(), attr,
                   needElideType ? UnitAttr::get(attr.getContext())
                                 : UnitAttr());
    }]>
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// A replacement that breaks the invariants gives no attribute
    /// (BROXAttrsLinkage.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<ToStringDeferredAttr>(instance), attrs);
      };
    }
    static ToStringDeferredAttr rebuild(ToStringDeferredAttr instance,
                      ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
}

// 75
def BROX_ConstraintAttr : BROX_Attr<"Constraint", "constraint"> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$proposition,
      AttrParameter<"LocationAttr", "">:$loc,
      OptionalParameter<"StringAttr">:$message);
  let assemblyFormat = "`<` custom<ScalarBoolParamValue>($proposition) `,` $loc (`,` $message^)? `>`";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "TypedAttr":$proposition,
                                        "LocationAttr":$loc,
                                        "StringAttr":$message), [{
      return $_get(proposition.getContext(), proposition, loc, message);
    }]>
  ];
}

// 76
def BROX_PogMetadataAttr : BROX_Attr<"PogMetadata", "pog_metadata"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"PassingKind", "">:$passingKind,
      AttrParameter<"VariadicKind", "">:$variadic,
      OptionalParameter<"TypedAttr">:$defaultValue);
  let assemblyFormat = "`<` $name `,` $passingKind `,` $variadic (`,` `default` custom<ColonTypeParamValue>($defaultValue)^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name,
                                        "PassingKind":$passingKind,
                                        "VariadicKind":$variadic,
                                        "TypedAttr":$defaultValue), [{
      return $_get(name.getContext(), name, passingKind, variadic,
                   defaultValue);
    }]>,
    AttrBuilder<(ins), [{
      return $_get($_ctxt, StringAttr::get($_ctxt), PassingKind::pos_or_kw,
                   VariadicKind::not_vararg, TypedAttr());
    }]>
  ];
}

// 77
def BROX_FnMetadataAttr : BROX_Attr<"FnMetadata", "fn_metadata", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins ArrayRefParameter<"::Q::BROX::ArgConvention">:$argConventions,
      AttrParameter<"FnEffects", "">:$fnEffects,
      OptionalParameter<"FnMetadataAttrInterface">:$metadata);
  // `<[conventions], "effects"[, metadata]>` (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    FnMetadataAttr getWithFnEffects(FnEffects effects) const;
    FnMetadataAttr getWithMetadata(FnMetadataAttrInterface metadata) const;
  }];
}

// 78
def BROX_PogListAttr : BROX_Attr<"PogList", "pog_list"> {
  let parameters = (ins BROX_ArrayParameter<"PogMetadataAttr">:$pogs,
      BROX_ArrayParameter<"ConstraintAttr">:$bodyConstraints,
      AttrParameter<"::Q::BROX::ArgConvention", "">:$origVariadicConvention);
  // `<[entries] {constraints}, convention>`, the last two only when given
  // (BROXAttrsSignature.cpp).
  let hasCustomAssemblyFormat = 1;
  // The builders, queries, verifier and specialization are in
  // BROXAttrsPogList.cpp.
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins), [{
      return $_get($_ctxt, ::llvm::ArrayRef<PogMetadataAttr>(),
                   ::llvm::ArrayRef<ConstraintAttr>(),
                   ArgConvention::byref_error);
    }]>,
    AttrBuilder<(ins "size_t":$count), [{}]>,
    AttrBuilder<(ins "size_t":$count,
        "::llvm::ArrayRef<ConstraintAttr>":$bodyConstraints), [{}]>,
    AttrBuilder<(ins "::llvm::ArrayRef<PogMetadataAttr>":$pogs), [{}]>,
    AttrBuilder<(ins "::llvm::ArrayRef<StringAttr>":$names,
        "::llvm::ArrayRef<PassingKind>":$passingKinds), [{}]>,
    AttrBuilder<(ins "::llvm::ArrayRef<StringAttr>":$names,
        "::llvm::ArrayRef<PassingKind>":$passingKinds,
        "::llvm::ArrayRef<VariadicKind>":$variadicKinds,
        "::llvm::ArrayRef<TypedAttr>":$defaults,
        "std::optional<::Q::BROX::ArgConvention>":$variadicConvention,
        "::llvm::ArrayRef<ConstraintAttr>":$bodyConstraints), [{}]>
  ];
  let extraClassDeclaration = [{
    /// One entry per name: names and passing kinds are parallel; variadic
    /// kinds and defaults are each empty or parallel too.
    static ::llvm::SmallVector<PogMetadataAttr>
    toPogs(::mlir::MLIRContext *context, ::llvm::ArrayRef<StringAttr> names,
           ::llvm::ArrayRef<PassingKind> passingKinds,
           ::llvm::ArrayRef<VariadicKind> variadicKinds,
           ::llvm::ArrayRef<TypedAttr> defaults);
    /// These entries with this list's constraints and convention.
    PogListAttr cloneWith(::llvm::ArrayRef<PogMetadataAttr> pogs) const;

    /// Per-entry queries; an empty list answers for every index as for an
    /// unnamed, positional-only, non-variadic entry without default.
    StringAttr getName(size_t index) const;
    PassingKind getPassingKind(size_t index) const;
    VariadicKind getVariadicKind(size_t index) const;
    bool isAnyVarArg(size_t index) const;
    bool isPosVarArg(size_t index) const;
    bool isPack(size_t index) const;
    bool isKwVarArg(size_t index) const;
    TypedAttr getDefault(size_t index) const;
    bool hasAnyVarArg() const;

    /// The list of a generator whose entries marked in `boundMask` are
    /// bound: those are dropped, the rest rewritten with `evaluator`, and
    /// the constraints marked in `dischargedMask` dropped. Null when a
    /// rewrite fails or the discharge mask does not fit the constraints.
    PogListAttr getSpecializedMetadata(
        ::Q::BROX::ParameterEvaluator &evaluator,
        const ::llvm::BitVector &boundMask,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        const ::llvm::BitVector &dischargedMask) const;
    /// New "inferred" entries for `names` in front of this list's.
    PogListAttr prependAsInferredParams(
        ::llvm::ArrayRef<StringAttr> names,
        ::llvm::ArrayRef<TypedAttr> defaults,
        ::llvm::ArrayRef<ConstraintAttr> constraints) const;
    PogListAttr prependContextualParamsFromOps(
        ::llvm::ArrayRef<StringAttr> names,
        ::llvm::ArrayRef<::mlir::Operation *> ops) const;

    /// Writes `generator`, whose list this is, with its signature.
    void printGenerator(::mlir::AsmPrinter &printer,
                        ::Q::BROX::GeneratorType generator) const;
  }];
}

// 79
def BROX_LLVMBitcodeLibAttr : BROX_Attr<"LLVMBitcodeLib", "llvm.bitcode.lib"> {
  let parameters = (ins AttrParameter<"BoolAttr", "">:$used,
      BROX_FullAttrParameter<"Attribute">:$library);
  let assemblyFormat = "`<` `used` `=` $used `,` `library` `=` $library `>`";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "bool":$used, "Attribute":$library), [{
      return $_get(library.getContext(),
                   BoolAttr::get(library.getContext(), used), library);
    }]>,
    AttrBuilderWithInferredContext<(ins "BoolAttr":$used, "Attribute":$library), [{
      return $_get(library.getContext(), used, library);
    }]>
  ];
  let extraClassDeclaration = [{
    /// A replacement that breaks the invariants gives no attribute
    /// (BROXAttrsLinkage.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<LLVMBitcodeLibAttr>(instance), attrs);
      };
    }
    static LLVMBitcodeLibAttr rebuild(LLVMBitcodeLibAttr instance,
                      ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
}

// 80
def BROX_LLVMBitcodeLibArrayAttr : BROX_Attr<"LLVMBitcodeLibArray", "llvm.bitcode.libs"> {
  let parameters = (ins BROX_ArrayParameter<"LLVMBitcodeLibAttr">:$value);
  // `[` the libraries `]` right after the mnemonic (BROXAttrsSignature.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Replaces `out` with one (used, library) pair per library, in order.
    void externalize(
        ::llvm::SmallVectorImpl<std::pair<bool, ::mlir::Attribute>> &out) const;
  }];
}

// 81
def BROX_SugarAttr : BROX_Attr<"Sugar", "sugar", [TypedAttrInterface, OpAsmAttrInterface]> {
  let parameters = (ins AttrParameter<"SugarKind", "">:$kind,
      OptionalParameter<"StringAttr">:$memberName,
      AttrParameter<"TypedAttr", "">:$sugared,
      AttrParameter<"TypedAttr", "">:$expanded,
      AttrParameter<"TypedAttr", "">:$canonical);
  // ` kind[, "member"], T, sugared, expanded` in the shared value syntax;
  // the canonical form is computed, never written (BROXAttrsSugar.cpp).
  let hasCustomAssemblyFormat = 1;
  // Sugar that its value's kind makes pointless is not made; the canonical
  // form is always computed from the expansion (BROXAttrsSugar.cpp).
  let skipDefaultBuilders = 1;
  let genVerifyDecl = 1;
  let builders = [AttrBuilder<(ins "SugarKind":$kind, "StringAttr":$memberName,
      "TypedAttr":$sugared, "TypedAttr":$expanded, "TypedAttr":$canonical),
      [{}], "::mlir::TypedAttr">,
    // The rebuild after a replacement of sub-elements: null when the new
    // parts do not verify.
    AttrBuilderWithInferredContext<(ins "SugarKind":$kind,
      "StringAttr":$memberName, "TypedAttr":$sugared, "TypedAttr":$expanded,
      "TypedAttr":$canonical), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;

    /// The sugar naming `value` as the member `memberName` of `aggregate`.
    static ::mlir::TypedAttr getMemberAlias(::mlir::Type aggregate,
                                            StringAttr memberName,
                                            TypedAttr value);
    /// The sugar naming `expanded` by the alias `sugared`.
    static ::mlir::TypedAttr getAlias(TypedAttr sugared, TypedAttr expanded);
    /// The builtin type that the member alias's aggregate value denotes.
    ::mlir::Type getMemberAliasType() const;
    /// The printer's alias of an alias named by a parameter reference.
    ::mlir::OpAsmAliasResult getAlias(::llvm::raw_ostream &os) const;

    /// `value` without its sugar, or only without its alias sugar.
    static TypedAttr strip(TypedAttr value, bool aliasesOnly = false);
    static ::mlir::Attribute strip(::mlir::Attribute value,
                                   bool aliasesOnly = false);
    /// `type` without its top-level sugar.
    static ::mlir::Type strip(::mlir::Type type, bool aliasesOnly = false);
    /// Whether `type` is a parameter type holding sugar.
    static bool hasTopLevelSugar(::mlir::Type type);

  private:
    /// The uniqued sugar of exactly these fields.
    static SugarAttr getUniqued(SugarKind kind, StringAttr memberName,
                                TypedAttr sugared, TypedAttr expanded,
                                TypedAttr canonical);
  public:
  }];
  // The storage is known only where the generated classes are defined.
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(SugarKind kind, StringAttr memberName,
                                    TypedAttr sugared, TypedAttr expanded,
                                    TypedAttr canonical) {
      return Base::get(sugared.getContext(), kind, memberName, sugared,
                       expanded, canonical);
    }
  }];
}

// 82
def BROX_CastFromBuiltinAttr : BROX_Attr<"CastFromBuiltin", "cast_from_builtin", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "SIMDType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // A constant argument folds and the cast moves into arithmetic and
  // conditional expressions (BROXAttrsCasts.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "TypedAttr":$arg, "SIMDType":$type), [{}],
      "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg, "SIMDType":$type),
      [{}], "::mlir::TypedAttr">,
    // To the SIMD type equivalent to the argument's type; null when none.
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg), [{}],
      "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// The SIMD type equivalent to the argument's builtin type, or null.
    static SIMDType getInferredResultType(TypedAttr arg);

    /// The uniqued cast of exactly these fields, which must verify.
    static CastFromBuiltinAttr getUniqued(TypedAttr arg, SIMDType type);

    /// Sub-element replacement rebuilds through the folding builder; new
    /// parts that do not verify give no attribute.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static ::mlir::TypedAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(TypedAttr arg, SIMDType type) {
      return ::mlir::detail::AttributeUniquer::get<$cppClass>(
          type.getContext(), arg, type);
    }
  }];
}

// 83
def BROX_CastToBuiltinAttr : BROX_Attr<"CastToBuiltin", "cast_to_builtin", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "Type">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // As for the cast from a builtin type (BROXAttrsCasts.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "TypedAttr":$arg, "Type":$type), [{}],
      "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg, "Type":$type),
      [{}], "::mlir::TypedAttr">,
    // To the builtin type equivalent to the argument's SIMD type; null when
    // none.
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg), [{}],
      "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// The builtin scalar or rank-1 vector type equivalent to the argument's
    /// resolved SIMD type, or null.
    static Type getInferredResultType(TypedAttr arg);

    /// The uniqued cast of exactly these fields, which must verify.
    static CastToBuiltinAttr getUniqued(TypedAttr arg, Type type);

    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static ::mlir::TypedAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(TypedAttr arg, Type type) {
      return ::mlir::detail::AttributeUniquer::get<$cppClass>(
          type.getContext(), arg, type);
    }
  }];
}

// 84
def BROX_SIMDAttr : BROX_Attr<"SIMD", "simd", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_OwnedDTypeValuesParameter:$values,
      AttributeSelfTypeParameter<"", "SIMDType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genStorageClass = 0;
  let genVerifyDecl = 1;
  let builders = [
    // Null when the values do not fit the type, so that a substitution that
    // breaks a constant fails instead of stopping the process.
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<DTypeValue>":$values,
        "SIMDType":$type), [{
      if (!fitsType(values, type))
        return {};
      return $_get(type.getContext(), values, type);
    }]>,
    // A one-element constant.
    AttrBuilderWithInferredContext<(ins "const DTypeValue &":$value,
        "SIMDType":$type), [{
      return $_get(type.getContext(), ::llvm::ArrayRef<DTypeValue>(value),
                   type);
    }]>,
    // A one-element constant of the type's dtype holding `value`.
    AttrBuilderWithInferredContext<(ins "uint64_t":$value, "SIMDType":$type)>
  ];
  let extraClassDeclaration = [{
    /// The all-zero constant of `type`; null for an unresolved or too wide
    /// type and for index-like dtypes, whose width depends on the target.
    static SIMDAttr getZeroValue(SIMDType type);
    /// The scalar bool constant.
    static SIMDAttr getScalarBool(::mlir::MLIRContext *context, bool value);
    /// The value of a scalar bool constant.
    bool getAsBool() const;
    /// Whether `values` pass the verifier against `type`.
    static bool fitsType(::llvm::ArrayRef<DTypeValue> values, SIMDType type);
  }];
}

// 85
def BROX_SIMDSplatAttr : BROX_Attr<"SIMDSplat", "simd_splat", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "SIMDType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // The splat of a constant folds into a constant (BROXAttrsSIMD.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "TypedAttr":$arg, "SIMDType":$type), [{}],
      "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg, "SIMDType":$type),
      [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
  private:
    static SIMDSplatAttr getUniqued(TypedAttr arg, SIMDType type);
  public:
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(TypedAttr arg, SIMDType type) {
      return Base::get(type.getContext(), arg, type);
    }
  }];
}

#endif // BROX_BROXDIALECT_BROXATTRS_TD
