// Two shared objects that each link libtoskrt see one named global and one
// CPU device.
#include "Runtime/CompilerRT/CompilerRT.h"

#include <stdio.h>

void *firstGlobalAddress(void);
void *secondGlobalAddress(void);
void *firstCurrentDevice(void);
void *secondCurrentDevice(void);

int main(void) {
  KorvoRuntimeRef device = BROX_CompilerRT_Korvo_GetOrCreateCPUDevice();
  void *first = firstGlobalAddress();
  printf("global shared %d, value %d\n", first == secondGlobalAddress(),
         *(int *)first);
  printf("device shared %d, ours %d\n",
         firstCurrentDevice() == secondCurrentDevice(),
         firstCurrentDevice() == device.ptr);
  BROX_CompilerRT_Korvo_ReleaseCPUDevice(device);
  return 0;
}
