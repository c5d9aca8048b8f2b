//===- Precompile.h - The `precompile` subcommand ---------------*- C++ -*-===//
//
// Turns a source package directory into one precompiled package file.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_PRECOMPILE_H
#define BROX_ZARNDRIVER_PRECOMPILE_H

#include "IR/Driver/SubcommandRegistry.h"

namespace Q {

/// Registers "precompile" and its deprecated alias "package".
void registerPrecompileSubcommand(SubcommandRegistry &registry);

} // namespace Q

#endif // BROX_ZARNDRIVER_PRECOMPILE_H
