//===- TimeTraceProfiler.h - Timed sections from many threads ---*- C++ -*-===//
//
// Threads record the begin and end of named sections, counter samples and
// debug messages into lists of their own, without a lock; the profiling run
// merges them into one sorted list only when the profile is written. The run
// is reached through a pointer in libtoskglobals, so that every copy of this
// code loaded into the process records into the same run.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_PROFILING_TIMETRACEPROFILER_H
#define SUPPORT_PROFILING_TIMETRACEPROFILER_H

#include "Support/ErrorOr.h"
#include "Support/Globals/Globals.h"
#include "Support/Profiling/BlockList.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/Compiler.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace llvm {
class raw_ostream;
namespace json {
class OStream;
} // namespace json
} // namespace llvm

namespace Q {

/// 0 is no event, and as a parent, no parent.
using ProfilerEventId = uint64_t;

/// Text whose producer keeps it alive for the whole profiling run (string
/// constants of compiled code), so the profiler refers to it uncopied.
struct InternableString {
  explicit InternableString(llvm::StringRef text) : text(text) {}
  llvm::StringRef text;
};

namespace Trace {

/// The kind of code that records. Each kind has a 3-bit level in a 64-bit
/// runtime profiling type mask; a level of 0 switches the kind off.
enum Type : uint8_t {
  kOther = 0,
  kKorvo = 1,
  kMem = 2,
  kZarn = 3,
  kPrimitives = 4,
  kCompiler = 5,
};

constexpr unsigned kProfilingTypeWidthBits = 3;
constexpr uint64_t kProfilingTypeBitmask = 7;
constexpr uint64_t kFullyEnabled = ~uint64_t(0);

constexpr unsigned getProfilingLevel(uint64_t mask, Type type) {
  return (mask >> (kProfilingTypeWidthBits * type)) & kProfilingTypeBitmask;
}
constexpr bool isEnabled(uint64_t mask, Type type) {
  return getProfilingLevel(mask, type) != 0;
}

} // namespace Trace

namespace ProfilingDetail {

using TimePointType = std::chrono::time_point<std::chrono::system_clock,
                                              std::chrono::nanoseconds>;
using DurationType = std::chrono::nanoseconds;

inline TimePointType currentTime() {
  return std::chrono::time_point_cast<DurationType>(
      std::chrono::system_clock::now());
}

/// Owned texts of one thread's labels; a text inserted twice is stored once
/// and every stored text keeps its address for the arena's lifetime.
class StringArena {
public:
  llvm::StringRef intern(llvm::StringRef text) {
    return strings.insert(text).first->getKey();
  }
  size_t size() const { return strings.size(); }

private:
  llvm::StringSet<llvm::BumpPtrAllocator> strings;
};

/// The name or detail of an event: a text reference and an optional number,
/// packed so that a label is two pointers and one word.
struct Label {
  enum Tag : uint8_t {
    kLiteral = 0,    ///< lives for the whole process
    kInternable = 1, ///< lives for the profiling run (`InternableString`)
    kOwned = 2,      ///< stored in the recording thread's `StringArena`
  };
  static constexpr unsigned kIntPayloadBits = 62;
  static constexpr uint64_t kNoIntPayload =
      (uint64_t(1) << kIntPayloadBits) - 1;

  Label() : tag(kLiteral), intPayload(kNoIntPayload) {}

  static Label getLiteral(llvm::StringRef text) {
    return Label(text, kLiteral, kNoIntPayload);
  }
  /// A payload that does not fit below `kNoIntPayload` is dropped: the
  /// section is still worth recording under its name.
  static Label getInternable(InternableString text,
                             uint64_t payload = kNoIntPayload) {
    return Label(text.text, kInternable,
                 payload < kNoIntPayload ? payload : kNoIntPayload);
  }
  static Label getOwned(llvm::StringRef text, StringArena &arena) {
    return Label(arena.intern(text), kOwned, kNoIntPayload);
  }

  bool hasIntPayload() const { return intPayload != kNoIntPayload; }
  Tag getTag() const { return static_cast<Tag>(tag); }

  /// The text, then ":" and the payload when there is one; the payload
  /// alone when the text is empty.
  std::string toString() const;

