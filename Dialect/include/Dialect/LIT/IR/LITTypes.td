//===- LITTypes.td - Types of lit --------------------------*- tablegen -*-===//
//
// The types of the dialect, in registration order. Definitions keep the
// names the front end's messages use ("LIT_<Class>").
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITTYPES_TD
#define DIALECT_LIT_IR_LITTYPES_TD

include "Dialect/BROX/IR/BROXTypeInterfaces.td"
include "Dialect/LIT/IR/LITBase.td"
include "mlir/IR/OpAsmInterface.td"

def LIT_TypeCheckErrorType : LIT_Type<"TypeCheckError", "typecheckerror"> {
  let summary = "the type of an expression whose type checking failed";
}

def LIT_UnresolvedType : LIT_Type<"Unresolved", "unresolved"> {
  let summary = "a type the parser has not resolved yet";
}

def LIT_EllipsisType : LIT_Type<"Ellipsis", "ellipsis"> {
  let summary = "the type of the ellipsis value";
}

def LIT_ModuleType : LIT_Type<"Module", "module", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["getMetaType"]>]> {
  let summary = "the type of a value that stands for an imported module";
  let parameters = (ins "SymbolRefAttr":$symbol);
  // `<@symbol>`; an empty name is refused at the name (LITTypes.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol), [{
      return $_get(symbol.getContext(), symbol);
    }]>
  ];
}

def LIT_TypeSignatureType : LIT_Type<"TypeSignature", "type_signature", [
    DeclareTypeInterfaceMethods<BROX_ParameterScopeTypeInterface>]> {
  let summary = "the parameter signature of a struct or trait declaration";
  let description = [{
    One entry per parameter; inside the signature parameters refer to each
    other by position (depth 0, index i), never by name.
  }];
  let parameters = (ins ArrayRefParameter<"::mlir::Type">:$paramTypes,
                        "::Q::BROX::PogListAttr":$paramListAttrs);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    TypeBuilder<(ins), [{
      return $_get($_ctxt, ::llvm::ArrayRef<::mlir::Type>(),
                   ::Q::BROX::PogListAttr::get($_ctxt));
    }]>
  ];
  let extraClassDeclaration = [{
    /// Whether this is the signature with no parameters and no constraints.
    bool isEmpty() const {
      return *this == TypeSignatureType::get(getContext());
    }
    /// The signature after binding the parameters whose values are not
    /// unbound; one value per parameter.
    TypeSignatureType bind(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    /// The signature of a declaration's named parameters, or null after a
    /// report through `emitError`.
    static TypeSignatureType remapToSignature(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::Q::BROX::ParamDeclArrayAttr decls, ::Q::BROX::PogListAttr list);
  }];
}

