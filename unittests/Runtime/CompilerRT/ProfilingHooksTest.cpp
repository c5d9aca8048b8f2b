//===- ProfilingHooksTest.cpp - Time-trace events of compiled code --------===//

#include "Runtime/CompilerRT/CompilerRT.h"

#include "Support/Profiling/TimeTraceProfiler.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::ProfilingDetail;

namespace {

// Selects the low 48 bits of an event id, the part that the tests expect to count up from 1.
constexpr uint64_t kLowBits = (uint64_t(1) << 48) - 1;

// Clears the bit field of one event type and leaves the others fully enabled. Each type owns a
// field of equal width, so type 2, for example, starts at twice that width.
uint64_t maskWithout(Trace::Type type) {
  return Trace::kFullyEnabled & ~(Trace::kProfilingTypeBitmask
                                  << (Trace::kProfilingTypeWidthBits * type));
}

class ProfilingHooksTest : public ::testing::Test {
protected:
  // Replaces any run still held. Hooks called before this find no profiler and record nothing.
  void startRun(uint64_t mask = Trace::kFullyEnabled) {
    run.emplace(/*granularity=*/0, "hooks", /*filename=*/"", mask);
  }
  // Gives the calling thread's profiler, so startRun must have been called first.
  TimeTraceThreadProfiler &profiler() {
    TimeTraceThreadProfiler *current = ThreadProfilerContext::get();
    EXPECT_NE(current, nullptr);
    return *current;
  }
  // Collects pointers into the profiler's own storage to allow access by index. They must not be
  // used after `run` ends.
  std::vector<const BeginEvent *> begins() {
    std::vector<const BeginEvent *> result;
    for (const BeginEvent &event : profiler().beginEvents)
      result.push_back(&event);
    return result;
  }

  // Empty until startRun, which lets a test call the hooks with no profiler present.
  std::optional<TimeTraceProfiler> run;
};

TEST_F(ProfilingHooksTest, WithoutProfilerNothingIsRecorded) {
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerBegin("a", 1, 0), 0u);
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerBeginDetail("a", 1, "d", 1, 0),
            0u);
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerBeginTask("a", 1, 0, 7), 0u);
  BROX_CompilerRT_TimeTraceProfilerEnd(0);
  // An id that no begin returned is accepted just as quietly as 0.
  BROX_CompilerRT_TimeTraceProfilerEnd(5);
  BROX_CompilerRT_TimeTraceProfilerSetCurrentId(9);
  // The 9 set above was dropped, since there is no profiler to hold it.
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerGetCurrentId(), 0u);
  EXPECT_EQ(ThreadProfilerContext::get(), nullptr);
}

TEST_F(ProfilingHooksTest, EventsCarryIdsSequenceNumbersAndLabels) {
  startRun();
  size_t first = BROX_CompilerRT_TimeTraceProfilerBegin("plain", 5, 0);
  // The first event's id is passed as the parent and must come back as parentId below.
  size_t second =
      BROX_CompilerRT_TimeTraceProfilerBeginDetail("det", 3, "why", 3, first);
  size_t third = BROX_CompilerRT_TimeTraceProfilerBeginTask("task", 4, 0, 77);
  ASSERT_NE(first, 0u);
  // Counting from 1 keeps a recorded event's id apart from 0, which the begin hooks return when
  // they record nothing.
  EXPECT_EQ(first & kLowBits, 1u);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);
  BROX_CompilerRT_TimeTraceProfilerEnd(second);

  std::vector<const BeginEvent *> events = begins();
  ASSERT_EQ(events.size(), 3u);
  // One row per begin call. Names and a given detail are tagged kOwned, while an absent detail is
  // empty and tagged kLiteral; the task id travels as the integer payload of the name.
  struct Expected {
    const char *name;
    Label::Tag nameTag;
    std::optional<uint64_t> payload;
    const char *detail;
    Label::Tag detailTag;
    uint64_t parent;
  } expected[] = {
      {"plain", Label::kOwned, std::nullopt, "", Label::kLiteral, 0},
      {"det", Label::kOwned, std::nullopt, "why", Label::kOwned, first},
      {"task", Label::kOwned, 77, "", Label::kLiteral, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    const BeginEvent &event = *events[i];
    EXPECT_EQ(event.seqNum, i);
    EXPECT_EQ(event.name.stringRef, expected[i].name);
    EXPECT_EQ(event.name.getTag(), expected[i].nameTag);
    EXPECT_EQ(event.name.hasIntPayload(), expected[i].payload.has_value());
    if (expected[i].payload)
      EXPECT_EQ(event.name.intPayload, *expected[i].payload);
    EXPECT_EQ(event.detail.stringRef, expected[i].detail);
    EXPECT_EQ(event.detail.getTag(), expected[i].detailTag);
    EXPECT_EQ(event.parentId, expected[i].parent);
  }
  ASSERT_EQ(profiler().endEvents.size(), 1u);
  const EndEvent &end = *profiler().endEvents.begin();
  EXPECT_EQ(end.id, second);
  // Begins and ends share one sequence: the three begins took 0, 1 and 2, so this end gets 3.
  EXPECT_EQ(end.seqNum, 3u);
}

