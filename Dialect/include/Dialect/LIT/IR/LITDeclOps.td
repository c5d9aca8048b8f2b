//===- LITDeclOps.td - Declarations of types ---------------*- tablegen -*-===//
//
// The declarations a file makes of types, their fields and extensions, and
// of compile-time aliases. Modules of them are stored in packages as
// bytecode, so the text and the property order are stored formats.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITDECLOPS_TD
#define DIALECT_LIT_IR_LITDECLOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "mlir/IR/SymbolInterfaces.td"

def LIT_TraitSymbolArrayOrEmpty : LIT_AttrOfClass<
    "::Q::BROX::TraitSymbolArrayAttr", "List of trait symbols."> {
  let constBuilderCall =
      "::Q::BROX::TraitSymbolArrayAttr::get($_builder.getContext(), $0)";
}

// Type attributes whose accessors give the held type as its class.
def LIT_TypeSignatureAttr : TypeAttrOf<Type<
    CPred<"::llvm::isa<::Q::BROX::LIT::TypeSignatureType>($_self)">,
    "type parameter signature", "::Q::BROX::LIT::TypeSignatureType">>;
def LIT_TraitTypeAttrOfClass : TypeAttrOf<Type<
    CPred<"::llvm::isa<::Q::BROX::LIT::TraitType>($_self)">,
    "Type of a trait value.", "::Q::BROX::LIT::TraitType">>;

// How values of a struct or trait type are passed. Dictionaries and
// bytecode come from outside: a value outside the four cases, however wide
// its integer, is rejected with the value named rather than cut to 32 bits.
def LIT_TypeConventionProp : EnumProp<LIT_TypeConvention> {
  let summary = "Whether a type is register passable or memory-only";
  let convertFromAttribute = [{
    auto intAttr = ::mlir::dyn_cast_if_present<::mlir::IntegerAttr>($_attr);
    if (!intAttr)
      return $_diag() << "expected IntegerAttr storage for "
                         "::Q::BROX::LIT::TypeConvention";
    const ::llvm::APInt &value = intAttr.getValue();
    if (value.ugt(3))
      return $_diag() << "invalid type convention " << intAttr
                      << "; expected 0 to 3";
    $_storage = static_cast<::Q::BROX::LIT::TypeConvention>(
        value.getZExtValue());
    return ::mlir::success();
  }];
  let readFromMlirBytecode = [{
    uint64_t rawValue;
    if (::mlir::failed($_reader.readVarInt(rawValue)))
      return ::mlir::failure();
    if (rawValue > 3)
      return ::mlir::LogicalResult(
          $_reader.emitError()
          << "invalid type convention " << rawValue << "; expected 0 to 3");
    $_storage = static_cast<::Q::BROX::LIT::TypeConvention>(rawValue);
  }];
}

def LIT_FuncTypeGeneratorTypeAttr : TypeAttrOf<BROX_FuncTypeGeneratorType>;

def LIT_ExtensionDeclOp : LIT_Op<"extension.decl", [
    SingleBlock, NoTerminator, IsolatedFromAbove, Symbol, SymbolTable,
    BROX_DeclInterface, LIT_ASTDeclInterface, DebugInfo_ScopedLocation]> {
  let summary = "an extension of a struct";
  let description = [{
    Further members and conformances of the struct named `targetStructName`
    (and, once resolved, `targetStruct`), declared under `params`. The
    traits the extension lists are `immediateParents`.
  }];
  let arguments = (ins
      SymbolNameAttr:$sym_name,
      LIT_TypeSignatureAttr:$signature,
      LIT_ParamDeclArrayProp:$params,
      OptionalAttr<StrAttr>:$targetStructName,
      OptionalAttr<SymbolRefAttr>:$targetStruct,
      DefaultValuedAttr<LIT_TraitSymbolArrayOrEmpty, "{}">:$immediateParents,
      OptionalAttr<LIT_TraitTypeAttrOfClass>:$canonicalTrait);
  let regions = (region SizedRegion<1>:$fields);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // Not resolved yet: no parameters, the empty signature, no target
    // symbol, one empty block.
    OpBuilder<(ins "::llvm::StringRef":$symName,
                   "::llvm::StringRef":$targetStructName)>,
    // Every null argument but the first three is left out; the region gets
    // no block.
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::Q::BROX::LIT::TypeSignatureType":$signature,
                   "::Q::BROX::ParamDeclArrayAttr":$params,
                   "::mlir::StringAttr":$targetStructName,
                   "::mlir::SymbolRefAttr":$targetStruct,
                   "::Q::BROX::TraitSymbolArrayAttr":$immediateParents,
                   "::Q::BROX::LIT::TraitType":$canonicalTrait)>
  ];
  let extraClassDeclaration = [{
    // Q::BROX::DeclInterface: parameters are not SSA values, so the body
    // is never reported isolated for parameter purposes.
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() {
      return getParams();
    }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(
          getInputParams());
    }

    // Q::BROX::LIT::ASTDeclInterface
    ::mlir::StringAttr getDeclName() { return getSymNameAttr(); }
    /// The front end offers the leading doc string of every declaration
    /// body; an extension has nowhere to keep it, so it is dropped.
    void setDocStringAttr(::Q::BROX::LIT::DocStringAttr) {}

    // Q::DebugInfo::ScopedLocation
    /// The file scope the location carries, or null.
    ::Q::DebugInfo::DIScopeAttr getLocScope();

    void setImmediateParents(
        ::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr> traits) {
      setImmediateParentsAttr(
          ::Q::BROX::TraitSymbolArrayAttr::get(getContext(), traits));
    }
  }];
}

