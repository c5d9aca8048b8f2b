//===- BROXGeneratorOps.td ---------------------------------*- tablegen -*-===//
//
// brox.generator, brox.extern.generator, brox.param.declare.region.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXGENERATOROPS_TD
#define BROX_BROXDIALECT_BROXGENERATOROPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

//===----------------------------------------------------------------------===//
// Properties of parametric declarations
//===----------------------------------------------------------------------===//

def BROXGen_ParamDeclArrayAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::ParamDeclArrayAttr>($_self)">, ""> {
  let storageType = "::Q::BROX::ParamDeclArrayAttr";
  let returnType = "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::ParamDeclArrayAttr::get($_builder.getContext(), $0)";
}

def BROXGen_InlineLevelAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::InlineLevelAttr>($_self)">,
           "Whether and how to inline this function"> {
  let storageType = "::Q::BROX::InlineLevelAttr";
  let returnType = "::Q::BROX::InlineLevel";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::InlineLevelAttr::get($_builder.getContext(), $0)";
}

// The value getter is the export interface's linkage name: the name the
// attribute holds when it is a plain string (null for an expression), the
// symbol name without it.
def BROXGen_ExportLinkageNameAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::LinkageNameAttr>($_self)">,
           "Linkage name with an optional mangle flag."> {
  let storageType = "::Q::BROX::LinkageNameAttr";
  let returnType = "::mlir::StringAttr";
  let convertFromStorage = [{($_self
      ? ::llvm::dyn_cast<::mlir::StringAttr>($_self.getName())
      : getSymNameAttr())}];
  let isOptional = 1;
}

def BROXGen_PogListAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::PogListAttr>($_self)">,
           "Argument or parameter list metadata."> {
  let storageType = "::Q::BROX::PogListAttr";
  let returnType = "::Q::BROX::PogListAttr";
  let convertFromStorage = "$_self";
}

def BROXGen_EmptyArrayAttr : DefaultValuedAttr<ArrayAttr, "{}">;

//===----------------------------------------------------------------------===//
// brox.generator
//===----------------------------------------------------------------------===//

