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
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BROX_COMPILERRT_EXPORT __attribute__((visibility("default")))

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
