/*===- CompilerRT.h - The C interface of libtoskrt ----------------*- C -*-===*\
|*                                                                            *|
|* What compiled programs call. Valid C and C++; texts cross as a pointer and *|
|* a 64-bit length, handles as a record of one pointer passed by value. The   *|
|* functions return no error codes: a broken precondition stops the process.  *|
|*                                                                            *|
\*===----------------------------------------------------------------------===*/

#ifndef BROX_COMPILERRT_COMPILERRT_H
#define BROX_COMPILERRT_COMPILERRT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BROX_COMPILERRT_EXPORT __attribute__((visibility("default")))

/*===-- Asynchronous chains, tasks and the CPU device ---------------------===*/

/* A chain slot: 8 bytes of the caller's memory holding one counted
 * reference to a chain, null when empty. */
typedef struct KorvoAsyncChainRef {
  void *ptr;
} KorvoAsyncChainRef;
/* A CPU device. */
typedef struct KorvoRuntimeRef {
  void *ptr;
} KorvoRuntimeRef;
/* A spin waiter. */
typedef struct KorvoSpinWaiterRef {
  void *ptr;
} KorvoSpinWaiterRef;

/* The resume function of a suspended routine, called with its frame. */
typedef void (*BROX_ResumeFn)(int8_t *);

BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_InitializeChain(KorvoAsyncChainRef chain);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_DestroyChain(KorvoAsyncChainRef chain);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_Complete(KorvoAsyncChainRef chain);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_Wait(KorvoAsyncChainRef chain);
/* Runs the calling worker's own queued work until the chain completes;
 * 1 when it has, 0 when that work ran out first. Never waits. */
BROX_COMPILERRT_EXPORT int64_t
BROX_CompilerRT_Korvo_WaitWithOwnWork(KorvoAsyncChainRef chain);
/* True when the chain became ready, false when `ns` passed first. */
BROX_COMPILERRT_EXPORT bool
BROX_CompilerRT_Korvo_Wait_Timeout(KorvoAsyncChainRef chain, int64_t ns);
/* Runs resume(hdl) as a task; a negative worker lets any worker run it. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_Execute(BROX_ResumeFn resume, int8_t *hdl,
                              ssize_t desiredWorkerId);
/* Runs resume(hdl) as a task once the chain is ready. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_AndThen(BROX_ResumeFn resume, KorvoAsyncChainRef chain,
                              int8_t *hdl);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_ReleaseCPUDevice(KorvoRuntimeRef rt);
/* Borrowed; null when the process has no CPU device. */
BROX_COMPILERRT_EXPORT KorvoRuntimeRef
BROX_CompilerRT_Korvo_GetCurrentCPUDevice(void);
/* A counted reference to the current device, made with the library's
 * options when there is none; give it back with
 * BROX_CompilerRT_Korvo_ReleaseCPUDevice. */
BROX_COMPILERRT_EXPORT KorvoRuntimeRef
BROX_CompilerRT_Korvo_GetOrCreateCPUDevice(void);
/* What code that waits for work on the device holds while it waits: null
 * on a worker of the device, else as
 * BROX_CompilerRT_Korvo_GetOrCreateCPUDevice. */
BROX_COMPILERRT_EXPORT KorvoRuntimeRef
BROX_CompilerRT_Korvo_HoldCPUDevice(void);
BROX_COMPILERRT_EXPORT uint32_t BROX_CompilerRT_Korvo_ParallelismLevel(void);
BROX_COMPILERRT_EXPORT void *BROX_CompilerRT_Korvo_InitializeSpinWaiter(void);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_SpinWaiter_Wait(KorvoSpinWaiterRef waiter);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_DestroySpinWaiter(KorvoSpinWaiterRef waiter);

/* What a coroutine's end record names to complete a chain slot, its
 * argument, when the coroutine ends, as BROX_CompilerRT_Korvo_Complete
 * does. A session tells by it a task's end from the resumption of a
 * coroutine that awaits another. */