def BROX_GeneratorOp : BROX_Op<"generator", [
    HasParent<"::mlir::ModuleOp">, SingleBlock,
    Symbol,
    ArgAndResultAttrsOpInterface, CallableOpInterface,
    FunctionOpInterface,
    IsolatedFromAbove, BROX_DeclInterface, BROX_FuncInterface,
    DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped, BROX_FunctionLike,
    BROX_ExportInterface,
    BROX_GeneratorOpInterface]> {
  let summary = "A parametric function";
  let description = [{
    A module-level function that takes compile-time input parameters besides
    its run-time arguments. The elaborator instantiates its body into one
    `brox.func` per set of parameter values it is used with.
    `funcTypeGenerator` is the self-contained type of the whole family, in
    which the input parameters are referenced by position; `functionType` is
    the signature the body sees, in which they are referenced by name.
  }];
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    OptionalAttr<StrAttr>:$sourceName,
    BROX_FuncTypeGeneratorAttr:$funcTypeGenerator,
    TypeAttrOf<FunctionType>:$functionType,
    BROXGen_ParamDeclArrayAttr:$inputParams,
    BROX_DecoratorsProp:$decorators,
    BROXGen_InlineLevelAttr:$inlineLevel,
    BROX_ExportKindProp:$exportKind,
    UnitAttr:$external,
    OptionalAttr<TypedAttrInterface>:$inlinedForm,
    BROXGen_ExportLinkageNameAttr:$linkageName,
    BROXGen_EmptyArrayAttr:$LLVMMetadataArray,
    BROXGen_EmptyArrayAttr:$LLVMArgMetadataArray,
    OptionalAttr<BROXGen_PogListAttr>:$sourceParamList,
    OptionalAttr<TypedAttrInterface>:$sourceFuncTypeGenerator);
  let regions = (region MaxSizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$symName, "::mlir::StringAttr":$sourceName,
      "::Q::BROX::FuncTypeGeneratorType":$funcTypeGenerator,
      "::mlir::FunctionType":$functionType,
      "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>":$inputParams,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$decorators,
      "::Q::BROX::InlineLevel":$inlineLevel, "::Q::BROX::ExportKind":$exportKind,
      "bool":$external, "::mlir::TypedAttr":$inlinedForm,
      "::Q::BROX::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray,
      "::Q::BROX::PogListAttr":$sourceParamList,
      "::mlir::TypedAttr":$sourceFuncTypeGenerator)>,
    // Only for a generator without inputs: the signature the body sees is
    // the generator's own.
    OpBuilder<(ins "::mlir::StringAttr":$symName,
      "::Q::BROX::FuncTypeGeneratorType":$funcTypeGenerator)>,
    OpBuilder<(ins "::mlir::StringAttr":$sym_name,
      "::mlir::StringAttr":$sourceName, "::mlir::TypeAttr":$funcTypeGenerator,
      "::mlir::TypeAttr":$functionType,
      "::Q::BROX::ParamDeclArrayAttr":$inputParams,
      "::Q::BROX::DecoratorsAttr":$decorators,
      "::Q::BROX::InlineLevelAttr":$inlineLevel,
      "::Q::BROX::ExportKindAttr":$exportKind, "::mlir::UnitAttr":$external,
      "::mlir::TypedAttr":$inlinedForm,
      "::Q::BROX::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray,
      "::Q::BROX::PogListAttr":$sourceParamList,
      "::mlir::TypedAttr":$sourceFuncTypeGenerator)>
  ];
  let extraClassDeclaration = [{
    /// B2: no decorators, not exported, not external, no source lists.
    static GeneratorOp create(::mlir::OpBuilder &builder,
                              ::mlir::Location location,
                              ::mlir::StringAttr symName,
                              ::mlir::StringAttr sourceName,
                              ::Q::BROX::FuncTypeGeneratorType funcTypeGenerator,
                              ::mlir::FunctionType functionType,
                              ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> inputParams,
                              ::Q::BROX::InlineLevel inlineLevel,
                              ::mlir::TypedAttr inlinedForm,
                              ::Q::BROX::LinkageNameAttr linkageName,
                              ::mlir::ArrayAttr LLVMMetadataArray,
                              ::mlir::ArrayAttr LLVMArgMetadataArray);

    bool isExternal() { return getExternal(); }

    // mlir::SymbolOpInterface
    bool canDiscardOnUseEmpty() { return !isPublic(); }

    // mlir::ArgAndResultAttrsOpInterface: no per-argument attributes.
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }

    // mlir::CallableOpInterface
    ::mlir::Region *getCallableRegion() { return &getBodyRegion(); }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }

    // mlir::FunctionOpInterface
    ::llvm::LogicalResult verifyBody();
    ::mlir::Type cloneTypeWith(::mlir::TypeRange inputs,
                               ::mlir::TypeRange results) {
      return getFunctionType().clone(inputs, results);
    }

    // Q::BROX::DeclInterface: parameters are not SSA values, so the
    // generator knows nothing about isolation from enclosing parameters.
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(
          getInputParams());
    }
  }];
}

//===----------------------------------------------------------------------===//
// brox.extern.generator
//===----------------------------------------------------------------------===//

