//===- KorvoGlobalsTest.cpp - libkorvoglobals -----------------------------===//
//
// The process-wide state is shared with the other runtime tests of this
// binary, so tests that create or publish it run in a fresh process of their
// own.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Globals/KorvoGlobals.h"

#include "llvm/Support/Compiler.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <malloc.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Q::Korvo;

namespace {

/// Runs `fn` in a freshly started copy of this test binary, where no runtime
/// state exists yet, and fails when any expectation failed there.
/// Death tests in this scope start their child as a fresh process rather
/// than a fork of this one.
class FreshProcessDeathTests {
public:
  FreshProcessDeathTests() : style(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  ~FreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, style); }

private:
  std::string style;
};

template <typename Fn> void runInFreshProcess(Fn fn) {
  FreshProcessDeathTests fresh;
  EXPECT_EXIT(
      {
        fn();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

alignas(64) char fakeTableStorage[2][64];
Detail::CPUDeviceTable *fakeTable(int i) {
  return reinterpret_cast<Detail::CPUDeviceTable *>(fakeTableStorage[i]);
}
CPUDevice *fakeDevice(int i) {
  return reinterpret_cast<CPUDevice *>(fakeTableStorage[i]);
}

TEST(KorvoGlobalsTest, DeviceTableIsCreatedOnceForAllThreads) {
  runInFreshProcess([] {
    constexpr int kThreads = 8;
    std::atomic<int> creations{0};
    std::latch start(kThreads);
    std::vector<Detail::CPUDeviceTable *> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        seen[t] = &Globals::getCPUDeviceTableSingleton([&] {
          creations++;
          // Keep the other first callers waiting on the creation.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return fakeTable(0);
        });
      });
    for (std::thread &thread : threads)
      thread.join();
    EXPECT_EQ(creations.load(), 1);
    for (Detail::CPUDeviceTable *table : seen)
      EXPECT_EQ(table, fakeTable(0));

    EXPECT_EQ(&Globals::getCPUDeviceTableSingleton([] {
      ADD_FAILURE() << "created twice";
      return fakeTable(1);
    }),
              fakeTable(0));
  });
}

TEST(KorvoGlobalsDeathTest, DeviceTableFactoryMustGiveATable) {
  FreshProcessDeathTests fresh;
  EXPECT_DEATH(Globals::getCPUDeviceTableSingleton(
                   []() -> Detail::CPUDeviceTable * { return nullptr; }),
               "the CPU device table could not be created");
}

TEST(KorvoGlobalsTest, CurrentDeviceByteIsPerThread) {
  auto onNewThread = [](uint8_t write) {
    uint8_t initial = 0, reread = 0;
    std::thread([&] {
      uint8_t *byte = Globals::getCurrentCPUDeviceInTLS();
      initial = *byte;
      *byte = write;
      reread = *Globals::getCurrentCPUDeviceInTLS();
      EXPECT_EQ(Globals::getCurrentCPUDeviceInTLS(), byte);
    }).join();
    return std::pair(initial, reread);
  };
  using Seen = std::pair<uint8_t, uint8_t>;
  EXPECT_EQ(onNewThread(3), Seen(255, 3));
  EXPECT_EQ(onNewThread(4), Seen(255, 4));
  EXPECT_NE(*Globals::getCurrentCPUDeviceInTLS(), 4);
}

TEST(KorvoGlobalsTest, GlobalDeviceIsClearedOnlyByItsOwnDevice) {
  runInFreshProcess([] {
    EXPECT_EQ(getGlobalCPUDevicePointer(), nullptr);
    setGlobalCPUDevicePointer(fakeDevice(0));
    EXPECT_EQ(getGlobalCPUDevicePointer(), fakeDevice(0));
    clearGlobalCPUDevicePointerIfEquals(fakeDevice(1));
    EXPECT_EQ(getGlobalCPUDevicePointer(), fakeDevice(0));
    clearGlobalCPUDevicePointerIfEquals(fakeDevice(0));
    EXPECT_EQ(getGlobalCPUDevicePointer(), nullptr);

    // An old device that goes away while its successor is published never
    // clears the successor, whichever comes first.
    for (int round = 0; round < 2000; ++round) {
      setGlobalCPUDevicePointer(fakeDevice(0));
      std::latch start(2);
      std::thread oldDevice([&] {
        start.arrive_and_wait();
        clearGlobalCPUDevicePointerIfEquals(fakeDevice(0));
      });
      std::thread creator([&] {
        start.arrive_and_wait();
        std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
        setGlobalCPUDevicePointer(fakeDevice(1));
      });
      oldDevice.join();
      creator.join();
      ASSERT_EQ(getGlobalCPUDevicePointer(), fakeDevice(1)) << round;
    }
  });
}

TEST(KorvoGlobalsTest, GlobalDeviceMutexIsOneMutex) {
  std::mutex &mutex = getGlobalCPUDeviceMutex();
  std::lock_guard<std::mutex> lock(mutex);
  bool otherThreadGotIt = true;
  std::thread([&] {
    EXPECT_EQ(&getGlobalCPUDeviceMutex(), &mutex);
    otherThreadGotIt = getGlobalCPUDeviceMutex().try_lock();
    if (otherThreadGotIt)
      getGlobalCPUDeviceMutex().unlock();
  }).join();
  EXPECT_FALSE(otherThreadGotIt);
}

struct FakeOptions {
  size_t numThreads = 0;
  std::string profileFilename;
  bool operator==(const FakeOptions &) const = default;
};

TEST(KorvoGlobalsTest, StoredOptionsAreOverwrittenInPlace) {
  runInFreshProcess([] {
    Globals::OpaqueRecord *record = getStoredGlobalCPUDeviceCreationOptions();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->get<FakeOptions>(), nullptr);

    FakeOptions first{4, "first.json"};
    record->assign(first);
    FakeOptions *stored = record->get<FakeOptions>();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, first);

    FakeOptions second{0, std::string(100, 'x')};
    std::thread([&] {
      std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
      EXPECT_EQ(getStoredGlobalCPUDeviceCreationOptions(), record);
      getStoredGlobalCPUDeviceCreationOptions()->assign(second);
    }).join();
    EXPECT_EQ(record->get<FakeOptions>(), stored);
    EXPECT_EQ(*stored, second);
  });
}