  /// Moves the text into `arena`, so it outlives its producer.
  void intern(StringArena &arena) {
    stringRef = arena.intern(stringRef);
    tag = kOwned;
  }

  llvm::StringRef stringRef;
  uint64_t tag : 2;
  uint64_t intPayload : kIntPayloadBits;

private:
  Label(llvm::StringRef text, Tag tag, uint64_t payload)
      : stringRef(text), tag(tag), intPayload(payload) {}
};

struct BeginEvent {
  uint64_t seqNum;
  ProfilerEventId id;
  ProfilerEventId parentId;
  TimePointType start;
  Label name;
  Label detail;
};

struct EndEvent {
  uint64_t seqNum;
  ProfilerEventId id;
  TimePointType end;
};

struct SampleEvent {
  uint64_t seqNum;
  TimePointType stamp;
  uint64_t value;
  Label name;
};

struct DebugEvent {
  uint64_t seqNum;
  TimePointType stamp;
  std::string message;
};

using BeginEventList = BlockList<BeginEvent>;
using EndEventList = BlockList<EndEvent>;
using SampleEventList = BlockList<SampleEvent>;
using DebugEventList = BlockList<DebugEvent>;

/// The events of one thread. Only that thread writes them, so recording
/// needs neither a lock nor an atomic operation; the profiling run owns it
/// and reads it only when no thread records.
class TimeTraceThreadProfiler {
public:
  /// The top 16 bits of an id name the thread that made it.
  static constexpr unsigned kThreadIndexShift = 48;

  TimeTraceThreadProfiler(uint64_t tid, std::string threadName,
                          uint16_t threadIndex,
                          uint64_t runtimeProfilingTypeMask)
      : tid(tid), threadName(std::move(threadName)),
        nextId((uint64_t(threadIndex) << kThreadIndexShift) + 1),
        runtimeProfilingTypeMask(runtimeProfilingTypeMask) {}

  TimeTraceThreadProfiler(const TimeTraceThreadProfiler &) = delete;
  TimeTraceThreadProfiler &operator=(const TimeTraceThreadProfiler &) = delete;

  bool isEnabled(Trace::Type type) const {
    return Trace::isEnabled(runtimeProfilingTypeMask, type);
  }

  /// Records the begin of a section whatever the mask says; callers test
  /// `isEnabled` for their kind first.
  ProfilerEventId begin(ProfilerEventId parentId, Label name,
                        Label detail = Label()) {
    ProfilerEventId id = nextId++;
    beginEvents.emplace_back(nextSeqNum++, id, parentId, currentTime(), name,
                             detail);
    return id;
  }

  /// Ends the section `id`, which may have begun on another thread; 0 is
  /// the id of a section that was never recorded.
  void end(ProfilerEventId id) {
    if (id == 0)
      return;
    endEvents.emplace_back(nextSeqNum++, id, currentTime());
  }

  void sample(Label name, uint64_t value) {
    sampleEvents.emplace_back(nextSeqNum++, currentTime(), value, name);
  }

  void debug(llvm::StringRef message) {
    debugEvents.emplace_back(nextSeqNum++, currentTime(), message.str());
  }

  /// Opens a section inside the innermost one still open through this
  /// interface, and returns its id.
  ProfilerEventId beginScoped(Label name, Label detail = Label()) {
    ProfilerEventId id = begin(stack.empty() ? 0 : stack.back(), name, detail);
    stack.push_back(id);
    return id;
  }

  /// Ends the innermost section opened with `beginScoped`.
  void endScoped() {
    assert(!stack.empty() && "no scoped section is open");
    end(stack.pop_back_val());
  }

  /// Copies every internable text of this thread's events into its arena.
  void internLabels();

  const uint64_t tid;
  const std::string threadName;
  ProfilerEventId nextId;
  uint64_t nextSeqNum = 0;
  llvm::SmallVector<ProfilerEventId, 6> stack;
  BeginEventList beginEvents;
  EndEventList endEvents;
  SampleEventList sampleEvents;
  DebugEventList debugEvents;
  StringArena stringArena;
  ProfilerEventId currentId = 0;
  uint64_t runtimeProfilingTypeMask;
};

/// The per-thread link to the thread's profiler in the current run.
class ThreadProfilerContext {
public:
  constexpr ThreadProfilerContext() = default;
  ThreadProfilerContext(const ThreadProfilerContext &) = delete;
  ThreadProfilerContext &operator=(const ThreadProfilerContext &) = delete;
  /// Runs at thread exit: the run forgets this thread, keeping its events.
  ~ThreadProfilerContext();

