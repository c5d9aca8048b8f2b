//===- ElaborateGeneratorsPass.h - The elaborator as a pass -----*- C++ -*-===//
//
// The module pass that runs one elaboration: it gives the module a target
// and an environment when it has none, picks the roots and hands them to
// the elaborator.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_ELABORATEGENERATORSPASS_H
#define BROX_ELABORATOR_ELABORATEGENERATORSPASS_H

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/ToolCommon/CompilationOptions.h"

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Pass/Pass.h"

#include <memory>

namespace Q::BROX {

/// The pass with `options`, for `target` unless the module names its own,
/// with its own copy of `compilationOptions`.
std::unique_ptr<mlir::Pass> createElaborateGenerators(
    TargetInfoAttr target, const ElaborateGeneratorsOptions &options,
    const CompilationOptions &compilationOptions,
    CrossDeviceFunctionCallback crossDeviceFunctionCallback,
    OffloadCompileCallback offloadCompileCallback);

/// Options of a compilation for the host; the elaborator reads only its
/// error settings from them.
CompilationOptions hostCompilationOptions();

/// Registers "elaborate-generators" for the tools, for the host target
/// with default compilation options and no driver callbacks.
void registerElaborateGeneratorsPass();

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ELABORATEGENERATORSPASS_H
