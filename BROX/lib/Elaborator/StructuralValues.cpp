//===- StructuralValues.cpp - Values without their data -------------------===//

#include "BROX/Elaborator/StructuralValues.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"

#include <type_traits>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// Counts each part `replacer` asks about: added first, it is tried last,
/// and the replacer asks about a part only once.
static void countVisits(AttrTypeReplacer &replacer,
                        std::atomic<size_t> &numVisited) {
  replacer.addReplacement([&numVisited](Attribute) -> std::optional<Attribute> {
    numVisited.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  });
  replacer.addReplacement([&numVisited](Type) -> std::optional<Type> {
    numVisited.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  });
}

/// Empties every text value: names inside types are strings too, and a
/// growing type repeats them.
static void emptyTexts(AttrTypeReplacer &replacer) {
  replacer.addReplacement([](StringAttr text) -> std::optional<Attribute> {
    if (!isa<StringType>(text.getType()))
      return std::nullopt;
    return StringAttr::get("", text.getType());
  });
}

StructuralValues::StructuralValues() {
  countVisits(replacer, numVisited);
  emptyTexts(replacer);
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

WrittenValues::WrittenValues() {
  countVisits(names, numVisited);
  names.addReplacement([](TypeInstanceRefAttr ref) -> std::optional<Attribute> {
    return TypeInstanceRefAttr::get(
        FlatSymbolRefAttr::get(ref.getContext(), "_"), ref.getType());
  });
  emptyTexts(names);
  representations.addReplacement(
      [](TypeParamAttr value) -> std::optional<Attribute> {
        if (value.hasIdenticalRepresentation())
          return std::nullopt;
        return TypeParamAttr::get(value.getTypeValue(), value.getTypeValue(),
                                  value.getType());
      });
}

template <typename T>
const llvm::SmallVector<Attribute, 0> &WrittenValues::collectNamed(T element) {
  const void *key = element.getAsOpaquePointer();
  if (auto found = namedIn.find(key); found != namedIn.end())
    return found->second;
  numVisited.fetch_add(1, std::memory_order_relaxed);
  llvm::SmallSetVector<Attribute, 4> inside;
  auto addAll = [&](const llvm::SmallVector<Attribute, 0> &more) {
    inside.insert(more.begin(), more.end());
  };
  TypeInstanceRefAttr ref;
  if constexpr (std::is_same_v<T, Attribute>)
    ref = dyn_cast<TypeInstanceRefAttr>(element);
  if (ref) {
    // Written `_`: of the reference, only its type is walked further.
    inside.insert(ref);
    addAll(collectNamed(ref.getType()));
  } else {
    element.walkImmediateSubElements(
        [&](Attribute inner) { addAll(collectNamed(inner)); },
        [&](Type inner) { addAll(collectNamed(inner)); });
  }
  return namedIn.try_emplace(key, inside.takeVector()).first->second;
}

TypedAttr WrittenValues::write(TypedAttr value,
                               llvm::SetVector<Attribute> &named) {
  std::lock_guard<std::mutex> holding(lock);
  for (Attribute ref : collectNamed(Attribute(value)))
    named.insert(ref);
  return cast<TypedAttr>(representations.replace(names.replace(value)));
}
