//===- MLIRUtils.h - Small MLIR helpers -------------------------*- C++ -*-===//
//
// Resource attributes over private copies of byte blobs, fresh symbol names,
// flattened symbol references, the C identifier test, a walker with separate
// callbacks for operations, regions and blocks, and the check of operand
// types. None of them keeps state between calls.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_MLIRUTILS_H
#define SUPPORT_COMPILER_MLIRUTILS_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/TypeRange.h"
#include "mlir/IR/Visitors.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/LogicalResult.h"

#include <functional>
#include <string>

namespace Q {

/// A tensor<N x ui8> resource attribute over a mutable copy of `data`,
/// registered with the builtin dialect's blob manager under `name`, or under a
/// unique variant of it when the name is taken.
mlir::DenseResourceElementsAttr createResourceAttr(mlir::MLIRContext *context,
                                                   llvm::ArrayRef<char> data,
                                                   const llvm::Twine &name);

/// `name` when `symbolTable` does not know it, else the first of
/// "<name>_<counter>" that it does not know. The counter is the caller's and
/// goes on counting across calls, so it is incremented once per candidate
/// tried.
std::string getUniqueSymbolName(std::string name,
                                mlir::SymbolTable &symbolTable,
                                unsigned &counter);

/// The root name followed by each nested name, joined by "::".
std::string getFlattenedSymbolName(mlir::SymbolRefAttr symbolRef);

/// Whether `text` is a non-empty run of "_", ASCII letters and digits that
/// does not start with a digit.
bool isCIdentifier(llvm::StringRef text);

/// Walks operations, regions and blocks in pre-order, asking the callback of
/// each element's kind first. An empty callback counts as advance. Skip
/// leaves out the element's contents; interrupt ends the whole walk. The
/// element after the one being walked is read first, so a callback may erase
/// the element it is given.
class OpRegionBlockWalker {
public:
  std::function<mlir::WalkResult(mlir::Operation *)> opCallback;
  std::function<mlir::WalkResult(mlir::Region *)> regionCallback;
  std::function<mlir::WalkResult(mlir::Block *)> blockCallback;

  mlir::WalkResult walk(mlir::Operation *op);
  mlir::WalkResult walk(mlir::Region *region);
  mlir::WalkResult walk(mlir::Block *block);
};

/// Reports, as an error of `op`, the first way in which its operands do not
/// match `expectedTypes`: their count, or the type of one of them.
llvm::LogicalResult checkOperandTypes(mlir::Operation *op,
                                      mlir::TypeRange expectedTypes);

} // namespace Q

#endif // SUPPORT_COMPILER_MLIRUTILS_H
