//===- LockedQueue.h - A first-in-first-out list under a mutex --*- C++ -*-===//
//
// The queue of a thread that runs tasks only while it waits: the waiting
// thread is the one consumer, so a mutex costs little and keeps the strict
// order in which tasks were queued from any number of threads.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_SUPPORT_LOCKEDQUEUE_H
#define KORVO_SUPPORT_LOCKEDQUEUE_H

#include <cassert>
#include <memory>
#include <mutex>
#include <utility>

namespace Q::Korvo {

template <typename T> class ConcurrentQueue {
public:
  ConcurrentQueue() = default;
  ConcurrentQueue(const ConcurrentQueue &) = delete;
  ConcurrentQueue &operator=(const ConcurrentQueue &) = delete;

  ~ConcurrentQueue() {
    assert(emptyImpl() && "Cannot destroy a non-empty queue!");
  }

  void enqueue(T &&data) {
    auto node = std::make_unique<ItemType>(std::move(data));
    ItemType *newTail = node.get();
    std::lock_guard<std::mutex> lock(m);
    if (tail)
      tail->next = std::move(node);
    else
      head = std::move(node);
    tail = newTail;
  }

  /// The oldest element, or a default-constructed T when there is none.
  T dequeue() {
    std::unique_ptr<ItemType> oldHead;
    {
      std::lock_guard<std::mutex> lock(m);
      if (!head)
        return T();
      oldHead = std::move(head);
      head = std::move(oldHead->next);
      if (!head)
        tail = nullptr;
    }
    return std::move(oldHead->data);
  }

  bool empty() {
    std::lock_guard<std::mutex> lock(m);
    return emptyImpl();
  }

private:
  struct ItemType {
    explicit ItemType(T &&data) : data(std::move(data)) {}
    std::unique_ptr<ItemType> next;
    T data;
  };

  bool emptyImpl() const { return !head && !tail; }

  std::mutex m;
  std::unique_ptr<ItemType> head;
  ItemType *tail = nullptr;
};

} // namespace Q::Korvo

#endif // KORVO_SUPPORT_LOCKEDQUEUE_H
