//===- WorkQueue.cpp - Defaults of the work queue interface ---------------===//

#include "Korvo/Runtime/WorkQueue.h"

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Support/Semaphore.h"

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
}

WorkQueue::~WorkQueue() = default;

llvm::ArrayRef<size_t> WorkQueue::getCpuIds() const { return {}; }

int WorkQueue::getNumaNode() const { return kAnyNumaNode; }

bool WorkQueue::shouldRunInlineForTask(int taskId) const { return true; }

void WorkQueue::vtableAnchor() {}
