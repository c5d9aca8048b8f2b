//===- COBase.td - The co dialect record -------------------*- tablegen -*-===//
//
// The dialect record and the base classes of its types and operations.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_CO_IR_COBASE_TD
#define DIALECT_CO_IR_COBASE_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"
include "mlir/IR/OpBase.td"

def CO_Dialect : Dialect {
  let name = "co";
  let cppNamespace = "::Q::BROX::CO";
  let summary = "Coroutines of asynchronous functions";
  let description = [{
    Asynchronous functions between the lowering of the front end's async
    calls and the lowering that turns them into ramp and resume functions
    over an explicit frame: starting a callee as a coroutine, waiting for
    it, the points where the current coroutine suspends, and the primitive
    steps of the coroutine frame. The dialect has one type, the coroutine
    handle, and no attributes of its own.
  }];
  // The generated dispatch and message, and a check that a type's body is
  // read whole: MLIR drops what a type's parser leaves of it.
  let useDefaultTypePrinterParser = 0;
  // `co.resume_index` on `co.suspend` is checked by the dialect.
  let hasOperationAttrVerify = 1;
  let extraClassDeclaration = [{
    /// The discardable attribute that numbers a suspension point: a 32-bit
    /// signless integer of at least 1, since 0 is the state of a coroutine
    /// that has not started.
    static constexpr ::llvm::StringLiteral kResumeIndexAttrName =
        "co.resume_index";

    void registerTypes();
    void registerOperations();

    ::mlir::Type parseType(::mlir::DialectAsmParser &parser) const override;
    void printType(::mlir::Type type,
                   ::mlir::DialectAsmPrinter &printer) const override;
  }];
}

class CO_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<CO_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

class CO_Op<string mnemonic, list<Trait> traits = []>
    : Op<CO_Dialect, mnemonic, traits>;

#endif // DIALECT_CO_IR_COBASE_TD
