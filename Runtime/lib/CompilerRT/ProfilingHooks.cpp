//===- ProfilingHooks.cpp - Time-trace events of compiled code ------------===//

#include "Runtime/CompilerRT/CompilerRT.h"

#include "Support/Profiling/TimeTraceProfiler.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"

#include <atomic>

using namespace Q;
using namespace Q::ProfilingDetail;

namespace {

// Records time-trace events of compiled code with the profiler that `getZarnProfiler` returns, and
// answers the range and Tracy hooks as switched off. Each begin function copies its texts into the
// profiler's arena, opens an event under `parentId` and returns the event's id, which the caller
// passes to the end function. Without a profiler they copy nothing and return 0. The operation
// counter is separate from these ids and runs whether or not a profiler exists.
std::atomic<uint64_t> nextOpId{0};

/// Compiled code's texts may die before the profile is written (a cell's
/// constants are unloaded with it), so each distinct text is copied once
/// into the thread's arena.
Label copyName(TimeTraceThreadProfiler &profiler, const char *namePtr,
               size_t nameLen, uint64_t payload = Label::kNoIntPayload) {
  Label name = Label::getInternable(
      InternableString(llvm::StringRef(namePtr, nameLen)), payload);
  // Until this call the label refers to the caller's bytes, so it has to be interned before it is
  // returned.
  name.intern(profiler.stringArena);
  return name;
}

} // namespace

extern "C" {

size_t BROX_CompilerRT_TimeTraceProfilerBegin(const char *namePtr,
                                              size_t nameLen, size_t parentId) {
  TimeTraceThreadProfiler *profiler = getZarnProfiler();
  if (!profiler)
    return 0;
  return profiler->begin(parentId, copyName(*profiler, namePtr, nameLen));
}

size_t BROX_CompilerRT_TimeTraceProfilerBeginDetail(const char *namePtr,
                                                    size_t nameLen,
                                                    const char *detailPtr,
                                                    size_t detailLen,
                                                    size_t parentId) {
  TimeTraceThreadProfiler *profiler = getZarnProfiler();
  if (!profiler)
    return 0;
  // The detail is copied into the arena by `getOwned` rather than interned like the name, so the
  // caller may free both texts once this returns.
  return profiler->begin(parentId, copyName(*profiler, namePtr, nameLen),
                         Label::getOwned(llvm::StringRef(detailPtr, detailLen),
                                         profiler->stringArena));
}

// The range check comes before the profiler look-up, so a task number that is too large ends the
// process even when nothing is being recorded. `kNoIntPayload` itself is refused too, because as a
// payload it means that the label has no number.
size_t BROX_CompilerRT_TimeTraceProfilerBeginTask(const char *namePtr,
                                                  size_t nameLen,
                                                  size_t parentId,
                                                  size_t taskId) {
  // The payload shares a word with the label's tag; a wider number would
  // either spill into it or silently lose the task.
  if (taskId >= Label::kNoIntPayload)
    llvm::report_fatal_error(
        "BROX_CompilerRT_TimeTraceProfilerBeginTask was given task #" +
            llvm::Twine(taskId) + ", which does not fit in " +
            llvm::Twine(Label::kIntPayloadBits) + " bits",
        /*gen_crash_diag=*/false);
  TimeTraceThreadProfiler *profiler = getZarnProfiler();
  if (!profiler)
    return 0;
  return profiler->begin(parentId,
                         copyName(*profiler, namePtr, nameLen, taskId));
}

void BROX_CompilerRT_TimeTraceProfilerEnd(size_t id) {
  timeTraceProfilerEnd(id);
}

size_t BROX_CompilerRT_TimeTraceProfilerGetCurrentId(void) {
  return timeTraceProfilerGetCurrentId();
}

void BROX_CompilerRT_TimeTraceProfilerSetCurrentId(size_t id) {
  timeTraceProfilerSetCurrentId(id);
}

// Returns the count before the increment: the first call gets 0 and the next 1. The addition is
// atomic, so two threads calling at once get different numbers.
size_t BROX_CompilerRT_GetNextOpId(void) { return nextOpId.fetch_add(1); }

void BROX_CompilerRT_RangeBegin(const char *, size_t, uint32_t) {}
void BROX_CompilerRT_RangeEnd(void) {}
void BROX_CompilerRT_RangeStep(void) {}
void BROX_CompilerRT_RangeEnable(void) {}
void BROX_CompilerRT_RangeDisable(void) {}
// A caller that asks before it builds a range's text gets 0 here and can skip that work.
size_t BROX_CompilerRT_RangeIsEnabled(void) { return 0; }
size_t BROX_CompilerRT_RangeIsRecording(void) { return 0; }
size_t BROX_CompilerRT_TracyIsEnabled(void) { return 0; }
// The zone is always 0, and the end function ignores its argument, so begins and ends need not be
// paired.
uint64_t BROX_CompilerRT_TracyZoneBegin(const char *, size_t, uint32_t) {
  return 0;
}
void BROX_CompilerRT_TracyZoneEnd(uint64_t) {}

} // extern "C"
