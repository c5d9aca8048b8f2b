//===- LoadedCodeTest.cpp -------------------------------------------------===//

#include "Support/Threading/LoadedCode.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

using namespace Q;

namespace {

// Checks that the LoadedCode made by read contains functions of the program and of the C library,
// but neither data nor a page made executable at run time. Each test turns a pointer into an
// integer with addressOf and asks contains about it; a default-constructed LoadedCode contains
// nothing.
uintptr_t addressOf(const void *pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

int inThisProgram() { return 7; }

TEST(LoadedCodeTest, HoldsTheProgramsAndTheLibrariesCode) {
  LoadedCode code = LoadedCode::read();
  EXPECT_TRUE(
      code.contains(addressOf(reinterpret_cast<const void *>(&inThisProgram))));
  EXPECT_TRUE(
      code.contains(addressOf(reinterpret_cast<const void *>(&::write))));
  EXPECT_TRUE(
      code.contains(addressOf(reinterpret_cast<const void *>(&std::malloc))));
}

TEST(LoadedCodeTest, LeavesOutDataAndCodeMadeAtRunTime) {
  LoadedCode code = LoadedCode::read();
  auto heap = std::make_unique<char[]>(64);
  EXPECT_FALSE(code.contains(addressOf(heap.get())));
  int local = 0;
  EXPECT_FALSE(code.contains(addressOf(&local)));
  // Zero and the highest address probe both ends of the address space, where a range check could
  // wrap.
  EXPECT_FALSE(code.contains(0));
  EXPECT_FALSE(code.contains(~uintptr_t(0)));

  // What a JIT does: a page written and then made executable.
  long page = sysconf(_SC_PAGESIZE);
  void *made = mmap(nullptr, page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(made, MAP_FAILED);
  std::memset(made, 0xc3, page);
  ASSERT_EQ(mprotect(made, page, PROT_READ | PROT_EXEC), 0);
  EXPECT_FALSE(code.contains(addressOf(made)));
  // The list above was read before the page existed. This one is read while the page is mapped
  // executable, so being executable must not be enough to count as loaded code.
  EXPECT_FALSE(LoadedCode::read().contains(addressOf(made) + page / 2));
  munmap(made, page);
}

TEST(LoadedCodeTest, EmptyHoldsNothing) {
  LoadedCode none;
  EXPECT_FALSE(
      none.contains(addressOf(reinterpret_cast<const void *>(&inThisProgram))));
}

} // namespace
