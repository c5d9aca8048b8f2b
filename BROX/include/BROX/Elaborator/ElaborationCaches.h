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

#include "Dialect/Interp/IR/FunctionIRBytecode.h"
#include "Dialect/Interp/IR/InterpreterCache.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Region.h"
#include "mlir/Support/ThreadLocalCache.h"
#include "llvm/ADT/DenseMap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace Q::BROX {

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
    /// so the next call translates again. `optimize` asks for the body to
    /// be optimised privately first; the optimisations it would run do not
    /// exist yet, so the body is translated as it stands.
    SmartVariant<ErrorTree, FunctionIRBytecode *>
    compileIfNecessary(mlir::Region &body, TargetInfoAttr target,
                       bool optimize);

    bool isDone() const { return isCompiled.load(); }

  private:
    std::optional<FunctionIRBytecode> bytecode;
    std::mutex mutex;
    // Set only after `bytecode` holds its value: readers that see it set
    // take the bytecode without the lock.
    std::atomic<bool> isCompiled{false};
  };

  mlir::Region *region = nullptr;
  std::shared_ptr<CompiledRegion> compiled;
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

  TargetInfoAttr getTargetInfo() const { return targetInfo; }
  bool getOptimizeInterpret() const { return optimizeInterpret; }

private:
  using RegionMap = llvm::DenseMap<mlir::Region *, ConcreteFunction>;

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

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ELABORATIONCACHES_H
