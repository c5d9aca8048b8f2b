//===- CallableLookup.cpp - Callees of compile-time calls -----------------===//

#include "BROX/Evaluation/CallableLookup.h"

#include "Dialect/BROX/IR/BROXOps.h"

using namespace mlir;
using namespace Q;

// Finds the body that a compile-time call runs, accepting only functions and generators whose
// first region is not empty. The second result is the op for a generator and null for a plain
// function.
ErrorOr<std::pair<Region *, Operation *>>
Q::BROX::findCallable(ModuleOp module, SymbolTableCollection &symbolTables,
                      SymbolRefAttr symbol) {
  Operation *found = symbolTables.lookupSymbolIn(module, symbol);
  if (!found || !isa<FuncOp, GeneratorOp>(found) || found->getRegion(0).empty())
    return Error("no function body for '" +
                 symbol.getRootReference().getValue() + "'");
  return std::make_pair(&found->getRegion(0),
                        isa<GeneratorOp>(found) ? found : nullptr);
}
