//===- StreamBatcher.cpp - A running cell's output in few messages --------===//
//
// One lock orders everything: adding, every publication and the timer's
// decisions. The timer only chooses when to publish, never what, so the
// text leaves in the order it came whatever the timing.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/StreamBatcher.h"

using namespace kelvo;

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
  flushLocked();
  batching = false;
}

void StreamBatcher::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    flushLocked();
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
      flushLocked();
      publish(stream, text);
      return;
    }
    if (!waiting.empty() && stream != waitingStream)
      flushLocked();
    if (waiting.empty()) {
      first = true;
      waitingStream = stream;
      waitingSince = std::chrono::steady_clock::now();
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
