//===- EscapingReferences.cpp - References bound outside a value ----------===//

#include "BROX/Elaborator/EscapingReferences.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace mlir;
using namespace Q::BROX;

Attribute EscapingReferenceFinder::tryReplace(Attribute attr, uint64_t depth) {
  auto ref = dyn_cast<ParamIndexRefAttr>(attr);
  if (!ref || ref.getDepth() < depth)
    return nullptr;
  foundEscaping = true;
  return attr;
}

bool Q::BROX::hasEscapingReference(Attribute attr) {
  EscapingReferenceFinder finder;
  (void)finder.replace(attr);
  return finder.found();
}
