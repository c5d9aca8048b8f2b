//===- TimeTraceProfilerTest.cpp ------------------------------------------===//

#include "Support/Profiling/TimeTraceProfiler.h"

#include "llvm/Support/Threading.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::ProfilingDetail;

namespace {

// Tests the time trace profiler from its labels, kind mask and block lists up to the entries it
// builds from a whole run. Most recording tests create a TimeTraceProfiler, which registers the
// constructing thread, then record through the free functions or a thread's own
// TimeTraceThreadProfiler, and check the raw event lists or the result of getCompletedEntries. The
// run is process-wide state, so each test relies on the previous run having ended with its scope.
// Other threads come from a plain std::thread that is joined, or from Worker when a thread must
// live on between steps or across runs.
constexpr uint64_t kZarnBits =
    Trace::kProfilingTypeBitmask
    << (Trace::kProfilingTypeWidthBits * Trace::kZarn);
// Ids hold the thread index from bit 48 up and a per-thread count starting at 1 below it. Index 0
// goes to the thread that creates the run, so its first id is plain 1, and the next thread to
// register starts at this value.
constexpr ProfilerEventId kSecondThreadFirstId = (uint64_t(1) << 48) + 1;

/// A thread that stays alive between the tasks it is given, as a pool worker
/// does; `run` returns when the task has finished.
class Worker {
public:
  // The thread may enter loop() at once, before the constructor returns, so it must be initialized
  // after the state that loop() uses.
  Worker() : thread([this] { loop(); }) {}
  ~Worker() {
    {
      // The flag is set under the mutex so that the worker can't miss the wakeup between testing
      // its condition and going to sleep.
      std::lock_guard<std::mutex> guard(mutex);
      stopping = true;
    }
    wake.notify_all();
    // Joining also waits for the thread's thread_local destructors, so after a Worker is destroyed
    // its effects on the profiler's registration can be checked.
    thread.join();
  }

