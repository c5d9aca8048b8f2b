//===- AsyncRuntime.cpp - Chains, tasks and the CPU device for C ----------===//

#include "Runtime/CompilerRT/CompilerRT.h"
#include "Runtime/CompilerRT/CoroutineFrameHeader.h"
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
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <string>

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

//===-- A session's failed tasks ------------------------------------------===//
//
// In a session a task that fails must end alone: the session goes on. Each
// task runs under a recovery point, and a failure jumps back to the
// innermost one (a worker blocked in a wait runs other tasks on its stack).
// The frames in between are left without their destructors, as a failed
// cell's are. The chain of the task the coroutine belongs to, found through
// the end records of the coroutines that await one another, goes in error,
// and whoever waits for it fails in turn. A program never turns this on: a
// failure there ends the process.

/// The session's failure of a waiter that runs no task; null outside one.
std::atomic<BROX_FailFn> failWaiterOutsideTasks = nullptr;

struct TaskRecoveryPoint {
  std::jmp_buf jump;
  TaskRecoveryPoint *previous;
  /// Where the failed task's message goes; it outlives the jump.
  std::string *message;
};
/// Trivially destructible: a process that ends runs code after the
/// thread's own objects are gone.
thread_local TaskRecoveryPoint *innermostTaskPoint = nullptr;

/// What the diagnostic of a failed task's chain says: this, then what the
/// task failed with. The text lives as long as the chain, which a waiter
/// that fails never gives back, so that waiter can hand it on as it is.
constexpr llvm::StringLiteral kAwaitedTaskFailed = "the awaited task failed: ";

/// The end record's function that completes the chain slot it is given.
void completeOnEnd(void *slot) { BROX_CompilerRT_Korvo_Complete({slot}); }

bool recoversTasks() {
  return failWaiterOutsideTasks.load(std::memory_order_relaxed) != nullptr;
}

/// The chain slot that `hdl` completes when the task it belongs to ends:
/// the end record of the outermost coroutine of the chain of coroutines
/// awaiting one another from `hdl` up. Null when a record on the way is
/// neither an awaiting coroutine's resumption nor the runtime's completion.
/// Read while every coroutine on the way is suspended or running, never
/// after one ended: its awaiter frees it then.
void *findTaskChain(int8_t *hdl) {
  auto *frame = reinterpret_cast<const BROX::CoroutineFrameHeader *>(hdl);
  while (frame) {
    if (frame->callback == &completeOnEnd)
      return frame->callbackArgument;
    auto *awaiter = static_cast<const BROX::CoroutineFrameHeader *>(
        frame->callbackArgument);
    if (!awaiter ||
        reinterpret_cast<void (*)(void *)>(awaiter->resume) != frame->callback)
      return nullptr;
    frame = awaiter;
  }
  return nullptr;
}

/// What the chain in error says to a waiter that runs no task.
const char *getWaiterFailure(const AsyncValue &value) {
  const EncodedDiagnostic *diagnostic = value.getDiagnosticIfPresent();
  const char *text = diagnostic ? diagnostic->getMessage().get() : nullptr;
  return text ? text : "the awaited task failed";
}

/// What the task whose chain is `value` failed with; the chains of the
/// tasks that awaited it say the same.
llvm::StringRef getTaskFailure(const AsyncValue &value) {
  llvm::StringRef text = getWaiterFailure(value);
  text.consume_front(kAwaitedTaskFailed);
  return text;
}

/// Ends the task whose chain is in `slot`, having failed with `message`:
/// the chain goes in error. Its owner keeps the slot's reference until it
/// has seen the chain ready, so the reference the error drops is a second
/// one. A coroutine whose task cannot be told ends the process, as it
/// would have without a session.
void failTask(void *slot, llvm::StringRef message) {
  if (!slot) {
    std::fflush(stdout);
    std::fputs("a failed task could not be ended alone; ending the session\n",
               stderr);
    std::exit(1);
  }
  AsyncValue *value = *static_cast<AsyncValue **>(slot);
  value->addRef();
  value->setToErrorAndDecRef(EncodedDiagnostic(
      Error(kAwaitedTaskFailed +
            (message.empty() ? llvm::StringRef("a task failed") : message)),
      EncodedLocation(0, nullptr)));
}

