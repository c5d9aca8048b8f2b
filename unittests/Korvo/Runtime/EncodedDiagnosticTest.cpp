//===- EncodedDiagnosticTest.cpp - Errors that travel between tasks -------===//

#include "Korvo/Runtime/EncodedDiagnostic.h"

#include "Korvo/DecodedLocationTestSupport.h"

#include "gtest/gtest.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;

namespace {

// Checks that an error and its still-encoded location survive copying, moving and release on
// several threads. CountingDecoder bumps a counter owned by the test when it is destroyed, and
// makeCountedLocation wraps a new one in a location, so the ownership tests read the counter after
// a release to see whether the decoder is gone. That counter is held by reference and must outlive
// every location that shares the decoder.
TEST(UnknownLocationDecoderTest, DecodesToUnknown) {
  EncodedDiagnostic diagnostic =
      UnknownLocationDecoder::getDiagnostic(Error("file vanished"));
  EXPECT_STREQ(diagnostic.getMessage().get(), "file vanished");
  EXPECT_EQ(diagnostic.getLocation().getData(), 0);
  expectDecoded(diagnostic.decodeLocation(), "<unknown>", -1, -1);
}

//===----------------------------------------------------------------------===//
// Ownership
//===----------------------------------------------------------------------===//

/// A decoder that counts its destructions.
class CountingDecoder final
    : public Korvo::Detail::CountedLocationDecoder<CountingDecoder> {
public:
  explicit CountingDecoder(std::atomic<int> &destroyed)
      : destroyed(destroyed) {}
  ~CountingDecoder() override { destroyed++; }
  DecodedLocation decode(const EncodedLocation &location) override {
    return {"counted", static_cast<int32_t>(location.getData()), 0};
  }

private:
  std::atomic<int> &destroyed;
};

EncodedLocation makeCountedLocation(intptr_t data,
                                    std::atomic<int> &destroyed) {
  // The location takes over the new decoder's first reference; one reference too many would leave
  // the counter at 0 after the last release.
  return EncodedLocation(
      data, RCRef<LocationDecoder>::take(new CountingDecoder(destroyed)));
}

TEST(EncodedLocationTest, CopiesShareOneDecoderDeletedOnce) {
  // Either holder may be the last one, so both release orders must delete the decoder exactly at
  // the second reset.
  for (bool originalFirst : {true, false}) {
    SCOPED_TRACE(originalFirst ? "original released first"
                               : "copy released first");
    std::atomic<int> destroyed{0};
    std::optional<EncodedLocation> original =
        makeCountedLocation(42, destroyed);
    std::optional<EncodedLocation> copy = original->copy();
    EXPECT_EQ(copy->getData(), 42);
    expectDecoded(copy->decode(), "counted", 42, 0);
    (originalFirst ? original : copy).reset();
    EXPECT_EQ(destroyed.load(), 0);
    (originalFirst ? copy : original).reset();
    EXPECT_EQ(destroyed.load(), 1);
  }
}

TEST(EncodedLocationTest, CopiesMayBeReleasedOnManyThreads) {
  std::atomic<int> destroyed{0};
  {
    EncodedLocation original = makeCountedLocation(7, destroyed);
    std::vector<std::thread> threads;
    // Each copy is captured on the test thread while the original is alive; the 8 threads then
    // take and drop 1000 further references each, racing on one count.
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([copy = original.copy()]() mutable {
        for (int i = 0; i < 1000; ++i) {
          EncodedLocation more = copy.copy();
          EXPECT_EQ(more.decode().line, 7);
        }
      });
    for (std::thread &thread : threads)
      thread.join();
    // The joined threads have dropped their copies, so only the original still holds the decoder
    // until the block ends.
    EXPECT_EQ(destroyed.load(), 0);
  }
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(EncodedDiagnosticTest, MovingLeavesAnEmptyDiagnostic) {
  std::atomic<int> destroyed{0};
  EncodedDiagnostic first(Error("heap " + llvm::Twine(1)),
                          makeCountedLocation(3, destroyed));
  EncodedDiagnostic second(std::move(first));
  EXPECT_EQ(first.getMessage().get(), nullptr);
  EXPECT_STREQ(second.getMessage().get(), "heap 1");
  expectDecoded(second.decodeLocation(), "counted", 3, 0);

  // Assignment releases the target's decoder and message.
  EncodedDiagnostic third(Error("static"), makeCountedLocation(4, destroyed));
  third = std::move(second);
  // The one destroyed decoder is the target's old one, with data 4; the one with data 3 now
  // belongs to third.
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(second.getMessage().get(), nullptr);
  EXPECT_STREQ(third.getMessage().get(), "heap 1");
  expectDecoded(third.decodeLocation(), "counted", 3, 0);
}

} // namespace
