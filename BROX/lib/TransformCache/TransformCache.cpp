//===- TransformCache.cpp - Lookup, compute, store, apply -----------------===//

#include "BROX/TransformCache/TransformCache.h"

#include "Support/CacheLog.h"
#include "Support/XXHash128.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Location.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <cassert>
#include <memory>
#include <numeric>
#include <vector>

using namespace Q;
using namespace Q::Cache;
using Korvo::AnyAsyncValueRef;
using Korvo::AsyncValueRef;
using Korvo::EncodedDiagnostic;
using OptionalBuffer = BlobCacheBackend::OptionalBuffer;

std::string TransformCacheKey::hashKey(RCRef<Buffer> key) {
  return computeXXH128HexDigest(key->getBuffer());
}

void Q::Cache::Detail::mapLocations(
    mlir::Operation *op,
    llvm::function_ref<mlir::Location(mlir::Location)> map) {
  op->walk([&](mlir::Operation *nested) {
    nested->setLoc(map(nested->getLoc()));
    for (mlir::Region &region : nested->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          argument.setLoc(map(argument.getLoc()));
  });
}

namespace {

/// The walk of `appendFileLineColLocations` over the builtin kinds of
/// location, whose parts it knows; false, with `out` partly filled, at any
/// other kind.
bool appendKnownPlaces(mlir::Location location,
                       llvm::SmallVectorImpl<mlir::FileLineColLoc> &out,
                       llvm::SmallPtrSetImpl<const void *> &seen) {
  if (!seen.insert(location.getAsOpaquePointer()).second)
    return true;
  if (llvm::isa<mlir::FileLineColRange>(location)) {
    if (mlir::isStrictFileLineColLoc(location))
      out.push_back(llvm::cast<mlir::FileLineColLoc>(location));
    return true;
  }
  if (llvm::isa<mlir::UnknownLoc>(location))
    return true;
  if (auto name = llvm::dyn_cast<mlir::NameLoc>(location))
    return appendKnownPlaces(name.getChildLoc(), out, seen);
  if (auto call = llvm::dyn_cast<mlir::CallSiteLoc>(location))
    return appendKnownPlaces(call.getCallee(), out, seen) &&
           appendKnownPlaces(call.getCaller(), out, seen);
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(location)) {
    // Metadata that is a location is walked too; that is left to the
    // general walk.
    if (llvm::isa_and_present<mlir::LocationAttr>(fused.getMetadata()))
      return false;
    for (mlir::Location part : fused.getLocations())
      if (!appendKnownPlaces(part, out, seen))
        return false;
    return true;
  }
  return false;
}

} // namespace

void Q::Cache::Detail::appendFileLineColLocations(
    mlir::Location location, llvm::SmallVectorImpl<mlir::FileLineColLoc> &out) {
  // Most operations have one place of their own: that needs no walk.
  if (llvm::isa<mlir::FileLineColRange>(location)) {
    if (mlir::isStrictFileLineColLoc(location))
      out.push_back(llvm::cast<mlir::FileLineColLoc>(location));
    return;
  }
  size_t before = out.size();
  llvm::SmallPtrSet<const void *, 8> seen;
  if (appendKnownPlaces(location, out, seen))
    return;
  out.resize(before);
  location->walk([&](mlir::Location nested) {
    if (mlir::isStrictFileLineColLoc(nested))
      out.push_back(llvm::cast<mlir::FileLineColLoc>(nested));
    return mlir::WalkResult::advance();
  });
}