// The caller's bytes may change or die right after the call.
TEST_F(ProfilingHooksTest, TextsAreCopiedOncePerDistinctText) {
  startRun();
  std::string name = "name", detail = "detail";
  for (int i = 0; i < 3; ++i)
    BROX_CompilerRT_TimeTraceProfilerBeginDetail(
        name.data(), name.size(), detail.data(), detail.size(), 0);
  // Three events with two texts each would make six copies; two entries show that equal texts
  // share one.
  size_t arenaSize = profiler().stringArena.size();
  EXPECT_EQ(arenaSize, 2u);
  // The new texts are as long as the old ones, 4 and 6 characters, so they overwrite the same
  // buffers. A label that still pointed there would now read XXXX or YYYYYY.
  name.assign("XXXX");
  detail.assign("YYYYYY");
  for (const BeginEvent *event : begins()) {
    EXPECT_EQ(event->name.stringRef, "name");
    EXPECT_EQ(event->detail.stringRef, "detail");
    EXPECT_NE(event->name.stringRef.data(), name.data());
  }
}

TEST_F(ProfilingHooksTest, SwitchedOffBeginsNothingButEndsStillRecord) {
  startRun(maskWithout(Trace::kZarn));
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerBegin("a", 1, 0), 0u);
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerBeginTask("a", 1, 0, 1), 0u);
  // The end hook does not look for a matching begin or consult the mask: the id 42 is recorded as
  // given.
  BROX_CompilerRT_TimeTraceProfilerEnd(42);
  EXPECT_EQ(profiler().beginEvents.size(), 0u);
  ASSERT_EQ(profiler().endEvents.size(), 1u);
  EXPECT_EQ(profiler().endEvents.begin()->id, 42u);
}

TEST_F(ProfilingHooksTest, CurrentIdIsPerThread) {
  startRun();
  BROX_CompilerRT_TimeTraceProfilerSetCurrentId(11);
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerGetCurrentId(), 11u);
  // The new thread starts from 0 although the main thread holds 11. Joining at once keeps the run
  // alive while the hook executes.
  std::thread([] {
    EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerGetCurrentId(), 0u);
  }).join();
}

TEST_F(ProfilingHooksTest, ManyEventsSpanBlocks) {
  startRun();
  for (int i = 0; i < 1025; ++i)
    BROX_CompilerRT_TimeTraceProfilerBegin("e", 1, 0);
  EXPECT_EQ(profiler().beginEvents.size(), 1025u);
  // Walking the events must give 0 to 1024 without a gap or a swap where one block ends and the
  // next begins.
  uint64_t expectedSeq = 0;
  for (const BeginEvent *event : begins())
    EXPECT_EQ(event->seqNum, expectedSeq++);
}

// No run is started, so the task id is checked even when nothing would be recorded. The smaller
// value, 2 to the power 62, already needs 63 bits. Each call exits its process, hence the death
// test, while the accepted id returns 0 for want of a profiler.
TEST(ProfilingHooksDeathTest, TaskIdsWiderThanThePayloadAreRefused) {
  for (size_t taskId : {size_t(1) << 62, ~size_t(0)})
    EXPECT_EXIT(BROX_CompilerRT_TimeTraceProfilerBeginTask("t", 1, 0, taskId),
                ::testing::ExitedWithCode(1),
                "BROX_CompilerRT_TimeTraceProfilerBeginTask was given task "
                "#[0-9]+, which does not fit in 62 bits");
  // The widest that fits is accepted.
  EXPECT_EQ(BROX_CompilerRT_TimeTraceProfilerBeginTask("t", 1, 0,
                                                       (size_t(1) << 62) - 2),
            0u);
}

TEST(InertHooksTest, OperationIdsAndInertHooks) {
  // Other code in the process may already have drawn ids, so the test fixes the step between two
  // calls and not the starting value.
  size_t first = BROX_CompilerRT_GetNextOpId();
  EXPECT_EQ(BROX_CompilerRT_GetNextOpId(), first + 1);
  BROX_CompilerRT_RangeEnable();
  BROX_CompilerRT_RangeBegin("r", 1, 0xff);
  BROX_CompilerRT_RangeStep();
  BROX_CompilerRT_RangeEnd();
  // Asked between the enable and disable calls, so the zero shows that enabling has no effect.
  EXPECT_EQ(BROX_CompilerRT_RangeIsEnabled(), 0u);
  EXPECT_EQ(BROX_CompilerRT_RangeIsRecording(), 0u);
  BROX_CompilerRT_RangeDisable();
  EXPECT_EQ(BROX_CompilerRT_TracyIsEnabled(), 0u);
  // The inert begin returns 0, and that same value is handed to the end hook, as a caller would
  // do.
  EXPECT_EQ(BROX_CompilerRT_TracyZoneBegin("z", 1, 0), 0u);
  BROX_CompilerRT_TracyZoneEnd(0);
}

} // namespace
