//===- BROXTypeInterfaces.td - Type interfaces of brox -----*- tablegen -*-===//
//
// The six type interfaces of the core dialect. Core types and the types of
// the front end's and the low-level dialects implement them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTYPEINTERFACES_TD
#define BROX_BROXDIALECT_BROXTYPEINTERFACES_TD

include "mlir/IR/OpBase.td"

def BROX_ParameterTypeInterface : TypeInterface<"ParameterTypeInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    The type of compile-time parameter values. A type may bring its own value
    syntax; without one the shared parameter-value syntax applies.
  }];

  let methods = [
    InterfaceMethod<
      "Parses a value of this type; no result when the type has no syntax of "
      "its own.",
      "::mlir::OptionalParseResult", "parseValue",
      (ins "::mlir::AsmParser &":$parser, "::mlir::TypedAttr &":$value), "",
      [{ return std::nullopt; }]>,
    InterfaceMethod<
      "Prints `value`; failure when the shared syntax must print it.",
      "::mlir::LogicalResult", "printValue",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::TypedAttr":$value), "",
      [{ return ::mlir::failure(); }]>,
    InterfaceMethod<"Whether this is a meta type.", "bool", "isMetaType",
      (ins), "", [{ return false; }]>,
    InterfaceMethod<"The meta type, or null.", "::mlir::Type", "getMetaType",
      (ins), "", [{ return {}; }]>,
  ];
}

def BROX_ParameterScopeTypeInterface
    : TypeInterface<"ParameterScopeTypeInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A type that binds compile-time parameters.
  }];

  let methods = [
    InterfaceMethod<"The types of the parameters bound here.",
      "::llvm::ArrayRef<::mlir::Type>", "getInputParamTypes">,
  ];
}

def BROX_ContextuallyEvaluatedTypeInterface
    : TypeInterface<"ContextuallyEvaluatedTypeInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A type that parameter evaluation may replace by another in a context.
  }];

  let methods = [
    InterfaceMethod<
      "A type to use in place of this one, or nothing to keep it.",
      "std::optional<::mlir::Type>", "evaluateWithContext",
      (ins "::Q::BROX::ParameterEvaluationContext &":$context), "",
      [{ return std::nullopt; }]>,
  ];
}

def BROX_StructTypeInterface : TypeInterface<"StructTypeInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A struct type that names its declaration by symbol.
  }];

  let methods = [
    InterfaceMethod<"Checks the symbols the type refers to.",
      "::mlir::LogicalResult", "verifySymbolUses",
      (ins "::Q::BROX::SymTabEvaluationContext &":$context,
           "::mlir::Location":$loc)>,
    InterfaceMethod<"The symbol of the struct's declaration.",
      "::mlir::SymbolRefAttr", "getSymbolRef">,
  ];
}

def BROX_SugaredTypeInterface : TypeInterface<"SugaredTypeInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A type that remembers how it was written.
  }];

  let methods = [
    InterfaceMethod<"Whether the sugar of `value` may be dropped.", "bool",
      "canElideSugarFor", (ins "::mlir::TypedAttr":$value)>,
    InterfaceMethod<"The cached canonical form of `type`.", "::mlir::Type",
      "getCachedCanonicalType", (ins "::mlir::Type":$type)>,
  ];
}

def BROX_TraitSymbolInterface : TypeInterface<"TraitSymbolInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A type that carries the traits it conforms to.
  }];

  let methods = [
    InterfaceMethod<"The trait symbols of the type.",
      "::llvm::ArrayRef<::Q::BROX::TraitSymbolAttr>", "getTraitSymbols">,
  ];
}

#endif // BROX_BROXDIALECT_BROXTYPEINTERFACES_TD