  // Because it blocks until the task is done, the work may capture the caller's locals by
  // reference. The task runs with the mutex held, so calling run on the same Worker from inside a
  // task would deadlock.
  void run(std::function<void()> work) {
    std::unique_lock<std::mutex> guard(mutex);
    task = std::move(work);
    wake.notify_all();
    // The same condition variable carries both directions: a set task wakes the worker, an emptied
    // one wakes the caller. Each side therefore waits on its own predicate.
    wake.wait(guard, [&] { return !task; });
  }

private:
  void loop() {
    std::unique_lock<std::mutex> guard(mutex);
    while (true) {
      wake.wait(guard, [&] { return stopping || task; });
      // Tests the task rather than the flag, so a task that is already set still runs before the
      // thread stops.
      if (!task)
        return;
      task();
      // Clearing the task is the completion signal that run() waits for; it also destroys the
      // captured state before the caller continues.
      task = nullptr;
      wake.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> task;
  bool stopping = false;
  // Declared last: members are initialized in declaration order, and the running thread needs the
  // four above.
  std::thread thread;
};

// Counts threads that are alive and registered with the run; an exiting thread leaves this set.
// The lock is needed since other threads can register or leave meanwhile.
size_t countRegisteredThreads(GlobalProfilerContext &run) {
  std::lock_guard<std::mutex> guard(run.lock);
  return run.threadProfilerContexts.size();
}

// Counts the event stores owned by the run. Unlike the registered threads, these stay after their
// thread exits, so the two counts differ once a recording thread has ended.
size_t countThreadProfilers(GlobalProfilerContext &run) {
  std::lock_guard<std::mutex> guard(run.lock);
  return run.profilers.size();
}

// Returns the first match, or null if there is none, so a duplicate goes unnoticed. The pointer
// refers into the vector and is valid while that vector is neither changed nor destroyed.
const CompletedEntry *findEntry(const std::vector<CompletedEntry> &entries,
                                CompletedEntry::Flavor flavor,
                                ProfilerEventId id) {
  for (const CompletedEntry &entry : entries)
    if (entry.flavor == flavor && entry.id == id)
      return &entry;
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Building blocks
//===----------------------------------------------------------------------===//

TEST(TimeTraceLabelTest, TextForms) {
  // The payload is appended after a colon, or stands alone when the text is empty. kNoIntPayload
  // marks a label without a payload, so the largest usable value is one less, 4611686018427387902.
  struct Case {
    llvm::StringRef text;
    uint64_t payload;
    const char *expected;
  } cases[] = {
      {"step", 7, "step:7"},
      {"", 7, "7"},
      {"step", Label::kNoIntPayload, "step"},
      {llvm::StringRef(), Label::kNoIntPayload, ""},
      {"step", 0, "step:0"},
      // Payloads that do not fit are dropped, not wrapped.
      {"big", Label::kNoIntPayload + 1, "big"},
      {"big", ~uint64_t(0), "big"},
      {"max", Label::kNoIntPayload - 1, "max:4611686018427387902"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.payload));
    Label label = Label::getInternable(InternableString(c.text), c.payload);
    EXPECT_EQ(label.getTag(), Label::kInternable);
    EXPECT_EQ(label.toString(), c.expected);
  }
  EXPECT_EQ(Label().toString(), "");
  EXPECT_EQ(Label::getLiteral("lit").toString(), "lit");
}

TEST(TimeTraceLabelTest, InterningCopiesEachTextOnce) {
  StringArena arena;
  std::string source = "detail";
  Label first = Label::getOwned(source, arena);
  Label second = Label::getOwned("detail", arena);
  EXPECT_EQ(first.getTag(), Label::kOwned);
  // Comparing data pointers rather than text shows where the characters live: not in the source
  // string, and in the same place for both labels.
  EXPECT_NE(first.stringRef.data(), source.data());
  EXPECT_EQ(first.stringRef.data(), second.stringRef.data());
  EXPECT_EQ(arena.size(), 1u);

  std::string producer = "task";
  Label borrowed = Label::getInternable(InternableString(producer), 3);
  // Interning copies the text into the arena and turns the borrowed label into an owned one,
  // keeping its payload of 3.
  borrowed.intern(arena);
  // The replacement has the same length as the old text, so a label still pointing at the
  // producer's buffer would show the change.
  producer = "xxxx";
  EXPECT_EQ(borrowed.getTag(), Label::kOwned);
  EXPECT_EQ(borrowed.toString(), "task:3");
  EXPECT_EQ(arena.size(), 2u);
}

TEST(TimeTraceMaskTest, EachKindHasItsOwnLevel) {
  // A kind counts as enabled if at least one bit of its field is set, which is why bit 9 or bit 11
  // alone is enough for kZarn while the full kZarn field does nothing for its neighbours.
  struct Case {
    uint64_t mask;
    Trace::Type type;
    bool enabled;
  } cases[] = {
      {kZarnBits, Trace::kZarn, true},
      {uint64_t(1) << 9, Trace::kZarn, true},
      {uint64_t(1) << 11, Trace::kZarn, true},
      {kZarnBits, Trace::kKorvo, false},
      {kZarnBits, Trace::kPrimitives, false},
      {Trace::kFullyEnabled & ~kZarnBits, Trace::kZarn, false},
      {Trace::kFullyEnabled & ~kZarnBits, Trace::kCompiler, true},
      {Trace::kFullyEnabled, Trace::kOther, true},
      {0, Trace::kOther, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " kind " + std::to_string(c.type));
    EXPECT_EQ(Trace::isEnabled(c.mask, c.type), c.enabled);
  }
}

/// Counts live objects, so that every constructed element is destroyed
/// exactly once whatever the block boundaries.
struct Tracked {
  // Shared by all instances, so it must be back at 0 before the next count is tried. Copies are
  // counted too, otherwise a copy's destructor would drive it below the true number.
  static inline int live = 0;
  explicit Tracked(int value) : value(value) { ++live; }
  Tracked(const Tracked &other) : value(other.value) { ++live; }
  ~Tracked() { --live; }
  int value;
};

TEST(TimeTraceBlockListTest, GrowsByBlocksWithoutMovingElements) {
  // The counts below sit on the edges where block handling changes: empty, one element, exactly
  // full, one past full, and one past two full blocks.
  constexpr size_t kCapacity = BlockListEntry<Tracked>::kCapacity;
  for (size_t count :
       {size_t(0), size_t(1), kCapacity, kCapacity + 1, 2 * kCapacity + 1}) {
    SCOPED_TRACE(count);
    {
      // The inner scope destroys the list before the live count is checked for 0.
      BlockList<Tracked> list;
      std::vector<const Tracked *> addresses;
      for (size_t i = 0; i != count; ++i)
        addresses.push_back(&list.emplace_back(int(i)));
      EXPECT_EQ(list.size(), count);
      EXPECT_EQ(Tracked::live, int(count));

      // The head block exists even for an empty list, and a full block gets no successor until
      // another element arrives. So kCapacity elements need (kCapacity - 1) / kCapacity + 1 = 1
      // block, and kCapacity + 1 need 2.
      size_t expectedBlocks = count == 0 ? 1 : (count - 1) / kCapacity + 1;
      size_t blocks = 0;
      for (auto *block = list.head.get(); block; block = block->tail.get())
        ++blocks;
      EXPECT_EQ(blocks, expectedBlocks);

      size_t index = 0;
      for (const Tracked &element : list) {
        // An assertion rather than an expectation, since a surplus element would index past the
        // end of addresses.
        ASSERT_LT(index, count);
        EXPECT_EQ(&element, addresses[index]);
        EXPECT_EQ(element.value, int(index));
        ++index;
      }
      EXPECT_EQ(index, count);
    }
    EXPECT_EQ(Tracked::live, 0);
  }
}

TEST(TimeTraceBlockListTest, EventAfterFullBlockGoesIntoSecondBlock) {
  // Built directly, without a global run, so the events go straight into this object's lists.
  // Thread index 0 keeps the ids equal to the plain count.
  TimeTraceThreadProfiler profiler(/*tid=*/1, "t", /*threadIndex=*/0,
                                   Trace::kFullyEnabled);
  constexpr size_t kCapacity = BlockListEntry<BeginEvent>::kCapacity;
  const BeginEvent *first = nullptr;
  for (size_t i = 0; i != kCapacity; ++i) {
    profiler.begin(0, Label::getLiteral("s"));
    if (i == 0)
      first = &*profiler.beginEvents.begin();
  }
  // Filling the last slot must not allocate the next block yet; the following begin does.
  EXPECT_EQ(profiler.beginEvents.head->tail, nullptr);
  profiler.begin(0, Label::getLiteral("last"));

  BeginEventList &events = profiler.beginEvents;
  ASSERT_NE(events.head->tail, nullptr);
  EXPECT_EQ(events.last, events.head->tail.get());
  EXPECT_EQ(events.size(), kCapacity + 1);
  // The address taken after the first begin still names the first element, so growing has not
  // moved it.
  EXPECT_EQ(&*events.begin(), first);
  EXPECT_EQ(first->id, 1u);
  EXPECT_EQ(events.last->slot(0)->name.toString(), "last");
  EXPECT_EQ(events.last->slot(0)->id, kCapacity + 1);
}

//===----------------------------------------------------------------------===//
// Recording
//===----------------------------------------------------------------------===//

TEST(TimeTraceRecordingTest, NothingIsRecordedWithoutProfiler) {
  // Run on both the main thread and a new one. A begin returns id 0 when nothing is recorded, and
  // ends, for 0 or for an unknown id, have no effect.
  auto recordEverything = [] {
    EXPECT_EQ(ThreadProfilerContext::get(), nullptr);
    EXPECT_EQ(timeTraceProfilerBegin(InternableString("a"), 0), 0u);
    EXPECT_EQ(timeTraceProfilerBeginTask(InternableString("a"), 0, 4), 0u);
    EXPECT_EQ(timeTraceProfilerBeginDetail(InternableString("a"), "d", 0), 0u);
    timeTraceProfilerEnd(0);
    timeTraceProfilerEnd(42);
    timeTraceProfilerSetCurrentId(9);
    EXPECT_EQ(timeTraceProfilerGetCurrentId(), 0u);
  };
  ASSERT_EQ(Globals::getGlobalProfilerContext(), nullptr);
  recordEverything();
  std::thread(recordEverything).join();

  // Nothing recorded before the run reaches it.
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  TimeTraceThreadProfiler *mainThread = ThreadProfilerContext::get();
  ASSERT_NE(mainThread, nullptr);
  // Had a call above been kept, the sequence number or the current id of 9 would show up in the
  // new run.
  EXPECT_EQ(mainThread->nextSeqNum, 0u);
  EXPECT_EQ(mainThread->currentId, 0u);
  EXPECT_EQ(countThreadProfilers(profiler.getContext()), 1u);
  EXPECT_TRUE(profiler.getContext().getCompletedEntries().empty());
}

TEST(TimeTraceRecordingTest, DisabledKindSkipsBeginsButNotEnds) {
  // The three begin functions used here record under kZarn, so removing that kind's bits turns
  // them off while the profiler itself is active.
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled & ~kZarnBits);
  TimeTraceThreadProfiler *thread = ThreadProfilerContext::get();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(timeTraceProfilerBegin(InternableString("a"), 0), 0u);
  EXPECT_EQ(timeTraceProfilerBeginTask(InternableString("a"), 0, 1), 0u);
  EXPECT_EQ(timeTraceProfilerBeginDetail(InternableString("a"), "d", 0), 0u);
  EXPECT_EQ(thread->beginEvents.size(), 0u);
  // The detail text must not be interned for a begin that is skipped.
  EXPECT_EQ(thread->stringArena.size(), 0u);

  // An end carries just an id and is recorded whatever the mask, even for an id that was not begun
  // on this thread. Matching it to a begin is left to getCompletedEntries.
  timeTraceProfilerEnd(77);
  ASSERT_EQ(thread->endEvents.size(), 1u);
  EXPECT_EQ(thread->endEvents.begin()->id, 77u);

  timeTraceProfilerSetCurrentId(5);
  EXPECT_EQ(timeTraceProfilerGetCurrentId(), 5u);
}

TEST(TimeTraceRecordingTest, IdsSequenceNumbersAndLabels) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  TimeTraceThreadProfiler *thread = ThreadProfilerContext::get();
  ASSERT_NE(thread, nullptr);