def LIT_TraitDeclOp : LIT_Op<"trait.decl", [
    SingleBlock, NoTerminator, IsolatedFromAbove, Symbol, SymbolTable,
    BROX_DeclInterface, LIT_ASTDeclInterface, DebugInfo_ScopedLocation,
    LIT_StabilityDecoratorInterface]> {
  let summary = "a trait";
  let description = [{
    The body holds the trait's required and default methods and its
    associated compile-time members. `params` is the implicit self
    parameter once the signature is resolved; `canonicalTrait` is the trait
    with all its ancestors.
  }];
  let arguments = (ins
      SymbolNameAttr:$sym_name,
      LIT_TypeSignatureAttr:$signature,
      LIT_ParamDeclArrayProp:$params,
      LIT_TraitTypeAttrOfClass:$canonicalTrait,
      DefaultValuedAttr<LIT_TraitSymbolArrayOrEmpty, "{}">:$immediateParents,
      LIT_TypeConventionProp:$convention,
      UnitAttr:$definesClosure,
      OptionalAttr<LIT_DocStringProp>:$docString,
      OptionalAttr<LIT_DeprecationInfoProp>:$deprecationInfo,
      OptionalAttr<LIT_UnavailableInfoProp>:$unavailableInfo,
      UnitAttr:$hasStableDecorator,
      OptionalAttr<StrAttr>:$stableSinceVersion,
      OptionalAttr<StrAttr>:$linearTypeErrorMsg,
      OptionalAttr<LIT_FuncTypeGeneratorTypeAttr>:$closureSignature,
      OptionalAttr<LIT_SourceNameProp>:$sourceName);
  let regions = (region SizedRegion<1>:$fields);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // Not resolved yet: the empty signature, parameters, composition and
    // parents, convention "unspecified", one empty block.
    OpBuilder<(ins "::llvm::StringRef":$symName)>,
    // Every null argument after `convention` is left out; the region gets
    // no block.
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::Q::BROX::LIT::TypeSignatureType":$signature,
                   "::Q::BROX::ParamDeclArrayAttr":$params,
                   "::Q::BROX::LIT::TraitType":$canonicalTrait,
                   "::Q::BROX::TraitSymbolArrayAttr":$immediateParents,
                   "::Q::BROX::LIT::TypeConvention":$convention,
                   "::mlir::UnitAttr":$definesClosure,
                   "::Q::BROX::LIT::DocStringAttr":$docString,
                   "::Q::BROX::LIT::DeprecationInfoAttr":$deprecationInfo,
                   "::Q::BROX::LIT::UnavailableInfoAttr":$unavailableInfo,
                   "::mlir::UnitAttr":$hasStableDecorator,
                   "::mlir::StringAttr":$stableSinceVersion,
                   "::mlir::StringAttr":$linearTypeErrorMsg,
                   "::Q::BROX::FuncTypeGeneratorType":$closureSignature,
                   "::Q::DebugInfo::SourceNameAttr":$sourceName)>
  ];
  let extraClassDeclaration = [{
    // Q::BROX::DeclInterface: as for extensions.
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() {
      return getParams();
    }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(
          getInputParams());
    }

    // Q::BROX::LIT::ASTDeclInterface
    ::mlir::StringAttr getDeclName() { return getSymNameAttr(); }

    // Q::DebugInfo::ScopedLocation
    /// The file scope the location carries, or null.
    ::Q::DebugInfo::DIScopeAttr getLocScope();

    void setImmediateParents(
        ::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr> traits) {
      setImmediateParentsAttr(
          ::Q::BROX::TraitSymbolArrayAttr::get(getContext(), traits));
    }
    void setParams(::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> params) {
      setParamsAttr(::Q::BROX::ParamDeclArrayAttr::get(getContext(), params));
    }
  }];
}

