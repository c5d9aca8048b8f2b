//===- OutputCaptureTest.cpp - What is written to 1 and 2 -----------------===//

#include "BROX/Kernel/OutputCapture.h"

#include "gtest/gtest.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kelvo;

namespace {

struct Received {
  std::string out, err;
  std::vector<std::string> pieces;
};

std::unique_ptr<OutputCapture> startInto(Received &received) {
  Q::ErrorOr<std::unique_ptr<OutputCapture>> started =
      OutputCapture::start([&](OutputStream stream, llvm::StringRef text) {
        EXPECT_FALSE(text.empty());
        (stream == OutputStream::Stdout ? received.out : received.err) += text;
        received.pieces.push_back(text.str());
      });
  EXPECT_TRUE(started) << started.getError();
  return started ? started.takeValue() : nullptr;
}

void writeAll(int fd, llvm::StringRef text) {
  while (!text.empty()) {
    ssize_t wrote = ::write(fd, text.data(), text.size());
    ASSERT_GT(wrote, 0);
    text = text.drop_front(wrote);
  }
}

ino_t inodeOf(int fd) {
  struct stat info;
  EXPECT_EQ(::fstat(fd, &info), 0);
  return info.st_ino;
}

TEST(OutputCaptureTest, EachStreamInItsOrder) {
  ino_t out = inodeOf(1), err = inodeOf(2);
  Received received;
  {
    std::unique_ptr<OutputCapture> capture = startInto(received);
    ASSERT_TRUE(capture);
    writeAll(1, "one ");
    std::printf("two ");
    writeAll(2, "bad ");
    std::fprintf(stderr, "worse ");
    capture->flush();
    // A flush hands over everything written before it.
    EXPECT_EQ(received.out, "one two ");
    EXPECT_EQ(received.err, "bad worse ");
    // Another thread's writes, and more than a pipe holds at once.
    std::string big(200000, 'x');
    std::thread other([&] { writeAll(1, big); });
    other.join();
    std::printf("end");
  }
  EXPECT_EQ(received.out, "one two " + std::string(200000, 'x') + "end");
  EXPECT_EQ(received.err, "bad worse ");
  // The descriptors are the ones from before.
  EXPECT_EQ(inodeOf(1), out);
  EXPECT_EQ(inodeOf(2), err);
}

TEST(OutputCaptureTest, SequencesAreNotCutApart) {
  Received received;
  std::unique_ptr<OutputCapture> capture = startInto(received);
  ASSERT_TRUE(capture);
  // "é" and "€" written a byte at a time, flushed between the bytes.
  for (char byte : std::string("a\xC3\xA9\xE2\x82\xAC")) {
    writeAll(1, llvm::StringRef(&byte, 1));
    capture->flush();
  }
  EXPECT_EQ(received.pieces,
            (std::vector<std::string>{"a", "\xC3\xA9", "\xE2\x82\xAC"}));
  // An unfinished sequence at the end is handed over as it is.
  writeAll(1, "\xE2\x82");
  capture.reset();
  EXPECT_EQ(received.pieces.back(), "\xE2\x82");
}

} // namespace
