//===- KernelModule.cpp - The notebook kernel as a module kelvo opens -----===//
//
// The notebook kernel needs xeus, ZeroMQ and what they load (TLS, Kerberos,
// libsodium, PGM, NORM), which only `kelvo kernel` uses. They are linked
// into this module rather than into kelvo, so that the loader binds them
// only when kelvo opens the module in kernel mode. Everything else the
// kernel calls is kelvo's own, found in the program when the module opens.
//
//===----------------------------------------------------------------------===//

#include "KelvoModules.h"

#include "BROX/Kernel/NotebookKernel.h"

extern "C" int kelvo_kernel_main(int argc, char **argv,
                                 kelvo::SessionOptions *options) {
  return kelvo::runKernel(argc, argv, std::move(*options));
}
