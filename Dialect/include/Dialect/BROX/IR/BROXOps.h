//===- BROXOps.h - Operations of brox ---------------------------*- C++ -*-===//
//
// The 42 operations of the core dialect. Their classes are generated from
// BROXOps.td; the hand-written parts live beside the dialect's library.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXOPS_H
#define BROX_BROXDIALECT_BROXOPS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/CallInterfaces.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace Q {
class InterpreterState;
class ParametricInterpreterState;
} // namespace Q

#define GET_OP_CLASSES
#include "Dialect/BROX/IR/BROXOps.h.inc"

namespace Q::BROX {

/// The scope an inlined body is placed in: an `hlcf.loop` labelled
/// "inlined_cf_scope" with the given result types, created at the rewriter's
/// insertion point, and the handler that turns each return of the body into
/// an exit of that scope carrying the returned values.
std::pair<mlir::Operation *, std::function<void(mlir::Operation *)>>
createInlinedScope(mlir::RewriterBase &rewriter, mlir::Location loc,
                   mlir::TypeRange resultTypes);

/// Whether `text` holds "%arg<", "%param<" or "%type_of(" anywhere: the
/// name of a deferred operation is then the template of an operation,
/// which elaboration parses once its parameters are known.
bool isFStringTemplate(llvm::StringRef text);

/// The evaluation-frame tag under which `brox.call`'s parametric hook opens
/// its callee's scope; an interpreter that runs such a call itself opens the
/// same one.
inline constexpr int kCallFrameTag = 7;

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXOPS_H