def LIT_StructType : LIT_Type<"Struct", "struct", [
    DeclareTypeInterfaceMethods<BROX_StructTypeInterface>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue", "getMetaType"]>,
    DeclareTypeInterfaceMethods<BROX_SugaredTypeInterface>,
    DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>]> {
  let summary = "a struct declaration, possibly with bound parameters";
  let description = [{
    One value per input parameter of the declaration (`#brox.unbound` for
    one not bound yet) and the signature of the unbound ones. When the
    values are not canonical the type keeps its canonical form, the struct
    type over the canonical values.
  }];
  let parameters = (ins "::Q::BROX::LIT::SymbolAttr":$value,
                        ArrayRefParameter<"::mlir::TypedAttr">:$paramValues,
                        "TypeSignatureType":$signature,
                        "::mlir::Type":$canonicalType);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::SymbolRefAttr":$symbol,
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values,
        "TypeSignatureType":$signature)>,
    // Rebuilt from its parts: the canonical form is computed again.
    TypeBuilderWithInferredContext<(ins "::Q::BROX::LIT::SymbolAttr":$value,
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values,
        "TypeSignatureType":$signature, "::mlir::Type":$canonicalType), [{
      return get(value.getValue(), values, signature);
    }]>
  ];
  let extraClassDeclaration = [{
    ::mlir::SymbolRefAttr getSymbol() const;
    /// The declaration's name: the leaf of the symbol.
    ::mlir::StringAttr getName() const;
    /// Binds the unbound positions `values` gives a value for; one value
    /// per parameter value.
    StructType bindAll(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    /// Binds the unbound positions in order, one value each.
    StructType bindUnbound(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    static std::optional<std::string> getAliasName(::mlir::SymbolRefAttr symbol);

  private:
    static StructType getUniqued(SymbolAttr value,
                                 ::llvm::ArrayRef<::mlir::TypedAttr> values,
                                 TypeSignatureType signature,
                                 ::mlir::Type canonicalType);

  public:
  }];
}

def LIT_TraitType : LIT_Type<"Trait", "trait", [
    DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
        ["parseValue", "printValue", "isMetaType", "getMetaType"]>,
    DeclareTypeInterfaceMethods<BROX_TraitSymbolInterface>]> {
  let summary = "a trait bound: traits, each possibly conditional";
  let description = [{
    The constraints are empty (every trait is unconditional) or one per
    symbol, in step. Built in normal form: a trivially false constraint drops
    its trait, a trivially true one is the canonical true constraint, and a
    list of only true constraints is empty. The symbols keep the order they
    were given in.
  }];
  let parameters = (ins
      ArrayRefParameter<"::Q::BROX::TraitSymbolAttr">:$symbols,
      ArrayRefParameter<"::Q::BROX::ConstraintAttr">:$constraints);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins
        "::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr>":$symbols,
        "::llvm::ArrayRef<::Q::BROX::ConstraintAttr>":$constraints), [{
      return canonicalizeAndGet($_ctxt, symbols, constraints);
    }]>,
    TypeBuilder<(ins
        "::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr>":$symbols), [{
      return canonicalizeAndGet($_ctxt, symbols, {});
    }]>,
    TypeBuilderWithInferredContext<(ins
        "::Q::BROX::TraitSymbolAttr":$symbol), [{
      return canonicalizeAndGet(symbol.getContext(), symbol, {});
    }]>,
    TypeBuilderWithInferredContext<(ins "::mlir::SymbolRefAttr":$symbol), [{
      return get(::Q::BROX::TraitSymbolAttr::get(symbol));
    }]>
  ];
  let extraClassDeclaration = [{
    /// The normalised trait type; `constraints` is empty or one per symbol.
    static TraitType canonicalizeAndGet(
        ::mlir::MLIRContext *context,
        ::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr> symbols,
        ::llvm::ArrayRef<::Q::BROX::ConstraintAttr> constraints);
    /// As above, reporting a count mismatch through `emitError`.
    static TraitType canonicalizeAndGetChecked(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::mlir::MLIRContext *context,
        ::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr> symbols,
        ::llvm::ArrayRef<::Q::BROX::ConstraintAttr> constraints);

    /// The trait type as a type value; it has no constraints.
    ::mlir::TypedAttr getPValue() const;
  }];
}

def LIT_MetaType : LIT_Type<"Meta", "meta", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
        ["parseValue", "printValue", "getMetaType"]>,
    DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>]> {
  let summary = "the type of a value that is the given type";
  let parameters = (ins "Type":$type);
  let assemblyFormat = "`<` $type `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

def LIT_OriginType : LIT_Type<"Origin", "origin", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>,
    DeclareTypeInterfaceMethods<BROX_SugaredTypeInterface>]> {
  let summary = "the type of origin values";
  let description = [{
    The mutability is a scalar bool value: a constant (true: writable,
    false: read only) or a parameter expression.
  }];
  let parameters = (ins "::mlir::TypedAttr":$isMutable);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$isMutable)>,
    TypeBuilder<(ins "bool":$isMutable)>
  ];
  let extraClassDeclaration = [{
    /// Whether the mutability, in canonical form, is the constant `flag`.
    bool isMutableKnown(bool flag) const;
    static bool isMutableKnown(::mlir::TypedAttr origin, bool flag);
    /// The class of the mutability as stored: mutable, immutable, unknown.
    MutabilityClass getMutabilityClass() const;
    /// The origin without the mutability casts and rebinds around it.
    static ::mlir::TypedAttr stripMutCastAndRebind(::mlir::TypedAttr origin);
  }];
}

