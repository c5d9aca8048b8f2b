//===- WorkQueue.cpp - Defaults of the work queue interface ---------------===//

#include "Korvo/Runtime/WorkQueue.h"

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Support/Semaphore.h"
#include "Support/Threading/SpinWait.h"

#include "llvm/ADT/STLExtras.h"

#include <atomic>
#include <cassert>
#include <cstdint>

using namespace Q::Korvo;

constinit thread_local size_t Q::Korvo::Detail::globalWorkerIDInTLS =
    ~size_t(0);

constinit thread_local Q::Korvo::Detail::LocalTaskSink
    Q::Korvo::Detail::localTaskSinkInTLS;

void Q::Korvo::Detail::blockUntilReady(
    llvm::ArrayRef<AnyAsyncValueRef> values) {
  std::atomic<int64_t> numRemaining(values.size());
  Semaphore sema(0);
  for (const AnyAsyncValueRef &value : values)
    value.andThenSync([&numRemaining, &sema] {
      if (numRemaining.fetch_sub(1) == 1)
        sema.post();
    });
  sema.wait();
  assert(numRemaining.load() == 0 &&
         "exited await loop without all values being ready");
  acquireReadyValues(values);
}

void Q::Korvo::Detail::acquireReadyValues(
    llvm::ArrayRef<AnyAsyncValueRef> values) {
  // A look at a ready value acquires what its producer published; the
  // wake-up that ended the wait may have come through another worker.
  for (const AnyAsyncValueRef &value : values)
    (void)value.isReady();
}

namespace {
std::atomic<uint64_t> nextQueueId{1};

/// The last queue the calling thread handed off to and its count there.
struct CachedHandOffCount {
  uint64_t queueId = 0;
  WorkQueue::HandOffCount *count = nullptr;
};
constinit thread_local CachedHandOffCount cachedHandOffCount;
} // namespace

WorkQueue::WorkQueue()
    : uniqueId(nextQueueId.fetch_add(1, std::memory_order_relaxed)) {}

WorkQueue::~WorkQueue() = default;

WorkQueue::HandOffCount &WorkQueue::getHandOffCount() {
  CachedHandOffCount &cached = cachedHandOffCount;
  if (cached.queueId == uniqueId)
    return *cached.count;
  std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(handOffMutex);
  HandOffCount *count = nullptr;
  for (auto &[owner, slot] : handOffCounts)
    if (owner == self)
      count = slot.get();
  if (!count) {
    // A thread whose id an ended thread had takes over its count, which
    // the ended thread left at zero.
    handOffCounts.emplace_back(self, std::make_unique<HandOffCount>());
    count = handOffCounts.back().second.get();
  }
  cached = {uniqueId, count};
  return *count;
}

bool WorkQueue::hasHandOffsInFlight() const {
  std::lock_guard<std::mutex> lock(handOffMutex);
  for (const auto &[owner, slot] : handOffCounts)
    if (slot->inFlight.load(std::memory_order_acquire) != 0)
      return true;
  return false;
}

llvm::ArrayRef<size_t> WorkQueue::getCpuIds() const { return {}; }

int WorkQueue::getNumaNode() const { return kAnyNumaNode; }

bool WorkQueue::shouldRunInlineForTask(int taskId) const { return true; }

bool WorkQueue::awaitWithOwnWork(llvm::ArrayRef<AnyAsyncValueRef> values) {
  if (!llvm::all_of(values, [](const AnyAsyncValueRef &value) {
        return value.isReady();
      }))
    return false;
  Detail::acquireReadyValues(values);
  return true;
}

void WorkQueue::waitUntilIdle() {
  SpinWaiter<true> spin;
  while (hasHandOffsInFlight())
    spin.wait();
}

void WorkQueue::vtableAnchor() {}
