//===- SROALeafReplacer.cpp - Debug expressions of split aggregates ------===//

#include "BROX/Transforms/SROALeafReplacer.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPTypes.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::DebugInfo;

ErrorOr<mlir::Type> SROALeafReplacer::aggregateElementType(mlir::Type type,
                                                           unsigned index) {
  if (auto structType = llvm::dyn_cast<StructType>(type)) {
    std::optional<llvm::SmallVector<mlir::Type>> elements =
        structType.getElementTypes();
    if (!elements)
      return Error("expected struct type to have resolved element types");
    if (index >= elements->size())
      return Error(llvm::Twine("element index ") + llvm::Twine(index) +
                   " is out of range of a struct of " +
                   llvm::Twine(elements->size()) + " element(s)");
    return (*elements)[index];
  }
  if (auto arrayType = llvm::dyn_cast<POP::ArrayType>(type))
    return arrayType.getElementType();
  return Error("expected ir type to be a struct or array type");
}

ErrorOr<DIExprAttr> SROALeafReplacer::directLeafConversion(mlir::Type type,
                                                           unsigned index) {
  ErrorOr<mlir::Type> element = aggregateElementType(type, index);
  if (!element)
    return element.takeError();
  return DIExprAttr(DIAggregatesIntoExprAttr::get(
      DIIRValueExprAttr::get(*element), index, type));
}

ErrorOr<DIExprAttr> SROALeafReplacer::indirectLeafConversion(mlir::Type type,
                                                             unsigned index) {
  auto pointer = llvm::dyn_cast<PointerType>(type);
  if (!pointer)
    return Error("expected ir type to be a pointer type");
  mlir::Type aggregate = pointer.getElementType();
  ErrorOr<mlir::Type> element = aggregateElementType(aggregate, index);
  if (!element)
    return element.takeError();
  // The per-element slots are plain pointers in address space 0.
  auto elementPointer = PointerType::get(*element, 0, false);
  DIExprAttr field =
      DIDerefExprAttr::get(DIIRValueExprAttr::get(elementPointer), *element);
  return DIRefOfExprAttr::get(
      DIAggregatesIntoExprAttr::get(field, index, aggregate), type);
}
