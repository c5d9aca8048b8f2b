//===- Context.cpp - The process context ----------------------------------===//

#include "Support/Context.h"
#include "Support/Globals/Globals.h"

#include <cassert>

using namespace Q;

Context::~Context() {
  {
    std::lock_guard<std::mutex> lock(getGlobalContextMutex());
    clearGlobalContextPointerIfEquals(this);
  }
  extensions.clear();
  primary.reset();
}

RCRef<Context>
Context::getCurrent(std::unique_lock<std::mutex> &globalContextLock) {
  assert(globalContextLock.mutex() == &getGlobalContextMutex() &&
         "the lock must be of the global context mutex");
  assert(globalContextLock.owns_lock() &&
         "the caller must hold the global context mutex");
  Context *current = getCurrentQelContextPointerOrNull();
  // A count of zero means the last reference is gone and the destructor is
  // blocked on the mutex we hold: the context is absent, not to be revived.
  if (!current || !current->addRefUnlessZero())
    return {};
  return RCRef<Context>::take(current);
}