  std::string name = "step";
  ProfilerEventId a = timeTraceProfilerBegin(InternableString(name), 0);
  timeTraceProfilerEnd(a);
  ProfilerEventId b = timeTraceProfilerBeginTask(InternableString(name), a, 7);
  ProfilerEventId c =
      timeTraceProfilerBeginDetail(InternableString(name), "same", b);
  ProfilerEventId d =
      timeTraceProfilerBeginDetail(InternableString(name), "same", c);
  // Ids count begins alone, so the end between a and b leaves no gap.
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(d, 4u);

  std::vector<uint64_t> seqNums;
  std::vector<std::string> names, details;
  std::vector<ProfilerEventId> parents;
  for (const BeginEvent &event : thread->beginEvents) {
    seqNums.push_back(event.seqNum);
    names.push_back(event.name.toString());
    details.push_back(event.detail.toString());
    parents.push_back(event.parentId);
    EXPECT_EQ(event.name.getTag(), Label::kInternable);
    // The name is referred to, never copied.
    EXPECT_EQ(event.name.stringRef.data(), name.data());
  }
  // Begins and ends draw sequence numbers from one counter per thread: a takes 0, its end takes 1,
  // and b, c and d take 2 to 4. This keeps the order across the two separate lists.
  EXPECT_EQ(seqNums, (std::vector<uint64_t>{0, 2, 3, 4}));
  EXPECT_EQ(thread->endEvents.begin()->seqNum, 1u);
  EXPECT_EQ(names,
            (std::vector<std::string>{"step", "step:7", "step", "step"}));
  EXPECT_EQ(details, (std::vector<std::string>{"", "", "same", "same"}));
  EXPECT_EQ(parents, (std::vector<ProfilerEventId>{0, a, b, c}));
  // The detail "same" was given twice but stored once, and the names add nothing to the arena.
  EXPECT_EQ(thread->stringArena.size(), 1u);

