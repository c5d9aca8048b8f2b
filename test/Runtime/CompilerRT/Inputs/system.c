// Drives the memory, system and diagnostics functions of libtoskrt as a
// compiled program would; prints what it sees for FileCheck. The argument
// picks the group.
#include "Runtime/CompilerRT/CompilerRT.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Runs the one group of runtime checks that the first argument names; a missing or unknown name
// prints nothing and exits with 0. Output is unbuffered from the start, so text printed before a
// crash is not lost. The bfloat16 group moves raw bit patterns in and out of float through two
// helpers, and the asan group repeats the memory checks after switching the allocators.
static uint16_t bits(float abi) {
  uint32_t pattern;
  memcpy(&pattern, &abi, sizeof(pattern));
  // Only the low half of the float's pattern carries the 16-bit result; the cast drops the upper
  // half.
  return (uint16_t)pattern;
}

// Copies the bits instead of converting the number, so NaNs, subnormals and negative zero can be
// spelled exactly.
static float fromBits(uint32_t pattern) {
  float f;
  memcpy(&f, &pattern, sizeof(f));
  return f;
}

static void memory(void) {
  long long alignments[] = {0, -8, 16, 4096};
  for (int i = 0; i < 4; ++i) {
    void *p = BROX_CompilerRT_AlignedAlloc(alignments[i], 100);
    // A request of 0 or -8 must still give an address divisible by 64; a positive request must
    // give its own alignment, such as 4096.
    size_t expected = alignments[i] <= 0 ? 64 : (size_t)alignments[i];
    printf("align %lld aligned %d\n", alignments[i],
           p && (uintptr_t)p % expected == 0);
    memset(p, 1, 100);
    BROX_CompilerRT_AlignedFree(p);
  }
}

static void bfloat16(void) {
  // Rounding drops the low 16 bits, where 0x8000 is an exact tie. With ties to even, 0x3F808000
  // gives 3f80 and 0x3F818000 gives 3f82, while 0x3F808001 is past the tie and gives 3f81.
  struct {
    const char *what;
    uint32_t single;
  } cases[] = {
      {"one", 0x3F800000},
      {"tie to even down", 0x3F808000},
      {"tie to even up", 0x3F818000},
      {"above the tie", 0x3F808001},
      {"negative nan", 0xFFC12345},
      {"positive nan", 0x7F800001},
      {"largest finite", 0x7F7FFFFF},
      {"infinity", 0x7F800000},
      {"smallest subnormal", 0x00000001},
      {"negative zero", 0x80000000},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    printf("bf16 %s %04x\n", cases[i].what,
           bits(__truncsfbf2(fromBits(cases[i].single))));
  printf("bf16 double one %04x\n", bits(__truncdfbf2(1.0)));
  printf("bf16 double huge %04x\n", bits(__truncdfbf2(1e300)));
}

static void printArgV(const char *when) {
  BROX_ArgVRawList list;
  BROX_CompilerRT_GetArgV(&list);
  printf("argv %s %zu:", when, list.size);
  // Prints each entry by its stored size rather than up to a terminator, in quotes so that spaces
  // inside an argument show.
  for (size_t i = 0; i < list.size; ++i)
    printf(" '%.*s'", (int)list.args[i].size, list.args[i].data);
  printf("\n");
}

static void argv(void) {
  printArgV("initial");
  // Arrays rather than pointers to literals, because the first text is overwritten after the call.
  char first[] = "prog", second[] = "with space";
  char *given[] = {first, second};
  BROX_CompilerRT_SetArgV(2, given);
  // The caller's texts are not used after the call.
  strcpy(first, "XXXX");
  printArgV("set");
  BROX_CompilerRT_SetArgV(0, given);
  printArgV("none");
}

static void python(void) {
  // Has to run before the getenv calls, which report the environment as this call leaves it.
  const char *result = BROX_CompilerRT_Python_SetPythonPath();
  const char *executable = getenv("PYTHONEXECUTABLE");
  const char *library = getenv("ZARN_PYTHON_LIBRARY");
  printf("result '%s'\n", result);
  // The quotes are separate pieces so that a variable set to the empty string prints as '' and
  // differs from an unset one.
  printf("executable %s%s%s\n", executable ? "'" : "unset",
         executable ? executable : "", executable ? "'" : "");
  printf("library %s%s%s\n", library ? "'" : "unset", library ? library : "",
         library ? "'" : "");
  // Success always leaves a library that exists, or none on purpose.
  struct stat status;
  // A non-empty result must be one of the two known messages. An empty one means success, and
  // status is read only once stat has filled it.
  printf("consistent %d\n",
         *result ? !strcmp(result, "found no suitable Python library to "
                                   "link to") ||
                       !strcmp(result, "`ZARN_PYTHON` is not set to a file "
                                       "path.")
                 : library && (!*library || (!stat(library, &status) &&
                                             S_ISREG(status.st_mode))));
}

static void trace(void) {
  // A marker address that is compared but never read through; it reveals whether a call that
  // returns 0 wrote to the pointer.
  char *text = (char *)0x1;
  int size = BROX_CompilerRT_GetStackTrace(&text, 0);
  if (!size) {
    printf("trace off, untouched %d\n", text == (char *)0x1);
    return;
  }
  // The size counts the terminator, so a text of 10 characters reports 11.
  printf("trace on, size matches %d\n", (size_t)size == strlen(text) + 1);
  printf("%s", text);
  BROX_CompilerRT_AlignedFree(text);
}

int main(int argc, char **argv_) {
  setvbuf(stdout, NULL, _IONBF, 0);
  const char *group = argc > 1 ? argv_[1] : "";
  if (!strcmp(group, "memory"))
    memory();
  else if (!strcmp(group, "asan")) {
    // Switched before the first allocation, so that each block is allocated and freed under the
    // same setting.
    BROX_CompilerRT_SetAsanAllocators();
    memory();
  } else if (!strcmp(group, "bfloat16"))
    bfloat16();
  else if (!strcmp(group, "argv"))
    argv();
  else if (!strcmp(group, "python"))
    python();
  else if (!strcmp(group, "trace"))
    trace();
  else if (!strcmp(group, "cores"))
    printf("cores %d %d %d\n", BROX_CompilerRT_NumPhysicalCores() >= 1,
           BROX_CompilerRT_NumLogicalCores() >=
               BROX_CompilerRT_NumPhysicalCores(),
           BROX_CompilerRT_NumPerformanceCores() >= 1);
  else if (!strcmp(group, "fprintf"))
    printf("wrote %d\n",
           BROX_CompilerRT_fprintf(stdout, "%s %d|", "printed", 42));
  else if (!strcmp(group, "fault")) {
    BROX_CompilerRT_PrintStackTraceOnFault();
    // The read is meant to fault, so the handler is installed first; volatile keeps the compiler
    // from dropping the load.
    volatile int *null = NULL;
    return *null;
  }
  return 0;
}
