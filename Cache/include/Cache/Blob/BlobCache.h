//===- BlobCache.h - Byte payloads under byte keys --------------*- C++ -*-===//
//
// A blob cache is a chain of back ends. Each back end stores entries in its
// own way and may hand on to one delegate; lookups fall through the chain and
// copy what a later back end found into the earlier ones. Every operation
// exists synchronously, on the calling thread, and asynchronously, as tasks of
// a Korvo CPU device whose result is an asynchronous value.
//
// `BlobCache` is the typed front: it turns a key buffer into a short key text
// with its key type's `hashKey` before it asks the chain.
//
//===----------------------------------------------------------------------===//

#ifndef CACHE_BLOB_BLOBCACHE_H
#define CACHE_BLOB_BLOBCACHE_H

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/EncodedDiagnostic.h"

#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>
#include <utility>

namespace Q::Cache {

class BlobCacheBackend : public ReferenceCounted<BlobCacheBackend> {
public:
  using OptionalBuffer = std::optional<RCRef<Buffer>>;

  BlobCacheBackend() = default;
  virtual ~BlobCacheBackend();

  /// The asynchronous operations of this back end alone, before the chain is
  /// walked through the delegates. By default each runs the synchronous
  /// chain walk from this back end as one task on `device`.
  virtual Korvo::AsyncValueRef<Korvo::Chain>
  insertImpl(Korvo::CPUDevice &device, RCRef<Buffer> key, RCRef<Buffer> value,
             std::optional<Korvo::EncodedLocation> location);
  virtual Korvo::AsyncValueRef<bool>
  containsImpl(Korvo::CPUDevice &device, RCRef<Buffer> key,
               std::optional<Korvo::EncodedLocation> location);
  virtual Korvo::AsyncValueRef<OptionalBuffer>
  findImpl(Korvo::CPUDevice &device, RCRef<Buffer> key,
           std::optional<Korvo::EncodedLocation> location);

  /// What this back end alone stores.
  virtual ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                        RCRef<Buffer> value) = 0;
  virtual ErrorOr<bool> containsSyncImpl(llvm::StringRef key) = 0;
  virtual ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef key) = 0;
  /// Stores `value` under `key` even where this back end alone holds an
  /// intact entry for it, for a stored value that proved unusable. By default
  /// an insertion, which suits back ends whose insertions overwrite.
  virtual ErrorOrSuccess replaceSyncImpl(llvm::StringRef key,
                                         RCRef<Buffer> value);

  /// Puts `backend` at the end of the chain. Only while the chain is built.
  virtual void appendDelegate(RCRef<BlobCacheBackend> backend);

  /// Writes every back end from this one on, front to back; the first error
  /// ends the walk.
  ErrorOrSuccess insertSync(llvm::StringRef key, RCRef<Buffer> value);
  /// Replaces the entry of every back end from this one on, front to back;
  /// the first error ends the walk.
  ErrorOrSuccess replaceSync(llvm::StringRef key, RCRef<Buffer> value);
  /// Whether any back end from this one on holds `key`.
  ErrorOr<bool> containsSync(llvm::StringRef key);
  /// The first hit from this back end on (an empty optional is a miss). A
  /// value found further down is inserted here, and so in every back end
  /// after this one, before it is returned.
  ErrorOr<OptionalBuffer> findSync(llvm::StringRef key);

  /// The asynchronous chain walks. They return at once; errors are reported
  /// at `location`, or at no location when none is given.
  Korvo::AsyncValueRef<Korvo::Chain>
  insert(Korvo::CPUDevice &device, RCRef<Buffer> key, RCRef<Buffer> value,
         std::optional<Korvo::EncodedLocation> location = std::nullopt);
  Korvo::AsyncValueRef<OptionalBuffer>
  find(Korvo::CPUDevice &device, RCRef<Buffer> key,
       std::optional<Korvo::EncodedLocation> location = std::nullopt);
  /// `replaceSync` from this back end on, as one task on `device`.
  Korvo::AsyncValueRef<Korvo::Chain>
  replace(Korvo::CPUDevice &device, RCRef<Buffer> key, RCRef<Buffer> value,
          std::optional<Korvo::EncodedLocation> location = std::nullopt);

  const RCRef<BlobCacheBackend> &getDelegate() const { return delegate; }

protected:
  RCRef<BlobCacheBackend> delegate;
};

/// A back end that keeps its entries in memory for as long as it lives,
/// without eviction. Readers share the map; writers take it alone.
RCRef<BlobCacheBackend> createInMemoryBackend();
/// The same, in front of a back end that keeps every entry: once its keys
/// and values hold more than `byteLimit` bytes, it forgets the entries it
/// took first, never the one it just took.
RCRef<BlobCacheBackend> createInMemoryBackend(size_t byteLimit);