  /// The calling thread's profiler, registered on first use; null when no
  /// profiling run exists or the run refused the thread.
  static TimeTraceThreadProfiler *get() {
    if (TimeTraceThreadProfiler *profiler =
            current.profiler.load(std::memory_order_relaxed))
      return profiler;
    return current.registerThread();
  }

private:
  friend class GlobalProfilerContext;

  TimeTraceThreadProfiler *registerThread();

  /// A thread's first access arranges the destructor call at its exit.
  static thread_local ThreadProfilerContext current;

  /// Atomic only because closing a run clears the pointers of other
  /// threads, which no longer record but may be exiting.
  std::atomic<TimeTraceThreadProfiler *> profiler{nullptr};
  /// Set when the run had no thread index left for this thread, which saves
  /// taking the run's lock on every later event, and for good once the
  /// context is destroyed, so that code recording from a later thread-exit
  /// destructor cannot register the dying thread again.
  std::atomic<bool> refused{false};
};

/// A section's begin and end merged, or a single event, as the writers
/// consume it.
struct CompletedEntry {
  enum Flavor : uint8_t { kBegin = 0, kEnd = 1, kSample = 2, kDebug = 3 };

  /// A section whose end was never recorded: it has no duration to show.
  bool isUnfinished() const {
    return flavor == kBegin && end == TimePointType();
  }

  bool operator<(const CompletedEntry &other) const {
    if (start != other.start)
      return start < other.start;
    return tid < other.tid;
  }

  /// One event object of the JSON trace.
  void print(llvm::json::OStream &json, int64_t pid,
             TimePointType startTime) const;
  /// One line of the text table.
  void print(llvm::raw_ostream &os, TimePointType startTime) const;

  Flavor flavor = kBegin;
  uint64_t seqNum = 0;
  ProfilerEventId id = 0;
  ProfilerEventId parentId = 0;
  uint64_t tid = 0;
  TimePointType start;
  TimePointType end;
  DurationType dur{0};
  std::string name;
  std::string detail;
  uint64_t value = 0;
};

/// The state of the one profiling run of the process.
class GlobalProfilerContext {
public:
  /// Threads with an index at or above this one are not registered.
  static constexpr uint32_t kMaxThreads = 0xFFFF;

  GlobalProfilerContext(uint32_t granularityInMicroseconds,
                        llvm::StringRef procName,
                        uint64_t runtimeProfilingTypeMask);
  GlobalProfilerContext(const GlobalProfilerContext &) = delete;
  GlobalProfilerContext &operator=(const GlobalProfilerContext &) = delete;

  /// The merged entries of all threads, sorted by start time, then thread.
  /// No thread may record meanwhile.
  std::vector<CompletedEntry> getCompletedEntries();

  void writeJsonTrace(llvm::raw_ostream &os,
                      llvm::ArrayRef<CompletedEntry> entries);
  void writeTextTrace(llvm::raw_ostream &os,
                      llvm::ArrayRef<CompletedEntry> entries) const;

  /// Lets the next run register the threads of this one afresh.
  void detachThreads();

  const DurationType granularity;
  const std::string procName;
  const int64_t pid;
  const TimePointType beginningOfTime;
  const TimePointType startTime;

  std::mutex lock;
  std::vector<std::unique_ptr<TimeTraceThreadProfiler>> profilers;
  uint16_t nextThreadIndex = 0;
  llvm::DenseSet<ThreadProfilerContext *> threadProfilerContexts;
  std::vector<std::string> inputShapes;
  uint64_t runtimeProfilingTypeMask;
};

} // namespace ProfilingDetail

/// Owns the profiling run of the process: constructing it opens the run,
/// destroying it closes the run. At most one exists at a time.
class TimeTraceProfiler {
public:
  /// Sections shorter than `granularity` microseconds are left out of the
  /// JSON trace. `filename` is the base name of the output files and may be
  /// empty.
  TimeTraceProfiler(uint32_t granularity, llvm::StringRef procName,
                    llvm::StringRef filename,
                    uint64_t runtimeProfilingTypeMask);
  TimeTraceProfiler(const TimeTraceProfiler &) = delete;
  TimeTraceProfiler &operator=(const TimeTraceProfiler &) = delete;
  ~TimeTraceProfiler();