typedef void (*BROX_CompletionFn)(void *);
BROX_COMPILERRT_EXPORT BROX_CompletionFn
BROX_CompilerRT_Korvo_CompletionCallback(void);
/* A failure's handler: the text, its length and where its message starts. */
typedef void (*BROX_FailFn)(const char *, size_t, size_t);
/* An interactive session's recovery of failed tasks, off with null: each
 * task then runs under a recovery point, a task that fails ends alone and
 * puts the chain of the task it belongs to in error, and whoever waits for
 * that chain fails in turn: a task as it did, code running no task through
 * `failWaiter`. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_RecoverFailedTasks(BROX_FailFn failWaiter);
/* True while the calling thread runs a task under a recovery point. */
BROX_COMPILERRT_EXPORT bool BROX_CompilerRT_Korvo_IsRunningTask(void);
/* Ends the innermost task the calling thread runs with `message` (copied);
 * returns only when it runs none. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Korvo_FailRunningTask(const char *message, size_t length);

/*===-- Memory, system and diagnostics ------------------------------------===*/

/* A text that is not zero-terminated. */
typedef struct BROX_StringRef {
  const char *data;
  uint64_t size;
} BROX_StringRef;

/* The argument vector as handed out: valid until the next SetArgV. */
typedef struct BROX_ArgVRawList {
  const BROX_StringRef *args;
  size_t size;
} BROX_ArgVRawList;

/* Switches aligned memory to the C library's allocator; call it before the
 * first aligned allocation. */
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_SetAsanAllocators(void);
/* An alignment of 0 or less means 64. */
BROX_COMPILERRT_EXPORT void *BROX_CompilerRT_AlignedAlloc(ssize_t alignment,
                                                          ssize_t size);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_AlignedFree(void *ptr);
/* Finds a Python interpreter and its shared library and publishes them in
 * PYTHONEXECUTABLE and ZARN_PYTHON_LIBRARY; the empty text on success,
 * otherwise what went wrong. */
BROX_COMPILERRT_EXPORT const char *BROX_CompilerRT_Python_SetPythonPath(void);
/* bfloat16 from single and double precision, rounded to nearest with ties to
 * even; the pattern is in the low 16 bits of the result's register. */
BROX_COMPILERRT_EXPORT float __truncsfbf2(float f);
BROX_COMPILERRT_EXPORT float __truncdfbf2(double d);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_NumPhysicalCores(void);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_NumLogicalCores(void);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_NumPerformanceCores(void);
BROX_COMPILERRT_EXPORT int BROX_CompilerRT_fprintf(FILE *stream,
                                                   const char *format, ...);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_GetArgV(BROX_ArgVRawList *result);
/* What the library's `print` writes: to descriptor 1 through the C library's
 * buffered standard output, to any other descriptor at once, after what
 * that buffer holds. An interactive session binds the name to its own. */
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_PrintText(int fd, const char *data,
                                                      size_t length);
/* What `print(..., flush=True)` calls: writes out what the buffered standard
 * output holds. A write to the standard output that fails, here, in
 * `BROX_CompilerRT_PrintText` or at the program's end, is said once on the
 * standard error and ends the process with the status 1. */
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_FlushOutput(void);
/* The library's failure: writes `text` and, unless it ends with one, a line
 * feed to the standard error, after what the standard output holds, and
 * ends the process with the status 1. The failure's own message starts at
 * `messageStart`; an interactive session binds the name to its own, which
 * ends the running cell with that message as its error. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_Fail(const char *text, size_t length, size_t messageStart)
    __attribute__((noreturn));
/* A chain of coroutines waiting on one another that grew past its bound:
 * writes what the standard output holds and "stack overflow" to the
 * standard error, as running out of stack does, and ends the process with
 * the status 1. An interactive session binds the name to its own, which
 * ends the running cell as a stack overflow does. */
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_AsyncStackOverflow(void)
    __attribute__((noreturn));
