//===- EscapingReferences.cpp - References bound outside a value ----------===//

#include "BROX/Elaborator/EscapingReferences.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace mlir;
using namespace Q::BROX;

template <typename T> bool ReferenceFreeValues::containsValue(T value) {
  // Leaves are never searched, so what they hold is never found either.
  if (!value || detail::isParameterLeaf(value))
    return true;
  const void *key = value.getAsOpaquePointer();
  if (auto it = known.find(key); it != known.end())
    return it->second;
  bool free = true;
  if constexpr (std::is_base_of_v<Attribute, T>)
    free = !isa<ParamIndexRefAttr>(value);
  if (free)
    value.walkImmediateSubElements(
        [&](Attribute sub) { free = free && contains(sub); },
        [&](Type sub) { free = free && contains(sub); });
  // Inserted after the parts: their entries may have moved the table.
  known.try_emplace(key, free);
  return free;
}

template bool ReferenceFreeValues::containsValue(Attribute);
template bool ReferenceFreeValues::containsValue(Type);

Attribute EscapingReferenceFinder::tryReplace(Attribute attr, uint64_t depth) {
  auto ref = dyn_cast<ParamIndexRefAttr>(attr);
  if (!ref || ref.getDepth() < depth)
    return nullptr;
  foundEscaping = true;
  return attr;
}

bool Q::BROX::hasEscapingReference(Attribute attr, ReferenceFreeValues *free) {
  EscapingReferenceFinder finder(free);
  (void)finder.replace(attr);
  return finder.found();
}
