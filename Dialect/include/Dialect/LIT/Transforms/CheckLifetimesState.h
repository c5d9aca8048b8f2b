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

/// Whether values of a type may hold one kind of value (a running task, a
/// coroutine not started yet), asked once per type for a thread's whole
/// run: every function asks again about the types it shares with others.
/// Only answers found without meeting a struct still in progress are kept,
/// since those do not depend on the order of the questions.
struct HeldTypeMemo {
  llvm::DenseMap<mlir::Type, bool> holding;
  llvm::DenseMap<mlir::Type, bool> mentioning;
  /// The structs whose fields were asked: the work the answers took.
  uint64_t structsOpened = 0;
};

struct PerThreadCache {
  PerThreadCache(const WholeProgramState &state, mlir::Operation *module,
                 mlir::SymbolTableCollection &symbolTables)
      : typeInfo(state, module, symbolTables) {}

  TypeDeclInfo typeInfo;
  CachedOriginFinder originFinder;
  HeldTypeMemo taskHolders;
  HeldTypeMemo coroutineHolders;
  /// Numbers the temporaries of destructor calls; restarts per function.
  uint64_t dtorTempCounter = 0;
};

/// Whether a value of `type` may hold a running task of the standard
/// library, asked as one function's scan asks it: answers `memo` kept from
/// earlier scans are reused and the new ones join them.
bool mayHoldRunningTask(mlir::Type type, const TypeDeclInfo &info,
                        HeldTypeMemo &memo);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_CHECKLIFETIMESSTATE_H
