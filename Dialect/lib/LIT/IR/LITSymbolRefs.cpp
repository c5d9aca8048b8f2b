//===- LITSymbolRefs.cpp - Names of lit declarations from outside ---------===//

#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "llvm/ADT/SmallVector.h"

#include <algorithm>

using namespace mlir;

// Collects names from `op` outward and reverses them, so `f` in `S` in a module named `M` gives
// `@M::@S::@f`. The walk ends at the first parent that is no symbol or has no name: with an
// unnamed module the result is `@S::@f`.
SymbolRefAttr Q::BROX::LIT::getFullyResolvedSymbolRef(SymbolOpInterface op) {
  llvm::SmallVector<FlatSymbolRefAttr, 4> names;
  auto symName = [](Operation *symbol) {
    return symbol->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
  };
  for (Operation *current = op; current;) {
    StringAttr name = symName(current);
    if (!name)
      break;
    names.push_back(FlatSymbolRefAttr::get(name));
    current = current->getParentOp();
    if (current && !isa<SymbolOpInterface>(current))
      break;
  }
  // Only an `op` without a name of its own gets here.
  if (names.empty())
    return {};
  std::reverse(names.begin(), names.end());
  return SymbolRefAttr::get(names.front().getAttr(),
                            llvm::ArrayRef(names).drop_front());
}