def LIT_StructDeclOp : LIT_Op<"struct.decl", [
    SingleBlock, NoTerminator, IsolatedFromAbove, Symbol, SymbolTable,
    BROX_DeclInterface, LIT_ASTDeclInterface, BROX_StructDeclInterface,
    DebugInfo_ScopedLocation, LIT_StabilityDecoratorInterface]> {
  let summary = "a struct";
  let description = [{
    The body holds the stored fields (`lit.struct.field`, in declaration
    order), the methods, the compile-time members and the conformance
    records of the struct. `canonicalTrait` is the composition of the traits
    it conforms to.
  }];
  let arguments = (ins
      SymbolNameAttr:$sym_name,
      LIT_TypeSignatureAttr:$signature,
      LIT_ParamDeclArrayProp:$params,
      BROX_DecoratorsProp:$decorators,
      LIT_TraitTypeAttrOfClass:$canonicalTrait,
      UnitAttr:$synthetic,
      OptionalAttr<TypeAttr>:$nonmaterializableTarget,
      OptionalAttr<LIT_SymbolConstantProp>:$moveInit,
      OptionalAttr<LIT_SymbolConstantProp>:$copyInit,
      OptionalAttr<StrAttr>:$linearTypeErrorMsg,
      OptionalAttr<LIT_FuncTypeGeneratorTypeAttr>:$closureSignature,
      OptionalAttr<LIT_DocStringProp>:$docString,
      OptionalAttr<LIT_DeprecationInfoProp>:$deprecationInfo,
      OptionalAttr<LIT_UnavailableInfoProp>:$unavailableInfo,
      UnitAttr:$hasStableDecorator,
      OptionalAttr<StrAttr>:$stableSinceVersion,
      OptionalAttr<LIT_SourceNameProp>:$sourceName,
      OptionalAttr<BROX_TypedAttrOf<Index>>:$minAlignment,
      UnitAttr:$definesClosure,
      OptionalAttr<LIT_ConstraintProp>:$registerPassableConstraint,
      LIT_TypeConventionProp:$convention);
  let regions = (region SizedRegion<1>:$fields);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasRegionVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // Not resolved yet: the empty signature, parameters, decorators and
    // composition, convention "memory_only", one empty block.
    OpBuilder<(ins "::llvm::StringRef":$symName)>,
    // Every null argument after `canonicalTrait` but `convention` is left
    // out; the region gets no block.
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::Q::BROX::LIT::TypeSignatureType":$signature,
                   "::Q::BROX::ParamDeclArrayAttr":$params,
                   "::Q::BROX::DecoratorsAttr":$decorators,
                   "::Q::BROX::LIT::TraitType":$canonicalTrait,
                   "::mlir::UnitAttr":$synthetic,
                   "::mlir::TypeAttr":$nonmaterializableTarget,
                   "::Q::BROX::SymbolConstantAttr":$moveInit,
                   "::Q::BROX::SymbolConstantAttr":$copyInit,
                   "::mlir::StringAttr":$linearTypeErrorMsg,
                   "::Q::BROX::FuncTypeGeneratorType":$closureSignature,
                   "::Q::BROX::LIT::DocStringAttr":$docString,
                   "::Q::BROX::LIT::DeprecationInfoAttr":$deprecationInfo,
                   "::Q::BROX::LIT::UnavailableInfoAttr":$unavailableInfo,
                   "::mlir::UnitAttr":$hasStableDecorator,
                   "::mlir::StringAttr":$stableSinceVersion,
                   "::Q::DebugInfo::SourceNameAttr":$sourceName,
                   "::mlir::TypedAttr":$minAlignment,
                   "::Q::BROX::LIT::TypeConvention":$convention,
                   "::mlir::UnitAttr":$definesClosure,
                   "::Q::BROX::ConstraintAttr":$registerPassableConstraint)>
  ];
  let extraClassDeclaration = [{
    // Q::BROX::DeclInterface, Q::BROX::StructDeclInterface
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() {
      return getParams();
    }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(
          getInputParams());
    }

    // Q::BROX::LIT::ASTDeclInterface
    ::mlir::StringAttr getDeclName() { return getSymNameAttr(); }
    bool isSynthetic() { return getSynthetic(); }

    // Q::BROX::StructDeclInterface: the fields are the `lit.struct.field`
    // operations of the body, in block order; nothing is cached.
    std::optional<unsigned> findFieldIndex(::llvm::StringRef name);
    ::mlir::TypedAttr getFieldType(::llvm::StringRef name,
                                   ::mlir::Type valueType);
    void getFieldNames(::llvm::SmallVectorImpl<::mlir::StringAttr> &names);
    void getFieldTypes(::llvm::SmallVectorImpl<::mlir::TypedAttr> &types,
                       ::mlir::Type valueType);
    ::mlir::Operation *lookupConformance(::Q::BROX::TraitSymbolAttr trait);

    /// The fields of the body, in order.
    auto getFieldDecls() { return getFields().getOps<StructFieldOp>(); }

    /// The struct type that refers to this declaration with `values`, one
    /// per parameter; without values, with one placeholder per parameter,
    /// typed by the placeholders before it, and the signature unbound.
    ::Q::BROX::LIT::StructType
    bindReference(::llvm::ArrayRef<::mlir::TypedAttr> values);

    // Q::DebugInfo::ScopedLocation
    /// The file scope the location carries, or null.
    ::Q::DebugInfo::DIScopeAttr getLocScope();

    void setParams(::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> params) {
      setParamsAttr(::Q::BROX::ParamDeclArrayAttr::get(getContext(), params));
    }
  }];
}

