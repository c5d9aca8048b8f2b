//===- StreamBatcher.h - A cell's output in few messages --------*- C++ -*-===//
//
// A cell that prints in a loop would send one stream message per print;
// clients fall behind and a flood of small messages is what a slow client
// drops first. While a cell runs, its text waits here and leaves as one
// message per stream run: when a short delay has passed since the first
// waiting byte, when the text grows past a size, when the other stream
// writes, before any other message and at the cell's end. Whatever the
// timing, the text leaves whole and in the order it was added, and a
// character whose bytes came in two pieces leaves whole too: a message
// never ends inside one while the cell may still complete it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_STREAMBATCHER_H
#define BROX_KERNEL_STREAMBATCHER_H

#include "BROX/Session/SessionOptions.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo {

class StreamBatcher {
public:
  /// Sends one stream message. Called under the batcher's lock, so that
  /// nothing else the owner publishes through `publishAfter` interleaves.
  using Publish = llvm::unique_function<void(OutputStream, llvm::StringRef)>;

  StreamBatcher(Publish publish, std::chrono::milliseconds delay, size_t limit);
  /// Publishes what waits and joins the timer.
  ~StreamBatcher();

  /// Text added from now on waits to be joined with what follows.
  void begin();
  /// Publishes what waits, even the start of a character never completed;
  /// text added from now on leaves at once.
  void end();
  /// Ends batching for good and joins the timer; idempotent.
  void stop();

  /// `text` of `stream`, after everything added before. Any thread may
  /// call it.
  void add(OutputStream stream, llvm::StringRef text);

  /// Publishes what waits, then runs `publishOther`, which sends a message
  /// that must follow the text added so far, with no text slipping in
  /// between.
  void publishAfter(llvm::function_ref<void()> publishOther);

  StreamBatcher(const StreamBatcher &) = delete;
  StreamBatcher &operator=(const StreamBatcher &) = delete;

private:
  /// Publishes what waits up to its last whole character; the bytes of
  /// one still unfinished wait for the next text of their stream.
  void flushLocked();
  /// Publishes all that waits, unfinished characters included.
  void flushAllLocked();
  void runTimer();

  Publish publish;
  const std::chrono::milliseconds delay;
  const size_t limit;

  std::mutex lock;
  std::condition_variable wake;
  bool batching = false;
  bool stopped = false;
  OutputStream waitingStream = OutputStream::Stdout;
  std::string waiting;
  /// Per stream, the start of a character a publication left out: it
  /// leads that stream's next text.
  std::string unfinished[2];
  /// When the first byte of `waiting` came.
  std::chrono::steady_clock::time_point waitingSince;
  std::thread timer;
};

} // namespace kelvo

#endif // BROX_KERNEL_STREAMBATCHER_H