def BROX_ExternGeneratorOp : BROX_Op<"extern.generator", [
    HasParent<"::mlir::ModuleOp">,
    Symbol,
    BROX_DeclInterface, BROX_FuncInterface, BROX_ExportInterface,
    ArgAndResultAttrsOpInterface, CallableOpInterface,
    FunctionOpInterface]> {
  let summary = "A parametric function defined elsewhere";
  let description = [{
    Declares the symbol, input parameters, function-type generator, plain
    signature and export kind of a generator whose body lives in another
    module. Its region is always empty.
  }];
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    BROX_FuncTypeGeneratorAttr:$funcTypeGenerator,
    TypeAttrOf<FunctionType>:$functionType,
    BROXGen_ParamDeclArrayAttr:$inputParams,
    BROX_ExportKindProp:$exportKind);
  let regions = (region SizedRegion<0>:$body);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    // mlir::SymbolOpInterface
    bool canDiscardOnUseEmpty() { return !isPublic(); }

    // mlir::ArgAndResultAttrsOpInterface: no per-argument attributes.
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }

    // mlir::CallableOpInterface
    ::mlir::Region *getCallableRegion() { return &getBody(); }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }

    // mlir::FunctionOpInterface
    ::llvm::LogicalResult verifyBody();
    ::mlir::Type cloneTypeWith(::mlir::TypeRange inputs,
                               ::mlir::TypeRange results) {
      return getFunctionType().clone(inputs, results);
    }

    // Q::BROX::DeclInterface
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(
          getInputParams());
    }

    // Q::BROX::FuncInterface: never inlined, never decorated.
    ::Q::BROX::InlineLevel getInlineLevel() {
      return ::Q::BROX::InlineLevel::NoInline;
    }
    ::llvm::ArrayRef<::mlir::Attribute> getDecorators() { return {}; }
  }];
}

//===----------------------------------------------------------------------===//
// brox.param.declare.region
//===----------------------------------------------------------------------===//

def BROX_ParamDeclareRegionOp : BROX_Op<"param.declare.region", [
    SingleBlock, BROX_DeclInterface, BROX_FuncInterface,
    Symbol,
    ArgAndResultAttrsOpInterface, CallableOpInterface,
    FunctionOpInterface,
    DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped, BROX_FunctionLike,
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["collectParameterUses"]>]> {
  let summary = "Declares a parameter whose value is the function of its body";
  let description = [{
    A nested function whose function value is a compile-time parameter that
    the surrounding code refers to. The body may use SSA values of the
    enclosing function; `isolated` records that it refers to no parameter
    declared outside it.
  }];
  let arguments = (ins
    BROX_ParamDeclProp:$paramDecl,
    StrAttr:$sourceName,
    BROX_FuncTypeGeneratorAttr:$funcTypeGenerator,
    TypeAttrOf<FunctionType>:$functionType,
    BROXGen_ParamDeclArrayAttr:$inputParams,
    BROXGen_InlineLevelAttr:$inlineLevel,
    OptionalAttr<BROX_LinkageNameProp>:$linkageName,
    BROXGen_EmptyArrayAttr:$LLVMMetadataArray,
    BROXGen_EmptyArrayAttr:$LLVMArgMetadataArray,
    UnitAttr:$isolated);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::Q::BROX::ParamDeclAttr":$paramDecl,
      "::llvm::StringRef":$sourceName,
      "::Q::BROX::FuncTypeGeneratorType":$funcTypeGenerator,
      "::mlir::FunctionType":$functionType,
      "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>":$inputParams,
      "::Q::BROX::InlineLevel":$inlineLevel,
      "::Q::BROX::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray, "bool":$isolated)>
  ];
  let extraClassDeclaration = [{
    // mlir::SymbolOpInterface: the name is an ordinary attribute that the
    // op may lack.
    bool isOptionalSymbol() { return true; }
    bool canDiscardOnUseEmpty() { return !isPublic(); }

    // mlir::ArgAndResultAttrsOpInterface: no per-argument attributes.
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }

    // mlir::CallableOpInterface
    ::mlir::Region *getCallableRegion() { return &getBodyRegion(); }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }

    // mlir::FunctionOpInterface
    ::llvm::LogicalResult verifyBody();
    ::mlir::Type cloneTypeWith(::mlir::TypeRange inputs,
                               ::mlir::TypeRange results) {
      return getFunctionType().clone(inputs, results);
    }

    // Q::BROX::DeclInterface
    bool isIsolatedFromAbove(unsigned regionNum);
    void notifyKnownIsolatedFromAbove(unsigned regionNum);
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(
          getInputParams());
    }

    // Q::BROX::FuncInterface: a nested function carries no decorators.
    ::llvm::ArrayRef<::mlir::Attribute> getDecorators() { return {}; }
  }];
}

#endif // BROX_BROXDIALECT_BROXGENERATOROPS_TD
