// Drives the named globals of libtoskrt as a compiled program would; prints
// what it sees for FileCheck.
#include "Runtime/CompilerRT/CompilerRT.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Walks named and indexed globals through lookup, creation, insertion, destruction and
// re-creation, and prints what each step returns. The initializer makeValue hands out consecutive
// numbers from static storage, so a repeated number shows that an existing global was found and a
// new number shows that another one was made. The steps build on each other: one creation more or
// less shifts the numbers printed after it.
static int made = 0;
static int values[32];

// The value equals its slot index, and the counter moves on only as the address is returned: the
// first call yields a pointer to 0, the second a pointer to 1. The array has room for 32 calls.
static void *makeValue(void) {
  values[made] = made;
  return &values[made++];
}
static void *makeNull(void) { return NULL; }
// Only reports the value; there is nothing to free, because the values live in static storage.
static void destroyValue(void *value) { printf("destroy %d\n", *(int *)value); }

// Null prints as -1, which cannot clash with made values, since those start at 0.
static int valueOf(void *value) { return value ? *(int *)value : -1; }

// Expands to two arguments, the text and its length without the terminator.
#define NAME(text) text, (uint64_t)strlen(text)

int main(int argc, char **argv) {
  if (argc > 1) {
    // Bad input: an index past the three numbered slots.
    BROX_CompilerRT_GetOrCreateGlobalIndexed((size_t)atoi(argv[1]), makeValue,
                                             destroyValue);
    return 0;
  }
  printf("absent %d\n", valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("a"))));
  // The same name is used again below with a real initializer, which shows whether this null
  // result was remembered.
  printf("null init %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                               NAME("a"), makeNull, destroyValue)));
  printf("a %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                       NAME("a"), makeValue, destroyValue)));
  printf("a again %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                             NAME("a"), makeValue, destroyValue)));
  // Names are byte ranges: a shorter prefix and embedded zeros differ.
  printf("b %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                       "ab\0c", 4, makeValue, destroyValue)));
  printf("ab %d\n", valueOf(BROX_CompilerRT_GetGlobalOrNull("ab", 2)));
  printf("empty %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                           "", 0, makeValue, destroyValue)));

  // Both numbers lie outside the 0 to 31 that makeValue can produce, so the output tells which
  // pointer a lookup found.
  static int inserted = 100, ignored = 200;
  BROX_CompilerRT_InsertGlobal(NAME("ins"), NULL);
  printf("insert null %d\n",
         valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("ins"))));
  BROX_CompilerRT_InsertGlobal(NAME("ins"), &inserted);
  BROX_CompilerRT_InsertGlobal(NAME("ins"), &ignored);
  printf("insert %d\n", valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("ins"))));
  BROX_CompilerRT_InsertGlobal(NAME("a"), &ignored);
  printf("insert existing %d\n",
         valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("a"))));

  for (size_t index = 0; index < 3; ++index)
    printf("indexed %zu %d\n", index,
           valueOf(BROX_CompilerRT_GetOrCreateGlobalIndexed(index, makeValue,
                                                            destroyValue)));
  printf("indexed again %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobalIndexed(
                                   1, makeValue, destroyValue)));
  // A global without a destroy callback is forgotten, never destroyed.
  printf("plain %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                           NAME("plain"), makeValue, NULL)));

  puts("destroying");
  BROX_CompilerRT_DestroyGlobals();
  printf("after a %d\n", valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("a"))));
  printf("after ins %d\n",
         valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("ins"))));
  printf("after plain %d\n",
         valueOf(BROX_CompilerRT_GetGlobalOrNull(NAME("plain"))));
  // Destruction does not reset the counter, so a global made again carries a higher number than
  // before.
  printf("recreated a %d\n", valueOf(BROX_CompilerRT_GetOrCreateGlobal(
                                 NAME("a"), makeValue, destroyValue)));
  printf("recreated indexed %d\n",
         valueOf(BROX_CompilerRT_GetOrCreateGlobalIndexed(0, makeValue,
                                                          destroyValue)));
  puts("destroying again");
  BROX_CompilerRT_DestroyGlobals();
  return 0;
}
