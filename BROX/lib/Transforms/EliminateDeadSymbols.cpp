//===- EliminateDeadSymbols.cpp - Erase unreachable top-level symbols -----===//

#include "BROX/Transforms/Passes.h"

#include "BROX/TransformUtils/SlicingUtils.h"
#include "IR/Support/EraseNest.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "llvm/ADT/STLExtras.h"

namespace Q::BROX {
#define GEN_PASS_DEF_ELIMINATEDEADSYMBOLS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Collects the set of used symbols once, then makes a single pass over the module's top-level
// operations, erasing symbols outside that set and keeping the cached symbol table in step.
struct EliminateDeadSymbolsPass
    : BROX::impl::EliminateDeadSymbolsBase<EliminateDeadSymbolsPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    llvm::DenseSet<StringAttr> used = getUsedSymbols(symbols, module);
    uint64_t erased = 0;
    // The iterator advances before the body runs, so erasing the current operation does not
    // invalidate the loop.
    for (Operation &op :
         llvm::make_early_inc_range(module.getBody()->getOperations())) {
      auto name =
          op.getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
      if (!name || !isa<SymbolOpInterface>(op) || used.contains(name))
        continue;
      // A dead function's body may nest as deep as an elif chain's arms.
      symbols.remove(&op);
      // Removal from the table must come first: it reads the operation's name, and a leftover
      // entry would dangle.
      Q::eraseNest(&op);
      ++erased;
    }
    numErased = erased;
    // Holds only because each erased symbol also left the cached table.
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createEliminateDeadSymbols() {
  return std::make_unique<EliminateDeadSymbolsPass>();
}
