//===- SanitizerHandOff.h - Hand-offs a thread sanitizer sees ---*- C++ -*-===//
//
// The runtime is built without the thread sanitizer, a program may be built
// with it: the sanitizer then sees none of the queues' and values' own
// synchronisation, and would take a task reading what its spawner wrote, or
// an awaiter reading its result, for a race. These marks tell it of each
// hand-off. In a program without the sanitizer its interface is unbound and
// they do nothing.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_SANITIZERHANDOFF_H
#define KORVO_RUNTIME_SANITIZERHANDOFF_H

extern "C" void __tsan_acquire(void *addr) __attribute__((weak));
extern "C" void __tsan_release(void *addr) __attribute__((weak));

namespace Q::Korvo::Detail {

/// What this thread did so far happens before an `acquireHandOff` of
/// `mark` on any thread.
inline void releaseHandOff(const void *mark) {
  if (__tsan_release)
    __tsan_release(const_cast<void *>(mark));
}

inline void acquireHandOff(const void *mark) {
  if (__tsan_acquire)
    __tsan_acquire(const_cast<void *>(mark));
}

/// A mark of a task's own, released; null without the sanitizer. One mark
/// shared by every task would order each task after all that any thread did
/// before handing over any task.
inline void *beginTaskHandOff() {
  if (!__tsan_release)
    return nullptr;
  void *handOff = new char;
  __tsan_release(handOff);
  return handOff;
}

/// Acquires and frees a mark of `beginTaskHandOff`.
inline void endTaskHandOff(void *handOff) {
  if (!handOff)
    return;
  __tsan_acquire(handOff);
  delete static_cast<char *>(handOff);
}

} // namespace Q::Korvo::Detail

#endif // KORVO_RUNTIME_SANITIZERHANDOFF_H
