//===- GlobalTableTest.cpp - Named process globals ------------------------===//

#include "Runtime/CompilerRT/GlobalTable.h"

#include "gtest/gtest.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Q;

namespace {

/// `count` distinct names whose probing starts at the same slot.
std::vector<std::string> namesSharingAHomeSlot(size_t count) {
  std::vector<std::string> names;
  size_t home = GlobalTable::getHomeSlot("shared-0");
  // The search has no bound of its own: it tries shared-0, shared-1 and so on until enough names
  // match. The first try matches itself, so "shared-0" always leads the result.
  for (size_t i = 0; names.size() < count; ++i) {
    std::string name = "shared-" + std::to_string(i);
    if (GlobalTable::getHomeSlot(name) == home)
      names.push_back(name);
  }
  return names;
}

// Initialisers and destroy callbacks are plain function pointers; these
// record what they did.
std::mutex logMutex;
std::vector<std::string> destroyLog;
// Numbers the values in order of creation: v0, v1 and so on. It is a plain int, so threads that
// call makeValue at the same time must hold a lock.
int nextValue = 0;
GlobalTable *tableUnderTest = nullptr;
std::string nestedName;

void *makeValue() { return new std::string("v" + std::to_string(nextValue++)); }
void *makeNull() { return nullptr; }
// Logs the text before freeing it, and locks because threads that lose a creation race may call
// this at the same time.
void destroyValue(void *value) {
  auto *text = static_cast<std::string *>(value);
  std::lock_guard<std::mutex> lock(logMutex);
  destroyLog.push_back(*text);
  delete text;
}
std::string valueOf(void *value) {
  return value ? *static_cast<std::string *>(value) : "null";
}

class GlobalTableTest : public ::testing::Test {
protected:
  // The globals outlive a test, so each test starts by resetting them. `table` has a member
  // initialiser and is therefore already built when this body runs.
  GlobalTableTest() {
    destroyLog.clear();
    nextValue = 0;
    tableUnderTest = table.get();
  }
  // Held by pointer so that a test can destroy or replace the table midway. tableUnderTest must
  // then be set again before a callback uses it.
  std::unique_ptr<GlobalTable> table = std::make_unique<GlobalTable>();
};

TEST_F(GlobalTableTest, NamesSharingAHomeSlotOverflowAfterTwelve) {
  // With 12 probes this gives 14 names: 12 fill the slots, the 13th overflows, and the 14th is
  // held back and never created.
  std::vector<std::string> names =
      namesSharingAHomeSlot(GlobalTable::kMaxProbes + 2);
  std::string absent = names.back();
  names.pop_back();
  // Values are made in the order of the names, so a name's index in the vector is also its value
  // number.
  for (const std::string &name : names)
    EXPECT_EQ(valueOf(table->getOrCreate(name, makeValue, destroyValue)),
              "v" + std::to_string(&name - names.data()));
  for (const std::string &name : names)
    EXPECT_EQ(valueOf(table->getOrCreate(name)),
              "v" + std::to_string(&name - names.data()))
        << name;
  EXPECT_EQ(table->getOrCreate(absent), nullptr);
  // 13 values for 13 names: the lookups in between ran no initialiser.
  EXPECT_EQ(nextValue, static_cast<int>(names.size()));
}

TEST_F(GlobalTableTest, EmptyNameAndNullInitialiser) {
  EXPECT_EQ(table->getOrCreate(""), nullptr);
  // A null result does not settle the name: the later call with makeValue still runs its
  // initialiser and stores v0.
  EXPECT_EQ(table->getOrCreate("", makeNull, destroyValue), nullptr);
  EXPECT_EQ(table->getOrCreate(""), nullptr);
  EXPECT_EQ(valueOf(table->getOrCreate("", makeValue, destroyValue)), "v0");
  // One NUL byte is a name of length 1, which must stay distinct from the empty name.
  EXPECT_EQ(table->getOrCreate(llvm::StringRef("\0", 1)), nullptr);
  EXPECT_EQ(valueOf(table->getOrCreate("")), "v0");
}

TEST_F(GlobalTableTest, ATableThatGoesDestroysWhatItHolds) {
  std::vector<std::string> names =
      namesSharingAHomeSlot(GlobalTable::kMaxProbes + 1);
  for (const std::string &name : names)
    table->getOrCreate(name, makeValue, destroyValue);
  table.reset();
  // The 13th name, v12, is the one that overflowed and goes first; the slots follow from v11 down
  // to v0.
  std::vector<std::string> expected = {"v12"};
  for (int i = GlobalTable::kMaxProbes - 1; i >= 0; --i)
    expected.push_back("v" + std::to_string(i));
  EXPECT_EQ(destroyLog, expected);
}

TEST_F(GlobalTableTest, ClearDestroysOverflowThenSlotsNewestFirst) {
  std::vector<std::string> names =
      namesSharingAHomeSlot(GlobalTable::kMaxProbes + 2);
  for (const std::string &name : names)
    table->getOrCreate(name, makeValue, destroyValue);
  table->clear();
  std::vector<std::string> expected = {"v13", "v12"};
  for (int i = GlobalTable::kMaxProbes - 1; i >= 0; --i)
    expected.push_back("v" + std::to_string(i));
  EXPECT_EQ(destroyLog, expected);
  for (const std::string &name : names)
    EXPECT_EQ(table->getOrCreate(name), nullptr);
  // Clearing empties the table but not the counter: 14 names used v0 to v13, so the next value is
  // v14.
  EXPECT_EQ(valueOf(table->getOrCreate(names[0], makeValue, destroyValue)),
            "v14");
}

// Callbacks may use the table themselves, overflowing names included: they
// never run under the overflow mutex.
void *makeValueAndNested() {
  // The nested name is created while the outer initialiser is still running, so it takes the lower
  // number: v12 against v13 in the test below.
  tableUnderTest->getOrCreate(nestedName, makeValue, destroyValue);
  return makeValue();
}
void destroyValueAndLookUp(void *value) {
  destroyValue(value);
  if (!tableUnderTest->getOrCreate(nestedName))
    tableUnderTest->getOrCreate(nestedName, makeValue, destroyValue);
}

TEST_F(GlobalTableTest, CallbacksOfOverflowingNamesMayUseGlobals) {
  std::vector<std::string> names =
      namesSharingAHomeSlot(GlobalTable::kMaxProbes + 3);
  for (size_t i = 0; i < GlobalTable::kMaxProbes; ++i)
    table->getOrCreate(names[i], makeValue, destroyValue);
  // Index 13 lies beyond the 12 names that fill the slots, so the nested call needs the overflow
  // map just as the outer one does.
  nestedName = names[GlobalTable::kMaxProbes + 1];
  std::atomic<bool> done{false};
  // The calls run on their own thread so that a deadlock shows as a failed assertion instead of
  // hanging the test.
  std::thread worker([&] {
    table->getOrCreate(names[GlobalTable::kMaxProbes], makeValueAndNested,
                       destroyValueAndLookUp);
    table->clear();
    done = true;
  });
  // Polls for at least 10 seconds (2000 times 5 ms) before giving up. The check comes before the
  // join, which would never return on a deadlocked worker.
  for (int i = 0; i < 2000 && !done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(done) << "a callback deadlocked on the overflow mutex";
  worker.join();
  // The nested global made during the clear survives it.
  EXPECT_NE(table->getOrCreate(nestedName), nullptr);
}

// Every racing creator returns the one stored value; the losers' values go
// to the destroy callback, in the slots and in the overflow map alike.
TEST_F(GlobalTableTest, RacingCreatorsAgreeAndLosersAreDestroyed) {
  std::vector<std::string> names =
      namesSharingAHomeSlot(GlobalTable::kMaxProbes + 1);
  for (int round = 0; round < 50; ++round) {
    table = std::make_unique<GlobalTable>();
    tableUnderTest = table.get();
    // Must follow the replacement of the table: destroying the previous round's table logs its
    // values too. nextValue is not reset, so texts stay unique across rounds.
    destroyLog.clear();
    for (size_t i = 0; i < GlobalTable::kMaxProbes; ++i)
      table->getOrCreate(names[i], makeValue, destroyValue);
    // The last name finds its probes taken by the 12 created above, so its race is decided in the
    // overflow map.
    for (const std::string &name : {std::string("racy"), names.back()}) {
      size_t destroyedBefore = destroyLog.size();
      constexpr int kThreads = 8;
      std::vector<void *> seen(kThreads);
      std::atomic<int> ready{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          // Holds each thread until all eight have started, so that their calls overlap as much as
          // possible.
          ready++;
          while (ready < kThreads)
            std::this_thread::yield();
          seen[t] = table->getOrCreate(
              name,
              [] {
                // Guards nextValue. The lock is released on return, before destroyValue can take
                // the same non-recursive mutex for a losing value.
                std::lock_guard<std::mutex> lock(logMutex);
                return makeValue();
              },
              destroyValue);
        });
      for (std::thread &thread : threads)
        thread.join();
      for (void *value : seen)
        EXPECT_EQ(value, seen[0]);
      EXPECT_EQ(table->getOrCreate(name), seen[0]);
      // How many threads lose varies from run to run, so the count is not checked, just that the
      // stored value is not among those destroyed.
      for (size_t i = destroyedBefore; i < destroyLog.size(); ++i)
        EXPECT_NE(destroyLog[i], valueOf(seen[0]));
    }
  }
}

} // namespace
