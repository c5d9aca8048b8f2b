//===- FixedStack.cpp - Work on a stack of a known size -------------------===//

#include "Support/Threading/FixedStack.h"

#include "Support/Threading/SignalStack.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

using namespace Q;

namespace {

// Holds the work so that its address can pass through the void pointer that pthread_create hands
// to the thread. It lives in the frame of tryRunOnStackOf, which joins the thread before that
// frame ends.
struct StackWork {
  llvm::function_ref<void()> work;
};

void *runStackWork(void *argument) {
  static_cast<StackWork *>(argument)->work();
  return nullptr;
}

/// The calling thread's stack, asked for once: on the main thread the
/// answer reads the process's memory map.
const ThreadStack &getCachedThreadStack() {
  thread_local ThreadStack stack = getThreadStack();
  return stack;
}

} // namespace

// A false result means the work never ran, so runOnStackOf can call it directly without running it
// twice.
bool Q::tryRunOnStackOf(size_t bytes, llvm::function_ref<void()> work) {
  StackWork state{work};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  pthread_t thread;
  // A size the system rejects, such as one below its minimum, stops the chain before a thread is
  // created.
  bool started =
      pthread_attr_setstacksize(&attributes, bytes) == 0 &&
      pthread_create(&thread, &attributes, runStackWork, &state) == 0;
  pthread_attr_destroy(&attributes);
  if (started)
    pthread_join(thread, nullptr);
  return started;
}

void Q::runOnStackOf(size_t bytes, llvm::function_ref<void()> work) {
  if (!tryRunOnStackOf(bytes, work))
    work();
}

struct FixedStackThread::State {
  std::mutex mutex;
  std::condition_variable changed;
  /// The work handed over and not yet done; null while there is none.
  llvm::function_ref<void()> *work = nullptr;
  bool stopping = false;
  pthread_t thread;

  static void *serve(void *argument) {
    auto &self = *static_cast<State *>(argument);
    std::unique_lock<std::mutex> lock(self.mutex);
    while (true) {
      // The predicate covers a notification sent before this wait began. Work is tested ahead of
      // stopping, so work already handed over still runs.
      self.changed.wait(lock, [&] { return self.work || self.stopping; });
      if (!self.work)
        return nullptr;
      // The mutex is free while the work runs, but `work` stays non-null, so the caller in run()
      // keeps waiting.
      lock.unlock();
      (*self.work)();
      lock.lock();
      self.work = nullptr;
      self.changed.notify_all();
    }
  }
};

FixedStackThread::FixedStackThread(size_t bytes) : bytes(bytes) {}

FixedStackThread::~FixedStackThread() {
  if (!state)
    return;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->stopping = true;
  }
  state->changed.notify_all();
  pthread_join(state->thread, nullptr);
}

// Starts the thread on first use, or runs the work on the caller's own stack if that fails. Calls
// must not overlap: there is one slot for work, and `state` is created without a lock.
void FixedStackThread::run(llvm::function_ref<void()> work) {
  if (!state) {
    auto started = std::make_unique<State>();
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
      work();
      return;
    }
    bool made = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                pthread_create(&started->thread, &attributes, State::serve,
                               started.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (!made) {
      work();
      return;
    }
    // Stored only once the thread exists, so the destructor never joins a thread that was not
    // started, and a later run() tries again after a failure.
    state = std::move(started);
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  state->work = &work;
  state->changed.notify_all();
  // The slot points at this call's parameter, so returning before the thread clears it would leave
  // a dangling pointer.
  state->changed.wait(lock, [&] { return !state->work; });
}

// Stacks grow down, so what remains is the distance to the low end: a frame at 0x14000 over a low
// bound of 0x10000 has 0x4000 bytes. SIZE_MAX means unknown, either without bounds or when running
// on some other stack.
size_t Q::getRemainingStack() {
  const ThreadStack &stack = getCachedThreadStack();
  if (stack.high == 0)
    return SIZE_MAX;
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here < stack.low || here > stack.high)
    return SIZE_MAX;
  return here - stack.low;
}
