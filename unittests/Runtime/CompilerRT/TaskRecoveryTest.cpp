//===- TaskRecoveryTest.cpp - Failed tasks that end alone -----------------===//
//
// Coroutine frames made by hand, with the header the compiler lays out: a
// task that fails puts the chain of the task it belongs to in error, found
// through the end records of the coroutines awaiting one another, and its
// waiter fails in turn; without the recovery nothing of this happens.
//
//===----------------------------------------------------------------------===//

#include "Runtime/CompilerRT/CompilerRT.h"
#include "Runtime/CompilerRT/CoroutineFrameHeader.h"

#include "Korvo/Runtime/CPUDeviceCreation.h"

#include "gtest/gtest.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace Q;
using namespace Q::Korvo;

namespace {

/// What the session's handler does in these tests: the waiter's failure
/// comes back to the test as an exception.
struct WaiterFailed {
  std::string message;
};

[[noreturn]] void throwWaiterFailed(const char *text, size_t length, size_t) {
  throw WaiterFailed{std::string(text, length)};
}

/// A frame: the header, then the step its resume function takes next.
struct FakeFrame {
  BROX::CoroutineFrameHeader header = {};
  void (*step)(FakeFrame &) = nullptr;
  void *context = nullptr;
  std::atomic<int> steps = 0;
};

void resumeFake(int8_t *hdl) {
  auto &frame = *reinterpret_cast<FakeFrame *>(hdl);
  ++frame.steps;
  frame.step(frame);
}

int8_t *handleOf(FakeFrame &frame) {
  return reinterpret_cast<int8_t *>(&frame);
}

/// Makes `frame` a task that completes the chain in `slot` when it ends.
void endsWithChain(FakeFrame &frame, void **slot) {
  frame.header.resume = &resumeFake;
  frame.header.callback = BROX_CompilerRT_Korvo_CompletionCallback();
  frame.header.callbackArgument = slot;
}

/// Makes `frame` a coroutine that `awaiter` awaits: it resumes it when it
/// ends.
void awaitedBy(FakeFrame &frame, FakeFrame &awaiter) {
  frame.header.resume = &resumeFake;
  frame.header.callback = reinterpret_cast<void (*)(void *)>(&resumeFake);
  frame.header.callbackArgument = &awaiter;
}

void fail(const char *message) {
  BROX_CompilerRT_Korvo_FailRunningTask(message, std::strlen(message));
}

class TaskRecoveryTest : public ::testing::Test {
protected:
  TaskRecoveryTest() {
    CPUDeviceOptions options;
    options.numThreads = 2;
    options.mainWillDonate = false;
    options.threadBusyWaitTime = 0;
    device = getOrCreateCPUDevice(CPUDeviceSource::Test, options,
                                  /*allowUsingExistingOptions=*/true);
    BROX_CompilerRT_Korvo_RecoverFailedTasks(&throwWaiterFailed);
  }
  ~TaskRecoveryTest() override {
    BROX_CompilerRT_Korvo_RecoverFailedTasks(nullptr);
  }

  /// What a wait for the chain in `slot` fails with; empty when it
  /// returns.
  static std::string waitFor(void **slot) {
    try {
      BROX_CompilerRT_Korvo_Wait({slot});
    } catch (const WaiterFailed &failed) {
      return failed.message;
    }
    return "";
  }

  CPUDeviceRef device;
};

TEST_F(TaskRecoveryTest, TheWaiterOfAFailedTaskFailsWithItsMessage) {
  struct Case {
    const char *name;
    void (*step)(FakeFrame &);
    const char *waitFails;
  };
  const Case cases[] = {
      {"ends",
       [](FakeFrame &frame) {
         frame.header.callback(frame.header.callbackArgument);
       },
       ""},
      {"fails", [](FakeFrame &) { fail("boom"); },
       "the awaited task failed: boom"},
      {"fails without a message", [](FakeFrame &) { fail(""); },
       "the awaited task failed: a task failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *slot = nullptr;
    BROX_CompilerRT_Korvo_InitializeChain({&slot});
    FakeFrame task;
    endsWithChain(task, &slot);
    task.step = c.step;
    BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(task), -1);
    EXPECT_EQ(waitFor(&slot), c.waitFails);
    EXPECT_EQ(task.steps, 1);
    BROX_CompilerRT_Korvo_DestroyChain({&slot});
  }
}

TEST_F(TaskRecoveryTest, EveryWaitFailsOnAChainInError) {
  using WaitFn = void (*)(void **);
  struct Case {
    const char *name;
    WaitFn wait;
  };
  const Case cases[] = {
      {"wait", [](void **slot) { BROX_CompilerRT_Korvo_Wait({slot}); }},
      {"timed wait",
       [](void **slot) {
         EXPECT_TRUE(BROX_CompilerRT_Korvo_Wait_Timeout({slot}, 60000000000));
       }},
      {"own work",
       [](void **slot) {
         // Off the device's workers it only tells whether the chain is
         // ready.
         while (!BROX_CompilerRT_Korvo_WaitWithOwnWork({slot}))
           std::this_thread::yield();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *slot = nullptr;
    BROX_CompilerRT_Korvo_InitializeChain({&slot});
    FakeFrame task;
    endsWithChain(task, &slot);
    task.step = [](FakeFrame &) { fail("boom"); };
    BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(task), -1);
    std::string failed;
    try {
      c.wait(&slot);
    } catch (const WaiterFailed &waiter) {
      failed = waiter.message;
    }
    EXPECT_EQ(failed, "the awaited task failed: boom");
    BROX_CompilerRT_Korvo_DestroyChain({&slot});
  }
}

TEST_F(TaskRecoveryTest, OnlyATaskRunsUnderARecoveryPoint) {
  EXPECT_FALSE(BROX_CompilerRT_Korvo_IsRunningTask());
  // Returns at once on a thread running no task.
  fail("not in a task");
  void *slot = nullptr;
  BROX_CompilerRT_Korvo_InitializeChain({&slot});
  FakeFrame task;
  endsWithChain(task, &slot);
  static std::atomic<bool> inTask;
  inTask = false;
  task.step = [](FakeFrame &frame) {
    inTask = BROX_CompilerRT_Korvo_IsRunningTask();
    frame.header.callback(frame.header.callbackArgument);
  };
  BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(task), -1);
  EXPECT_EQ(waitFor(&slot), "");
  EXPECT_TRUE(inTask);
  BROX_CompilerRT_Korvo_DestroyChain({&slot});

  // A program's tasks: no recovery point, as no failure comes back.
  BROX_CompilerRT_Korvo_RecoverFailedTasks(nullptr);
  inTask = true;
  BROX_CompilerRT_Korvo_InitializeChain({&slot});
  BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(task), -1);
  BROX_CompilerRT_Korvo_Wait({&slot});
  EXPECT_FALSE(inTask);
  BROX_CompilerRT_Korvo_DestroyChain({&slot});
}

