//===- BROXAttrInterfaces.td - Attribute interfaces of brox -*- tablegen -*-===//
//
// The interfaces through which the rest of the compiler asks core attributes
// about themselves: parameter values, values that evaluate in a context,
// references to declarations, callable symbols, parameter scopes and function
// metadata.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXATTRINTERFACES_TD
#define BROX_BROXDIALECT_BROXATTRINTERFACES_TD

include "mlir/IR/OpBase.td"

def BROX_ParameterAttr : AttrInterface<"ParameterAttr"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A compile-time parameter value. Its static functions define the one
    canonical order of parameter values.
  }];

  let methods = [
    InterfaceMethod<"Whether the value is a constant.", "bool", "isConstant",
      (ins), "", [{ return false; }]>,
    InterfaceMethod<
      "Whether this value orders before `other`, a value of the same kind.",
      "bool", "isLessThan", (ins "::mlir::Attribute":$other), "",
      [{ return ::Q::BROX::ParameterAttr::compareSubElements($_attr, other); }]>,
    InterfaceMethod<"Whether the elaborator accepts the value.",
      "::Q::ErrorOrSuccess", "validateForElaborator", (ins), "",
      [{ return ::Q::ErrorOrSuccess(); }]>,
  ];

  let extraClassDeclaration = [{
    /// Whether `attr` (not null) is a constant parameter value.
    static bool isSimpleConstant(::mlir::Attribute attr);

    /// The strict total order of parameter values: true when `lhs` orders
    /// before `rhs`.
    static bool compare(::mlir::Attribute lhs, ::mlir::Attribute rhs);

    /// The order of two attributes of one kind by their sub-elements in walk
    /// order.
    static bool compareSubElements(::mlir::Attribute lhs,
                                   ::mlir::Attribute rhs);
  }];
}

def BROX_ContextuallyEvaluatedAttrInterface
    : AttrInterface<"ContextuallyEvaluatedAttrInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A value that parameter evaluation may ask to compute itself in an
    evaluation context.
  }];

  let methods = [
    InterfaceMethod<
      "The value in `context`: empty when it cannot be computed (yet), a "
      "null attribute after an error; the same three outcomes as the "
      "context's own answer.",
      "std::optional<::mlir::TypedAttr>", "evaluateWithContext",
      (ins "::Q::BROX::ParameterEvaluationContext &":$context), "",
      [{ return std::nullopt; }]>,
  ];
}

def BROX_DeclRefAttrInterface : AttrInterface<"DeclRefAttrInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A value that refers to a declaration by symbol.
  }];

  let methods = [
    InterfaceMethod<"Checks that the referred symbols exist and fit.",
      "::mlir::LogicalResult", "verifySymbolUses",
      (ins "::Q::BROX::SymTabEvaluationContext &":$context,
           "::mlir::Location":$loc), "",
      [{ return ::mlir::success(); }]>,
  ];
}

def BROX_CallableSymbolAttrInterface
    : AttrInterface<"CallableSymbolAttrInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A function value that names its callee by symbol.
  }];

  let methods = [
    InterfaceMethod<"The callee's symbol.", "::mlir::SymbolRefAttr",
      "getSymbol">,
    InterfaceMethod<"The bound parameter values.",
      "::llvm::ArrayRef<::mlir::TypedAttr>", "getParamValues">,
    // A `FuncTypeGeneratorType`; declared as a type so that the interface
    // does not depend on the type classes.
    InterfaceMethod<"The callee's function-type generator type.",
      "::mlir::Type", "getType">,
  ];
}

def BROX_ParameterScopeAttrInterface
    : AttrInterface<"ParameterScopeAttrInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A binder of compile-time parameters.
  }];

  let methods = [
    InterfaceMethod<"The types of the parameters bound here.",
      "::llvm::ArrayRef<::mlir::Type>", "getInputParamTypes">,
  ];
}

def BROX_IndexRefAttrInterface : AttrInterface<"IndexRefAttrInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A positional reference to a parameter of an enclosing binder, of a kind
    other than the core parameter reference: the depth adjuster moves it
    when IR moves between binder nestings.
  }];

  let methods = [
    InterfaceMethod<"Binder levels counted outward from the reference.",
      "uint64_t", "getDepth", (ins), [{}], [{ return $_attr.getDepth(); }]>,
    InterfaceMethod<"The position in that binder's list.",
      "uint64_t", "getIndex", (ins), [{}], [{ return $_attr.getIndex(); }]>,
    InterfaceMethod<"The reference of the same kind at `depth` and `index`, "
      "its sub-elements replaced by `attrs` and `types` in walk order.",
      "::mlir::Attribute", "replace",
      (ins "uint64_t":$depth, "uint64_t":$index,
           "::llvm::ArrayRef<::mlir::Attribute>":$attrs,
           "::llvm::ArrayRef<::mlir::Type>":$types)>,
  ];
}

def BROX_FnMetadataAttrInterface : AttrInterface<"FnMetadataAttrInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    Further metadata of a function type, supplied by another dialect.
  }];

  let methods = [
    InterfaceMethod<"Checks a function type that carries this metadata.",
      "::mlir::LogicalResult", "verifyFuncType",
      (ins "::llvm::function_ref<::mlir::InFlightDiagnostic()>":$emitError,
           "::mlir::FunctionType":$type,
           "::llvm::ArrayRef<::Q::BROX::ArgConvention>":$conventions,
           "::Q::BROX::FnEffects":$effects)>,
    InterfaceMethod<"Prints the body of a function type.", "void",
      "printFuncTypeBody",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::Type":$funcType)>,
    InterfaceMethod<"Prints a function type.", "void", "printFuncType",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::Type":$funcType)>,
    InterfaceMethod<"Prints a function type inline.", "void",
      "printFuncTypeInline",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::Type":$funcType)>,
    InterfaceMethod<"Whether `other` is the same metadata.", "bool", "equals",
      (ins "::Q::BROX::FnMetadataAttrInterface":$other)>,
    // The argument list is the other half of a signature's text: metadata
    // that prints the signature itself may only accept the lists it can
    // write back.
    InterfaceMethod<"Checks the argument list (a `PogListAttr`) of a "
      "function type that carries this metadata.",
      "::mlir::LogicalResult", "verifyArgList",
      (ins "::llvm::function_ref<::mlir::InFlightDiagnostic()>":$emitError,
           "::mlir::FunctionType":$type,
           "::llvm::ArrayRef<::Q::BROX::ArgConvention>":$conventions,
           "::mlir::Attribute":$argList), [{}],
      [{ return ::mlir::success(); }]>,
  ];
}

#endif // BROX_BROXDIALECT_BROXATTRINTERFACES_TD
