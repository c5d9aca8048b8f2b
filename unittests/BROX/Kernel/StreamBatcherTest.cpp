//===- StreamBatcherTest.cpp - A running cell's output in few messages ----===//

#include "BROX/Kernel/StreamBatcher.h"

#include "gtest/gtest.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kelvo;

namespace {

struct Message {
  OutputStream stream;
  std::string text;
  bool operator==(const Message &other) const {
    return stream == other.stream && text == other.text;
  }
};

/// The messages a batcher sent; only ever touched under its lock or after
/// it stopped.
struct Sent {
  std::vector<Message> messages;
  StreamBatcher::Publish publisher() {
    return [this](OutputStream stream, llvm::StringRef text) {
      EXPECT_FALSE(text.empty());
      messages.push_back({stream, text.str()});
    };
  }
};

constexpr OutputStream Out = OutputStream::Stdout;
constexpr OutputStream Err = OutputStream::Stderr;

TEST(StreamBatcherTest, OutsideACellEachTextLeavesAtOnce) {
  Sent sent;
  StreamBatcher batcher(sent.publisher(), std::chrono::hours(1), 1 << 20);
  batcher.add(Out, "a");
  batcher.add(Out, "b");
  EXPECT_EQ(sent.messages, (std::vector<Message>{{Out, "a"}, {Out, "b"}}));
}

// With a timer that never fires, only the stream, the size, another
// message and the end part the text.
TEST(StreamBatcherTest, TextLeavesInRunsAndBeforeOtherMessages) {
  Sent sent;
  StreamBatcher batcher(sent.publisher(), std::chrono::hours(1), 8);
  batcher.begin();
  batcher.add(Out, "one ");
  batcher.add(Out, "two\n");
  batcher.add(Out, "3");
  batcher.add(Err, "e1");
  batcher.add(Err, "");
  batcher.add(Out, "x");
  batcher.publishAfter([&] { sent.messages.push_back({Err, "<display>"}); });
  batcher.publishAfter([&] { sent.messages.push_back({Err, "<result>"}); });
  batcher.add(Out, "tail");
  EXPECT_EQ(sent.messages, (std::vector<Message>{{Out, "one two\n"},
                                                 {Out, "3"},
                                                 {Err, "e1"},
                                                 {Out, "x"},
                                                 {Err, "<display>"},
                                                 {Err, "<result>"}}));
  batcher.end();
  EXPECT_EQ(sent.messages.back(), (Message{Out, "tail"}));
  batcher.add(Err, "after");
  EXPECT_EQ(sent.messages.back(), (Message{Err, "after"}));
}

// Several threads add while the timer publishes as often as it can: each
// thread's text arrives whole and in its order, none of it after the end.
TEST(StreamBatcherTest, ConcurrentTextSurvivesTheTimer) {
  Sent sent;
  StreamBatcher batcher(sent.publisher(), std::chrono::milliseconds(0), 512);
  constexpr int threads = 4, pieces = 20000;
  batcher.begin();
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&batcher, t] {
      for (int i = 0; i < pieces; ++i)
        batcher.add(t % 2 ? Err : Out,
                    std::to_string(t) + ":" + std::to_string(i) + "\n");
    });
  for (std::thread &writer : writers)
    writer.join();
  batcher.end();
  size_t sentAtEnd = sent.messages.size();

  std::vector<int> next(threads, 0);
  for (const Message &message : sent.messages) {
    llvm::StringRef text = message.text;
    while (!text.empty()) {
      auto [line, rest] = text.split('\n');
      text = rest;
      auto [thread, piece] = line.split(':');
      int t = std::stoi(thread.str());
      EXPECT_EQ(message.stream, t % 2 ? Err : Out);
      EXPECT_EQ(std::stoi(piece.str()), next[t]) << "thread " << t;
      next[t] = std::stoi(piece.str()) + 1;
    }
  }
  EXPECT_EQ(next, std::vector<int>(threads, pieces));
  batcher.stop();
  EXPECT_EQ(sent.messages.size(), sentAtEnd);
}

} // namespace