  ProfilerEventId other = 0;
  std::thread([&] {
    other = timeTraceProfilerBegin(InternableString("w"), 0);
  }).join();
  EXPECT_EQ(other, kSecondThreadFirstId);
}

TEST(TimeTraceRecordingTest,
     ThreadContextIsCreatedOncePerThreadAndLeavesAtExit) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  GlobalProfilerContext &run = profiler.getContext();
  // The creating thread is registered by the constructor, before it records anything.
  EXPECT_EQ(countRegisteredThreads(run), 1u);

  {
    Worker worker;
    worker.run([&] {
      TimeTraceThreadProfiler *first = ThreadProfilerContext::get();
      // A failed assertion here returns from the lambda alone; the checks after run() still
      // execute.
      ASSERT_NE(first, nullptr);
      for (int i = 0; i != 100; ++i)
        EXPECT_EQ(ThreadProfilerContext::get(), first);
      timeTraceProfilerEnd(timeTraceProfilerBegin(InternableString("w"), 0));
      EXPECT_EQ(first->tid, llvm::get_threadid());
    });
    EXPECT_EQ(countThreadProfilers(run), 2u);
    EXPECT_EQ(countRegisteredThreads(run), 2u);
  }

  // The exited thread is forgotten, its events are kept.
  EXPECT_EQ(countRegisteredThreads(run), 1u);
  ASSERT_EQ(countThreadProfilers(run), 2u);
  // The worker registered second, so its events are at index 1, after those of the creating
  // thread.
  EXPECT_EQ(run.profilers[1]->beginEvents.size(), 1u);
  EXPECT_EQ(run.profilers[1]->endEvents.size(), 1u);
}

