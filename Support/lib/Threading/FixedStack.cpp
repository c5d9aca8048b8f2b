//===- FixedStack.cpp - Work on a stack of a known size -------------------===//

#include "Support/Threading/FixedStack.h"

#include "Support/Threading/SignalStack.h"

#include <cstdint>
#include <pthread.h>

using namespace Q;

namespace {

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

bool Q::tryRunOnStackOf(size_t bytes, llvm::function_ref<void()> work) {
  StackWork state{work};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  pthread_t thread;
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

size_t Q::getRemainingStack() {
  const ThreadStack &stack = getCachedThreadStack();
  if (stack.high == 0)
    return SIZE_MAX;
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here < stack.low || here > stack.high)
    return SIZE_MAX;
  return here - stack.low;
}