def LIT_StructFieldOp : LIT_Op<"struct.field", [
    HasParent<"StructDeclOp">, LIT_ASTDeclInterface]> {
  let summary = "a stored field of a struct";
  let arguments = (ins
      StrAttr:$name,
      TypeAttr:$type,
      OptionalAttr<LIT_DocStringProp>:$docString,
      UnitAttr:$isDocHidden,
      UnitAttr:$allowLegacyAnyOrigin);
  // A name that is not a bare keyword is written as a string.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    // Q::BROX::LIT::ASTDeclInterface
    ::mlir::StringAttr getDeclName() { return getNameAttr(); }

    /// The field's type seen through `structType`: the struct's parameters
    /// bound to its values by position and the result simplified; without
    /// values, the declared type.
    ::mlir::Type getReboundType(::Q::BROX::LIT::StructType structType,
                                ::Q::BROX::ParameterEvaluationContext *context);
  }];
}

def LIT_AliasDeclOp : LIT_Op<"alias.decl", [
    LIT_ASTDeclInterface, BROX_ParamOpInterface,
    LIT_StabilityDecoratorInterface]> {
  let summary = "a compile-time alias";
  let description = [{
    One compile-time parameter and the value that defines it. The value is
    absent while the alias is open (its declared type not resolved yet).
  }];
  let arguments = (ins
      BROX_ParamDeclProp:$paramDecl,
      OptionalAttr<BROX_AnyTypedAttr>:$value,
      OptionalAttr<LIT_DocStringProp>:$docString,
      OptionalAttr<LIT_DeprecationInfoProp>:$deprecationInfo,
      OptionalAttr<LIT_UnavailableInfoProp>:$unavailableInfo,
      OptionalAttr<LIT_TraitSymbolProp>:$inheritedFrom,
      UnitAttr:$defaultedAssociatedAlias,
      UnitAttr:$hasStableDecorator,
      OptionalAttr<StrAttr>:$stableSinceVersion,
      UnitAttr:$hasDocHiddenDecorator);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // A null value leaves the alias open.
    OpBuilder<(ins "::Q::BROX::ParamDeclAttr":$paramDecl,
                   "::mlir::TypedAttr":$value)>
  ];
  let extraClassDeclaration = [{
    ::mlir::StringAttr getName() { return getParamDecl().getName(); }
    ::mlir::Type getType() { return getParamDecl().getType(); }

    // Q::BROX::LIT::ASTDeclInterface: the parameter's name without its
    // mangling suffix.
    ::mlir::StringAttr getDeclName();

    // Q::BROX::ParamOpInterface
    void walkDeclarations(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr)> fn);
    void walkDefinitions(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr,
                                  const ::Q::BROX::ParamDefValue &)> fn);
    void renameDeclarations(::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> decls);
  }];
}

#endif // DIALECT_LIT_IR_LITDECLOPS_TD