// Starts with all bits set, so reading 0 later proves both that the destructor ran and that its
// begin was refused.
std::atomic<ProfilerEventId> idRecordedAtExit{~ProfilerEventId(0)};

/// Records from its thread-exit destructor, after the thread's profiler
/// context is gone.
struct RecordsAtThreadExit {
  ~RecordsAtThreadExit() {
    idRecordedAtExit = timeTraceProfilerBegin(InternableString("late"), 0);
  }
};

TEST(TimeTraceRecordingTest, ThreadIsNotRegisteredAgainWhileExiting) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  GlobalProfilerContext &run = profiler.getContext();
  std::thread([] {
    // Constructed before the thread's profiler context, so destroyed after.
    static thread_local RecordsAtThreadExit recorder;
    (void)&recorder;
    // This first profiler call on the thread creates its context. Moving it ahead of the recorder
    // would reverse the destruction order and the test would no longer cover a late begin.
    EXPECT_NE(timeTraceProfilerBegin(InternableString("w"), 0), 0u);
  }).join();
  EXPECT_EQ(idRecordedAtExit.load(), 0u);
  EXPECT_EQ(countRegisteredThreads(run), 1u);
  // Two stores: the creating thread's and the exited one's. A third would mean the late begin had
  // registered the thread again.
  EXPECT_EQ(countThreadProfilers(run), 2u);
}

TEST(TimeTraceRecordingTest, NextRunRegistersThreadsAfresh) {
  // Outlives both runs, so the same thread must drop its link to the first run and register anew
  // with the second.
  Worker worker;
  auto recordOnWorker = [&] {
    ProfilerEventId id = 0;
    worker.run([&] {
      id = timeTraceProfilerBegin(InternableString("w"), 0);
      timeTraceProfilerEnd(id);
    });
    return id;
  };

  {
    TimeTraceProfiler first(0, "p", "", Trace::kFullyEnabled);
    EXPECT_EQ(timeTraceProfilerBegin(InternableString("m"), 0), 1u);
    // The worker gets index 1 in each run because the creating thread takes index 0 first. The
    // same ids come back in the second run, so an id has meaning within one run alone.
    EXPECT_EQ(recordOnWorker(), kSecondThreadFirstId);
  }
  worker.run([] { EXPECT_EQ(ThreadProfilerContext::get(), nullptr); });
  EXPECT_EQ(ThreadProfilerContext::get(), nullptr);

  TimeTraceProfiler second(0, "p", "", Trace::kFullyEnabled);
  EXPECT_EQ(timeTraceProfilerBegin(InternableString("m"), 0), 1u);
  EXPECT_EQ(recordOnWorker(), kSecondThreadFirstId);
  EXPECT_EQ(countThreadProfilers(second.getContext()), 2u);
}

