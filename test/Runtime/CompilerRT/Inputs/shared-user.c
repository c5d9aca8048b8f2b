// One of two shared objects in a process that each link libtoskrt.
#include "Runtime/CompilerRT/CompilerRT.h"

#include <string.h>

static int value = 42;
static void *makeValue(void) { return &value; }

void *USER(GlobalAddress)(void) {
  return BROX_CompilerRT_GetOrCreateGlobal("shared", strlen("shared"),
                                           makeValue, NULL);
}

void *USER(CurrentDevice)(void) {
  return BROX_CompilerRT_Korvo_GetCurrentCPUDevice().ptr;
}
