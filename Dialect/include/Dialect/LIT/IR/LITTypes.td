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
  let assemblyFormat = "`<` $symbol `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol), [{
      return $_get(symbol.getContext(), symbol);
    }]>
  ];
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
