//===- SignalStackTest.cpp ------------------------------------------------===//

#include "Support/Threading/SignalStack.h"

#include "Support/Threading/LoadedCode.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Q;

namespace {

stack_t currentAltStack() {
  stack_t current = {};
  EXPECT_EQ(sigaltstack(nullptr, &current), 0);
  return current;
}

bool enabled(const stack_t &stack) { return !(stack.ss_flags & SS_DISABLE); }

/// Where the last SIGUSR2 handler's frame was.
volatile uintptr_t handlerFrame = 0;

void recordFrame(int) {
  handlerFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

/// The address of a handler frame for a signal raised on this thread.
uintptr_t frameOfHandler() {
  struct sigaction action = {}, previous;
  action.sa_handler = recordFrame;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  EXPECT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
  handlerFrame = 0;
  raise(SIGUSR2);
  sigaction(SIGUSR2, &previous, nullptr);
  return handlerFrame;
}

/// Takes away the thread's alternate signal stack, which a sanitizer runtime
/// may have installed, and gives it back at the end.
class WithoutAltStack {
public:
  WithoutAltStack() {
    saved = currentAltStack();
    stack_t disable = {};
    disable.ss_flags = SS_DISABLE;
    EXPECT_EQ(sigaltstack(&disable, nullptr), 0);
  }
  ~WithoutAltStack() {
    if (enabled(saved))
      sigaltstack(&saved, nullptr);
  }

private:
  stack_t saved;
};

bool within(uintptr_t address, const stack_t &stack) {
  auto base = reinterpret_cast<uintptr_t>(stack.ss_sp);
  return address >= base && address < base + stack.ss_size;
}

TEST(SignalStackTest, InstallsAndRemovesItsOwnStack) {
  std::thread([] {
    WithoutAltStack clean;
    ASSERT_FALSE(enabled(currentAltStack()));
    stack_t installed;
    {
      ScopedSignalAltStack scoped;
      installed = currentAltStack();
      ASSERT_TRUE(enabled(installed));
      EXPECT_EQ(installed.ss_size, size_t(sysconf(_SC_SIGSTKSZ)) + 65536);
      // Handlers that ask for the alternate stack run on it.
      EXPECT_TRUE(within(frameOfHandler(), installed));
    }
    EXPECT_FALSE(enabled(currentAltStack()));
    EXPECT_FALSE(within(frameOfHandler(), installed));
  }).join();
}

TEST(SignalStackTest, ExistingStackIsKept) {
  std::thread([] {
    WithoutAltStack clean;
    std::vector<char> memory(size_t(sysconf(_SC_SIGSTKSZ)) + 4096);
    stack_t own = {};
    own.ss_sp = memory.data();
    own.ss_size = memory.size();
    ASSERT_EQ(sigaltstack(&own, nullptr), 0);
    {
      ScopedSignalAltStack scoped;
      stack_t current = currentAltStack();
      EXPECT_EQ(current.ss_sp, own.ss_sp);
      EXPECT_EQ(current.ss_size, own.ss_size);
    }
    stack_t after = currentAltStack();
    EXPECT_TRUE(enabled(after));
    EXPECT_EQ(after.ss_sp, own.ss_sp);
    EXPECT_TRUE(within(frameOfHandler(), own));

    stack_t disable = {};
    disable.ss_flags = SS_DISABLE;
    EXPECT_EQ(sigaltstack(&disable, nullptr), 0);
  }).join();
}

// Each worker thread holds its own stack; many at once must not share or
// leak one.
TEST(SignalStackTest, ThreadsHaveSeparateStacks) {
  constexpr int kThreads = 8;
  std::vector<void *> stacks(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      WithoutAltStack clean;
      ScopedSignalAltStack scoped;
      stacks[i] = currentAltStack().ss_sp;
      // Keep every stack alive until all are installed.
      ready.fetch_add(1);
      while (ready.load() < kThreads)
        std::this_thread::yield();
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  std::sort(stacks.begin(), stacks.end());
  EXPECT_NE(stacks.front(), nullptr);
  EXPECT_EQ(std::adjacent_find(stacks.begin(), stacks.end()), stacks.end());
}

/// The stack of the thread that overflows below, and what its fault was.
ThreadStack overflowingStack;
sigjmp_buf afterOverflow;
volatile bool faultWasOverflow = false;
/// The address of the instruction that faulted.
volatile uintptr_t faultedAt = 0;

void onOverflowFault(int, siginfo_t *info, void *context) {
  // Each way of telling it alone: by the stack's bounds, by the pointer.
  faultWasOverflow =
      isStackOverflowFault(info->si_addr, nullptr, overflowingStack) &&
      isStackOverflowFault(info->si_addr, context, ThreadStack());
  faultedAt = getInterruptedProgramCounter(context);
  siglongjmp(afterOverflow, 1);
}

__attribute__((noinline)) size_t recurse(volatile char *previous,
                                         size_t depth) {
  volatile char frame[512];
  frame[0] = previous ? previous[0] + 1 : 0;
  if (depth == SIZE_MAX)
    return 0;
  return recurse(frame, depth + 1) + frame[0];
}

void *overflowOnce(void *) {
  ScopedSignalAltStack altStack;
  overflowingStack = getThreadStack();
  int local = 0;
  auto here = reinterpret_cast<uintptr_t>(&local);
  EXPECT_LT(overflowingStack.low, here);
  EXPECT_LT(here, overflowingStack.high);

  struct sigaction action = {}, previous;
  action.sa_sigaction = onOverflowFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previous);
  faultWasOverflow = false;
  if (sigsetjmp(afterOverflow, 1) == 0)
    recurse(nullptr, 0);
  sigaction(SIGSEGV, &previous, nullptr);
  return nullptr;
}

TEST(SignalStackTest, TellsAStackOverflowFromOtherFaults) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 << 10);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, overflowOnce, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(faultWasOverflow);
  EXPECT_GE(overflowingStack.high - overflowingStack.low, size_t(256 << 10));
  // The recursion faulted in code the program was loaded with.
  EXPECT_NE(faultedAt, 0u);
  EXPECT_TRUE(LoadedCode::read().contains(faultedAt));
  EXPECT_EQ(getInterruptedProgramCounter(nullptr), 0u);

  // A null read, a read of the heap, and one inside the stack are not.
  std::vector<char> heap(16);
  EXPECT_FALSE(isStackOverflowFault(nullptr, nullptr, overflowingStack));
  EXPECT_FALSE(isStackOverflowFault(heap.data(), nullptr, overflowingStack));
  EXPECT_FALSE(
      isStackOverflowFault(reinterpret_cast<void *>(overflowingStack.high - 64),
                           nullptr, overflowingStack));
  // Without bounds or a stack pointer nothing is.
  EXPECT_FALSE(
      isStackOverflowFault(reinterpret_cast<void *>(overflowingStack.low - 64),
                           nullptr, ThreadStack()));
}

} // namespace