  /// Writes the JSON trace and then the text table. `fallbackFileName` is
  /// the base name when none was given at construction; "-" stands for
  /// "out" there.
  ErrorOrSuccess write(llvm::StringRef fallbackFileName);

  /// The run's state; it exists for as long as this object.
  ProfilingDetail::GlobalProfilerContext &getContext() const;

  void addInputShape(llvm::StringRef shape);
  /// Threads registered from now on record with `mask`; those registered
  /// before keep the mask they copied.
  void setRuntimeProfilingTypeMask(uint64_t mask);
  uint64_t getRuntimeProfilingTypeMask() const;
  /// Makes every recorded text independent of its producer, for example
  /// before the code that holds the string constants is unloaded.
  void internLabels();

  const std::string &getProfileFilename() const { return profileFilename; }

private:
  std::string profileFilename;
};

//===----------------------------------------------------------------------===//
// Recording on the calling thread, for code of kind `Trace::kZarn`.
//===----------------------------------------------------------------------===//

namespace ProfilingDetail {
inline TimeTraceThreadProfiler *getZarnProfiler() {
  TimeTraceThreadProfiler *profiler = ThreadProfilerContext::get();
  if (!profiler || LLVM_UNLIKELY(!profiler->isEnabled(Trace::kZarn)))
    return nullptr;
  return profiler;
}
} // namespace ProfilingDetail

/// Begins a section and returns its id, or 0 when nothing was recorded.
inline ProfilerEventId timeTraceProfilerBegin(InternableString name,
                                              ProfilerEventId parentId) {
  using namespace ProfilingDetail;
  TimeTraceThreadProfiler *profiler = getZarnProfiler();
  return profiler ? profiler->begin(parentId, Label::getInternable(name)) : 0;
}

/// As `timeTraceProfilerBegin`, the name carrying the task number.
inline ProfilerEventId timeTraceProfilerBeginTask(InternableString name,
                                                  ProfilerEventId parentId,
                                                  uint64_t taskId) {
  using namespace ProfilingDetail;
  TimeTraceThreadProfiler *profiler = getZarnProfiler();
  return profiler
             ? profiler->begin(parentId, Label::getInternable(name, taskId))
             : 0;
}

/// As `timeTraceProfilerBegin`, with a detail text that is copied.
inline ProfilerEventId timeTraceProfilerBeginDetail(InternableString name,
                                                    llvm::StringRef detail,
                                                    ProfilerEventId parentId) {
  using namespace ProfilingDetail;
  TimeTraceThreadProfiler *profiler = getZarnProfiler();
  if (!profiler)
    return 0;
  return profiler->begin(parentId, Label::getInternable(name),
                         Label::getOwned(detail, profiler->stringArena));
}

/// Ends the section `id`; the kind's level is not consulted, so a section
/// begun before its kind was switched off still ends.
inline void timeTraceProfilerEnd(ProfilerEventId id) {
  if (id == 0)
    return;
  if (ProfilingDetail::TimeTraceThreadProfiler *profiler =
          ProfilingDetail::ThreadProfilerContext::get())
    profiler->end(id);
}

inline ProfilerEventId timeTraceProfilerGetCurrentId() {
  ProfilingDetail::TimeTraceThreadProfiler *profiler =
      ProfilingDetail::ThreadProfilerContext::get();
  return profiler ? profiler->currentId : 0;
}

inline void timeTraceProfilerSetCurrentId(ProfilerEventId id) {
  if (ProfilingDetail::TimeTraceThreadProfiler *profiler =
          ProfilingDetail::ThreadProfilerContext::get())
    profiler->currentId = id;
}

} // namespace Q

#endif // SUPPORT_PROFILING_TIMETRACEPROFILER_H
