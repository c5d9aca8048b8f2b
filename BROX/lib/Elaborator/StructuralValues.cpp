//===- StructuralValues.cpp - Values without their data -------------------===//

#include "BROX/Elaborator/StructuralValues.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

StructuralValues::StructuralValues() {
  // Tried last, so it sees each part no other replacement takes; the
  // replacer asks about a part only once.
  replacer.addReplacement([this](Attribute) -> std::optional<Attribute> {
    numVisited.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  });
  replacer.addReplacement([this](Type) -> std::optional<Type> {
    numVisited.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  });
  replacer.addReplacement([](StringAttr text) -> std::optional<Attribute> {
    // Names inside types are strings too, and a growing type repeats them.
    if (!isa<StringType>(text.getType()))
      return std::nullopt;
    return StringAttr::get("", text.getType());
  });
  // The bytes of a blob and the pointers stored in it grow with the data;
  // the symbols its image refers to, types among them, still count. Every
  // blob of an image is emptied, so no pointer is left to address one.
  replacer.addReplacement([](MemoryBlobAttr blob) -> std::optional<Attribute> {
    MLIRContext *context = blob.getContext();
    auto empty = MemoryHandleAttr::get(
        context, blob.getHandle().getMemory().alignment, {});
    return MemoryBlobAttr::get(context, empty, blob.getKind(), {}, {},
                               blob.getAddressSpace());
  });
}

TypedAttr StructuralValues::strip(TypedAttr value) {
  std::lock_guard<std::mutex> holding(lock);
  return cast<TypedAttr>(replacer.replace(value));
}
