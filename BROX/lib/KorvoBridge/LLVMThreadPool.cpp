//===- LLVMThreadPool.cpp - LLVM's thread-pool interface on Korvo ---------===//

#include "BROX/KorvoBridge/LLVMThreadPool.h"

#include "Korvo/Runtime/WorkQueue.h"

#include <cassert>
#include <mutex>
#include <utility>

namespace Q::Korvo {

LLVMThreadPool::TurnStile::TurnStile(CPUDevice &device)
    : chain(AsyncValueRef<Chain>::allocate(device.getCompactPtr())) {}

bool LLVMThreadPool::TurnStile::release() {
  if (count.fetch_sub(1) != 1)
    return false;
  // The waiter may free this turnstile as soon as the chain is available,
  // so the chain is made available through a reference of our own.
  chain.copy().releasePointer()->emplaceAndDecRef<Chain>();
  return true;
}

void LLVMThreadPool::TurnStile::wait() {
  if (release())
    return;
  chain.getCPUDevice()->getWorkQueue().await(
      llvm::ArrayRef<AnyAsyncValueRef>(chain));
}

void LLVMThreadPool::TurnStile::waitAndReset(CPUDevice &device) {
  wait();
  count.exchange(1);
  chain = AsyncValueRef<Chain>::allocate(device.getCompactPtr());
}

LLVMThreadPool::LLVMThreadPool(CPUDevice &device)
    : device(device), allTasks(device) {}

LLVMThreadPool::~LLVMThreadPool() {
  allTasks.wait();
  // Groups are waited for before they end, so only a group that was never
  // waited for is left; its tasks are done, and its pending chain must be
  // made available before it may be released.
  for (auto &entry : groupTurnStiles) {
    [[maybe_unused]] bool released = entry.second->release();
    assert(released && "task group outlived the tasks of the pool");
  }
}

LLVMThreadPool::TurnStile *
LLVMThreadPool::getGroupTurnStile(llvm::ThreadPoolTaskGroup &group) {
  // Groups are made rarely and filled often: look up shared first.
  {
    std::shared_lock<std::shared_mutex> lock(turnStilesMutex);
    auto found = groupTurnStiles.find(&group);
    if (found != groupTurnStiles.end())
      return found->second.get();
  }
  std::unique_lock<std::shared_mutex> lock(turnStilesMutex);
  std::unique_ptr<TurnStile> &slot = groupTurnStiles[&group];
  if (!slot)
    slot = std::make_unique<TurnStile>(device);
  return slot.get();
}

void LLVMThreadPool::asyncEnqueue(llvm::unique_function<void()> task,
                                  llvm::ThreadPoolTaskGroup *group) {
  // A task without a group is counted by `allTasks` alone.
  TurnStile *groupTurnStile = group ? getGroupTurnStile(*group) : nullptr;
  if (groupTurnStile)
    groupTurnStile->count.fetch_add(1);
  allTasks.count.fetch_add(1);

  device.getWorkQueue().addTask(
      WorkItem([this, groupTurnStile, task = std::move(task)]() mutable {
        task();
        // Destroy what the task captured before anyone learns it finished.
        task = nullptr;
        if (groupTurnStile)
          groupTurnStile->release();
        allTasks.release();
      }),
      kDefaultTaskId);
}

void LLVMThreadPool::wait() { allTasks.waitAndReset(device); }

void LLVMThreadPool::wait(llvm::ThreadPoolTaskGroup &group) {
  TurnStile *turnStile;
  {
    std::shared_lock<std::shared_mutex> lock(turnStilesMutex);
    auto found = groupTurnStiles.find(&group);
    if (found == groupTurnStiles.end())
      return;
    turnStile = found->second.get();
  }
  turnStile->wait();
  std::unique_lock<std::shared_mutex> lock(turnStilesMutex);
  groupTurnStiles.erase(&group);
}

unsigned LLVMThreadPool::getMaxConcurrency() const {
  return static_cast<unsigned>(device.getWorkQueue().getParallelismLevel());
}

} // namespace Q::Korvo