TEST(TimeTraceRecordingTest, ThreadBeyondTheIndexLimitRecordsNothing) {
  Worker worker;
  {
    TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
    GlobalProfilerContext &run = profiler.getContext();
    {
      std::lock_guard<std::mutex> guard(run.lock);
      // Simulates a run that has used up its indexes, without starting that many threads.
      run.nextThreadIndex = GlobalProfilerContext::kMaxThreads;
    }
    worker.run([] {
      EXPECT_EQ(ThreadProfilerContext::get(), nullptr);
      EXPECT_EQ(timeTraceProfilerBegin(InternableString("w"), 0), 0u);
      // Asked again after the begin to show that the refusal holds within this run and later calls
      // do not register the thread.
      EXPECT_EQ(ThreadProfilerContext::get(), nullptr);
    });
    EXPECT_EQ(countThreadProfilers(run), 1u);
    // The main thread registered before the limit was reached.
    EXPECT_EQ(timeTraceProfilerBegin(InternableString("m"), 0), 1u);
  }

  // The refusal belongs to the run, not the thread: a new run hands out indexes from the start, so
  // the same worker now gets index 1.
  TimeTraceProfiler next(0, "p", "", Trace::kFullyEnabled);
  worker.run([] {
    EXPECT_EQ(timeTraceProfilerBegin(InternableString("w"), 0),
              kSecondThreadFirstId);
  });
}

TEST(TimeTraceRecordingDeathTest, SecondRunIsRefused) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  // The statement runs in a child process, so its abort leaves this process and its active run
  // untouched.
  EXPECT_DEATH(TimeTraceProfiler(0, "q", "", Trace::kFullyEnabled),
               "profiler should not be initialized");
}

TEST(TimeTraceRecordingTest, ConcurrentThreadsRecordWithoutLosingEvents) {
  constexpr int kThreads = 8;
  constexpr int kSectionsPerThread = 3000;
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);

  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t != kThreads; ++t) {
    threads.emplace_back([&] {
      ++ready;
      // Holds each thread until all eight have started, so that registration and recording
      // overlap.
      while (ready.load() != kThreads)
        std::this_thread::yield();
      for (int i = 0; i != kSectionsPerThread; ++i) {
        ProfilerEventId outer =
            timeTraceProfilerBegin(InternableString("outer"), 0);
        // The detail cycles through ten texts, which makes later iterations reuse interned
        // strings.
        ProfilerEventId inner = timeTraceProfilerBeginDetail(
            InternableString("inner"), std::to_string(i % 10), outer);
        timeTraceProfilerEnd(inner);
        timeTraceProfilerEnd(outer);
      }
    });
  }
  // All recording must be finished before the entries are collected below.
  for (std::thread &thread : threads)
    thread.join();

  GlobalProfilerContext &run = profiler.getContext();
  EXPECT_EQ(countThreadProfilers(run), size_t(kThreads + 1));
  EXPECT_EQ(countRegisteredThreads(run), 1u);
  std::vector<CompletedEntry> entries = run.getCompletedEntries();
  // Each iteration gives two sections, each with a begin and an end entry: 8 * 3000 * 4 = 96000.
  ASSERT_EQ(entries.size(), size_t(kThreads * kSectionsPerThread * 4));
  llvm::DenseSet<ProfilerEventId> ids;
  for (const CompletedEntry &entry : entries) {
    // A thread id of 0 marks an unfinished section, and here each one has been ended.
    EXPECT_NE(entry.tid, 0u);
    EXPECT_GE(entry.dur.count(), 0);
    // The end entry repeats the id of its begin, so uniqueness is checked on begins alone.
    if (entry.flavor == CompletedEntry::kBegin)
      EXPECT_TRUE(ids.insert(entry.id).second);
  }
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
}

//===----------------------------------------------------------------------===//
// Completed entries
//===----------------------------------------------------------------------===//