TEST(TCMallocGlobalsTest, BlocksAreAlignedUniqueAndWritable) {
  std::vector<void *> blocks;
  for (size_t alignment : {1, 2, 16, 32, 256, 8192})
    for (size_t size : {0, 1, 33, 65536})
      for (int partition : {-1, 0, 1}) {
        void *block = partition < 0
                          ? TCMallocGlobals::tc_new(alignment, size)
                          : TCMallocGlobals::tc_new(alignment, size, partition);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u)
            << alignment;
        if (size)
          static_cast<char *>(block)[size - 1] = 1;
        blocks.push_back(block);
      }
  std::vector<void *> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (void *block : blocks)
    TCMallocGlobals::tc_delete(block);
  TCMallocGlobals::tc_delete(nullptr);
}

TEST(TCMallocGlobalsTest, FreedBlocksServeRequestsOfEverySizeAndAlignment) {
  // A thread of its own starts with an empty cache.
  std::thread([] {
    const size_t sizes[] = {1, 8, 9, 24, 25, 40, 41, 100, 248, 249, 1000};
    for (size_t freedSize : sizes)
      for (size_t size : sizes)
        for (size_t alignment : {1, 8, 16, 64}) {
          void *freed = TCMallocGlobals::tc_new(8, freedSize);
          TCMallocGlobals::tc_delete(freed);
          void *block = TCMallocGlobals::tc_new(alignment, size);
          ASSERT_NE(block, nullptr);
          EXPECT_GE(malloc_usable_size(block), size)
              << "freed " << freedSize << ", asked " << size;
          EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u)
              << alignment;
          std::fill_n(static_cast<char *>(block), size, 1);
#if !LLVM_ADDRESS_SANITIZER_BUILD
          // The address sanitizer sees every free: nothing is kept then.
          if (size == freedSize && alignment <= 16 && size <= 256)
            EXPECT_EQ(block, freed) << "a block of " << size << " bytes";
#endif
          TCMallocGlobals::tc_delete(block);
        }
  }).join();
}

TEST(TCMallocGlobalsTest, BlocksPassedBetweenThreadsAreNeverHandedOutTwice) {
  // A ring of threads: each fills its blocks with its own byte, keeps some
  // and hands the others to the next thread, which frees them. A block
  // handed out while still in use would show another thread's byte.
  constexpr unsigned kThreads = 8, kRounds = 200, kBlocksPerRound = 48;
  struct Block {
    unsigned char *bytes;
    size_t size;
    unsigned char tag;
  };
  struct Mailbox {
    std::mutex mutex;
    std::vector<Block> blocks;
  };
  std::vector<Mailbox> mailboxes(kThreads);
  std::atomic<unsigned> corrupted{0};
  auto check = [&](const Block &block) {
    if (std::count(block.bytes, block.bytes + block.size, block.tag) !=
        static_cast<ptrdiff_t>(block.size))
      corrupted.fetch_add(1);
    TCMallocGlobals::tc_delete(block.bytes);
  };
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      std::vector<Block> kept;
      for (unsigned round = 0; round < kRounds; ++round) {
        std::vector<Block> outgoing;
        for (unsigned i = 0; i < kBlocksPerRound; ++i) {
          size_t size = 1 + (t * 31 + round * 7 + i * 13) % 300;
          auto tag = static_cast<unsigned char>(t * kRounds + round + i);
          auto *bytes =
              static_cast<unsigned char *>(TCMallocGlobals::tc_new(8, size));
          std::fill_n(bytes, size, tag);
          (i % 3 ? outgoing : kept).push_back({bytes, size, tag});
        }
        {
          Mailbox &next = mailboxes[(t + 1) % kThreads];
          std::lock_guard<std::mutex> lock(next.mutex);
          next.blocks.insert(next.blocks.end(), outgoing.begin(),
                             outgoing.end());
        }
        std::vector<Block> incoming;
        {
          std::lock_guard<std::mutex> lock(mailboxes[t].mutex);
          incoming.swap(mailboxes[t].blocks);
        }
        for (const Block &block : incoming)
          check(block);
        // Keeps the newest few alive across rounds.
        while (kept.size() > kBlocksPerRound) {
          check(kept.front());
          kept.erase(kept.begin());
        }
      }
      for (const Block &block : kept)
        check(block);
    });
  for (std::thread &thread : threads)
    thread.join();
  for (Mailbox &mailbox : mailboxes)
    for (const Block &block : mailbox.blocks)
      check(block);
  EXPECT_EQ(corrupted.load(), 0u);
}

