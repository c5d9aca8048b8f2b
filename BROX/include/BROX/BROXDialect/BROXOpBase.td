//===- BROXOpBase.td - Base of the brox operations ---------*- tablegen -*-===//
//
// What every operation definition of the core dialect builds on: the
// operation base class, the interfaces the operations implement and the
// constraints they share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXOPBASE_TD
#define BROX_BROXDIALECT_BROXOPBASE_TD

include "BROX/BROXDialect/BROXBase.td"
include "BROX/BROXDialect/BROXEnums.td"
include "BROX/BROXDialect/BROXAttrInterfaces.td"
include "BROX/BROXDialect/BROXTypeInterfaces.td"
include "BROX/BROXDialect/BROXAttrs.td"
include "BROX/BROXDialect/BROXTypes.td"
include "BROX/BROXDialect/BROXOpInterfaces.td"
include "BROX/HLCFDialect/HLCFInterfaces.td"
include "BROX/Interpreter/BytecodeInterpreterOpInterface.td"

include "mlir/Bytecode/BytecodeOpInterface.td"
include "mlir/IR/OpAsmInterface.td"
include "mlir/IR/SymbolInterfaces.td"
include "mlir/Interfaces/CallInterfaces.td"
include "mlir/Interfaces/ControlFlowInterfaces.td"
include "mlir/Interfaces/FunctionInterfaces.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class BROX_Op<string mnemonic, list<Trait> traits = []>
    : Op<BROX_Dialect, mnemonic, traits>;

// Operands and results that may be anything but an LLVM token.
def BROX_NonTokenType
    : Type<CPred<"!::llvm::isa<::mlir::LLVM::LLVMTokenType>($_self)">,
           "any non-token type">;

#endif // BROX_BROXDIALECT_BROXOPBASE_TD
