//===- LITFnOps.td - The function operations of lit --------*- tablegen -*-===//
//
// `lit.fn`, the front end's declaration of one function with its
// parametric signature, body and declaration metadata, and `lit.end_fn`,
// the terminator of its body. Arguments are declared in the order in which
// their constraints are checked; the properties are stored in the order of
// their names. The hand-written parts live in Dialect/lib/LIT/IR/LITFnOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITFNOPS_TD
#define DIALECT_LIT_IR_LITFNOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"

def LIT_FnOp : LIT_Op<"fn", [
    SingleBlock, DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped,
    BROX_FunctionLike, Symbol, ArgAndResultAttrsOpInterface,
    CallableOpInterface, FunctionOpInterface, SymbolTable, OpAsmOpInterface,
    BROX_ParamOpInterface, LIT_ASTDeclInterface, BROX_DeclInterface,
    BROX_FuncInterface, BROX_ExportInterface,
    LIT_StabilityDecoratorInterface]> {
  let summary = "A function of the source";
  let description = [{
    A free function, a method, a closure or a synthesized member. It is
    named by a symbol, or, with `paramDecl`, it is the value of that
    compile-time parameter. `params` holds the input parameters of the
    signature, then its implicit origin parameters.
  }];
  let arguments = (ins
    OptionalAttr<SymbolNameAttr>:$sym_name,
    OptionalAttr<BROX_ParamDeclProp>:$paramDecl,
    LIT_FnTypeGeneratorTypeAttr:$funcTypeGenerator,
    LIT_FunctionTypeAttr:$functionType,
    LIT_ParamDeclArrayProp:$params,
    BROX_DecoratorsProp:$decorators,
    UnitAttr:$isStatic,
    UnitAttr:$synthetic,
    DefaultValuedAttr<LIT_ImplicitConversionKindProp,
                      "::Q::BROX::LIT::ImplicitConversionKind::none">
        :$implicitConversion,
    UnitAttr:$external,
    UnitAttr:$defaultedTraitFn,
    BROX_ExportKindProp:$exportKind,
    BROX_InlineLevelAttr:$inlineLevel,
    LIT_SpecialFnKindProp:$specialFnKind,
    BROX_OptionalLinkageNameProp:$linkageName,
    OptionalAttr<StrAttr>:$sourceName,
    OptionalAttr<LIT_TraitSymbolProp>:$inheritedFrom,
    OptionalAttr<SymbolRefAttr>:$defaultFnRef,
    OptionalAttr<StrAttr>:$namedResult,
    OptionalAttr<LIT_DocStringProp>:$docString,
    OptionalAttr<LIT_DeprecationInfoProp>:$deprecationInfo,
    OptionalAttr<LIT_UnavailableInfoProp>:$unavailableInfo,
    UnitAttr:$hasStableDecorator,
    OptionalAttr<StrAttr>:$stableSinceVersion,
    DefaultValuedAttr<ArrayAttr, "{}">
        :$LLVMMetadataArray,
    DefaultValuedAttr<ArrayAttr, "{}">
        :$LLVMArgMetadataArray,
    OptionalAttr<AnyAttr>:$thunkKey,
    UnitAttr:$noDocRequired);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::mlir::StringAttr":$sourceName,
                   "::Q::BROX::FuncTypeGeneratorType":$generator)>
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// The special-method kind, its row in the table (a kind outside the
    /// table, which the verifier rejects, reads as the ordinary function).
    SpecialFunctionKind getSpecialFunctionKind();
    const SpecialFunctionInfo &getSpecialFunctionInfo();
    void setSpecialFnKind(std::optional<uint8_t> kind);

    /// The signature as seen from outside the struct, trait and extension
    /// declarations around the function: their parameters lead, outermost
    /// first. Null without a signature or when one of them is malformed.
    FnTypeGeneratorType getFullSignature();
    /// The compile-time parameters in scope: those of the declarations
    /// around the function, outermost first, then its own, without the
    /// trailing implicit origins unless `keepImplicitOrigins`.
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>
    collectAllParams(bool keepImplicitOrigins);

    // Q::BROX::LIT::ASTDeclInterface: the name as written in the source.
    bool isSynthetic() { return getSynthetic(); }
    ::mlir::StringAttr getDeclName() { return getSourceNameAttr(); }

    // Q::DebugInfo::ScopedLocation: only a subprogram scopes a function.
    ::Q::DebugInfo::DIScopeAttr getLocScope();

    // mlir::OpAsmOpInterface: the entry block's arguments take the names of
    // the signature's argument list.
    void getAsmBlockArgumentNames(::mlir::Region &region,
                                  ::mlir::OpAsmSetValueNameFn setName);

    // mlir::SymbolOpInterface: a parameter-declared function has no name.
    bool isOptionalSymbol() { return static_cast<bool>(getParamDeclAttr()); }
    bool canDiscardOnUseEmpty() { return !isPublic(); }
    bool isDeclaration() { return false; }

    // mlir::ArgAndResultAttrsOpInterface: no per-argument attributes.
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }

    // mlir::CallableOpInterface, Q::BROX::FunctionLike
    ::mlir::Region *getCallableRegion() { return &getBodyRegion(); }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }

    // mlir::FunctionOpInterface
    ::mlir::Type cloneTypeWith(::mlir::TypeRange inputs,
                               ::mlir::TypeRange results) {
      return getFunctionType().clone(inputs, results);
    }
    /// The entry block against the function type, unless `external`.
    ::llvm::LogicalResult verifyBody();
    ::llvm::LogicalResult verifyType() { return ::mlir::success(); }

    // Q::BROX::ParamOpInterface
    void walkDeclarations(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr)> fn);
    void walkDefinitions(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr,
                                  const ::Q::BROX::ParamDefValue &)> fn);
    void renameDeclarations(::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> decls);
    void collectParameterUses(::llvm::function_ref<void(::mlir::Attribute)>,
                              ::llvm::function_ref<void(::mlir::Type)>) {}

    // Q::BROX::DeclInterface
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() {
      return getParams();
    }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(getParams());
    }
  }];
}

def LIT_EndFnOp : LIT_Op<"end_fn", [Terminator]> {
  let summary = "Ends the body of a function";
  let description = [{
    `unresolved` marks the placeholder of a body the front end has not
    emitted yet; it is cleared when the body is emitted.
  }];
  let arguments = (ins UnitAttr:$unresolved);
  let assemblyFormat = "(`unresolved` $unresolved^)? attr-dict";
  let builders = [OpBuilder<(ins "bool":$unresolved), [{
    if (unresolved)
      $_state.getOrAddProperties<Properties>().unresolved =
          $_builder.getUnitAttr();
  }]>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
}

#endif // DIALECT_LIT_IR_LITFNOPS_TD