/* The same failure at a line of the program: the text is preceded by
 * `file`, `line` and `column` as "file:line:column: " (nothing when `line`
 * is 0). The compiler calls it for every failure of the library, giving the
 * line of the program's own code that the failing call was made from. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_FailAt(const char *text, size_t length, size_t messageStart,
                       const char *file, size_t fileLength, size_t line,
                       size_t column) __attribute__((noreturn));
/* Where an error was made: the compiler gives the call the program's own
 * line, as for a failure, and the error keeps it in its four fields (the
 * line is 0 when it is not known), so that one that nothing catches names
 * it. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_PlaceError(const char **fileField, size_t *fileLengthField,
                           size_t *lineField, size_t *columnField,
                           const char *file, size_t fileLength, size_t line,
                           size_t column);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_SetArgV(int argc, char **argv);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_PrintStackTraceOnFault(void);
/* The calling thread's stack as text, freed with BROX_CompilerRT_AlignedFree;
 * returns its size with the terminating zero, or 0 when traces are off. */
BROX_COMPILERRT_EXPORT int BROX_CompilerRT_GetStackTrace(char **strings,
                                                         unsigned int depth);

/*===-- Profiling and tracing hooks ---------------------------------------===*/

/* Begin an event of the calling thread's profile; 0 when nothing was
 * recorded (no profiler, or compiled code's events switched off). Texts are
 * copied. */
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_TimeTraceProfilerBegin(
    const char *namePtr, size_t nameLen, size_t parentId);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_TimeTraceProfilerBeginDetail(
    const char *namePtr, size_t nameLen, const char *detailPtr,
    size_t detailLen, size_t parentId);
/* `taskId` must fit in 62 bits. */
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_TimeTraceProfilerBeginTask(
    const char *namePtr, size_t nameLen, size_t parentId, size_t taskId);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_TimeTraceProfilerEnd(size_t id);
BROX_COMPILERRT_EXPORT size_t
BROX_CompilerRT_TimeTraceProfilerGetCurrentId(void);
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_TimeTraceProfilerSetCurrentId(size_t id);
/* 0, 1, 2, ...: unique in the process. */
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_GetNextOpId(void);
/* Profiling ranges and Tracy zones are not supported: these do nothing. */
BROX_COMPILERRT_EXPORT void
BROX_CompilerRT_RangeBegin(const char *namePtr, size_t nameLen, uint32_t color);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_RangeEnd(void);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_RangeStep(void);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_RangeEnable(void);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_RangeDisable(void);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_RangeIsEnabled(void);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_RangeIsRecording(void);
BROX_COMPILERRT_EXPORT size_t BROX_CompilerRT_TracyIsEnabled(void);
BROX_COMPILERRT_EXPORT uint64_t BROX_CompilerRT_TracyZoneBegin(const char *name,
                                                               size_t nameLen,
                                                               uint32_t color);
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_TracyZoneEnd(uint64_t packedCtx);

/*===-- Named process globals ---------------------------------------------===*/

typedef void *(*BROX_GlobalInitFn)(void);
typedef void (*BROX_GlobalDestroyFn)(void *);

/* The global called `name`, made by `initFn` when absent; null when `initFn`
 * gives null (nothing is stored then). */
BROX_COMPILERRT_EXPORT void *
BROX_CompilerRT_GetOrCreateGlobal(const char *name, uint64_t nameLength,
                                  BROX_GlobalInitFn initFn,
                                  BROX_GlobalDestroyFn destroyFn);
BROX_COMPILERRT_EXPORT void *
BROX_CompilerRT_GetGlobalOrNull(const char *name, uint64_t nameLength);
/* Stores `value` unless the name is present or `value` is null. */
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_InsertGlobal(const char *name,
                                                         uint64_t nameLength,
                                                         void *value);
/* One of three numbered slots, 0 to 2. */
BROX_COMPILERRT_EXPORT void *
BROX_CompilerRT_GetOrCreateGlobalIndexed(size_t index, BROX_GlobalInitFn initFn,
                                         BROX_GlobalDestroyFn destroyFn);
/* Runs every destroy callback and forgets every name; not while other
 * threads use the globals. */
BROX_COMPILERRT_EXPORT void BROX_CompilerRT_DestroyGlobals(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* BROX_COMPILERRT_COMPILERRT_H */
