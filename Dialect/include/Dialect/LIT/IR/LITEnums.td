//===- LITEnums.td - Enumerations of lit -------------------*- tablegen -*-===//
//
// The three closed vocabularies the front end records on declarations.
// Their numbers are stored in bytecode and packages and users test ranges
// of them: they never change.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITENUMS_TD
#define DIALECT_LIT_IR_LITENUMS_TD

include "mlir/IR/EnumAttr.td"

def LIT_TypeConvention : I32EnumAttr<"TypeConvention",
    "how a struct or trait type is passed", [
    I32EnumAttrCase<"memory_only", 0>,
    I32EnumAttrCase<"register_passable", 1>,
    I32EnumAttrCase<"register_passable_trivial", 2>,
    I32EnumAttrCase<"unspecified", 3>]> {
  let cppNamespace = "Q::BROX::LIT";
  let genSpecializedAttr = 0;
}

def LIT_VarDeclKind : I32EnumAttr<"VarDeclKind",
    "what a local variable declaration declares", [
    I32EnumAttrCase<"var", 0>,
    I32EnumAttrCase<"ref", 1>,
    I32EnumAttrCase<"bind", 2>,
    I32EnumAttrCase<"bound", 3>,
    I32EnumAttrCase<"imp", 4>,
    I32EnumAttrCase<"synth", 5>,
    I32EnumAttrCase<"arg", 6>,
    I32EnumAttrCase<"initoutarg", 7>]> {
  let cppNamespace = "Q::BROX::LIT";
  let genSpecializedAttr = 0;
}

def LIT_ImplicitConversionKind : I32EnumAttr<"ImplicitConversionKind",
    "whether a function may serve as an implicit conversion", [
    I32EnumAttrCase<"none", 0>,
    I32EnumAttrCase<"implicit", 1>,
    I32EnumAttrCase<"deprecated", 2>]> {
  let cppNamespace = "::Q::BROX::LIT";
  let genSpecializedAttr = 0;
}

#endif // DIALECT_LIT_IR_LITENUMS_TD
