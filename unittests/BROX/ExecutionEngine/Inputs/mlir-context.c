/* Creates and destroys an MLIR context through the C API of the host. */
typedef struct {
  void *ptr;
} MlirContext;
MlirContext mlirContextCreate(void);
void mlirContextDestroy(MlirContext context);
long make_context(void) {
  MlirContext context = mlirContextCreate();
  long made = context.ptr != 0;
  mlirContextDestroy(context);
  return made;
}