TEST(TimeTraceEntriesTest, ParentsPrefixNamesAndDetails) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  TimeTraceThreadProfiler *thread = ThreadProfilerContext::get();
  auto name = [](const char *text) { return Label::getLiteral(text); };

  // The parent is recorded on a thread that registers later, so that it is
  // processed after its child.
  ProfilerEventId a = 0;
  std::thread([&] {
    a = ThreadProfilerContext::get()->begin(0, name("A"), name("da"));
  }).join();
  ProfilerEventId b = thread->begin(a, name("B"), name("db"));
  ProfilerEventId c = thread->begin(b, name("C"));
  ProfilerEventId d = thread->begin(c, name("D"), name("dd"));
  ProfilerEventId unnamed = thread->begin(b, Label());
  ProfilerEventId orphan = thread->begin(12345, name("E"));
  for (ProfilerEventId id : {a, b, c, d, unnamed, orphan})
    thread->end(id);
  // An end without a begin gives a warning and no entry.
  thread->end(999);

  // The warnings are written while the entries are built, so the capture encloses just that call.
  testing::internal::CaptureStderr();
  std::vector<CompletedEntry> entries =
      profiler.getContext().getCompletedEntries();
  std::string warnings = testing::internal::GetCapturedStderr();

  // Names and details are prefixed by at most two ancestors. For D the chain is C, B, A, so A is
  // dropped with a warning, giving "B/C/D". Empty parts add no separator: C has no detail, so D's
  // is "db/dd", and the unnamed section is just "A/B". An unknown parent leaves E unprefixed.
  struct Case {
    ProfilerEventId id;
    const char *name;
    const char *detail;
  } cases[] = {
      {a, "A", "da"},        {b, "A/B", "da/db"},       {c, "A/B/C", "da/db"},
      {d, "B/C/D", "db/dd"}, {unnamed, "A/B", "da/db"}, {orphan, "E", ""},
  };
  for (const Case &expected : cases) {
    SCOPED_TRACE(expected.name);
    const CompletedEntry *begin =
        findEntry(entries, CompletedEntry::kBegin, expected.id);
    const CompletedEntry *end =
        findEntry(entries, CompletedEntry::kEnd, expected.id);
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(begin->name, expected.name);
    EXPECT_EQ(begin->detail, expected.detail);
    EXPECT_EQ(end->name, expected.name);
    EXPECT_EQ(end->detail, expected.detail);
    EXPECT_EQ(end->parentId, begin->parentId);
    EXPECT_EQ(end->dur, begin->dur);
    // An end entry is placed at the moment the section finished, while its duration still covers
    // the whole section.
    EXPECT_EQ(end->start, begin->end);
  }
  // Six sections with two entries each; the stray end of 999 adds none.
  EXPECT_EQ(entries.size(), 12u);
  // The warnings quote the section's own name, 'D' or 'E', not the prefixed one, and those about
  // begins precede those about ends.
  EXPECT_EQ(
      warnings,
      "PROFILING: WARNING: BeginEvent " + std::to_string(d) +
          " 'D' has more than 2 parents\n"
          "PROFILING: WARNING: BeginEvent " +
          std::to_string(orphan) +
          " 'E' has invalid parent id 12345\n"
          "PROFILING: WARNING: EndEvent 999 has no matching BeginEvent\n");
}

