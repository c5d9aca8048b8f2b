//===- BROXAttrsQueries.td - Type relations and queries ----*- tablegen -*-===//
//
// Type relations and queries of the core dialect: conformance and refinement,
// casts, extensions, traits and witnesses, offload and assembly compilation,
// linkage and source names, and the queries of functions, types and struct
// fields. Each kind carries its number in the order of registration;
// BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSQUERIES_TD
#define DIALECT_BROX_IR_BROXATTRSQUERIES_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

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
  // `<@symbol>`; an empty name is refused at the name
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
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
  let genVerifyDecl = 1;
}

// 33
def BROX_GetFunctionParameterCountAttr : BROX_Attr<"GetFunctionParameterCount", "get_function_parameter_count", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$func,
      AttributeSelfTypeParameter<"", "Type">:$type);
  let assemblyFormat = "`<` $func `>`";
  let genVerifyDecl = 1;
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

#endif // DIALECT_BROX_IR_BROXATTRSQUERIES_TD
