//===- InMemoryBackend.cpp - Blob-cache entries in memory -----------------===//

#include "Cache/Blob/BlobCache.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringMap.h"

#include <deque>
#include <limits>
#include <mutex>
#include <shared_mutex>

using namespace Q;
using namespace Q::Cache;

namespace {

/// Lives as long as the chain; a hit hands out the stored handle itself, so
/// values are never copied.
class InMemoryBackend final : public BlobCacheBackend {
public:
  explicit InMemoryBackend(size_t byteLimit) : byteLimit(byteLimit) {}

  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                RCRef<Buffer> value) override {
    std::unique_lock<std::shared_mutex> lock(mutex);
    size_t size = key.size() + value->getBufferSize();
    auto [entry, inserted] = entries.try_emplace(key);
    if (!inserted) {
      // Replaced entries are rare; one counts as taken now.
      bytes -= key.size() + entry->second->getBufferSize();
      order.erase(llvm::find(order, entry->getKey()));
    }
    order.push_back(entry->getKey());
    entry->second = std::move(value);
    bytes += size;
    while (bytes > byteLimit && order.size() > 1) {
      auto oldest = entries.find(order.front());
      order.pop_front();
      bytes -= oldest->getKey().size() + oldest->second->getBufferSize();
      entries.erase(oldest);
    }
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
  const size_t byteLimit;
  llvm::StringMap<RCRef<Buffer>> entries;
  /// The keys in the order they were first taken, pointing into `entries`.
  std::deque<llvm::StringRef> order;
  size_t bytes = 0;
  std::shared_mutex mutex;
};

} // namespace

RCRef<BlobCacheBackend> Q::Cache::createInMemoryBackend() {
  return createInMemoryBackend(std::numeric_limits<size_t>::max());
}

RCRef<BlobCacheBackend> Q::Cache::createInMemoryBackend(size_t byteLimit) {
  return RCRef<BlobCacheBackend>::take(new InMemoryBackend(byteLimit));
}