TEST(TimeTraceEntriesTest, EndsAreMatchedByIdAcrossThreads) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  TimeTraceThreadProfiler *thread = ThreadProfilerContext::get();
  ProfilerEventId moved = thread->begin(0, Label::getLiteral("moved"));
  ProfilerEventId open = thread->begin(0, Label::getLiteral("open"));
  // Left open on purpose, as is the section before it, to check sections that are still running
  // when entries are collected.
  ProfilerEventId scoped = thread->beginScoped(Label::getLiteral("scoped"));
  ProfilerEventId twice = thread->begin(0, Label::getLiteral("twice"));
  thread->end(twice);
  uint64_t endingTid = 0;
  std::thread([&] {
    TimeTraceThreadProfiler *other = ThreadProfilerContext::get();
    endingTid = other->tid;
    other->end(moved);
    other->end(twice);
  }).join();

  std::vector<CompletedEntry> entries =
      profiler.getContext().getCompletedEntries();
  const CompletedEntry *movedBegin =
      findEntry(entries, CompletedEntry::kBegin, moved);
  ASSERT_NE(movedBegin, nullptr);
  // A finished section is attributed to the thread that ended it, even though the main thread
  // began it.
  EXPECT_EQ(movedBegin->tid, endingTid);
  EXPECT_EQ(findEntry(entries, CompletedEntry::kEnd, moved)->tid, endingTid);

  // Unfinished sections, scoped ones included, stay begins without a time.
  for (ProfilerEventId id : {open, scoped}) {
    const CompletedEntry *begin =
        findEntry(entries, CompletedEntry::kBegin, id);
    ASSERT_NE(begin, nullptr);
    EXPECT_TRUE(begin->isUnfinished());
    EXPECT_EQ(begin->tid, 0u);
    EXPECT_EQ(begin->end, TimePointType());
    EXPECT_EQ(begin->dur.count(), 0);
    EXPECT_EQ(findEntry(entries, CompletedEntry::kEnd, id), nullptr);
  }

  // A second end moves the section's end; there is still one end entry.
  const CompletedEntry *twiceBegin =
      findEntry(entries, CompletedEntry::kBegin, twice);
  EXPECT_EQ(twiceBegin->tid, endingTid);
  // Counted by hand because findEntry stops at the first match.
  int endEntries = 0;
  for (const CompletedEntry &entry : entries)
    if (entry.flavor == CompletedEntry::kEnd && entry.id == twice) {
      ++endEntries;
      EXPECT_EQ(entry.dur, twiceBegin->dur);
    }
  EXPECT_EQ(endEntries, 1);
}

TEST(TimeTraceEntriesTest, ScopedSectionsNestInTheOpenOne) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  TimeTraceThreadProfiler *thread = ThreadProfilerContext::get();
  // Scoped begins take no parent argument: the section on top of the thread's stack becomes the
  // parent. After inner is closed, outer is on top again, so sibling nests in outer rather than in
  // inner.
  ProfilerEventId outer = thread->beginScoped(Label::getLiteral("outer"));
  ProfilerEventId inner = thread->beginScoped(Label::getLiteral("inner"));
  EXPECT_EQ(thread->stack.size(), 2u);
  thread->endScoped();
  ProfilerEventId sibling = thread->beginScoped(Label::getLiteral("sibling"));
  thread->endScoped();
  thread->endScoped();
  EXPECT_TRUE(thread->stack.empty());

  std::vector<CompletedEntry> entries =
      profiler.getContext().getCompletedEntries();
  EXPECT_EQ(findEntry(entries, CompletedEntry::kBegin, outer)->name, "outer");
  EXPECT_EQ(findEntry(entries, CompletedEntry::kBegin, inner)->name,
            "outer/inner");
  EXPECT_EQ(findEntry(entries, CompletedEntry::kBegin, sibling)->name,
            "outer/sibling");
  const CompletedEntry *outerEnd =
      findEntry(entries, CompletedEntry::kEnd, outer);
  // Not strictly greater, since two ends in quick succession may read the same clock value.
  EXPECT_GE(outerEnd->start,
            findEntry(entries, CompletedEntry::kEnd, sibling)->start);
}

TEST(TimeTraceEntriesTest, InterningMakesTextsIndependentOfProducer) {
  TimeTraceProfiler profiler(0, "p", "", Trace::kFullyEnabled);
  std::string name = "volatile";
  timeTraceProfilerEnd(
      timeTraceProfilerBeginTask(InternableString(name), 0, 2));
  // Must come after the recording and before the producer's text changes, because until then the
  // recorded name still points into that string.
  profiler.internLabels();
  // Eight characters replace eight, so the old buffer is overwritten in place and a name still
  // borrowed from it would read as X's.
  name.assign("XXXXXXXX");
  std::vector<CompletedEntry> entries =
      profiler.getContext().getCompletedEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "volatile:2");
}

} // namespace
