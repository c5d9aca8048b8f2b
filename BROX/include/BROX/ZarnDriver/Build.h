//===- Build.h - The `build` subcommand -------------------------*- C++ -*-===//
//
// Compiles one source file into an executable, a shared library, an object,
// assembly, LLVM IR or bitcode; links with the system C compiler driver; and
// prints the target listings.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_BUILD_H
#define BROX_ZARNDRIVER_BUILD_H

#include "IR/Driver/SubcommandRegistry.h"

namespace Q {

/// Registers "build".
void registerBuildSubcommand(SubcommandRegistry &registry);

} // namespace Q

#endif // BROX_ZARNDRIVER_BUILD_H
