//===- BROXAttrsDecls.td - Declaration properties ----------*- tablegen -*-===//
//
// Declaration properties of the core dialect: decorators, preserved names,
// export and tail kinds, link dependencies, closure methods, closure and
// function symbols, and values whose construction is deferred. Each kind
// carries its number in the order of registration; BROXAttrs.td includes the
// families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSDECLS_TD
#define DIALECT_BROX_IR_BROXATTRSDECLS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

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

#endif // DIALECT_BROX_IR_BROXATTRSDECLS_TD
