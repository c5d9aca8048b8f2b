// The profiling hooks of libtoskrt in a program without a profiler; prints
// what it sees for FileCheck. With an argument, a task identifier too wide
// for a profile label.
#include "Runtime/CompilerRT/CompilerRT.h"

#include <stdio.h>

int main(int argc, char **argv) {
  (void)argv;
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc > 1) {
    BROX_CompilerRT_TimeTraceProfilerBeginTask("t", 1, 0, (size_t)1 << 62);
    return 0;
  }
  printf("op ids %zu %zu\n", BROX_CompilerRT_GetNextOpId(),
         BROX_CompilerRT_GetNextOpId());
  printf("begins %zu %zu %zu\n",
         BROX_CompilerRT_TimeTraceProfilerBegin("a", 1, 0),
         BROX_CompilerRT_TimeTraceProfilerBeginDetail("a", 1, "d", 1, 0),
         BROX_CompilerRT_TimeTraceProfilerBeginTask("a", 1, 0, 3));
  BROX_CompilerRT_TimeTraceProfilerEnd(0);
  BROX_CompilerRT_TimeTraceProfilerSetCurrentId(5);
  printf("current %zu\n", BROX_CompilerRT_TimeTraceProfilerGetCurrentId());
  BROX_CompilerRT_RangeEnable();
  BROX_CompilerRT_RangeBegin("r", 1, 0);
  BROX_CompilerRT_RangeStep();
  BROX_CompilerRT_RangeEnd();
  BROX_CompilerRT_RangeDisable();
  BROX_CompilerRT_TracyZoneEnd(BROX_CompilerRT_TracyZoneBegin("z", 1, 0));
  printf("inert %zu %zu %zu\n", BROX_CompilerRT_RangeIsEnabled(),
         BROX_CompilerRT_RangeIsRecording(), BROX_CompilerRT_TracyIsEnabled());
  return 0;
}
