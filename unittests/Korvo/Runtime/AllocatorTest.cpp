//===- AllocatorTest.cpp - Memory of a CPU device -------------------------===//

#include "Korvo/Runtime/Allocator.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Debug.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Q::Korvo;

namespace {

std::string hex(const void *pointer) {
  return llvm::utohexstr(reinterpret_cast<uintptr_t>(pointer),
                         /*LowerCase=*/true);
}

/// What the allocator wrote to the error stream while `fn` ran.
template <typename Fn> std::string captureStderr(Fn fn) {
  ::testing::internal::CaptureStderr();
  fn();
  return ::testing::internal::GetCapturedStderr();
}

bool isAligned(const void *pointer, size_t alignment) {
  return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

//===----------------------------------------------------------------------===//
// The chain
//===----------------------------------------------------------------------===//

struct ChainCase {
  const char *name;
  AllocatorOptions options;
  bool tcmallocBase, useAfterFreeBase, leakChecked, profiled;
};

TEST(GetAllocatorTest, SwitchesBuildTheChain) {
  const ChainCase cases[] = {
      {"all off: malloc", {}, false, false, false, false},
      {"tcmalloc", {false, true, false, false}, true, false, false, false},
      {"use-after-free wins over tcmalloc",
       {false, true, false, true},
       false,
       true,
       false,
       false},
      {"leak checked", {true, false, false, false}, false, false, true, false},
      {"profiled", {false, false, true, false}, false, false, true, true},
      {"profiled and leak checked",
       {true, true, true, false},
       false,
       false,
       true,
       true},
      {"everything", {true, true, true, true}, false, true, true, true},
  };
  for (const ChainCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Allocator> allocator = getAllocator(c.options);
    EXPECT_EQ(allocator->getNumaPlacement(), -1);
    bool wrapped = c.leakChecked || c.profiled;
    if (!wrapped)
      EXPECT_EQ(dynamic_cast<TCMallocAllocator *>(allocator.get()) != nullptr,
                c.tcmallocBase);

    // Only the use-after-free allocator answers an empty request with null.
    void *empty = allocator->allocateBytes(0, 8);
    EXPECT_EQ(empty == nullptr, c.useAfterFreeBase);
    allocator->deallocateBytes(empty, 0);

    // A leak checker refuses to free what it did not hand out.
    if (c.leakChecked) {
      EXPECT_DEATH(
          {
            void *block = allocator->allocateBytes(8, 8);
            int foreign;
            allocator->deallocateBytes(&foreign, 0);
            (void)block;
          },
          "deallocating ptr which is not allocated");
    }

    void *block = allocator->allocateBytes(100, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(isAligned(block, 16));
    std::memset(block, 0xab, 100);
    allocator->deallocateBytes(block, 100);

    std::string output = captureStderr([&] { allocator.reset(); });
    EXPECT_EQ(output.find("Q::Korvo::Allocator profile:") != std::string::npos,
              c.profiled)
        << output;
  }
}

TEST(GetAllocatorTest, WrappersKeepTheBasePlacement) {
  auto base = std::make_unique<TCMallocAllocator>(1);
  std::unique_ptr<Allocator> checked =
      createProfilingAllocator(createLeakCheckAllocator(std::move(base)));
  EXPECT_EQ(checked->getNumaPlacement(), 1);
  ::testing::internal::CaptureStderr();
  checked.reset();
  ::testing::internal::GetCapturedStderr();
}

//===----------------------------------------------------------------------===//
// Allocators that get memory
//===----------------------------------------------------------------------===//

TEST(MemoryAllocatorTest, HonourAlignmentOnEveryPlacement) {
  struct Maker {
    const char *name;
    std::unique_ptr<Allocator> (*make)();
  };
  const Maker makers[] = {
      {"malloc", createMallocAllocator},
      {"tcmalloc", createTCMallocAllocator},
      {"tcmalloc partition 0",
       []() -> std::unique_ptr<Allocator> {
         return std::make_unique<TCMallocAllocator>(0);
       }},
      {"tcmalloc partition 1 (node 3)",
       []() -> std::unique_ptr<Allocator> {
         return std::make_unique<TCMallocAllocator>(3);
       }},
  };
  for (const Maker &maker : makers) {
    std::unique_ptr<Allocator> allocator = maker.make();
    for (size_t alignment : {1, 8, 16, 64, 4096}) {
      for (size_t size : {1, 24, 4096, 100000}) {
        SCOPED_TRACE(std::string(maker.name) + " alignment " +
                     std::to_string(alignment) + " size " +
                     std::to_string(size));
        void *block = allocator->allocateBytes(size, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(isAligned(block, alignment));
        std::memset(block, 0x5a, size);
        allocator->deallocateBytes(block, size);
      }
    }
  }
}

// Workers allocate and free at once through the per-thread caches of the
// heap; no two live blocks may overlap.
TEST(MemoryAllocatorTest, ThreadCacheServesConcurrentWorkers) {
  std::unique_ptr<Allocator> allocator = createTCMallocAllocator();
  constexpr int kThreads = 8, kRounds = 2000, kLive = 16;
  std::atomic<int> corrupted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      unsigned char pattern = static_cast<unsigned char>(t + 1);
      void *live[kLive] = {};
      for (int round = 0; round < kRounds; ++round) {
        int slot = round % kLive;
        size_t size = 16 + (round % 7) * 40;
        if (live[slot]) {
          auto *bytes = static_cast<unsigned char *>(live[slot]);
          if (bytes[0] != pattern || bytes[15] != pattern)
            corrupted++;
          allocator->deallocateBytes(live[slot], 0);
        }
        live[slot] = allocator->allocateBytes(size, 16);
        std::memset(live[slot], pattern, size);
      }
      for (void *block : live)
        allocator->deallocateBytes(block, 0);
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(corrupted.load(), 0);
}

//===----------------------------------------------------------------------===//
// Leak checking
//===----------------------------------------------------------------------===//

TEST(LeakCheckAllocatorTest, BalancedUseReportsNothing) {
  std::unique_ptr<Allocator> allocator =
      createLeakCheckAllocator(createMallocAllocator());
  void *a = allocator->allocateBytes(16, 8);
  void *b = allocator->allocateBytes(32, 64);
  allocator->deallocateBytes(a, 16);
  // An unknown size is taken from the record.
  allocator->deallocateBytes(b, 0);
  allocator->deallocateBytes(nullptr, 0);
  EXPECT_EQ(captureStderr([&] { allocator.reset(); }), "");
}

TEST(LeakCheckAllocatorTest, LiveBlocksAreReportedAndEndTheProcess) {
  std::unique_ptr<Allocator> allocator =
      createLeakCheckAllocator(createMallocAllocator());
  void *a = allocator->allocateBytes(16, 8);
  void *b = allocator->allocateBytes(32, 8);
  // The child of the death test must inherit both blocks, so it is forked
  // rather than started afresh; the report lists them in the record's order,
  // which is not fixed.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string lineA = "  0x" + hex(a) + " \\(16B\\)\n";
  std::string lineB = "  0x" + hex(b) + " \\(32B\\)\n";
  EXPECT_DEATH(allocator.reset(),
               "Memory leak detected: 2 alive allocations, 48 alive bytes:\n"
               "(" +
                   lineA + lineB + "|" + lineB + lineA + ")" +
                   ".*Memory leak detected");
  GTEST_FLAG_SET(death_test_style, style);
  allocator->deallocateBytes(a, 16);
  allocator->deallocateBytes(b, 32);
}

TEST(LeakCheckAllocatorTest, UnbalancedFreesStop) {
  struct Case {
    const char *name;
    void (*misuse)(Allocator &);
    const char *message;
  };
  static int foreign;
  const Case cases[] = {
      {"free before any allocation",
       [](Allocator &a) { a.deallocateBytes(&foreign, 0); },
       "calls to deallocateBytes not balanced by allocateBytes"},
      {"free of a block never handed out",
       [](Allocator &a) {
         (void)a.allocateBytes(8, 8);
         a.deallocateBytes(&foreign, 8);
       },
       "deallocating ptr which is not allocated"},
      {"free with another size",
       [](Allocator &a) { a.deallocateBytes(a.allocateBytes(16, 8), 8); },
       "size mismatch at dealloc"},
      {"double free",
       [](Allocator &a) {
         (void)a.allocateBytes(8, 8);
         void *block = a.allocateBytes(8, 8);
         a.deallocateBytes(block, 8);
         a.deallocateBytes(block, 8);
       },
       "deallocating ptr which is not allocated"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          std::unique_ptr<Allocator> allocator =
              createLeakCheckAllocator(createMallocAllocator());
          c.misuse(*allocator);
        },
        c.message);
  }
}

TEST(LeakCheckAllocatorTest, DebugOutputNamesEveryBlock) {
  std::unique_ptr<Allocator> allocator =
      createLeakCheckAllocator(createMallocAllocator());
  llvm::DebugFlag = true;
  llvm::setCurrentDebugType("leak-check");
  void *block = nullptr;
  std::string output = captureStderr([&] {
    block = allocator->allocateBytes(24, 8);
    allocator->deallocateBytes(block, 0);
  });
  llvm::DebugFlag = false;
  EXPECT_EQ(output, "allocateBytes(24B) = 0x" + hex(block) +
                        "\ndeallocateBytes(0x" + hex(block) + ", 24B)\n");
}

// A zero-byte block of the use-after-free allocator is null, which frees as
// nothing: it must not count as a leak either.
TEST(LeakCheckAllocatorTest, EmptyBlocksOfTheUseAfterFreeBaseAreNotLeaks) {
  std::unique_ptr<Allocator> allocator =
      createLeakCheckAllocator(createUseAfterFreeAllocator());
  EXPECT_EQ(allocator->allocateBytes(0, 8), nullptr);
  EXPECT_EQ(allocator->allocateBytes(0, 8), nullptr);
  allocator->deallocateBytes(nullptr, 0);
  EXPECT_EQ(captureStderr([&] { allocator.reset(); }), "");
}

//===----------------------------------------------------------------------===//
// Profiling
//===----------------------------------------------------------------------===//

TEST(ProfilingAllocatorTest, ReportsTotalsAndPeaks) {
  std::unique_ptr<Allocator> allocator =
      createProfilingAllocator(createMallocAllocator());
  void *a = allocator->allocateBytes(10, 8);
  void *b = allocator->allocateBytes(20, 8);
  allocator->deallocateBytes(a, 10);
  void *c = allocator->allocateBytes(30, 8);
  allocator->deallocateBytes(b, 0);
  allocator->deallocateBytes(c, 30);
  std::string rule(53, '-');
  EXPECT_EQ(captureStderr([&] { allocator.reset(); }),
            rule +
                "\n"
                "Q::Korvo::Allocator profile:\n"
                "  Total number of allocations:           3\n"
                "  Total bytes allocated:                 60\n"
                "  Max number of outstanding allocations: 2\n"
                "  Max outstanding bytes allocated:       50\n" +
                rule + "\n");
}

TEST(ProfilingAllocatorTest, LeaksAreReportedAfterTheProfile) {
  EXPECT_DEATH(
      {
        std::unique_ptr<Allocator> allocator =
            createProfilingAllocator(createMallocAllocator());
        (void)allocator->allocateBytes(40, 8);
        allocator.reset();
      },
      "Max outstanding bytes allocated:       40\n-+\n"
      "Memory leak detected: 1 alive allocations, 40 alive bytes:\n");
}

// Every worker allocates and frees at once; the totals must add up and the
// peaks can never pass what all workers hold at most.
TEST(ProfilingAllocatorTest, CountsStayExactUnderContention) {
  std::unique_ptr<Allocator> allocator =
      createProfilingAllocator(createMallocAllocator());
  constexpr int kThreads = 8, kRounds = 3000, kLive = 4, kSize = 32;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      void *live[kLive] = {};
      for (int round = 0; round < kRounds; ++round) {
        int slot = round % kLive;
        allocator->deallocateBytes(live[slot], kSize);
        live[slot] = allocator->allocateBytes(kSize, 8);
      }
      for (void *block : live)
        allocator->deallocateBytes(block, kSize);
    });
  for (std::thread &thread : threads)
    thread.join();

  std::string output = captureStderr([&] { allocator.reset(); });
  EXPECT_THAT(output,
              ::testing::HasSubstr("Total number of allocations:           " +
                                   std::to_string(kThreads * kRounds) + "\n"));
  EXPECT_THAT(output, ::testing::HasSubstr(
                          "Total bytes allocated:                 " +
                          std::to_string(kThreads * kRounds * kSize) + "\n"));
  auto readNumber = [&](const std::string &label) {
    size_t at = output.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    return std::stol(output.substr(at + label.size()));
  };
  long maxAllocations = readNumber("Max number of outstanding allocations: ");
  long maxBytes = readNumber("Max outstanding bytes allocated:       ");
  EXPECT_GE(maxAllocations, kLive);
  EXPECT_LE(maxAllocations, kThreads * kLive);
  EXPECT_GE(maxBytes, kLive * kSize);
  EXPECT_LE(maxBytes, kThreads * kLive * kSize);
}

//===----------------------------------------------------------------------===//
// Use-after-free catching
//===----------------------------------------------------------------------===//

TEST(UseAfterFreeAllocatorTest, BlocksArePagesOfTheirOwn) {
  std::unique_ptr<Allocator> allocator = createUseAfterFreeAllocator();
  EXPECT_EQ(allocator->allocateBytes(0, 8), nullptr);
  size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // More blocks than the record's first array holds.
  std::vector<char *> blocks;
  for (int i = 0; i < 3000; ++i) {
    auto *block = static_cast<char *>(allocator->allocateBytes(1 + i % 3, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(isAligned(block, pageSize));
    block[0] = static_cast<char>(i);
    blocks.push_back(block);
  }
  for (int i = 0; i < 3000; ++i)
    EXPECT_EQ(blocks[i][0], static_cast<char>(i));
  for (int i = 0; i < 3000; i += 2)
    allocator->deallocateBytes(blocks[i], 1 + i % 3);
  EXPECT_EQ(blocks[1][0], static_cast<char>(1));
}

/// The child did not get past the touch: it was killed by the fault (or,
/// under a sanitizer, reported it and exited with an error).
bool faulted(int status) {
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGSEGV;
  return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST(UseAfterFreeAllocatorDeathTest, TouchingAFreedBlockFaults) {
  struct Case {
    const char *name;
    size_t freedSize;
    bool write;
  };
  const Case cases[] = {
      {"read after free", 5000, false},
      {"write after free", 5000, true},
      {"write after a free of unknown size", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Allocator> allocator = createUseAfterFreeAllocator();
    auto *block =
        static_cast<volatile char *>(allocator->allocateBytes(5000, 8));
    block[0] = 1;
    block[4999] = 2;
    EXPECT_EXIT(
        {
          allocator->deallocateBytes(const_cast<char *>(block), c.freedSize);
          if (c.write) {
            block[0] = 3;
          } else {
            [[maybe_unused]] char value = block[0];
          }
          std::exit(0);
        },
        faulted, "");
  }
}

} // namespace
