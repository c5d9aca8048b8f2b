//===- EraseNest.cpp - Erasing a nest in linear time ----------------------===//

#include "IR/Support/EraseNest.h"

#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/SmallVector.h"

void Q::eraseNest(mlir::Operation *root) {
  // Once no operand is left, an operation whose regions were emptied first
  // is destroyed without walking anything below it.
  root->dropAllReferences();
  llvm::SmallVector<mlir::Operation *> innermostFirst;
  root->walk<mlir::WalkOrder::PostOrder>(
      [&](mlir::Operation *op) { innermostFirst.push_back(op); });
  for (mlir::Operation *op : innermostFirst)
    op->erase();
}

void Q::clearNest(mlir::Region &region) {
  region.dropAllReferences();
  llvm::SmallVector<mlir::Operation *> innermostFirst;
  region.walk([&](mlir::Operation *op) { innermostFirst.push_back(op); });
  for (mlir::Operation *op : innermostFirst)
    op->erase();
  region.getBlocks().clear();
}