/// The coroutine `inner`, awaited by the task `outer`, suspends on the chain
/// in `gate`; what it does once resumed is `then`.
struct SuspendedCoroutine {
  void *gate = nullptr;
  void *taskSlot = nullptr;
  FakeFrame outer;
  FakeFrame inner;

  explicit SuspendedCoroutine(void (*then)(FakeFrame &)) {
    BROX_CompilerRT_Korvo_InitializeChain({&gate});
    BROX_CompilerRT_Korvo_InitializeChain({&taskSlot});
    endsWithChain(outer, &taskSlot);
    outer.step = [](FakeFrame &frame) {
      frame.header.callback(frame.header.callbackArgument);
    };
    awaitedBy(inner, outer);
    inner.context = reinterpret_cast<void *>(then);
    inner.step = [](FakeFrame &frame) {
      frame.step = reinterpret_cast<void (*)(FakeFrame &)>(frame.context);
      auto *self = reinterpret_cast<SuspendedCoroutine *>(
          reinterpret_cast<char *>(&frame) -
          offsetof(SuspendedCoroutine, inner));
      BROX_CompilerRT_Korvo_AndThen(&resumeFake, {&self->gate},
                                    handleOf(frame));
    };
    BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(inner), -1);
  }
  ~SuspendedCoroutine() {
    BROX_CompilerRT_Korvo_DestroyChain({&gate});
    BROX_CompilerRT_Korvo_DestroyChain({&taskSlot});
  }
};

TEST_F(TaskRecoveryTest, AResumedCoroutineFailsTheTaskThatAwaitsIt) {
  SuspendedCoroutine awaits([](FakeFrame &) { fail("after the gate"); });
  BROX_CompilerRT_Korvo_Complete({&awaits.gate});
  EXPECT_EQ(waitFor(&awaits.taskSlot),
            "the awaited task failed: after the gate");
  EXPECT_EQ(awaits.inner.steps, 2);
  EXPECT_EQ(awaits.outer.steps, 0);
}

TEST_F(TaskRecoveryTest, AChainInErrorFailsTheTaskWithoutResumingIt) {
  SuspendedCoroutine awaits([](FakeFrame &frame) {
    frame.header.callback(frame.header.callbackArgument);
  });
  FakeFrame gateTask;
  endsWithChain(gateTask, &awaits.gate);
  gateTask.step = [](FakeFrame &) { fail("the gate's task"); };
  BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(gateTask), -1);
  // The message goes on unchanged from task to task.
  EXPECT_EQ(waitFor(&awaits.taskSlot),
            "the awaited task failed: the gate's task");
  EXPECT_EQ(awaits.inner.steps, 1);
  EXPECT_EQ(awaits.outer.steps, 0);
}

TEST_F(TaskRecoveryTest, ATaskWaitingOnAFailedTaskFailsInTurn) {
  // `outer` starts `inner` and waits for it on its worker, which may run
  // `inner` inside that wait: the innermost recovery point is `inner`'s.
  struct Pair {
    void *outerSlot = nullptr;
    void *innerSlot = nullptr;
    FakeFrame outer;
    FakeFrame inner;
  } pair;
  BROX_CompilerRT_Korvo_InitializeChain({&pair.outerSlot});
  BROX_CompilerRT_Korvo_InitializeChain({&pair.innerSlot});
  endsWithChain(pair.outer, &pair.outerSlot);
  endsWithChain(pair.inner, &pair.innerSlot);
  pair.inner.step = [](FakeFrame &) { fail("inner"); };
  pair.outer.context = &pair;
  pair.outer.step = [](FakeFrame &frame) {
    auto &both = *static_cast<Pair *>(frame.context);
    BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(both.inner), -1);
    BROX_CompilerRT_Korvo_Wait({&both.innerSlot});
    frame.step = nullptr;
    frame.header.callback(frame.header.callbackArgument);
  };
  BROX_CompilerRT_Korvo_Execute(&resumeFake, handleOf(pair.outer), -1);
  EXPECT_EQ(waitFor(&pair.outerSlot), "the awaited task failed: inner");
  EXPECT_NE(pair.outer.step, nullptr);
  BROX_CompilerRT_Korvo_DestroyChain({&pair.outerSlot});
  BROX_CompilerRT_Korvo_DestroyChain({&pair.innerSlot});
}

} // namespace
