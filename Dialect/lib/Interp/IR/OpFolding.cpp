//===- OpFolding.cpp - Running operations through their folders -----------===//

#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/IR/OperationSupport.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;

// Runs an operation's own folder on constant operands and turns its answer into one attribute per
// result. Each failure, whether the folder declines, gives too few answers or names a value the
// caller's lookup cannot resolve, goes through the same report, which prints the operation with
// its attributes and operands. The caller supplies the buffers and the lookup, so no state is kept
// here between calls.
ErrorTree Q::reportFoldError(mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute> operands,
                             const llvm::Twine &prefix,
                             const llvm::Twine &suffix) {
  llvm::SmallString<128> text;
  // This stream writes straight into `text` without buffering, so `text` is complete below without
  // a flush.
  llvm::raw_svector_ostream os(text);
  os << prefix << op->getName().getStringRef();
  llvm::ArrayRef<mlir::NamedAttribute> attrs = op->getAttrs();
  if (!attrs.empty()) {
    os << '{';
    llvm::interleave(
        attrs, os,
        [&](mlir::NamedAttribute attr) {
          os << attr.getName().getValue() << ": " << attr.getValue();
        },
        ", ");
    os << '}';
  }
  os << '(';
  llvm::interleave(
      operands, os,
      [&](mlir::Attribute value) {
        // A null operand has no known constant; the placeholder keeps the later operands in their
        // printed positions.
        if (value)
          os << value;
        else
          os << "<<unknown>>";
      },
      ", ");
  os << ')' << suffix;
  if (op->getName().getStringRef() == "pop.inline_asm")
    os << "\n\nNote: Inline assembly cannot be evaluated at compile time. "
       << "Inline assembly contains hardware-specific instructions that can "
       << "only execute at runtime on the target hardware.";
  return ErrorTree(op->getLoc(), Error(llvm::Twine(text)));
}

// On success `results` holds the attributes in result order, and stays empty for an operation
// without results. After a failure it may hold only the first few, so callers must check the
// returned status before reading it.
ErrorTreeOrSuccess Q::foldToAttributes(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
    llvm::SmallVectorImpl<mlir::OpFoldResult> &scratch,
    llvm::SmallVectorImpl<mlir::Attribute> &results,
    llvm::function_ref<mlir::Attribute(mlir::Value)> lookupValue) {
  scratch.clear();
  results.clear();
  if (mlir::failed(op->fold(operands, scratch)))
    return reportFoldError(op, operands, "failed to fold operation ", "");
  unsigned numResults = op->getNumResults();
  // An empty answer means the folder rewrote the operation in place, which
  // gives no constant to continue with.
  if (scratch.size() < numResults)
    return reportFoldError(op, operands, "failed to fold operation ",
                           "; its folder gave no constant result");
  for (unsigned i = 0; i < numResults; ++i) {
    if (auto attr = llvm::dyn_cast<mlir::Attribute>(scratch[i])) {
      results.push_back(attr);
      continue;
    }
    // A folder may answer with an existing value, as when x + 0 folds to x. With answers {7, x}, 7
    // is pushed as it is and x goes through the lookup; a null there fails the whole fold.
    mlir::Attribute value = lookupValue(llvm::cast<mlir::Value>(scratch[i]));
    if (!value)
      return reportFoldError(op, operands, "failed to fold operation ",
                             "; its folder answered with a value that has no "
                             "compile-time value here");
    results.push_back(value);
  }
  return SuccessType();
}
