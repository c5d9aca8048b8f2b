// Drives the chains, tasks, timed waits and spin waiters of libtoskrt as a
// compiled program would; prints what it sees for FileCheck. With an
// argument it breaks one precondition instead.
#include "Runtime/CompilerRT/CompilerRT.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void nothing(int8_t *hdl) { (void)hdl; }

// Completes a chain after a delay, from a thread of its own.
struct Delayed {
  KorvoAsyncChainRef chain;
  useconds_t delay;
};
static void *completeLater(void *arg) {
  struct Delayed *delayed = arg;
  usleep(delayed->delay);
  BROX_CompilerRT_Korvo_Complete(delayed->chain);
  return NULL;
}

// Tasks: each counts itself; the last one completes the chain.
enum { kTasks = 64 };
static atomic_int tasksRun;
static void *doneChain;
static void countTask(int8_t *hdl) {
  (void)hdl;
  if (atomic_fetch_add(&tasksRun, 1) + 1 == kTasks)
    BROX_CompilerRT_Korvo_Complete((KorvoAsyncChainRef){&doneChain});
}

// A continuation records whether it ran on the thread that attached it.
static pthread_t attacher;
static atomic_int continuationRan, continuationInline;
static void *continuationDone;
static void continuation(int8_t *hdl) {
  (void)hdl;
  atomic_store(&continuationInline, pthread_equal(pthread_self(), attacher));
  atomic_store(&continuationRan, 1);
  BROX_CompilerRT_Korvo_Complete((KorvoAsyncChainRef){&continuationDone});
}

// A long timed wait on one thread while the main thread waits briefly.
static void *longChain;
static void *waitLong(void *arg) {
  (void)arg;
  bool ready = BROX_CompilerRT_Korvo_Wait_Timeout(
      (KorvoAsyncChainRef){&longChain}, 30 * 1000000000LL);
  printf("long wait %s\n", ready ? "ready" : "timed out");
  return NULL;
}

