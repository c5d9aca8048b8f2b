//===- PassPipelines.h - The compiler's standard pass sequences -*- C++ -*-===//
//
// The builders that decide which passes a compilation runs, in which order,
// on which operations and with which options. They only append passes; the
// compiler object runs them. A module goes through generate-library, then
// elaborate-module, then post-elaboration; `precompile` runs only check-LIT;
// nested compilations run post-elaboration on what they elaborated.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_PASSPIPELINES_H
#define BROX_ELABORATOR_PASSPIPELINES_H

#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/ToolCommon/CompilationOptions.h"

#include "Dialect/Q/IR/QAttrs.h"

namespace mlir {
class OpPassManager;
} // namespace mlir

namespace Q::BROX {

/// Lifetime checking of LIT IR only.
void buildCheckLITPipeline(mlir::OpPassManager &pm,
                           const CompilationOptions &options);
/// LIT checking and lowering, then the clean-up of parametric code.
void buildGenerateLibraryPipeline(mlir::OpPassManager &pm,
                                  const CompilationOptions &options);
/// The preparation of generators and the elaborate-generators pass, which
/// gets `target` and both callbacks.
void buildElaborateModulePipeline(
    mlir::OpPassManager &pm, TargetInfoAttr target,
    const CompilationOptions &options,
    CrossDeviceFunctionCallback crossDeviceFunctionCallback,
    OffloadCompileCallback offloadCompileCallback);
/// Three fix-ups of elaborated code, then the first-opt and late-opt
/// pipelines.
void buildPostElaborationPipeline(mlir::OpPassManager &pm,
                                  const CompilationOptions &options);
/// Convention lowering, inlining, loop raising and the first clean-ups.
void buildFirstOptPipeline(mlir::OpPassManager &pm,
                           const CompilationOptions &options);
/// Loop sweeps, the lowering of loops, closures and async functions, and
/// the final removal of dead code.
void buildLateOptPipeline(mlir::OpPassManager &pm,
                          const CompilationOptions &options);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_PASSPIPELINES_H