namespace Detail {

/// Makes a pending value available and gives up the handle's reference.
template <typename T, typename... Args>
void setAvailable(Korvo::AsyncValueRef<T> &&value, Args &&...args) {
  value.releasePointer()->template emplaceAndDecRef<T>(
      std::forward<Args>(args)...);
}

/// An independent duplicate; the original may be read again by others.
inline Korvo::EncodedDiagnostic
copyDiagnostic(const Korvo::EncodedDiagnostic &diagnostic) {
  return Korvo::EncodedDiagnostic(diagnostic.getMessage().copy(),
                                  diagnostic.getLocation().copy());
}

/// Passes the error of `step`, if it has one, on to `result`; returns whether
/// it had one.
template <typename T, typename StepT>
bool forwardError(Korvo::AsyncValueRef<T> &result, const StepT &step) {
  const Korvo::EncodedDiagnostic *diagnostic = step.getDiagnosticIfPresent();
  if (!diagnostic)
    return false;
  std::move(result).setToError(copyDiagnostic(*diagnostic));
  return true;
}

} // namespace Detail

/// The typed front of a chain: keys of type `KeyT` become key texts through
/// `KeyT::hashKey(RCRef<Buffer>)`, and the chain stores under the key text.
template <typename KeyT>
class BlobCache : public ReferenceCounted<BlobCache<KeyT>> {
public:
  using OptionalBuffer = BlobCacheBackend::OptionalBuffer;

  explicit BlobCache(RCRef<BlobCacheBackend> backend)
      : backend(std::move(backend)) {}

  /// Looks `key` up. The key text goes to `keyText`, when given, before the
  /// lookup starts.
  Korvo::AsyncValueRef<OptionalBuffer>
  find(Korvo::CPUDevice &device, RCRef<Buffer> key,
       std::optional<Korvo::EncodedLocation> location,
       std::string *keyText = nullptr) {
    std::string text = KeyT::hashKey(std::move(key));
    if (keyText)
      *keyText = text;
    return findKeyed(device, text, std::move(location));
  }

  Korvo::AsyncValueRef<OptionalBuffer>
  findKeyed(Korvo::CPUDevice &device, llvm::StringRef keyText,
            std::optional<Korvo::EncodedLocation> location) {
    return backend->find(device, RCRef<Buffer>::create(keyText),
                         std::move(location));
  }

  /// Stores `value` under `key`; the result becomes the key text once every
  /// back end has it.
  Korvo::AsyncValueRef<std::string>
  insert(Korvo::CPUDevice &device, RCRef<Buffer> key, RCRef<Buffer> value,
         std::optional<Korvo::EncodedLocation> location) {
    std::string text = KeyT::hashKey(std::move(key));
    Korvo::AsyncValueRef<Korvo::Chain> inserted =
        insertKeyed(device, text, std::move(value), std::move(location));
    return whenStored(device, std::move(inserted), std::move(text));
  }

  /// Stores `value` under `key` in place of an entry that every back end may
  /// still hold intact; the result is as for `insert`.
  Korvo::AsyncValueRef<std::string>
  replace(Korvo::CPUDevice &device, RCRef<Buffer> key, RCRef<Buffer> value,
          std::optional<Korvo::EncodedLocation> location) {
    std::string text = KeyT::hashKey(std::move(key));
    Korvo::AsyncValueRef<Korvo::Chain> replaced =
        backend->replace(device, RCRef<Buffer>::create(text), std::move(value),
                         std::move(location));
    return whenStored(device, std::move(replaced), std::move(text));
  }

  Korvo::AsyncValueRef<Korvo::Chain>
  insertKeyed(Korvo::CPUDevice &device, llvm::StringRef keyText,
              RCRef<Buffer> value,
              std::optional<Korvo::EncodedLocation> location) {
    return backend->insert(device, RCRef<Buffer>::create(keyText),
                           std::move(value), std::move(location));
  }

  const RCRef<BlobCacheBackend> &getBackend() const { return backend; }

private:
  /// Becomes `text` once `stored` is ready, or takes its error.
  static Korvo::AsyncValueRef<std::string>
  whenStored(Korvo::CPUDevice &device,
             Korvo::AsyncValueRef<Korvo::Chain> stored, std::string text) {
    auto result =
        Korvo::AsyncValueRef<std::string>::allocate(device.getCompactPtr());
    std::move(stored).andThenSync(
        [result = result.copy(), text = std::move(text)](
            Korvo::AsyncValueRef<Korvo::Chain> stored) mutable {
          if (!Detail::forwardError(result, stored))
            Detail::setAvailable(std::move(result), std::move(text));
        });
    return result;
  }

  RCRef<BlobCacheBackend> backend;
};

} // namespace Q::Cache

#endif // CACHE_BLOB_BLOBCACHE_H
