//===- ForkJoin.cpp - Wait for a tree of tasks ----------------------------===//

#include "Korvo/Runtime/ForkJoin.h"

#include "Korvo/Runtime/CPUDevice.h"

#include <cassert>

using namespace Q::Korvo;

ForkJoin::ForkJoin(CPUDevice *device) : device(device) {
  if (device)
    done = AsyncValueRef<Chain>::allocate(device->getCompactPtr());
}

ForkJoin::~ForkJoin() {
  assert((!device || joined) && "a fork-join with a device was never joined");
}

void ForkJoin::addTask(WorkItem &&item) {
  device->getWorkQueue().addTask(std::move(item), kDefaultTaskId);
}

void ForkJoin::finishOne() {
  if (pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  // The last reference this object hands over: nothing of it is touched
  // after the chain is available.
  done.copy().releasePointer()->emplaceAndDecRef<Chain>();
}

void ForkJoin::join() {
  assert(!joined && "a fork-join is joined once");
  joined = true;
  if (!device)
    return;
  finishOne();
  AnyAsyncValueRef waited = done.copy();
  done.getCPUDevice().get()->getWorkQueue().await({&waited, 1});
}
