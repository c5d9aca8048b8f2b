//===- POPBase.td - The pop dialect record -----------------*- tablegen -*-===//
//
// The dialect record and the base classes of its attributes and types.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPBASE_TD
#define DIALECT_POP_IR_POPBASE_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"
include "mlir/IR/OpBase.td"

def POP_Dialect : Dialect {
  let name = "pop";
  let cppNamespace = "::Q::BROX::POP";
  let summary = "The low-level operation dialect";
  let description = [{
    The `pop` dialect carries every scalar and SIMD computation of Zarn
    programs. Its attributes are the compile-time values of those
    computations: exact integer and float literals and the expressions over
    them, which fold as soon as their operands are known, array and union
    values, and the enumerations its operations carry. Its types are arrays
    whose length may still be a parameter, unions whose members may still be
    a variadic parameter, and the types of the exact literals.
  }];
  let useDefaultAttributePrinterParser = 1;
  let useDefaultTypePrinterParser = 1;
  // Folded values become `brox.param.constant`s.
  let hasConstantMaterializer = 1;
  let extraClassDeclaration = [{
    void registerAttributes();
    void registerTypes();
    void registerOperations();
  }];
}

class POP_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<POP_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

class POP_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<POP_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

#endif // DIALECT_POP_IR_POPBASE_TD
