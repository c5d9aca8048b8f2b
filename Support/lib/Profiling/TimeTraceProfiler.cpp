//===- TimeTraceProfiler.cpp - Timed sections from many threads -----------===//

#include "Support/Profiling/TimeTraceProfiler.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/Threading.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cassert>

using namespace Q;
using namespace Q::ProfilingDetail;

//===----------------------------------------------------------------------===//
// Labels and thread profilers
//===----------------------------------------------------------------------===//

std::string Label::toString() const {
  std::string text = stringRef.str();
  if (!hasIntPayload())
    return text;
  // The colon only separates two present parts: "load" with payload 3 gives "load:3", while an
  // empty text gives just "3".
  if (!text.empty())
    text += ':';
  text += std::to_string(uint64_t(intPayload));
  return text;
}

// Gives the profiler its own copy of label texts that still point into a caller's memory. Labels
// with other tags are left as they are.
void TimeTraceThreadProfiler::internLabels() {
  auto internIfBorrowed = [&](Label &label) {
    if (label.getTag() == Label::kInternable)
      label.intern(stringArena);
  };
  for (BeginEvent &event : beginEvents) {
    internIfBorrowed(event.name);
    internIfBorrowed(event.detail);
  }
  for (SampleEvent &event : sampleEvents)
    internIfBorrowed(event.name);
}

//===----------------------------------------------------------------------===//
// Thread registration
//===----------------------------------------------------------------------===//

thread_local ThreadProfilerContext ThreadProfilerContext::current;

