//===- BROXOpsSupport.h - Helpers of the brox operations --------*- C++ -*-===//
//
// What the hand-written parts of several operation families share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_BROXOPS_BROXOPSSUPPORT_H
#define BROX_LIB_BROXDIALECT_BROXOPS_BROXOPSSUPPORT_H

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXParseSupport.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"

namespace Q::BROX::detail {

/// An interpreter hook's failure: the message at the operation's location.
ErrorTree opError(mlir::Operation *op, const llvm::Twine &message);

/// The concrete interpreter hook of an operation that exists only in
/// parametric code: reaching it means the IR was not elaborated, which is
/// reported as "cannot interpret <op> in concrete code".
ErrorTreeOrSuccess cannotInterpretInConcreteCode(mlir::Operation *op);

/// The value of an interpreted op's first operand; null when it has none.
inline mlir::Attribute firstOperand(llvm::ArrayRef<mlir::Attribute> operands) {
  return operands.empty() ? mlir::Attribute() : operands.front();
}

/// Reads the optional attribute dictionary of a custom form that writes
/// `written` elsewhere, rejects those names in it and checks the inherent
/// entries it still holds against their constraints, as the generated
/// parsers do.
mlir::ParseResult parseCheckedAttrDict(mlir::OpAsmParser &parser,
                                       mlir::OperationState &result,
                                       llvm::ArrayRef<llvm::StringRef> written);

/// The function-interface body check: the entry block takes the signature's
/// inputs. A body without a block has nothing to compare and passes.
mlir::LogicalResult verifyEntryBlockMatches(mlir::Operation *op,
                                            mlir::Region &body,
                                            mlir::FunctionType signature);

} // namespace Q::BROX::detail

#endif // BROX_LIB_BROXDIALECT_BROXOPS_BROXOPSSUPPORT_H
