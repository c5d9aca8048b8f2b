//===- KernelModule.h - The entry point of kelvo's kernel module -*- C++ -*-===//
//
// kelvo opens the module of the notebook kernel in kernel mode and calls
// this one function of it, with the session options taken off the command
// line.
//
//===----------------------------------------------------------------------===//

#ifndef KELVO_KERNELMODULE_H
#define KELVO_KERNELMODULE_H

namespace kelvo {
struct SessionOptions;
} // namespace kelvo

/// The file name of the module, in the folder of kelvo's libraries.
#define KELVO_KERNEL_MODULE_NAME "libkelvokernel.so"

/// `kelvo::runKernel` with the options moved out of `options`; argv[0] is
/// the word "kernel".
extern "C" int kelvo_kernel_main(int argc, char **argv,
                                 kelvo::SessionOptions *options);
using KelvoKernelMain = decltype(&kelvo_kernel_main);

#endif // KELVO_KERNELMODULE_H
