//===- AsyncRuntime.cpp - Chains, tasks and the CPU device for C ----------===//

#include "Runtime/CompilerRT/CompilerRT.h"
#include "Runtime/CompilerRT/TimerHeap.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/SanitizerHandOff.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "Support/Threading/SpinWait.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"

#include <atomic>
#include <memory>
#include <new>

using namespace Q;
using namespace Q::Korvo;

namespace {

using ChainRef = AsyncValueRef<Chain>;

[[noreturn]] void fail(const llvm::Twine &message) {
  llvm::report_fatal_error(message, /*gen_crash_diag=*/false);
}

AsyncValue *&getSlot(KorvoAsyncChainRef chain) {
  return *static_cast<AsyncValue **>(chain.ptr);
}

/// A second reference to the slot's chain; the slot keeps its own.
ChainRef copySlot(KorvoAsyncChainRef chain, const char *caller) {
  AsyncValue *value = getSlot(chain);
  if (!value)
    fail(llvm::Twine(caller) + " was given an empty chain slot");
  ChainRef borrowed = ChainRef::take(value);
  ChainRef result = borrowed.copy();
  (void)borrowed.releasePointer();
  return result;
}

CPUDevice &getCurrentDevice(const char *caller) {
  CPUDevice *device = CPUDevice::getCurrentCPUDeviceOrNull();
  if (!device)
    fail(llvm::Twine(caller) +
         " needs a CPU device, and the process has none; create one with "
         "BROX_CompilerRT_Korvo_GetOrCreateCPUDevice first");
  return *device;
}

CPUDevice &getDeviceOf(const ChainRef &chain, const char *caller) {
  CPUDevice *device = chain.getCPUDevice().get();
  if (!device)
    fail(llvm::Twine(caller) + " was given a chain whose CPU device is gone");
  return *device;
}

void complete(const ChainRef &chain) {
  chain.copy().releasePointer()->emplaceAndDecRef<Chain>();
}

/// The runtime's own allocations in a program run out of memory as the
/// program's do: one line, the status 1, what was printed kept. The library
/// carries its own copy of the C++ runtime, whose handler no host sets: a
/// session's is its process's, which this copy does not consult. So it is
/// set as the library loads, before anything here allocates.
[[maybe_unused]] const bool outOfMemoryHandlerAtLoad = [] {
  if (!std::get_new_handler())
    std::set_new_handler([] { TCMallocGlobals::exitOutOfMemory(); });
  return true;
}();

/// True at once when the chain in `chain`'s slot is complete; otherwise
/// what `wait` answers, given the chain's work queue and the chain.
template <typename Wait>
bool waitOnPendingChain(KorvoAsyncChainRef chain, const char *caller,
                        Wait wait) {
  AsyncValue *value = getSlot(chain);
  if (!value)
    fail(llvm::Twine(caller) + " was given an empty chain slot");
  if (value->isReady())
    return true;
  CPUDevice *device = value->getCPUDevice().get();
  if (!device)
    fail(llvm::Twine(caller) + " was given a chain whose CPU device is gone");
  // The slot's reference outlives the call, so the wait borrows it: a copy
  // would count up and down on the line that the completing worker writes.
  AnyAsyncValueRef borrowed = AnyAsyncValueRef::take(value);
  bool ready = wait(device->getWorkQueue(), borrowed);
  (void)borrowed.releasePointer();
  return ready;
}

void await(CPUDevice &device, ChainRef chain) {
  AnyAsyncValueRef values[] = {std::move(chain)};
  device.getWorkQueue().await(values);
}

} // namespace

extern "C" {

void BROX_CompilerRT_Korvo_InitializeChain(KorvoAsyncChainRef chain) {
  CPUDevice &device = getCurrentDevice("BROX_CompilerRT_Korvo_InitializeChain");
  getSlot(chain) = ChainRef::allocate(device.getCompactPtr()).releasePointer();
}

void BROX_CompilerRT_Korvo_DestroyChain(KorvoAsyncChainRef chain) {
  if (AsyncValue *value = getSlot(chain))
    ChainRef::take(value).reset();
}

void BROX_CompilerRT_Korvo_Complete(KorvoAsyncChainRef chain) {
  AsyncValue *value = getSlot(chain);
  if (!value)
    fail("BROX_CompilerRT_Korvo_Complete was given an empty chain slot");
  if (value->isReady())
    fail("BROX_CompilerRT_Korvo_Complete was given a chain that is complete "
         "already");
  // The slot's reference lasts until its owner has seen the chain ready, and
  // the chain is not touched after that: the completion borrows it rather
  // than counting a second reference up and down.
  value->emplaceBorrowed<Chain>();
}

void BROX_CompilerRT_Korvo_Wait(KorvoAsyncChainRef chain) {
  (void)waitOnPendingChain(chain, "BROX_CompilerRT_Korvo_Wait",
                           [](WorkQueue &queue, AnyAsyncValueRef &value) {
                             queue.await(value);
                             return true;
                           });
}

int64_t BROX_CompilerRT_Korvo_WaitWithOwnWork(KorvoAsyncChainRef chain) {
  return waitOnPendingChain(chain, "BROX_CompilerRT_Korvo_WaitWithOwnWork",
                            [](WorkQueue &queue, AnyAsyncValueRef &value) {
                              return queue.awaitWithOwnWork(value);
                            });
}

bool BROX_CompilerRT_Korvo_Wait_Timeout(KorvoAsyncChainRef chain, int64_t ns) {
  TimerHeap &timers = TimerHeap::get();
  ChainRef waited = copySlot(chain, "BROX_CompilerRT_Korvo_Wait_Timeout");
  CPUDevice &device = getDeviceOf(waited, "BROX_CompilerRT_Korvo_Wait_Timeout");
  ChainRef expired = ChainRef::allocate(device.getCompactPtr());
  ChainRef either = ChainRef::allocate(device.getCompactPtr());
  timers.push(std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns),
              expired);

  // The waited chain and the deadline race to complete `either`; the flag
  // lets exactly one of them do it.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto firstCompletes = [&] {
    return [flag, either = either.copy()] {
      if (!flag->exchange(true))
        complete(either);
    };
  };
  waited.getPointer()->andThenSync(firstCompletes());
  expired.getPointer()->andThenSync(firstCompletes());

  await(device, either.copy());
  if (!waited.isReady())
    return false;
  timers.cancel(expired);
  return true;
}