int main(int argc, char **argv) {
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc > 1 && !strcmp(argv[1], "no-device")) {
    printf("current %s\n",
           BROX_CompilerRT_Korvo_GetCurrentCPUDevice().ptr ? "set" : "null");
    fflush(stdout);
    BROX_CompilerRT_Korvo_Execute(nothing, NULL, -1);
    return 0;
  }
  if (argc > 1 && !strcmp(argv[1], "no-device-chain")) {
    void *slot = NULL;
    BROX_CompilerRT_Korvo_InitializeChain((KorvoAsyncChainRef){&slot});
    return 0;
  }
  KorvoRuntimeRef device = BROX_CompilerRT_Korvo_GetOrCreateCPUDevice();
  if (argc > 1 && !strcmp(argv[1], "bad-worker")) {
    BROX_CompilerRT_Korvo_Execute(nothing, NULL,
                                  BROX_CompilerRT_Korvo_ParallelismLevel());
    return 0;
  }
  if (argc > 1 && !strcmp(argv[1], "empty-slot")) {
    void *slot = NULL;
    BROX_CompilerRT_Korvo_Wait((KorvoAsyncChainRef){&slot});
    return 0;
  }
  printf("device %s\n", device.ptr ? "created" : "null");
  printf("current is it %d\n",
         BROX_CompilerRT_Korvo_GetCurrentCPUDevice().ptr == device.ptr);
  KorvoRuntimeRef again = BROX_CompilerRT_Korvo_GetOrCreateCPUDevice();
  printf("shared %d\n", again.ptr == device.ptr);
  BROX_CompilerRT_Korvo_ReleaseCPUDevice(again);
  BROX_CompilerRT_Korvo_ReleaseCPUDevice((KorvoRuntimeRef){NULL});
  printf("workers %d\n", BROX_CompilerRT_Korvo_ParallelismLevel() >= 1);

  void *empty = NULL;
  BROX_CompilerRT_Korvo_DestroyChain((KorvoAsyncChainRef){&empty});
  printf("destroy empty %d\n", empty == NULL);

  // Waits that expire: a short time-out, zero and negative.
  long long timeouts[] = {1000000, 0, -5};
  for (int i = 0; i < 3; ++i) {
    void *slot = NULL;
    KorvoAsyncChainRef chain = {&slot};
    BROX_CompilerRT_Korvo_InitializeChain(chain);
    printf("timeout %lld %s\n", timeouts[i],
           BROX_CompilerRT_Korvo_Wait_Timeout(chain, timeouts[i]) ? "ready"
                                                                  : "expired");
    // A chain is destroyed only once complete.
    BROX_CompilerRT_Korvo_Complete(chain);
    BROX_CompilerRT_Korvo_DestroyChain(chain);
  }

  // A long wait ends as soon as another thread completes the chain.
  {
    void *slot = NULL;
    KorvoAsyncChainRef chain = {&slot};
    BROX_CompilerRT_Korvo_InitializeChain(chain);
    struct Delayed delayed = {chain, 50000};
    pthread_t thread;
    pthread_create(&thread, NULL, completeLater, &delayed);
    double start = seconds();
    bool ready = BROX_CompilerRT_Korvo_Wait_Timeout(chain, 60 * 1000000000LL);
    double elapsed = seconds() - start;
    pthread_join(thread, NULL);
    printf("completed meanwhile %s, promptly %d\n", ready ? "ready" : "expired",
           elapsed < 30.0);
    printf("ready at once %s\n",
           BROX_CompilerRT_Korvo_Wait_Timeout(chain, 0) ? "ready" : "expired");
    BROX_CompilerRT_Korvo_Wait(chain);
    puts("wait on ready returns");
    BROX_CompilerRT_Korvo_DestroyChain(chain);
  }

  // A short time-out pushed while the timer waits for a later one still
  // fires at its own deadline.
  {
    KorvoAsyncChainRef longRef = {&longChain};
    BROX_CompilerRT_Korvo_InitializeChain(longRef);
    pthread_t thread;
    pthread_create(&thread, NULL, waitLong, NULL);
    usleep(20000);
    void *slot = NULL;
    KorvoAsyncChainRef chain = {&slot};
    BROX_CompilerRT_Korvo_InitializeChain(chain);
    double start = seconds();
    bool ready = BROX_CompilerRT_Korvo_Wait_Timeout(chain, 10000000);
    printf("short wait %s, before the long one %d\n",
           ready ? "ready" : "expired", seconds() - start < 15.0);
    BROX_CompilerRT_Korvo_Complete(longRef);
    pthread_join(thread, NULL);
    BROX_CompilerRT_Korvo_Complete(chain);
    BROX_CompilerRT_Korvo_DestroyChain(chain);
    BROX_CompilerRT_Korvo_DestroyChain(longRef);
  }

  // Tasks on the pool, any worker and worker 0.
  {
    KorvoAsyncChainRef chain = {&doneChain};
    BROX_CompilerRT_Korvo_InitializeChain(chain);
    for (int i = 0; i < kTasks; ++i)
      BROX_CompilerRT_Korvo_Execute(countTask, NULL, i % 2 ? -1 : 0);
    BROX_CompilerRT_Korvo_Wait(chain);
    printf("tasks run %d\n", atomic_load(&tasksRun));
    BROX_CompilerRT_Korvo_DestroyChain(chain);
  }

  // Continuations: queued once the chain is ready, never run inline.
  {
    attacher = pthread_self();
    void *slot = NULL;
    KorvoAsyncChainRef chain = {&slot};
    KorvoAsyncChainRef done = {&continuationDone};
    BROX_CompilerRT_Korvo_InitializeChain(chain);
    BROX_CompilerRT_Korvo_InitializeChain(done);
    BROX_CompilerRT_Korvo_AndThen(continuation, chain, NULL);
    usleep(10000);
    printf("before complete %d\n", atomic_load(&continuationRan));
    BROX_CompilerRT_Korvo_Complete(chain);
    BROX_CompilerRT_Korvo_Wait(done);
    printf("after complete %d, inline %d\n", atomic_load(&continuationRan),
           atomic_load(&continuationInline));
    // On a ready chain it is queued too.
    BROX_CompilerRT_Korvo_DestroyChain(done);
    BROX_CompilerRT_Korvo_InitializeChain(done);
    atomic_store(&continuationRan, 0);
    BROX_CompilerRT_Korvo_AndThen(continuation, chain, NULL);
    BROX_CompilerRT_Korvo_Wait(done);
    printf("on ready %d, inline %d\n", atomic_load(&continuationRan),
           atomic_load(&continuationInline));
    BROX_CompilerRT_Korvo_DestroyChain(done);
    BROX_CompilerRT_Korvo_DestroyChain(chain);
  }

  // Spin waiter: counts every step; from the 128th it sleeps and adds 128.
  {
    KorvoSpinWaiterRef waiter = {BROX_CompilerRT_Korvo_InitializeSpinWaiter()};
    uint64_t *iterations = waiter.ptr;
    int calls = 0;
    static const int untils[] = {3, 63, 127, 128, 129, 130};
    for (int u = 0; u < 6; ++u) {
      int until = untils[u];
      while (calls < until) {
        BROX_CompilerRT_Korvo_SpinWaiter_Wait(waiter);
        ++calls;
      }
      printf("spin %d %llu\n", calls, (unsigned long long)*iterations);
    }
    BROX_CompilerRT_Korvo_DestroySpinWaiter(waiter);
    BROX_CompilerRT_Korvo_DestroySpinWaiter((KorvoSpinWaiterRef){NULL});
  }

  BROX_CompilerRT_Korvo_ReleaseCPUDevice(device);
  puts("released");
  return 0;
}
