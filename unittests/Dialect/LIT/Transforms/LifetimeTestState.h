//===- LifetimeTestState.h - Declarations of a parsed test module -*- C++ -*-//
//
// The module-wide tables the lifetime check reads, filled from a module the
// test parsed, with one thread's caches over them.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_DIALECT_LIT_TRANSFORMS_LIFETIMETESTSTATE_H
#define UNITTESTS_DIALECT_LIT_TRANSFORMS_LIFETIMETESTSTATE_H

#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

#include <memory>

namespace Q::Testing {

struct LifetimeTestState {
  explicit LifetimeTestState(mlir::ModuleOp module) {
    module.walk([&](mlir::Operation *op) {
      if (auto decl = llvm::dyn_cast<BROX::LIT::StructDeclOp>(op))
        state.structMap[BROX::LIT::getFullyResolvedSymbolRef(decl)] = {decl,
                                                                       nullptr};
      else if (auto trait = llvm::dyn_cast<BROX::LIT::TraitDeclOp>(op))
        state.traitMap[BROX::LIT::getFullyResolvedSymbolRef(trait)] = trait;
    });
    cache = std::make_unique<BROX::LIT::PerThreadCache>(state, module,
                                                        symbolTables);
  }

  BROX::LIT::WholeProgramState state;
  mlir::SymbolTableCollection symbolTables;
  std::unique_ptr<BROX::LIT::PerThreadCache> cache;
};

} // namespace Q::Testing

#endif // UNITTESTS_DIALECT_LIT_TRANSFORMS_LIFETIMETESTSTATE_H
