//===- TimerHeap.cpp - Deadlines that complete chains ---------------------===//

#include "Runtime/CompilerRT/TimerHeap.h"

#include <algorithm>

using namespace Q;
using namespace Q::Korvo;

namespace {

/// Puts the earliest deadline on top of the standard library's max-heap.
bool laterFirst(const TimerHeap::Entry &a, const TimerHeap::Entry &b) {
  return a.expiration > b.expiration;
}

/// A chain pushed more than once is completed by the first of its entries
/// to fire or be cancelled; only the timer heap completes these chains, and
/// only under its mutex, so the check cannot race.
void complete(const AsyncValueRef<Chain> &chain) {
  if (!chain.isReady())
    chain.copy().releasePointer()->emplaceAndDecRef<Chain>();
}

} // namespace

TimerHeap::TimerHeap() : thread([this] { run(); }) {}

TimerHeap::~TimerHeap() {
  stop();
  entries.clear();
}

TimerHeap &TimerHeap::get() {
  static TimerHeap heap;
  return heap;
}

void TimerHeap::push(deadline expiration, const AsyncValueRef<Chain> &chain) {
  std::lock_guard<std::mutex> lock(mu);
  bool newTop = entries.empty() || expiration < entries.front().expiration;
  entries.push_back({expiration, chain.copy()});
  std::push_heap(entries.begin(), entries.end(), laterFirst);
  if (newTop)
    cv.notify_one();
}

void TimerHeap::cancel(const AsyncValueRef<Chain> &chain) {
  std::lock_guard<std::mutex> lock(mu);
  bool moved = false;
  for (size_t i = 0; i < entries.size();) {
    if (entries[i].expired.getPointer() != chain.getPointer()) {
      ++i;
      continue;
    }
    complete(entries[i].expired);
    if (i + 1 != entries.size()) {
      entries[i] = std::move(entries.back());
      moved = true;
    }
    entries.pop_back();
  }
  if (moved)
    std::make_heap(entries.begin(), entries.end(), laterFirst);
}

void TimerHeap::stop() {
  {
    std::lock_guard<std::mutex> lock(mu);
    if (!running)
      return;
    running = false;
    cv.notify_one();
  }
  thread.join();
}

void TimerHeap::run() {
  std::unique_lock<std::mutex> lock(mu);
  while (running) {
    if (entries.empty()) {
      cv.wait(lock, [&] { return !entries.empty() || !running; });
      continue;
    }
    deadline top = entries.front().expiration;
    if (std::chrono::steady_clock::now() < top) {
      cv.wait_until(lock, top);
      continue;
    }
    std::pop_heap(entries.begin(), entries.end(), laterFirst);
    Entry fired = std::move(entries.back());
    entries.pop_back();
    if (fired.expired)
      complete(fired.expired);
  }
}
