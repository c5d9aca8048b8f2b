//===- StreamBatcher.cpp - A running cell's output in few messages --------===//
//
// One lock orders everything: adding, every publication and the timer's
// decisions. The timer only chooses when to publish, never what, so the
// text leaves in the order it came whatever the timing.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/StreamBatcher.h"

#include "BROX/Kernel/KernelMessages.h"

using namespace kelvo;

static size_t streamIndex(OutputStream stream) {
  return stream == OutputStream::Stdout ? 0 : 1;
}

StreamBatcher::StreamBatcher(Publish publish, std::chrono::milliseconds delay,
                             size_t limit)
    : publish(std::move(publish)), delay(delay), limit(limit) {}

StreamBatcher::~StreamBatcher() { stop(); }

void StreamBatcher::begin() {
  std::lock_guard<std::mutex> guard(lock);
  if (stopped)
    return;
  batching = true;
  if (!timer.joinable())
    timer = std::thread([this] { runTimer(); });
}

void StreamBatcher::end() {
  std::lock_guard<std::mutex> guard(lock);
  flushAllLocked();
  batching = false;
}

void StreamBatcher::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    flushAllLocked();
    batching = false;
    stopped = true;
  }
  wake.notify_all();
  if (timer.joinable() && timer.get_id() != std::this_thread::get_id())
    timer.join();
}

void StreamBatcher::add(OutputStream stream, llvm::StringRef text) {
  if (text.empty())
    return;
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!batching) {
      flushAllLocked();
      publish(stream, text);
      return;
    }
    if (!waiting.empty() && stream != waitingStream)
      flushLocked();
    if (waiting.empty()) {
      first = true;
      waitingStream = stream;
      waitingSince = std::chrono::steady_clock::now();
      waiting = std::move(unfinished[streamIndex(stream)]);
      unfinished[streamIndex(stream)].clear();
    }
    waiting.append(text.begin(), text.end());
    if (waiting.size() >= limit) {
      flushLocked();
      first = false;
    }
  }
  // The timer sleeps while nothing waits; later text of the same run
  // needs no wake-up.
  if (first)
    wake.notify_one();
}

void StreamBatcher::publishAfter(llvm::function_ref<void()> publishOther) {
  std::lock_guard<std::mutex> guard(lock);
  flushLocked();
  publishOther();
}

void StreamBatcher::flushLocked() {
  if (waiting.empty())
    return;
  std::string text = std::move(waiting);
  waiting.clear();
  // Held back outside `waiting`, so that the timer has nothing to wait for.
  if (size_t keep = kernel::unfinishedUTF8Tail(text)) {
    unfinished[streamIndex(waitingStream)] = text.substr(text.size() - keep);
    text.resize(text.size() - keep);
  }
  if (!text.empty())
    publish(waitingStream, text);
}

void StreamBatcher::flushAllLocked() {
  // A stream's unfinished bytes lead its waiting text, so only the other
  // stream's can be held, and they came before that text.
  for (OutputStream stream : {OutputStream::Stdout, OutputStream::Stderr}) {
    std::string &text = unfinished[streamIndex(stream)];
    if (text.empty())
      continue;
    std::string rest = std::move(text);
    text.clear();
    publish(stream, rest);
  }
  if (waiting.empty())
    return;
  std::string text = std::move(waiting);
  waiting.clear();
  publish(waitingStream, text);
}

void StreamBatcher::runTimer() {
  std::unique_lock<std::mutex> guard(lock);
  while (!stopped) {
    if (waiting.empty()) {
      wake.wait(guard);
      continue;
    }
    auto due = waitingSince + delay;
    if (std::chrono::steady_clock::now() >= due)
      flushLocked();
    else
      wake.wait_until(guard, due);
  }
}
