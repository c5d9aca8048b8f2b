//===- LocalIDsTest.cpp - Machine and session identifiers -----------------===//

#include "Support/Telemetry/LocalIDs.h"

#include "Support/Config.h"
#include "Support/URLSafeBase64.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/BLAKE3.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Telemetry;

namespace {

// Recomputes the machine and session identifiers to check how they are derived, then checks that a
// process has a single record of them and how two settings decide on crash reporting.
// computeLocalIDs takes the addresses and random bytes as arguments, so its results can be
// compared exactly. createLocalIDs uses the real machine, so its results are checked only for
// their shape and for being the same object.
void expectWellFormed(const std::string &id) {
  // A 32-byte digest has 256 bits; at 6 bits a character that takes 43 characters without padding.
  EXPECT_EQ(id.size(), 43u) << id;
  EXPECT_TRUE(llvm::all_of(id, [](char c) {
    // The cast matters because std::isalnum is undefined for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  })) << id;
}

// Counts up from `first`, so bytesFrom(7) holds 7 to 38 and different starts give different bytes.
std::array<uint8_t, 32> bytesFrom(uint8_t first) {
  std::array<uint8_t, 32> bytes;
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = first + i;
  return bytes;
}

std::string digestText(llvm::StringRef input) {
  std::array<uint8_t, 32> digest = llvm::BLAKE3::hash<32>(
      llvm::ArrayRef<uint8_t>(input.bytes_begin(), input.bytes_end()));
  // The length is passed explicitly because a digest may contain zero bytes.
  return encodeURLSafeBase64(
      llvm::StringRef(reinterpret_cast<const char *>(digest.data()), 32));
}

TEST(LocalIDsTest, MachineIDIgnoresEnumerationOrder) {
  const std::vector<std::string> orders[] = {
      {"02:42:AC:11:00:02", "00:00:00:00:00:00", "FF:0A:B0:01:9C:E5"},
      {"FF:0A:B0:01:9C:E5", "02:42:AC:11:00:02", "00:00:00:00:00:00"},
      {"00:00:00:00:00:00", "FF:0A:B0:01:9C:E5", "02:42:AC:11:00:02"},
  };
  std::array<uint8_t, 32> random = bytesFrom(7);
  // The three addresses in text order, colons kept and nothing between them.
  std::string sorted = "00:00:00:00:00:0002:42:AC:11:00:02FF:0A:B0:01:9C:E5";
  std::string randomText(random.begin(), random.end());
  for (const std::vector<std::string> &macs : orders) {
    LocalIDs ids = Telemetry::Detail::computeLocalIDs(macs, random);
    // The machine hashes its sorted addresses back to back; the session
    // continues that hash with the random bytes.
    EXPECT_EQ(ids.machineID, digestText(sorted));
    EXPECT_EQ(ids.sessionID, digestText(sorted + randomText));
    expectWellFormed(ids.machineID);
    expectWellFormed(ids.sessionID);
  }
}

TEST(LocalIDsTest, MachineWithoutInterfacesHashesTheEmptyInput) {
  LocalIDs ids = Telemetry::Detail::computeLocalIDs({}, bytesFrom(0));
  // BLAKE3 of the empty input, af1349b9...e41f3262, in URL-safe base64.
  EXPECT_EQ(ids.machineID, "rxNJufX5oaagQE3qNtzJSZvLJcmtwRK3zJqTyuQfMmI");
  EXPECT_NE(ids.sessionID, ids.machineID);
  // Only the random bytes differ between the two calls, so they alone must change the session
  // identifier.
  EXPECT_NE(ids.sessionID,
            Telemetry::Detail::computeLocalIDs({}, bytesFrom(1)).sessionID);
}

TEST(LocalIDsTest, SameRecordForEveryCallOfOneProcess) {
  const LocalIDs &first = createLocalIDs();
  const LocalIDs &second = createLocalIDs();
  // Compares addresses, not contents: both calls must return the same object.
  EXPECT_EQ(&first, &second);
  expectWellFormed(first.machineID);
  expectWellFormed(first.sessionID);
}

TEST(LocalIDsTest, ConcurrentFirstCallsShareOneRecord) {
  // Run alone (as ctest runs each test), these are the process's first calls.
  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads};
  // Sized in advance so that each thread writes only its own slot and needs no lock.
  std::vector<const LocalIDs *> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Each thread counts itself in and then spins until the count reaches zero, so that all
      // eight make their call at nearly the same moment.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      seen[i] = &createLocalIDs();
    });
  for (std::thread &thread : threads)
    thread.join();
  for (const LocalIDs *ids : seen)
    EXPECT_EQ(ids, seen[0]);
  expectWellFormed(seen[0]->sessionID);
}

TEST(CrashReportingSwitchTest, Table) {
  struct Case {
    std::optional<llvm::StringRef> crashReporting, telemetry;
    bool enabled;
  };
  // A recognised crash reporting value wins over telemetry, so "false" with "true" is off. An
  // unrecognised one such as "maybe" leaves the decision to telemetry: on with "true", off with
  // "off".
  const Case cases[] = {
      // Off unless the user turns one of them on.
      {std::nullopt, std::nullopt, false},
      {std::nullopt, "false", false},
      {std::nullopt, "true", true},
      {"", "", false},
      {"true", "false", true},
      {"yes", std::nullopt, true},
      {"false", "true", false},
      {"0", std::nullopt, false},
      {"maybe", "true", true},
      {"maybe", "off", false},
      {"", "1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.crashReporting.value_or("<absent>").str() << " / "
                 << c.telemetry.value_or("<absent>").str());
    // A new configuration for each row keeps a key set by one row from reaching the next, and an
    // absent value is never set at all.
    Config config;
    if (c.crashReporting)
      config.setValue("crash_reporting.enabled", *c.crashReporting);
    if (c.telemetry)
      config.setValue("telemetry.enabled", *c.telemetry);
    EXPECT_EQ(isCrashReportingEnabled(config), c.enabled);
  }
}

} // namespace
