//===- BROXBase.td - The brox dialect and its base classes -*- tablegen -*-===//
//
// The dialect definition shared by every definition file of the dialect.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXBASE_TD
#define BROX_BROXDIALECT_BROXBASE_TD

include "mlir/IR/OpBase.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"

def BROX_Dialect : Dialect {
  let name = "brox";
  let cppNamespace = "::Q::BROX";
  let summary = "The core IR of the compiler";
  let description = [{
    The `brox` dialect carries the compile-time world of Zarn: parameter
    declarations and references, parameter values and expressions, type
    values, generators, structs and variants, compile-time queries and the
    metadata of declarations. Its types describe parameters, generators,
    functions, structs, pointers and SIMD values.
  }];

  // The dialect class is written by hand (BROXDialect.h): it owns the
  // pretty-type registry and dispatches attribute and type text itself.
  let useDefaultAttributePrinterParser = 0;
  let useDefaultTypePrinterParser = 0;
}

class BROX_Attr<string name, string attrMnemonic, list<Trait> traits = [],
                string baseCppClass = "::mlir::Attribute">
    : AttrDef<BROX_Dialect, name, traits, baseCppClass> {
  let mnemonic = attrMnemonic;
}

class BROX_Type<string name, string typeMnemonic, list<Trait> traits = [],
                string baseCppClass = "::mlir::Type">
    : TypeDef<BROX_Dialect, name, traits, baseCppClass> {
  let mnemonic = typeMnemonic;
}

// A list of elements written between square brackets, possibly empty.
class BROX_ArrayParameter<string elementType, string desc = "">
    : ArrayRefParameter<elementType, desc> {
  let parser = "::Q::BROX::parseElementList<" # elementType # ">($_parser)";
  let printer = "::Q::BROX::printElementList($_printer, $_self)";
}

// A list of one or more elements separated by commas, without brackets.
class BROX_NonEmptyListParameter<string elementType, string desc = "">
    : ArrayRefParameter<elementType, desc> {
  let parser = "::Q::BROX::parseNonEmptyElementList<" # elementType # ">($_parser)";
  let printer = "::Q::BROX::printNonEmptyElementList($_printer, $_self)";
}

// Element values of a SIMD constant. They may own heap memory (payloads
// wider than 64 bits), so the constant's storage, written by hand, keeps
// them in a vector of its own that the context destroys with it.
def BROX_OwnedDTypeValuesParameter
    : AttrParameter<"::llvm::ArrayRef<DTypeValue>", ""> {
  let cppStorageType = "::llvm::SmallVector<DTypeValue>";
}

// A typed attribute of a core class, written in full with its type so that
// its stripped form, which has no type, is never printed.
class BROX_FullAttrParameter<string cppType> : AttrParameter<cppType, ""> {
  let printer = "$_printer.printAttribute($_self)";
}

// A flag written as "true" or "false".
def BROX_BoolParameter : AttrParameter<"bool", ""> {
  let parser = "::Q::BROX::parseBoolField($_parser)";
  let printer = "$_printer << ($_self ? \"true\" : \"false\")";
}

// An element dtype written as its name.
def BROX_DTypeParameter : AttrParameter<"BROXDType", ""> {
  let parser = "::Q::BROX::parseDTypeField($_parser)";
  let printer = "$_printer << $_self.getAsString()";
}

#endif // BROX_BROXDIALECT_BROXBASE_TD
