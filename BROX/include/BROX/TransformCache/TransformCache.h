//===- TransformCache.h - Replaying transformations of MLIR -----*- C++ -*-===//
//
// A deterministic transformation of an MLIR operation is computed once and
// stored in the blob cache under a key that describes its input and itself;
// later runs with the same key apply the stored result instead. Lookup,
// computation, storage and application run asynchronously on the Korvo CPU
// device.
//
// The cache is an optimisation and never fails a compilation by itself: a
// lookup that fails, or a stored value that cannot be applied, is logged and
// treated as a miss; a store that fails is logged, and the computed result
// stands.
//
//===----------------------------------------------------------------------===//

#ifndef CACHE_TRANSFORM_TRANSFORMCACHE_H
#define CACHE_TRANSFORM_TRANSFORMCACHE_H

#include "Cache/Blob/BlobCache.h"

#include "BROX/KorvoBridge/MLIRLocationDecoder.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/EncodedDiagnostic.h"

#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Support/LogicalResult.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <functional>
#include <string>
#include <utility>

namespace Q::Cache {

/// Key texts of the transform cache: 32 lower-case hexadecimal digits of the
/// XXH3-128 digest of the key buffer.
struct TransformCacheKey {
  static std::string hashKey(RCRef<Buffer> key);
};

/// Appends the bytecode of `op` with the location of every operation and
/// block argument erased, so that moving code around does not change the
/// key. `op` is the same afterwards; no other thread may use it meanwhile.
llvm::LogicalResult
writeOperationToCacheKey(mlir::Operation *op,
                         const RCRef<WriteableBuffer> &buffer);

namespace Detail {

/// The producer text written into every cached bytecode.
inline constexpr char kBytecodeProducer[] = "MLIR24.0.0git";

/// Replaces the location of every operation nested in `op`, `op` included,
/// and of every block argument with what `map` makes of it.
void mapLocations(mlir::Operation *op,
                  llvm::function_ref<mlir::Location(mlir::Location)> map);

/// Calls `fn` with every value defined in `op`, nested operations' results
/// and block arguments included, in walk order.
void forEachDefinedValue(mlir::Operation *op,
                         llvm::function_ref<void(mlir::Value)> fn);

/// Puts the uses of every value defined in `op` in one order that depends
/// on the operations alone: by their owners' places in a walk of `op`, the
/// last first, then by operand number, the last first. Nothing but the
/// order of the uses changes.
void sortUseLists(mlir::Operation *op);

/// Appends the strict file-line-column locations held in `location`, as a
/// pre-order walk of it visits them (each distinct location once, as
/// `LocationAttr::walk` does).
void appendFileLineColLocations(
    mlir::Location location, llvm::SmallVectorImpl<mlir::FileLineColLoc> &out);

/// The decode step of the pass-pipeline transform: applies a stored value to
/// `op` and replays its diagnostics, or leaves `op` as it was and says why.
ErrorOrSuccess applyStoredPipelineValue(mlir::Operation *op,
                                        const Buffer &value);

} // namespace Detail

/// Fills the value buffer once `dependency` is ready; the result says when.
using TransformComputeFn = llvm::unique_function<Korvo::AnyAsyncValueRef(
    RCRef<WriteableBuffer> value, Korvo::AnyAsyncValueRef dependency)>;
/// Applies a stored value; an error result means the value is unusable.
using TransformDecodeFn =
    llvm::unique_function<Korvo::AnyAsyncValueRef(RCRef<Buffer> value)>;

/// Once `dependency` is ready, whatever its state, looks `key` up: a hit is
/// applied with `decode`; a miss, or a hit that cannot be applied, runs
/// `compute` and stores what it wrote. The result is returned at once and
/// becomes ready after the new entry, if any, has been stored. A failed store
/// fails the result only with `failOnInsertError`. `keyText`, when given,
/// holds the key text of the entry that was used or stored, and is empty when
/// nothing was stored; it must live until the result is ready.
Korvo::AnyAsyncValueRef
cachedTransform(Korvo::EncodedLocation location,
                const RCRef<BlobCache<TransformCacheKey>> &cache,
                Korvo::AnyAsyncValueRef dependency, RCRef<WriteableBuffer> key,
                TransformComputeFn compute, TransformDecodeFn decode,
                bool failOnInsertError, std::string *keyText);

/// The same for a transformation of `op`, reported at `op`'s location:
/// `computeOp(op, value, dependency)` and `decodeOp(op, value)`. A failed
/// store is logged and does not fail the transformation.
template <typename ComputeOpT, typename DecodeOpT>
Korvo::AnyAsyncValueRef
cachedTransform(mlir::Operation *op, RCRef<BlobCache<TransformCacheKey>> cache,
                Korvo::AnyAsyncValueRef dependency, RCRef<WriteableBuffer> key,
                ComputeOpT computeOp, DecodeOpT decodeOp,
                std::string *keyText = nullptr) {
  return cachedTransform(
      Korvo::MLIRLocationDecoder::getEncodedLocation(op->getLoc()), cache,
      std::move(dependency), std::move(key),
      [op, computeOp = std::move(computeOp)](
          RCRef<WriteableBuffer> value,
          Korvo::AnyAsyncValueRef dependency) mutable {
        return computeOp(op, std::move(value), std::move(dependency));
      },
      [op, decodeOp = std::move(decodeOp)](RCRef<Buffer> value) mutable {
        return decodeOp(op, std::move(value));
      },
      /*failOnInsertError=*/false, keyText);
}

/// Runs `pm` on `op` through the cache, once `dependency` is ready. The key
/// is the textual pipeline and the location-free bytecode of `op`; the value
/// is the bytecode after the run and the diagnostics the run emitted, which a
/// hit emits again. `beforeRun` is called before the passes run,
/// `beforeApply` before a stored value is applied. `pm` must live until the
/// result is ready.
Korvo::AnyAsyncValueRef
cachedTransform(mlir::Operation *op, RCRef<BlobCache<TransformCacheKey>> cache,
                Korvo::AnyAsyncValueRef dependency, mlir::PassManager &pm,
                const std::function<void(mlir::Operation *)> &beforeRun = {},
                const std::function<void(mlir::Operation *)> &beforeApply = {});

} // namespace Q::Cache

#endif // CACHE_TRANSFORM_TRANSFORMCACHE_H
