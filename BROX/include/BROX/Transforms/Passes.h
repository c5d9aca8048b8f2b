//===- Passes.h - Module passes over concrete functions ---------*- C++ -*-===//

#ifndef BROX_TRANSFORMS_PASSES_H
#define BROX_TRANSFORMS_PASSES_H

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Q::BROX {

std::unique_ptr<mlir::Pass> createEliminateDeadSymbols();
std::unique_ptr<mlir::Pass> createEliminateDuplicateFunctions();
std::unique_ptr<mlir::Pass> createInferFunctionAttrs();
std::unique_ptr<mlir::Pass> createMem2Reg();
std::unique_ptr<mlir::Pass> createSROA();
std::unique_ptr<mlir::Pass> createCanonicalizer();
std::unique_ptr<mlir::Pass> createUpdateMaterialization();
/// The canonicalizer's own patterns, beside those of the dialects.
void populateCanonicalizerPatterns(mlir::RewritePatternSet &patterns);
std::unique_ptr<mlir::Pass> createLowerArgConventions();
std::unique_ptr<mlir::Pass> createLowerCallingConventions();
std::unique_ptr<mlir::Pass> createLiftAndFoldApply();
/// With `preserveAnalyses`, the pass declares every analysis preserved.
std::unique_ptr<mlir::Pass>
createReorderParamOps(bool preserveAnalyses = false);
std::unique_ptr<mlir::Pass> createLowerLoops();
std::unique_ptr<mlir::Pass> createLowerClosures();
std::unique_ptr<mlir::Pass> createSCCP();
std::unique_ptr<mlir::Pass> createSimplifyCF();
std::unique_ptr<mlir::Pass> createHoistTrivialInvariants();
std::unique_ptr<mlir::Pass> createApplyInliner();
std::unique_ptr<mlir::Pass> createArgPromotion();
std::unique_ptr<mlir::Pass> createDeadArgumentElimination();
std::unique_ptr<mlir::Pass> createRemoveUnusedParams();
std::unique_ptr<mlir::Pass> createStackReuse();
std::unique_ptr<mlir::Pass> createLowerAsyncFunctions();

/// When `automatic-inline` rewrites the debug locations of inlined bodies.
enum class InlinerDebugInfoUpdateTime : uint32_t {
  immediate = 0,
  deferred = 1,
  never = 2,
};

#define GEN_PASS_DECL
#include "BROX/Transforms/Passes.h.inc"

/// Fills an op-agnostic pass manager with the passes each function runs after
/// its calls are inlined.
using FuncPipelineBuilder = std::function<void(mlir::OpPassManager &)>;

/// With an empty builder the pass parses its `func-pipeline` option instead.
std::unique_ptr<mlir::Pass>
createAutomaticInline(const AutomaticInlineOptions &options = {},
                      FuncPipelineBuilder pipelineBuilder = {});

/// The counted-loop passes; unrolling takes the compilation's optimization
/// level.
std::unique_ptr<mlir::Pass> createRaiseForLoops();
std::unique_ptr<mlir::Pass>
createLoopUnrolling(const LoopUnrollingOptions &options = {});

#define GEN_PASS_REGISTRATION
#include "BROX/Transforms/Passes.h.inc"

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_PASSES_H
