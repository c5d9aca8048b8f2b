//===- ElaborationCaches.h - Bytecode of elaborated bodies ------*- C++ -*-===//
//
// Node tasks on many workers call the same compile-time functions again and
// again. Each body is translated to interpreter bytecode at most once per
// elaboration, on its first call; the translation is shared by every thread
// through a map that threads read through a mirror of their own, so the
// common path takes no lock.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_ELABORATIONCACHES_H
#define BROX_ELABORATOR_ELABORATIONCACHES_H

#include "Support/ADT/Shared.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/FunctionIRBytecode.h"
#include "Dialect/Interp/IR/InterpreterCache.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Region.h"
#include "mlir/Support/ThreadLocalCache.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace Q::BROX {

class FuncOp;

/// The function a call of the symbol may have inlined into a privately
/// optimised body, or null: one whose body is final and whose calls are
/// always inlined.
using InlinableCalleeLookup =
    llvm::function_ref<mlir::Operation *(mlir::SymbolRefAttr)>;

/// The interpreter's view of one concrete function body. Copies share the
/// one translation; a default-made entry (null region) of a thread's mirror
/// has not been filled from the shared map yet.
struct ConcreteFunction {
  /// The translation of one body, made once and never undone.
  class CompiledRegion {
  public:
    CompiledRegion() = default;
    CompiledRegion(const CompiledRegion &) = delete;
    CompiledRegion &operator=(const CompiledRegion &) = delete;

    /// The bytecode of `body`, which must be the body of a `brox.func`;
    /// translated on the first call that succeeds. A failure keeps nothing,
    /// so the next call translates again. With `optimize`, what is
    /// translated is a private copy of the function, with its always-inline
    /// calls that `lookupCallee` answers inlined and then simplified; the
    /// body itself stays as it is.
    SmartVariant<ErrorTree, FunctionIRBytecode *>
    compileIfNecessary(mlir::Region &body, TargetInfoAttr target, bool optimize,
                       InlinableCalleeLookup lookupCallee = {});

    bool isDone() const { return isCompiled.load(); }
    /// The optimised copy the bytecode was made from; null without one.
    mlir::Operation *getOptimizedFunc() const { return optimizedFunc.get(); }

  private:
    // Declared before the bytecode, so destroyed after it: the bytecode's
    // records point into it.
    mlir::OwningOpRef<mlir::Operation *> optimizedFunc;
    std::optional<FunctionIRBytecode> bytecode;
    std::mutex mutex;
    // Set only after `bytecode` holds its value: readers that see it set
    // take the bytecode without the lock.
    std::atomic<bool> isCompiled{false};
  };

  mlir::Region *region = nullptr;
  std::shared_ptr<CompiledRegion> compiled;
  /// The translation of the body as written, for the repetition of a run
  /// that failed on the optimised one; only with optimisation on.
  std::shared_ptr<CompiledRegion> plain;
};

/// The interpreter cache of the elaborators: the bodies of the concrete
/// functions and instances of one elaboration, each translated once for the
/// elaboration's target.
class ElaborationBytecodeCache : public InterpreterCache {
public:
  ElaborationBytecodeCache(TargetInfoAttr targetInfo, bool optimizeInterpret)
      : targetInfo(targetInfo), optimizeInterpret(optimizeInterpret) {}
  ~ElaborationBytecodeCache() override;

  /// Makes `body` known to the interpreter. A body registered before keeps
  /// its entry and whatever bytecode it has.
  void addRegion(mlir::Region &body);

  /// The bytecode of a registered body; asking for any other region is a
  /// broken invariant. The pointer lives as long as the cache.
  SmartVariant<ErrorTree, FunctionIRBytecode *>
  compileBytecode(mlir::Region &body) override;
  bool optimizesBodies() const override { return optimizeInterpret; }
  SmartVariant<ErrorTree, FunctionIRBytecode *>
  compilePlainBytecode(mlir::Region &body) override;

  TargetInfoAttr getTargetInfo() const { return targetInfo; }
  bool getOptimizeInterpret() const { return optimizeInterpret; }

protected:
  /// The function whose body a call of `symbol` in an optimised copy may
  /// take in its place (see `InlinableCalleeLookup`). This cache knows no
  /// functions: nothing is inlined.
  virtual mlir::Operation *findInlinableCallee(mlir::SymbolRefAttr symbol);

private:
  using RegionMap = llvm::DenseMap<mlir::Region *, ConcreteFunction>;

  ConcreteFunction &lookupRegion(mlir::Region &body);

  TargetInfoAttr targetInfo;
  bool optimizeInterpret;
  Shared<RegionMap> concreteRegions;
  // Entries are never removed or replaced, so a mirror entry never goes
  // stale.
  mlir::ThreadLocalCache<RegionMap> concreteRegionCache;
};

/// The results of compile-time calls by `KeyT`, shared by every worker and
/// read through a mirror of each thread's own. The first result recorded
/// for a key stays, so a mirror entry never goes stale.
template <typename KeyT> class InterpretationResults {
public:
  /// The result recorded for `key`; null when there is none yet.
  mlir::TypedAttr lookup(const KeyT &key) {
    mlir::TypedAttr &mirrored = mirror.get()[key];
    if (mirrored)
      return mirrored;
    mirrored = results.read([&](const Map &map) {
      auto found = map.find(key);
      return found == map.end() ? mlir::TypedAttr() : found->second;
    });
    return mirrored;
  }

  /// Records `value` for `key` unless a result is there already; the
  /// result that stays.
  mlir::TypedAttr record(const KeyT &key, mlir::TypedAttr value) {
    mlir::TypedAttr recorded = results.modify(
        [&](Map &map) { return map.try_emplace(key, value).first->second; });
    mirror.get()[key] = recorded;
    return recorded;
  }

  /// Makes this thread answer `value` for `key` without recording it.
  void mirrorOnly(const KeyT &key, mlir::TypedAttr value) {
    mirror.get()[key] = value;
  }

private:
  using Map = llvm::DenseMap<KeyT, mlir::TypedAttr>;
  Shared<Map> results;
  mlir::ThreadLocalCache<Map> mirror;
};

/// The reference a call site is rewritten to once its callee is concrete:
/// the callee's symbol with the call's function type and no parameter
/// values. Every call of one instance asks for the same attribute, and each
/// thread keeps the ones it made: uniquing them again costs far more than a
/// lookup. Attributes live as long as their context, so entries never dangle.
class ConcreteCalleeReferences {
public:
  SymbolConstantAttr get(mlir::StringAttr name, FuncTypeGeneratorType type);

private:
  using Key = std::pair<mlir::StringAttr, mlir::Type>;
  mlir::ThreadLocalCache<llvm::DenseMap<Key, SymbolConstantAttr>> made;
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ELABORATIONCACHES_H