void BROX_CompilerRT_Korvo_Execute(BROX_ResumeFn resume, int8_t *hdl,
                                   ssize_t desiredWorkerId) {
  WorkQueue &queue =
      getCurrentDevice("BROX_CompilerRT_Korvo_Execute").getWorkQueue();
  int32_t worker = static_cast<int32_t>(desiredWorkerId);
  if (worker >= 0 && static_cast<size_t>(worker) >= queue.getParallelismLevel())
    fail("BROX_CompilerRT_Korvo_Execute was asked for worker #" +
         llvm::Twine(worker) + ", and the CPU device has " +
         llvm::Twine(queue.getParallelismLevel()) + " workers");
  queue.addTask(WorkItem([resume, hdl] { resume(hdl); }), worker);
}

void BROX_CompilerRT_Korvo_AndThen(BROX_ResumeFn resume,
                                   KorvoAsyncChainRef chain, int8_t *hdl) {
  ChainRef value = copySlot(chain, "BROX_CompilerRT_Korvo_AndThen");
  // The coroutine suspends here and resumes wherever the chain completes:
  // what it wrote before it suspended, and what the chain's producer wrote
  // before completing it, happen before what it does then. The record is
  // the first hand-off's mark, released once it is written; the waiter
  // holds only its address, so that nothing else made here goes to the
  // thread that resumes it. The chain lives until the coroutine destroys
  // it, after it has resumed.
  struct Resumption {
    BROX_ResumeFn resume;
    int8_t *hdl;
    AsyncValue *chain;
  };
  auto *resumption = new Resumption{resume, hdl, value.getPointer()};
  Korvo::Detail::releaseHandOff(resumption);
  value.getPointer()->andThenAsync([resumption] {
    Korvo::Detail::acquireHandOff(resumption);
    Resumption taken = *resumption;
    delete resumption;
    Korvo::Detail::acquireHandOff(taken.chain);
    taken.resume(taken.hdl);
  });
}

void BROX_CompilerRT_Korvo_ReleaseCPUDevice(KorvoRuntimeRef rt) {
  if (rt.ptr)
    CPUDeviceRef::take(static_cast<CPUDevice *>(rt.ptr)).reset();
}

KorvoRuntimeRef BROX_CompilerRT_Korvo_GetCurrentCPUDevice(void) {
  return {CPUDevice::getCurrentCPUDeviceOrNull()};
}

KorvoRuntimeRef BROX_CompilerRT_Korvo_HoldCPUDevice(void) {
  // A worker runs inside a wait of code that holds the device until all it
  // waits for, this worker's work included, has ended: only code on other
  // threads needs a reference, which it may be the last to give back.
  const Korvo::Detail::LocalTaskSink &sink = Korvo::Detail::localTaskSinkInTLS;
  if (sink.tasks)
    if (CPUDevice *current = CPUDevice::getCurrentCPUDeviceOrNull())
      if (sink.deviceIndex == current->getCompactPtr().getIndex())
        return {nullptr};
  return BROX_CompilerRT_Korvo_GetOrCreateCPUDevice();
}

KorvoRuntimeRef BROX_CompilerRT_Korvo_GetOrCreateCPUDevice(void) {
  // The device the caller already runs on (a session's, say) is shared as
  // it is, whatever options made it: each holder of a reference may be the
  // last, and gives it back on its own thread.
  if (CPUDevice *current = CPUDevice::getCurrentCPUDeviceOrNull())
    if (current->addRefUnlessZero())
      return {current};
  CPUDeviceOptions options;
  options.mainWillDonate = false;
  return {getOrCreateCPUDevice(CPUDeviceSource::ZarnStdlib, options,
                               /*allowUsingExistingOptions=*/false)
              .release()};
}

uint32_t BROX_CompilerRT_Korvo_ParallelismLevel(void) {
  return static_cast<uint32_t>(
      getCurrentDevice("BROX_CompilerRT_Korvo_ParallelismLevel")
          .getWorkQueue()
          .getParallelismLevel());
}

void *BROX_CompilerRT_Korvo_InitializeSpinWaiter(void) {
  return new SpinWaiter</*Yield=*/true>();
}

void BROX_CompilerRT_Korvo_SpinWaiter_Wait(KorvoSpinWaiterRef waiter) {
  static_cast<SpinWaiter<true> *>(waiter.ptr)->wait();
}

void BROX_CompilerRT_Korvo_DestroySpinWaiter(KorvoSpinWaiterRef waiter) {
  delete static_cast<SpinWaiter<true> *>(waiter.ptr);
}

} // extern "C"
