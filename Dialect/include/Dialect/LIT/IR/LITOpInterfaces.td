//===- LITOpInterfaces.td - Operation interfaces of lit ----*- tablegen -*-===//
//
// The interfaces through which the front end and the tooling treat every
// source-level declaration alike: its name, doc string and decorators, and
// its API-stability metadata. The order of the methods is the order of each
// function table.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITOPINTERFACES_TD
#define DIALECT_LIT_IR_LITOPINTERFACES_TD

include "mlir/IR/OpBase.td"

def LIT_ASTDeclInterface : OpInterface<"ASTDeclInterface"> {
  let cppNamespace = "::Q::BROX::LIT";
  let description = [{
    A declaration of the source: the name it is known by, whether the
    compiler made it, its doc string and its decorators.
  }];
  let methods = [
    InterfaceMethod<"The name under which the declaration is known in source",
      "::mlir::StringAttr", "getDeclName">,
    InterfaceMethod<"Whether the compiler created the declaration",
      "bool", "isSynthetic", (ins), [{}], [{ return false; }]>,
    InterfaceMethod<"The doc string, or null",
      "::Q::BROX::LIT::DocStringAttr", "getDocStringAttr", (ins), [{}],
      [{ return {}; }]>,
    InterfaceMethod<"Attaches (replaces) the doc string",
      "void", "setDocStringAttr", (ins "::Q::BROX::LIT::DocStringAttr":$doc),
      [{}], [{
        (void)doc;
        ::llvm::report_fatal_error(
            "TODO: decl does not support a doc string");
      }]>,
    // Typed as the generated removers of optional properties are.
    InterfaceMethod<"Detaches the doc string and returns it, or null",
      "::mlir::Attribute", "removeDocStringAttr", (ins), [{}],
      [{ return {}; }]>,
    InterfaceMethod<"Stores the declaration's decorator list",
      "void", "setDecoratorsAttr",
      (ins "::Q::BROX::DecoratorsAttr":$decorators), [{}], [{
        (void)decorators;
        ::llvm::report_fatal_error("TODO: decl does not support decorators");
      }]>,
  ];
}

def LIT_StabilityDecoratorInterface
    : OpInterface<"StabilityDecoratorInterface", [LIT_ASTDeclInterface]> {
  let cppNamespace = "::Q::BROX::LIT";
  let description = [{
    The API-stability metadata of a declaration: the stable decorator,
    deprecation, unavailability and the version since which it is stable.
  }];
  let methods = [
    InterfaceMethod<"Whether the declaration carries the stable decorator",
      "bool", "getHasStableDecorator">,
    InterfaceMethod<"Sets (true) or removes (false) the stable decorator",
      "void", "setHasStableDecorator", (ins "bool":$value)>,
    InterfaceMethod<"The deprecation information, or null",
      "::Q::BROX::LIT::DeprecationInfoAttr", "getDeprecationInfoAttr">,
    InterfaceMethod<"Stores the deprecation information",
      "void", "setDeprecationInfoAttr",
      (ins "::Q::BROX::LIT::DeprecationInfoAttr":$info)>,
    InterfaceMethod<"The unavailability information, or null",
      "::Q::BROX::LIT::UnavailableInfoAttr", "getUnavailableInfoAttr">,
    InterfaceMethod<"Stores the unavailability information",
      "void", "setUnavailableInfoAttr",
      (ins "::Q::BROX::LIT::UnavailableInfoAttr":$info)>,
    InterfaceMethod<"The version since which the declaration is stable, or "
                    "null",
      "::mlir::StringAttr", "getStableSinceVersionAttr">,
    InterfaceMethod<"Stores the stable-since version",
      "void", "setStableSinceVersionAttr",
      (ins "::mlir::StringAttr":$version)>,
  ];
}

#endif // DIALECT_LIT_IR_LITOPINTERFACES_TD