// Creates the calling thread's profiler in the active run and caches it in this context. Returns
// null when there is no run or the thread was refused. It does not look at the cached pointer, so
// calling it again within a run would give the thread a second profiler.
TimeTraceThreadProfiler *ThreadProfilerContext::registerThread() {
  // A refusal lasts until the run closes, which clears the flag.
  if (refused.load(std::memory_order_relaxed))
    return nullptr;
  GlobalProfilerContext *run = Globals::getGlobalProfilerContext();
  if (!run)
    return nullptr;

  // The id and name are looked up before taking the lock, to keep the locked part short.
  uint64_t tid = llvm::get_threadid();
  llvm::SmallString<64> threadName;
  llvm::get_thread_name(threadName);

  std::lock_guard<std::mutex> guard(run->lock);
  // This comes before the limit check so that a refused thread is in the set too; otherwise
  // detachThreads could not clear its flag for the next run.
  run->threadProfilerContexts.insert(this);
  if (run->nextThreadIndex >= GlobalProfilerContext::kMaxThreads) {
    refused.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  // Indexes are handed out in order and the destructor below does not give them back, so the limit
  // counts threads that registered during the run, not threads still alive.
  uint16_t index = run->nextThreadIndex++;
  // The run owns the profiler, so a thread's events survive the thread and can still be written.
  // Holding it by unique_ptr keeps the address cached below valid when the vector grows.
  run->profilers.push_back(std::make_unique<TimeTraceThreadProfiler>(
      tid, std::string(threadName), index, run->runtimeProfilingTypeMask));
  TimeTraceThreadProfiler *threadProfiler = run->profilers.back().get();
  profiler.store(threadProfiler, std::memory_order_relaxed);
  return threadProfiler;
}

ThreadProfilerContext::~ThreadProfilerContext() {
  // Only a thread the current run knows is in its set.
  bool isKnown = profiler.load(std::memory_order_relaxed) ||
                 refused.load(std::memory_order_relaxed);
  // Set only after isKnown was read, or each thread would look known. From here on registerThread
  // turns this thread away, so nothing recorded late in its teardown can register it again.
  refused.store(true, std::memory_order_relaxed);
  if (!isKnown)
    return;
  GlobalProfilerContext *run = Globals::getGlobalProfilerContext();
  if (!run)
    return;
  std::lock_guard<std::mutex> guard(run->lock);
  // Without this, detachThreads would later write through a pointer to a dead context. The
  // profiler and its events stay with the run.
  run->threadProfilerContexts.erase(this);
  profiler.store(nullptr, std::memory_order_relaxed);
}

//===----------------------------------------------------------------------===//
// The profiling run
//===----------------------------------------------------------------------===//

GlobalProfilerContext::GlobalProfilerContext(uint32_t granularityInMicroseconds,
                                             llvm::StringRef procName,
                                             uint64_t runtimeProfilingTypeMask)
    : granularity(std::chrono::microseconds(granularityInMicroseconds)),
      procName(llvm::sys::path::filename(procName)),
      pid(llvm::sys::Process::getProcessId()), beginningOfTime(currentTime()),
      startTime(currentTime()),
      runtimeProfilingTypeMask(runtimeProfilingTypeMask) {}

// Makes each registered thread forget this run, so that its next registration attempt goes to
// whatever run is active then. It must happen before the run is deleted, since the contexts point
// at profilers the run owns.
void GlobalProfilerContext::detachThreads() {
  std::lock_guard<std::mutex> guard(lock);
  for (ThreadProfilerContext *context : threadProfilerContexts) {
    // With both fields cleared, a thread that exits later counts as unknown in its destructor and
    // leaves the closed run alone.
    context->profiler.store(nullptr, std::memory_order_relaxed);
    context->refused.store(false, std::memory_order_relaxed);
  }
  threadProfilerContexts.clear();
}

namespace {

constexpr unsigned kMaxParents = 2;
// The largest size_t, which can never be the position of a real entry.
constexpr size_t kNotFound = ~size_t(0);

/// Entries by event id. Ids come from callers, so the two values DenseMap
/// reserves for itself are answered as absent rather than looked up.
class EntryIndex {
public:
  explicit EntryIndex(size_t expected) { map.reserve(expected); }

  /// False when `id` is already present; the first one stored wins.
  std::pair<size_t, bool> insert(ProfilerEventId id, size_t index) {
    // A reserved id looks like a duplicate to the caller, so a begin event that uses one is
    // dropped.
    if (isReserved(id))
      return {kNotFound, false};
    // try_emplace leaves an existing value untouched, so on a duplicate the returned index is that
    // of the first entry.
    auto [it, inserted] = map.try_emplace(id, index);
    return {it->second, inserted};
  }

  size_t find(ProfilerEventId id) const {
    if (isReserved(id))
      return kNotFound;
    auto it = map.find(id);
    return it == map.end() ? kNotFound : it->second;
  }

private:
  static bool isReserved(ProfilerEventId id) {
    using Info = llvm::DenseMapInfo<ProfilerEventId>;
    // DenseMap marks free and erased buckets with these two keys, and passing either to a lookup
    // or an insertion breaks its rules.
    return id == Info::getEmptyKey() || id == Info::getTombstoneKey();
  }

  llvm::DenseMap<ProfilerEventId, size_t> map;
};

/// An empty ancestor adds nothing, and an empty own part is replaced.
std::string joinAncestor(llvm::StringRef ancestor, std::string path) {
  // "a" and "b" give "a/b"; "" and "b" give "b"; "a" and "" give "a".
  if (ancestor.empty())
    return path;
  if (path.empty())
    return ancestor.str();
  return (ancestor + "/" + path).str();
}

} // namespace

// Merges the events of all threads into one sorted list. The order of the passes matters: all
// begins are indexed before any parent or end is looked up, because these may come from another
// thread, and names get their prefixes before the ends copy them.
std::vector<CompletedEntry> GlobalProfilerContext::getCompletedEntries() {
  std::lock_guard<std::mutex> guard(lock);

  // Sections still open through the scoped interface are written like any
  // other section without an end rather than refused: the run is being
  // written out, and dropping everything for one open section helps no one.
  size_t numBegins = 0, numEnds = 0, numSingles = 0;
  for (const auto &profiler : profilers) {
    numBegins += profiler->beginEvents.size();
    numEnds += profiler->endEvents.size();
    numSingles += profiler->sampleEvents.size() + profiler->debugEvents.size();
  }
  std::vector<CompletedEntry> entries;
  // This is an upper bound: an id yields at most one begin and one end entry, and an end entry
  // needs a matching begin. The vector therefore never reallocates while the passes below append
  // to it.
  entries.reserve(numBegins + std::min(numBegins, numEnds) + numSingles);

  EntryIndex begins(numBegins);
  for (const auto &profiler : profilers) {
    for (const BeginEvent &event : profiler->beginEvents) {
      // entries.size() is the position the new entry is about to take. Duplicates are skipped
      // before anything is appended, so the stored indexes stay correct.
      if (!begins.insert(event.id, entries.size()).second)
        continue;
      CompletedEntry &entry = entries.emplace_back();
      entry.flavor = CompletedEntry::kBegin;
      entry.seqNum = event.seqNum;
      entry.id = event.id;
      entry.parentId = event.parentId;
      entry.start = event.start;
      entry.name = event.name.toString();
      entry.detail = event.detail.toString();
    }
  }
  size_t numBeginEntries = entries.size();

  // Ancestors contribute their own names, not prefixed ones, so the result
  // does not depend on the order in which entries are visited; the new names
  // are therefore applied only after all of them are known.
  struct Prefixed {
    size_t index;
    std::string name;
    std::string detail;
  };
  std::vector<Prefixed> prefixed;
  for (size_t i = 0; i != numBeginEntries; ++i) {
    const CompletedEntry &entry = entries[i];
    const CompletedEntry *ancestors[kMaxParents];
    unsigned numAncestors = 0;
    // Walks from the nearest parent outwards; a parent id of 0 means there is none. The limit also
    // ends the walk when parent ids form a cycle. After either warning, the ancestors found so far
    // are still used.
    for (ProfilerEventId parentId = entry.parentId; parentId != 0;) {
      if (numAncestors == kMaxParents) {
        llvm::dbgs() << "PROFILING: WARNING: BeginEvent " << entry.id << " '"
                     << entry.name << "' has more than " << kMaxParents
                     << " parents\n";
        break;
      }
      size_t parent = begins.find(parentId);
      if (parent == kNotFound) {
        llvm::dbgs() << "PROFILING: WARNING: BeginEvent " << entry.id << " '"
                     << entry.name << "' has invalid parent id " << parentId
                     << "\n";
        break;
      }
      // The pointer stays valid because nothing is appended to entries during this loop.
      ancestors[numAncestors++] = &entries[parent];
      parentId = entries[parent].parentId;
    }
    if (numAncestors == 0)
      continue;
    Prefixed renamed{i, entry.name, entry.detail};
    // Each step puts a farther ancestor in front. For a section C inside B inside A, the name goes
    // from "C" to "B/C" to "A/B/C". Details are joined the same way, independently of the names.
    for (const CompletedEntry *ancestor :
         llvm::ArrayRef(ancestors, numAncestors)) {
      renamed.name = joinAncestor(ancestor->name, std::move(renamed.name));
      renamed.detail =
          joinAncestor(ancestor->detail, std::move(renamed.detail));
    }
    prefixed.push_back(std::move(renamed));
  }
  for (Prefixed &renamed : prefixed) {
    entries[renamed.index].name = std::move(renamed.name);
    entries[renamed.index].detail = std::move(renamed.detail);
  }

  EntryIndex ends(std::min(numBegins, numEnds));
  for (const auto &profiler : profilers) {
    for (const EndEvent &event : profiler->endEvents) {
      size_t beginIndex = begins.find(event.id);
      if (beginIndex == kNotFound) {
        llvm::dbgs() << "PROFILING: WARNING: EndEvent " << event.id
                     << " has no matching BeginEvent\n";
        continue;
      }
      CompletedEntry &begin = entries[beginIndex];
      // A begin entry learns its thread, end and duration only here, so a section without an end
      // keeps the defaults. The thread is the one that recorded the end, which may differ from the
      // one that began the section.
      begin.tid = profiler->tid;
      begin.end = event.end;
      begin.dur = event.end - begin.start;

      // A reserved id cannot reach this point, because begins.find has already reported it as
      // absent. So when isFirstEnd is false, endIndex refers to a real entry.
      auto [endIndex, isFirstEnd] = ends.insert(event.id, entries.size());
      if (!isFirstEnd) {
        // A repeated end adds no second entry; the fields taken from the begin are copied again
        // because its duration has just changed.
        CompletedEntry &end = entries[endIndex];
        end.parentId = begin.parentId;
        end.dur = begin.dur;
        end.name = begin.name;
        end.detail = begin.detail;
        continue;
      }
      CompletedEntry end;
      end.flavor = CompletedEntry::kEnd;
      end.seqNum = event.seqNum;
      end.id = event.id;
      end.parentId = begin.parentId;
      end.tid = profiler->tid;
      // An end entry is a single point in time, with start and end equal, but repeats the
      // section's duration so that the text table can show it.
      end.start = event.end;
      end.end = event.end;
      end.dur = begin.dur;
      end.name = begin.name;
      end.detail = begin.detail;
      entries.push_back(std::move(end));
    }
  }

  for (const auto &profiler : profilers) {
    for (const SampleEvent &event : profiler->sampleEvents) {
      CompletedEntry &entry = entries.emplace_back();
      entry.flavor = CompletedEntry::kSample;
      entry.seqNum = event.seqNum;
      entry.tid = profiler->tid;
      // Samples and debug messages are points in time too. They take no part in the id matching
      // above.
      entry.start = entry.end = event.stamp;
      entry.name = event.name.toString();
      entry.value = event.value;
    }
    for (const DebugEvent &event : profiler->debugEvents) {
      CompletedEntry &entry = entries.emplace_back();
      entry.flavor = CompletedEntry::kDebug;
      entry.seqNum = event.seqNum;
      entry.tid = profiler->tid;
      entry.start = entry.end = event.stamp;
      entry.name = event.message;
    }
  }

  // Sorting has to come last, since it moves entries and so invalidates the positions held in
  // begins and ends.
  std::sort(entries.begin(), entries.end());
  return entries;
}

//===----------------------------------------------------------------------===//
// The owning handle
//===----------------------------------------------------------------------===//

TimeTraceProfiler::TimeTraceProfiler(uint32_t granularity,
                                     llvm::StringRef procName,
                                     llvm::StringRef filename,
                                     uint64_t runtimeProfilingTypeMask)
    : profileFilename(filename) {
  llvm::dbgs() << "PROFILE: INFO: Profiling is not enabled at compile time, "
                  "only direct profiling entries will be captured\n"
               << "PROFILE: WARNING: Profiling with NDEBUG not defined\n";
  // Ownership passes to the global slot, and the destructor takes the run back from there to
  // delete it. The assertion below demands that no other run is active.
  auto *run = new GlobalProfilerContext(granularity, procName,
                                        runtimeProfilingTypeMask);
  [[maybe_unused]] GlobalProfilerContext *previous =
      Globals::exchangeGlobalProfilerContext(run);
  assert(!previous && "profiler should not be initialized");
  ThreadProfilerContext::get();
}

TimeTraceProfiler::~TimeTraceProfiler() {
  // The slot is emptied first so that threads registering from now on find no run; then known
  // threads are detached, and only then is the run deleted. Threads are not waited for, so
  // recording must have stopped by now.
  GlobalProfilerContext *run = Globals::exchangeGlobalProfilerContext(nullptr);
  assert(run && "profiler should be initialized");
  run->detachThreads();
  delete run;
}

// The reference is good only until this handle is destroyed.
GlobalProfilerContext &TimeTraceProfiler::getContext() const {
  GlobalProfilerContext *run = Globals::getGlobalProfilerContext();
  assert(run && "profiler should be initialized");
  return *run;
}

void TimeTraceProfiler::addInputShape(llvm::StringRef shape) {
  GlobalProfilerContext &run = getContext();
  // writeJsonTrace copies the shapes under this same lock.
  std::lock_guard<std::mutex> guard(run.lock);
  run.inputShapes.push_back(shape.str());
}

void TimeTraceProfiler::setRuntimeProfilingTypeMask(uint64_t mask) {
  GlobalProfilerContext &run = getContext();
  std::lock_guard<std::mutex> guard(run.lock);
  // registerThread reads the mask under the same lock when it creates a thread's profiler.
  run.runtimeProfilingTypeMask = mask;
}

uint64_t TimeTraceProfiler::getRuntimeProfilingTypeMask() const {
  GlobalProfilerContext &run = getContext();
  std::lock_guard<std::mutex> guard(run.lock);
  return run.runtimeProfilingTypeMask;
}

// Call this while the texts behind borrowed labels are still alive, for instance before unloading
// or freeing what owns them: getCompletedEntries reads the labels only when the trace is written.
// It covers events recorded so far, so labels borrowed later need another call.
void TimeTraceProfiler::internLabels() {
  GlobalProfilerContext &run = getContext();
  std::lock_guard<std::mutex> guard(run.lock);
  for (const auto &profiler : run.profilers)
    profiler->internLabels();
}
