//===- Semaphore.cpp - A counting semaphore -------------------------------===//

#include "Korvo/Support/Semaphore.h"

#include "llvm/Support/ErrorHandling.h"

#include <cassert>
#include <cerrno>
#include <semaphore.h>

using namespace Q::Korvo;

struct Semaphore::Impl {
  sem_t sema;
};

// The count starts at initialValue; with 0, as blockUntilReady passes, the first wait blocks until
// a post.
Semaphore::Semaphore(ssize_t initialValue) : impl(std::make_unique<Impl>()) {
  assert(initialValue >= 0 && "semaphore initial value cannot be negative");
  if (sem_init(&impl->sema, /*pshared=*/0,
               static_cast<unsigned>(initialValue)) != 0)
    llvm::report_fatal_error("Unable to initialize an unnamed semaphore.");
}

Semaphore::~Semaphore() {
  [[maybe_unused]] int result = sem_destroy(&impl->sema);
  assert(result == 0 && "Unable to destroy the unnamed semaphore.");
}

void Semaphore::post() { sem_post(&impl->sema); }

bool Semaphore::wait() {
  // A signal can interrupt sem_wait with EINTR before a post was taken, so that case retries. True
  // reports some other error, and false means one post was consumed.
  while (sem_wait(&impl->sema) != 0) {
    if (errno != EINTR)
      return true;
  }
  return false;
}