def LIT_OriginSetType : LIT_Type<"OriginSet", "origin.set", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let summary = "the type of origin-set values";
}

def LIT_RefType : LIT_Type<"Ref", "ref", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let summary = "a reference to a value with an origin";
  let parameters = (ins "::mlir::Type":$elementType,
                        "::mlir::TypedAttr":$origin,
                        "::mlir::TypedAttr":$addressSpace);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType,
        "::mlir::TypedAttr":$origin, "::mlir::TypedAttr":$addressSpace)>,
    TypeBuilder<(ins "::mlir::Type":$elementType,
        "::mlir::TypedAttr":$origin, "::mlir::TypedAttr":$addressSpace), [{
      return $_get($_ctxt, elementType, origin, addressSpace);
    }]>,
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType,
        "::mlir::TypedAttr":$origin, "unsigned":$addressSpace)>
  ];
  let extraClassDeclaration = [{
    static RefType getAnyOrigin(::mlir::Type element, bool isMutable,
                                unsigned addressSpace = 0);
    RefType getWithElement(::mlir::Type element) const;
    RefType getWithOrigin(::mlir::TypedAttr origin) const;
    RefType getWithAddressSpace(::mlir::TypedAttr addressSpace) const;
    RefType getWithMutability(bool isMutable) const;
    OriginType getOriginType() const;
    ::mlir::TypedAttr isMutable() const;
    bool isMutableKnown(bool flag) const;
    MutabilityClass getMutabilityClass() const;
    bool isDefaultAddrSpace() const;
    ::Q::BROX::PointerType getAsPointerType() const;
    /// The type an argument of `convention` is seen as inside the callee.
    static ::mlir::Type stripRefConvention(::mlir::Type type,
                                           ::Q::BROX::ArgConvention convention);
  }];
}

def LIT_RefPackType : LIT_Type<"RefPack", "ref.pack", [
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let summary = "a pack of references, one per element type";
  let parameters = (ins "::mlir::TypedAttr":$variadic,
                        "::mlir::TypedAttr":$origin,
                        "::mlir::TypedAttr":$addressSpace);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$variadic,
        "::mlir::TypedAttr":$origin, "::mlir::TypedAttr":$addressSpace), [{
      return $_get(variadic.getContext(), variadic, origin, addressSpace);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The element types when they are a concrete list.
    ::Q::BROX::ParamListAttr getVariadicIfResolved() const;
    RefType getElementRefTypeFor(::mlir::Type element) const;
    ::mlir::Type getParamListElementType() const;
  }];
}

def LIT_REPLResultRefType : LIT_Type<"REPLResultRef", "replresultref"> {
  let summary = "a reference to a result value of the interactive session";
  let parameters = (ins "Type":$elementType);
  let assemblyFormat = "`<` $elementType `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), elementType);
    }]>
  ];
}

def LIT_NameLookupArgWildcardType
    : LIT_Type<"NameLookupArgWildcard", "name_lookup_arg_wildcard"> {
  let summary = "an argument type that matches any argument in a lookup";
}

// The types of the builtin escape names of the language.
def LIT_MagicMLIRAttrType : LIT_Type<"MagicMLIRAttr", "magic.__mlir_attr">;
def LIT_MagicMLIRDeferredAttrType
    : LIT_Type<"MagicMLIRDeferredAttr", "magic.__mlir_deferred_attr">;
def LIT_MagicMLIRDeferredTypeType
    : LIT_Type<"MagicMLIRDeferredType", "magic.__mlir_deferred_type">;
def LIT_MagicMLIROpType : LIT_Type<"MagicMLIROp", "magic.__mlir_op">;
def LIT_MagicMLIRTypeType : LIT_Type<"MagicMLIRType", "magic.__mlir_type">;

#endif // DIALECT_LIT_IR_LITTYPES_TD
