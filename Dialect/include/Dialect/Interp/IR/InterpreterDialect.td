//===- InterpreterDialect.td - The interp dialect ----------*- tablegen -*-===//
//
// The dialect of compile-time interpreter values, and the base class of its
// attributes. Including this file brings in every definition of the dialect
// in registration order; the reference page is generated from it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERDIALECT_TD
#define BROX_INTERPRETER_INTERPRETERDIALECT_TD

// The reference-page generator expects the operation classes to exist even
// in a dialect without operations.
include "mlir/IR/OpBase.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"

def Interp_Dialect : Dialect {
  let name = "interp";
  let cppNamespace = "::Q";
  let summary = "Values of the compile-time interpreter";
  let description = [{
    The `interp` dialect has no operations and no types. Its attributes are
    the values of the compile-time interpreter that builtin attributes cannot
    express: pointers into interpreter memory, constants to be placed in
    memory, uninitialized values, and self-contained images of interpreter
    memory that carry pointers out of one run and into another.
  }];

  // The dialect class is written by hand (InterpreterDialect.h) to carry the
  // system's name for it, `Q::InterpreterDialect`; the generator would name
  // it after the namespace. Its parser and printer dispatch through the
  // generated attribute parser and printer.
  let useDefaultAttributePrinterParser = 0;
}

class Interp_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<Interp_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

include "Dialect/Interp/IR/InterpreterAttrs.td"

#endif // BROX_INTERPRETER_INTERPRETERDIALECT_TD