TEST(TCMallocGlobalsDeathTest, MisuseEndsTheProcess) {
  EXPECT_DEATH(TCMallocGlobals::tc_new(24, 8),
               "korvoglobals: alignment is not a power of two \\(8 bytes "
               "aligned to 24\\)");
  EXPECT_DEATH(TCMallocGlobals::tc_new(0, 8),
               "alignment is not a power of two");
#if !LLVM_ADDRESS_SANITIZER_BUILD && !LLVM_THREAD_SANITIZER_BUILD
  // Sanitizer heaps stop such requests with their own report.
  EXPECT_DEATH(TCMallocGlobals::tc_new(8, SIZE_MAX / 2), "out of memory");
  EXPECT_DEATH(TCMallocGlobals::tc_new(4096, SIZE_MAX - 100), "out of memory");
#endif
}

// Another allocator that ran out ends the process as the heap does, with
// the line set in place of the usual one, and the usual one once it is put
// back.
TEST(TCMallocGlobalsDeathTest, ExhaustionSaysTheLineInPlace) {
  struct Case {
    const char *set;
    bool putBack;
    const char *expected;
  };
  const Case cases[] = {
      {nullptr, false, "^out of memory\n$"},
      {"out of memory while testing", false, "^out of memory while testing\n$"},
      {"out of memory while testing", true, "^out of memory\n$"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EXIT(
        {
          if (TCMallocGlobals::setOutOfMemoryLine(c.set) != nullptr)
            std::_Exit(2);
          if (c.putBack &&
              TCMallocGlobals::setOutOfMemoryLine(nullptr) != c.set)
            std::_Exit(3);
          TCMallocGlobals::exitOutOfMemory();
        },
        testing::ExitedWithCode(1), c.expected);
  }
}

#if !LLVM_ADDRESS_SANITIZER_BUILD && !LLVM_THREAD_SANITIZER_BUILD
// A program that runs out of memory keeps what it printed, still in the
// standard output's buffer, says so in one line and exits with the status 1,
// for a small block (a coroutine frame) and an aligned one alike.
TEST(TCMallocGlobalsDeathTest, ExhaustionKeepsTheOutputAndExitsWithOne) {
  const char *folder = std::getenv("TMPDIR");
  ASSERT_NE(folder, nullptr);
  struct Request {
    size_t alignment, size;
  } requests[] = {{8, SIZE_MAX / 2}, {4096, SIZE_MAX - 100}};
  for (const Request &request : requests) {
    std::string path = std::string(folder) + "/exhaustion-" +
                       std::to_string(request.alignment) + ".out";
    EXPECT_EXIT(
        {
          if (!std::freopen(path.c_str(), "w", stdout))
            std::_Exit(2);
          std::setvbuf(stdout, nullptr, _IOFBF, 4096);
          std::fputs("printed before\n", stdout);
          (void)TCMallocGlobals::tc_new(request.alignment, request.size);
        },
        testing::ExitedWithCode(1), "^out of memory\n$");
    std::FILE *kept = std::fopen(path.c_str(), "r");
    ASSERT_NE(kept, nullptr);
    char text[64] = {};
    size_t length = std::fread(text, 1, sizeof text - 1, kept);
    std::fclose(kept);
    EXPECT_EQ(std::string(text, length), "printed before\n");
  }
}

void reportHook() {
  static constexpr char kText[] = "hook ran\n";
  (void)!::write(2, kText, sizeof kText - 1);
}

// The hook runs on exhaustion before the process ends as it would without
// one; installing a hook gives back the one it replaced.
TEST(TCMallocGlobalsDeathTest, ExhaustionRunsTheHookFirst) {
  EXPECT_EXIT(
      {
        if (TCMallocGlobals::setOutOfMemoryHook(reportHook) != nullptr)
          std::_Exit(2);
        if (TCMallocGlobals::setOutOfMemoryHook(reportHook) != reportHook)
          std::_Exit(3);
        (void)TCMallocGlobals::tc_new(8, SIZE_MAX / 2);
      },
      testing::ExitedWithCode(1), "^hook ran\nout of memory\n$");
  EXPECT_EQ(TCMallocGlobals::setOutOfMemoryHook(nullptr), nullptr);
}
#endif

} // namespace
