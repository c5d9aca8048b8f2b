//===- ClientWatch.h - The kernel ends with its client ----------*- C++ -*-===//
//
// Jupyter's clients name themselves to the kernels they start in
// `JPY_PARENT_PID`. A client that dies without a shutdown request (a killed
// terminal running `jupyter console`) would leave its kernel running,
// adopted by init; the kernel ends instead.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_CLIENTWATCH_H
#define BROX_KERNEL_CLIENTWATCH_H

namespace kelvo::kernel {

/// When `JPY_PARENT_PID` names a client (a process number above 1: init
/// never ends), ends the process with a
/// termination request once that client is gone, from a thread of its own;
/// at once when it is gone already.
void endWithTheClient();

} // namespace kelvo::kernel

#endif // BROX_KERNEL_CLIENTWATCH_H
