/* Calls the runtime library, which only "$compilerrt-lib" provides. */
void *BROX_CompilerRT_AlignedAlloc(long alignment, long size);
void BROX_CompilerRT_AlignedFree(void *pointer);
long use_runtime(void) {
  void *block = BROX_CompilerRT_AlignedAlloc(64, 128);
  long aligned = block && ((unsigned long)block % 64) == 0;
  BROX_CompilerRT_AlignedFree(block);
  return aligned;
}