/// Runs `resume(hdl)` under a recovery point; false when the task failed,
/// with its message in `message`. Nothing the jump skips in this frame is
/// changed after `setjmp`.
[[gnu::noinline]] bool runUnderRecoveryPoint(BROX_ResumeFn resume, int8_t *hdl,
                                             std::string &message) {
  TaskRecoveryPoint point;
  point.previous = innermostTaskPoint;
  point.message = &message;
  innermostTaskPoint = &point;
  if (setjmp(point.jump) == 0) {
    resume(hdl);
    innermostTaskPoint = point.previous;
    return true;
  }
  innermostTaskPoint = point.previous;
  return false;
}

/// Runs `resume(hdl)` in a session; `slot` is the chain slot of the task
/// it belongs to, found before it ran.
void runTask(BROX_ResumeFn resume, int8_t *hdl, void *slot) {
  std::string message;
  if (!runUnderRecoveryPoint(resume, hdl, message))
    failTask(slot, message);
}

/// Jumps back to the innermost recovery point of the thread, if any, with
/// `message` for the task's chain.
void failRunningTask(llvm::StringRef message) {
  TaskRecoveryPoint *point = innermostTaskPoint;
  if (!point)
    return;
  try {
    point->message->assign(message.data(), message.size());
  } catch (...) {
    // Out of memory: the task still ends, without its message.
    point->message->clear();
  }
  std::longjmp(point->jump, 1);
}

/// What waited for `value` and finds it in error fails: the task it runs,
/// silently, as the failed task has said its failure, or, on a thread
/// running none, through the session's handler with "the awaited task
/// failed: " and what the task failed with.
[[noreturn]] void failWaiter(const AsyncValue &value) {
  failRunningTask(getTaskFailure(value));
  const char *text = getWaiterFailure(value);
  if (BROX_FailFn handler =
          failWaiterOutsideTasks.load(std::memory_order_relaxed))
    handler(text, std::strlen(text), 0);
  fail(text);
}

void failWaiterIfInError(KorvoAsyncChainRef chain) {
  AsyncValue *value = getSlot(chain);
  if (value->isError())
    failWaiter(*value);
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
  if (recoversTasks())
    failWaiterIfInError(chain);
}

int64_t BROX_CompilerRT_Korvo_WaitWithOwnWork(KorvoAsyncChainRef chain) {
  bool ready =
      waitOnPendingChain(chain, "BROX_CompilerRT_Korvo_WaitWithOwnWork",
                         [](WorkQueue &queue, AnyAsyncValueRef &value) {
                           return queue.awaitWithOwnWork(value);
                         });
  if (ready && recoversTasks())
    failWaiterIfInError(chain);
  return ready;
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
  if (waited.isError() && recoversTasks())
    failWaiter(*waited.getPointer());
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
  if (recoversTasks()) {
    // The record is written before the coroutine is handed over.
    void *chain = findTaskChain(hdl);
    queue.addTask(
        WorkItem([resume, hdl, chain] { runTask(resume, hdl, chain); }),
        worker);
    return;
  }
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
  // In a session the slot of the task the coroutine belongs to is found
  // now, while the coroutines awaiting it are all suspended.
  struct Resumption {
    BROX_ResumeFn resume;
    int8_t *hdl;
    AsyncValue *chain;
    bool recovers;
    void *taskChain;
  };
  bool recovers = recoversTasks();
  auto *resumption = new Resumption{resume, hdl, value.getPointer(), recovers,
                                    recovers ? findTaskChain(hdl) : nullptr};
  Korvo::Detail::releaseHandOff(resumption);
  value.getPointer()->andThenAsync([resumption] {
    Korvo::Detail::acquireHandOff(resumption);
    Resumption taken = *resumption;
    delete resumption;
    Korvo::Detail::acquireHandOff(taken.chain);
    if (!taken.recovers) {
      taken.resume(taken.hdl);
      return;
    }
    // An awaited task that failed fails the awaiting coroutine's task,
    // which is never resumed: it would read a result never written.
    if (taken.chain->isError()) {
      failTask(taken.taskChain, getTaskFailure(*taken.chain));
      return;
    }
    runTask(taken.resume, taken.hdl, taken.taskChain);
  });
}

BROX_CompletionFn BROX_CompilerRT_Korvo_CompletionCallback(void) {
  return &completeOnEnd;
}

void BROX_CompilerRT_Korvo_RecoverFailedTasks(BROX_FailFn failWaiter) {
  failWaiterOutsideTasks.store(failWaiter, std::memory_order_relaxed);
}

bool BROX_CompilerRT_Korvo_IsRunningTask(void) {
  return innermostTaskPoint != nullptr;
}

void BROX_CompilerRT_Korvo_FailRunningTask(const char *message, size_t length) {
  failRunningTask(llvm::StringRef(length ? message : "", length));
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
