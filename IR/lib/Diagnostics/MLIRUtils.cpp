//===- MLIRUtils.cpp - Small MLIR helpers ---------------------------------===//

#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MemAlloc.h"

#include <cstring>

using namespace Q;

namespace {
// Used both to allocate the buffer and to describe the blob. The blob hands its alignment back to
// the deallocator, so the two must agree.
constexpr size_t kBlobAlignment = 8;
} // namespace

// Copies `data` into a blob held by the context's resource manager, so the caller may free its
// buffer after the call. If `name` is already taken, the manager picks a variant of it, so the key
// should be read from the returned attribute's handle.
mlir::DenseResourceElementsAttr
Q::createResourceAttr(mlir::MLIRContext *context, llvm::ArrayRef<char> data,
                      const llvm::Twine &name) {
  auto byteType =
      mlir::IntegerType::get(context, 8, mlir::IntegerType::Unsigned);
  // One unsigned 8-bit element per byte: 3 bytes give tensor<3xui8>.
  auto type = mlir::RankedTensorType::get({static_cast<int64_t>(data.size())},
                                          byteType);

  auto *copy =
      static_cast<char *>(llvm::allocate_buffer(data.size(), kBlobAlignment));
  // An empty ArrayRef may hold a null pointer, which memcpy must not be given even for a size of
  // zero.
  if (!data.empty())
    std::memcpy(copy, data.data(), data.size());
  // From here the blob owns `copy` and releases it through llvm::deallocate_buffer, the
  // counterpart of the allocation above.
  mlir::AsmResourceBlob blob(llvm::ArrayRef<char>(copy, data.size()),
                             kBlobAlignment, llvm::deallocate_buffer,
                             /*dataIsMutable=*/true);

  mlir::DenseResourceElementsHandle handle =
      mlir::DenseResourceElementsHandle::getManagerInterface(context).insert(
          name.str(), std::move(blob));
  return mlir::DenseResourceElementsAttr::get(type, handle);
}

// With `f` and `f_0` in the table and `counter` at 0, this tries `f`, `f_0` and `f_1`, returns
// `f_1` and leaves `counter` at 2. The name is not reserved: insert the symbol before asking
// again, or the same name may come back.
std::string Q::getUniqueSymbolName(std::string name,
                                   mlir::SymbolTable &symbolTable,
                                   unsigned &counter) {
  std::string candidate = name;
  while (symbolTable.lookup(candidate))
    candidate = name + "_" + std::to_string(counter++);
  return candidate;
}

// Joins the root and the nested names, so @a::@b::@c becomes `a::b::c`.
std::string Q::getFlattenedSymbolName(mlir::SymbolRefAttr symbolRef) {
  std::string result = symbolRef.getRootReference().str();
  for (mlir::FlatSymbolRefAttr nested : symbolRef.getNestedReferences()) {
    result += "::";
    result += nested.getValue();
  }
  return result;
}

bool Q::isCIdentifier(llvm::StringRef text) {
  // Must come first, since front() needs at least one character.
  if (text.empty())
    return false;
  auto isIdentifierStart = [](char c) { return c == '_' || llvm::isAlpha(c); };
  if (!isIdentifierStart(text.front()))
    return false;
  return llvm::all_of(text.drop_front(),
                      [](char c) { return c == '_' || llvm::isAlnum(c); });
}

namespace {
/// The walk of one element of any kind: its callback, then its children.
template <typename T, typename ChildrenT>
mlir::WalkResult
walkElement(OpRegionBlockWalker &walker,
            const std::function<mlir::WalkResult(T *)> &callback, T *element,
            ChildrenT &&children) {
  // A skip leaves out this element's children only: the loop below, in the caller's frame, stops
  // for an interrupt alone and goes on to the next sibling.
  if (callback) {
    mlir::WalkResult result = callback(element);
    if (result.wasInterrupted() || result.wasSkipped())
      return result;
  }
  // The iterator advances before the child is visited, so a callback may erase the element it is
  // given. It must then return skip or interrupt, because otherwise the children of the erased
  // element are read next.
  for (auto &child : llvm::make_early_inc_range(children))
    if (walker.walk(&child).wasInterrupted())
      return mlir::WalkResult::interrupt();
  return mlir::WalkResult::advance();
}
} // namespace

mlir::WalkResult OpRegionBlockWalker::walk(mlir::Operation *op) {
  return walkElement(*this, opCallback, op, op->getRegions());
}

mlir::WalkResult OpRegionBlockWalker::walk(mlir::Region *region) {
  return walkElement(*this, regionCallback, region, *region);
}

mlir::WalkResult OpRegionBlockWalker::walk(mlir::Block *block) {
  return walkElement(*this, blockCallback, block, *block);
}

llvm::LogicalResult Q::checkOperandTypes(mlir::Operation *op,
                                         mlir::TypeRange expectedTypes) {
  unsigned numOperands = op->getNumOperands();
  // The counts are compared first because llvm::enumerate requires ranges of equal length.
  if (numOperands != expectedTypes.size())
    return op->emitOpError("expected ")
           << expectedTypes.size() << " operands, but given " << numOperands;
  for (auto [index, operand, expected] :
       llvm::enumerate(op->getOperands(), expectedTypes)) {
    // MLIR types are uniqued in their context, so this compares identity. The first mismatch ends
    // the check, and the returned diagnostic converts to failure.
    if (operand.getType() != expected)
      return op->emitOpError("operand #")
             << index << " has type " << operand.getType() << " but expected "
             << expected;
  }
  return llvm::success();
}
