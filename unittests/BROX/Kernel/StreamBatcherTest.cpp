//===- StreamBatcherTest.cpp - A running cell's output in few messages ----===//

#include "BROX/Kernel/StreamBatcher.h"

#include "llvm/Support/JSON.h"

#include "gtest/gtest.h"

#include <functional>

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

// A character whose bytes come in two texts, with a publication between
// them: the message before it ends at the character, which leads the next
// message of its stream; one never completed leaves at the end as it is.
TEST(StreamBatcherTest, ACharacterSplitBetweenTextsLeavesWhole) {
  using Step = std::function<void(StreamBatcher &)>;
  auto add = [](OutputStream stream, std::string text) -> Step {
    return [=](StreamBatcher &batcher) { batcher.add(stream, text); };
  };
  Step other = [](StreamBatcher &batcher) { batcher.publishAfter([] {}); };
  struct Case {
    const char *name;
    size_t limit;
    std::vector<Step> steps;
    std::vector<Message> expected;
  };
  std::vector<Case> cases = {
      {"size limit",
       3,
       {add(Out, "ab\xC3"), add(Out, "\xA9")},
       {{Out, "ab"}, {Out, "\xC3\xA9"}}},
      {"size limit inside a four-byte character",
       4,
       {add(Out, "abc\xF0"), add(Out, "\x9F"), add(Out, "\x99\x82!")},
       {{Out, "abc"}, {Out, "\xF0\x9F\x99\x82!"}}},
      {"the other stream",
       64,
       {add(Out, "d\xC3"), add(Err, "e"), add(Out, "\xA9j")},
       {{Out, "d"}, {Err, "e"}, {Out, "\xC3\xA9j"}}},
      {"both streams split",
       64,
       {add(Out, "\xE2\x82"), add(Err, "\xC3"), add(Out, "\xAC"),
        add(Err, "\xA0")},
       {{Out, "\xE2\x82\xAC"}, {Err, "\xC3\xA0"}}},
      {"another message",
       64,
       {add(Out, "x\xE2\x82"), other, add(Out, "\xAC")},
       {{Out, "x"}, {Out, "\xE2\x82\xAC"}}},
      {"never completed",
       64,
       {add(Out, "a\xF0\x9F"), other, add(Err, "e")},
       {{Out, "a"}, {Out, "\xF0\x9F"}, {Err, "e"}}},
      {"not the start of a character",
       2,
       {add(Out, "\xA9\xFF"), add(Out, "z")},
       {{Out, "\xA9\xFF"}, {Out, "z"}}},
      {"a start that nothing continues",
       2,
       {add(Out, "y\xC3"), add(Out, "z")},
       {{Out, "y"}, {Out, "\xC3z"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sent sent;
    StreamBatcher batcher(sent.publisher(), std::chrono::hours(1), c.limit);
    batcher.begin();
    for (const Step &step : c.steps)
      step(batcher);
    batcher.end();
    EXPECT_EQ(sent.messages, c.expected);
  }
}

// One writer puts out characters a byte at a time while the timer
// publishes as often as it can: no message ends inside a character.
TEST(StreamBatcherTest, CharactersWrittenByteByByteSurviveTheTimer) {
  Sent sent;
  StreamBatcher batcher(sent.publisher(), std::chrono::milliseconds(0), 512);
  const std::string word =
      "d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC\xF0\x9F\x99\x82\n";
  constexpr int rounds = 20000;
  batcher.begin();
  for (int i = 0; i < rounds; ++i)
    for (char byte : word)
      batcher.add(Out, std::string(1, byte));
  batcher.end();
  std::string joined;
  for (const Message &message : sent.messages) {
    EXPECT_TRUE(llvm::json::isUTF8(message.text)) << message.text;
    joined += message.text;
  }
  std::string expected;
  for (int i = 0; i < rounds; ++i)
    expected += word;
  EXPECT_EQ(joined, expected);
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
