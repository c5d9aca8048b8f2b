//===- CheckLifetimesState.h - State of the lifetime check ------*- C++ -*-===//
//
// The lifetime check reads the struct, trait and function declarations of
// the whole module from many threads at once: `WholeProgramState` is built
// once before the threads start and never changes. Each thread keeps its
// own `PerThreadCache`, so the caches in it need no locks.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_CHECKLIFETIMESSTATE_H
#define DIALECT_LIT_TRANSFORMS_CHECKLIFETIMESSTATE_H

#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/DenseMap.h"

#include <cstdint>

namespace Q::BROX::LIT {

struct StructInfo {
  StructDeclOp decl;
  /// The struct's first conformance to the standard library's
  /// `Deinitable`, or null.
  mlir::Operation *deinitConformance = nullptr;
};

struct WholeProgramState {
  /// Keyed by fully resolved symbol references.
  llvm::DenseMap<mlir::SymbolRefAttr, StructInfo> structMap;
  llvm::DenseMap<mlir::SymbolRefAttr, FnOp> fnMap;
  llvm::DenseMap<mlir::SymbolRefAttr, TraitDeclOp> traitMap;
  /// `__deinit__` of the standard library's `Deinitable`; null when the
  /// module has none.
  FnOp deinitMethod;
};

struct PerThreadCache {
  PerThreadCache(const WholeProgramState &state, mlir::Operation *module,
                 mlir::SymbolTableCollection &symbolTables)
      : typeInfo(state, module, symbolTables) {}

  TypeDeclInfo typeInfo;
  CachedOriginFinder originFinder;
  /// Numbers the temporaries of destructor calls; restarts per function.
  uint64_t dtorTempCounter = 0;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_CHECKLIFETIMESSTATE_H
