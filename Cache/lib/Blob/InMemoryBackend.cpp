//===- InMemoryBackend.cpp - Blob-cache entries in memory -----------------===//

#include "Cache/Blob/BlobCache.h"

#include "llvm/ADT/StringMap.h"

#include <mutex>
#include <shared_mutex>

using namespace Q;
using namespace Q::Cache;

namespace {

/// Lives as long as the chain; a hit hands out the stored handle itself, so
/// values are never copied.
class InMemoryBackend final : public BlobCacheBackend {
public:
  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                RCRef<Buffer> value) override {
    std::unique_lock<std::shared_mutex> lock(mutex);
    entries.insert_or_assign(key, std::move(value));
    return SuccessType();
  }

  ErrorOr<bool> containsSyncImpl(llvm::StringRef key) override {
    std::shared_lock<std::shared_mutex> lock(mutex);
    return entries.contains(key);
  }

  ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef key) override {
    std::shared_lock<std::shared_mutex> lock(mutex);
    auto entry = entries.find(key);
    if (entry == entries.end())
      return OptionalBuffer();
    return OptionalBuffer(entry->second.copy());
  }

private:
  llvm::StringMap<RCRef<Buffer>> entries;
  std::shared_mutex mutex;
};

} // namespace

RCRef<BlobCacheBackend> Q::Cache::createInMemoryBackend() {
  return RCRef<BlobCacheBackend>::take(new InMemoryBackend);
}