void Q::Cache::Detail::forEachDefinedValue(
    mlir::Operation *op, llvm::function_ref<void(mlir::Value)> fn) {
  op->walk([&](mlir::Operation *nested) {
    for (mlir::Value result : nested->getResults())
      fn(result);
    for (mlir::Region &region : nested->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          fn(argument);
  });
}

void Q::Cache::Detail::sortUseLists(mlir::Operation *op) {
  // Owners in one block are ordered by the block's own numbering; owners in
  // different blocks by a walk of `op`, numbered on the first need: most
  // values have one use, and most of the rest have all of theirs in a block.
  llvm::DenseMap<mlir::Operation *, unsigned> walkOrder;
  auto walkIndex = [&](mlir::Operation *owner) {
    if (walkOrder.empty())
      op->walk([&](mlir::Operation *nested) {
        walkOrder.try_emplace(nested, walkOrder.size());
      });
    return walkOrder.lookup(owner);
  };
  // The order is the one building an operation leaves, each new use in
  // front: the last owner's uses first, its last operand first. Lists made
  // in order then need no work.
  auto before = [&](mlir::OpOperand *a, mlir::OpOperand *b) {
    mlir::Operation *first = a->getOwner(), *second = b->getOwner();
    if (first == second)
      return a->getOperandNumber() > b->getOperandNumber();
    if (first->getBlock() == second->getBlock())
      return second->isBeforeInBlock(first);
    return walkIndex(first) > walkIndex(second);
  };
  llvm::SmallVector<mlir::OpOperand *, 8> uses;
  // The current positions of the uses in their new order, and the new
  // position of each use in its current one.
  llvm::SmallVector<unsigned, 8> order;
  llvm::SmallVector<unsigned, 8> indices;
  auto sort = [&](mlir::Value value) {
    if (value.use_empty() || value.hasOneUse())
      return;
    uses.clear();
    for (mlir::OpOperand &use : value.getUses())
      uses.push_back(&use);
    if (llvm::is_sorted(uses, before))
      return;
    order.resize(uses.size());
    std::iota(order.begin(), order.end(), 0u);
    llvm::stable_sort(order, [&](unsigned a, unsigned b) {
      return before(uses[a], uses[b]);
    });
    indices.resize(uses.size());
    for (auto [position, current] : llvm::enumerate(order))
      indices[current] = position;
    value.shuffleUseList(indices);
  };
  forEachDefinedValue(op, sort);
}

llvm::LogicalResult
Q::Cache::writeOperationToCacheKey(mlir::Operation *op,
                                   const RCRef<WriteableBuffer> &buffer) {
  // Bytecode records the order of each value's uses, which rewrites leave
  // as they happen to: the same operation computed and read back from the
  // cache may differ in it alone. The key is written with every use-list in
  // one order, which no later step depends on.
  Detail::sortUseLists(op);
  // The locations are set aside and put back in the same walk order, which
  // costs a fraction of copying the whole operation and erasing the copy.
  std::vector<mlir::Location> locations;
  mlir::Location unknown = mlir::UnknownLoc::get(op->getContext());
  Detail::mapLocations(op, [&](mlir::Location location) {
    locations.push_back(location);
    return unknown;
  });
  llvm::LogicalResult written = mlir::writeBytecodeToFile(
      op, *buffer, mlir::BytecodeWriterConfig(Detail::kBytecodeProducer));
  size_t next = 0;
  Detail::mapLocations(op, [&](mlir::Location) { return locations[next++]; });
  assert(next == locations.size() && "the operation changed while written");
  return written;
}

namespace {

/// Everything one general-form transformation needs across its steps.
struct TransformRun {
  Korvo::EncodedLocation location;
  RCRef<BlobCache<TransformCacheKey>> cache;
  RCRef<WriteableBuffer> key;
  TransformComputeFn compute;
  TransformDecodeFn decode;
  bool failOnInsertError;
  std::string *keyText;
  Korvo::CompactCPUDevicePtr device;
  /// Indirect; resolved to the outcome of decode or compute.
  AnyAsyncValueRef result;

  void fail(const EncodedDiagnostic &diagnostic) {
    result.copy().setToError(Cache::Detail::copyDiagnostic(diagnostic));
  }
};

llvm::raw_ostream &log() { return cacheLog("fs"); }

/// Computes, stores and then resolves the result to the computation.
/// `lookup` is the available miss that the computation waits for. With
/// `replace`, the store writes over an entry that is still intact.
void computeAndStore(std::shared_ptr<TransformRun> run,
                     AsyncValueRef<OptionalBuffer> lookup, bool replace) {
  if (run->keyText)
    run->keyText->clear();
  // Grown as it is written, not reserved: the value lives on in the cache's
  // memory and often in its user (a session's JIT keeps every archive), so
  // room it never fills would stay taken for good, once per cell.
  auto value = RCRef<WriteableBuffer>::create();
  AnyAsyncValueRef computed = run->compute(value.copy(), std::move(lookup));
  computed.andThenSync([run, value = std::move(value),
                        computed = computed.copy(), replace]() mutable {
    if (const EncodedDiagnostic *diagnostic =
            computed.getDiagnosticIfPresent()) {
      run->fail(*diagnostic);
      return;
    }
    RCRef<Buffer> key(run->key.copy());
    AsyncValueRef<std::string> stored =
        replace
            ? run->cache->replace(run->device, std::move(key),
                                  RCRef<Buffer>(std::move(value)), std::nullopt)
            : run->cache->insert(run->device, std::move(key),
                                 RCRef<Buffer>(std::move(value)), std::nullopt);
    std::move(stored).andThenSync(
        [run, computed = std::move(computed)](
            AsyncValueRef<std::string> stored) mutable {
          if (const EncodedDiagnostic *diagnostic =
                  stored.getDiagnosticIfPresent()) {
            if (run->failOnInsertError) {
              run->fail(*diagnostic);
              return;
            }
            log() << "cachedTransform: store failed, keeping the computed "
                     "result: "
                  << diagnostic->getMessage().get() << "\n";
          } else if (run->keyText) {
            *run->keyText = stored.get();
          }
          run->result.resolveIndirect(std::move(computed));
        });
  });
}

} // namespace

AnyAsyncValueRef
Q::Cache::cachedTransform(Korvo::EncodedLocation location,
                          const RCRef<BlobCache<TransformCacheKey>> &cache,
                          AnyAsyncValueRef dependency,
                          RCRef<WriteableBuffer> key,
                          TransformComputeFn compute, TransformDecodeFn decode,
                          bool failOnInsertError, std::string *keyText) {
  Korvo::CompactCPUDevicePtr device = dependency.getCPUDevice();
  auto run = std::make_shared<TransformRun>(
      TransformRun{std::move(location), cache.copy(), std::move(key),
                   std::move(compute), std::move(decode), failOnInsertError,
                   keyText, device, AnyAsyncValueRef::createIndirect(device)});
  AnyAsyncValueRef result = run->result.copy();

  // A lookup that fails is a miss: the cache must never be the reason a
  // compilation fails.
  auto lookup = AsyncValueRef<OptionalBuffer>::allocate(device);
  std::move(dependency)
      .andThenSync([run, lookup = lookup.copy()](AnyAsyncValueRef) mutable {
        AsyncValueRef<OptionalBuffer> found =
            run->cache->find(run->device, RCRef<Buffer>(run->key.copy()),
                             run->location.copy(), run->keyText);
        std::move(found).andThenSync(
            [lookup = std::move(lookup)](
                AsyncValueRef<OptionalBuffer> found) mutable {
              if (const EncodedDiagnostic *diagnostic =
                      found.getDiagnosticIfPresent()) {
                log()
                    << "cachedTransform: lookup failed, treating it as a miss: "
                    << diagnostic->getMessage().get() << "\n";
                Cache::Detail::setAvailable(std::move(lookup), std::nullopt);
                return;
              }
              Cache::Detail::setAvailable(std::move(lookup), found.get());
            });
      });

  std::move(lookup).andThenSync(
      [run](AsyncValueRef<OptionalBuffer> lookup) mutable {
        if (!lookup->has_value()) {
          computeAndStore(std::move(run), std::move(lookup),
                          /*replace=*/false);
          return;
        }
        AnyAsyncValueRef decoded = run->decode((*lookup)->copy());
        std::move(decoded).andThenSync([run](AnyAsyncValueRef decoded) mutable {
          if (const EncodedDiagnostic *diagnostic =
                  decoded.getDiagnosticIfPresent()) {
            // Whatever is wrong with the stored value, computing again gives a
            // good one. The entry around it is intact, so a plain insertion
            // would keep it and every later process would compute again.
            log()
                << "cachedTransform: cached value cannot be applied, computing "
                   "again: "
                << diagnostic->getMessage().get() << "\n";
            auto miss = AsyncValueRef<OptionalBuffer>::createReady(run->device);
            computeAndStore(std::move(run), std::move(miss),
                            /*replace=*/true);
            return;
          }
          run->result.resolveIndirect(std::move(decoded));
        });
      });
  return result;
}
