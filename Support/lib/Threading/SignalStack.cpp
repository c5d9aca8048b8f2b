//===- SignalStack.cpp - A thread's own stack for signal handlers ---------===//

#include "Support/Threading/SignalStack.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using namespace Q;

/// Room for a handler that symbolizes a crash, beyond the system's minimum.
static constexpr uint64_t kExtraStackBytes = 65536;

ScopedSignalAltStack::ScopedSignalAltStack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
    return;

  long minimum = sysconf(_SC_SIGSTKSZ);
  uint64_t bytes = (minimum > 0 ? minimum : 0) + kExtraStackBytes;
  void *memory = std::malloc(bytes);
  if (!memory)
    return;
  stack_t altStack = {};
  altStack.ss_sp = memory;
  altStack.ss_size = bytes;
  if (sigaltstack(&altStack, nullptr) != 0) {
    std::free(memory);
    return;
  }
  stack = memory;
  size = bytes;
}

ScopedSignalAltStack::~ScopedSignalAltStack() {
  if (!stack)
    return;
  stack_t altStack = {};
  altStack.ss_sp = stack;
  altStack.ss_size = size;
  altStack.ss_flags = SS_DISABLE;
  sigaltstack(&altStack, nullptr);
  std::free(stack);
}
