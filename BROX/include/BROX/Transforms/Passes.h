//===- Passes.h - Module passes over concrete functions ---------*- C++ -*-===//

#ifndef BROX_TRANSFORMS_PASSES_H
#define BROX_TRANSFORMS_PASSES_H

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"

#include <memory>

namespace Q::BROX {

std::unique_ptr<mlir::Pass> createEliminateDeadSymbols();
std::unique_ptr<mlir::Pass> createEliminateDuplicateFunctions();
std::unique_ptr<mlir::Pass> createInferFunctionAttrs();
std::unique_ptr<mlir::Pass> createMem2Reg();
std::unique_ptr<mlir::Pass> createSROA();
std::unique_ptr<mlir::Pass> createLowerArgConventions();
std::unique_ptr<mlir::Pass> createLowerCallingConventions();
std::unique_ptr<mlir::Pass> createLiftAndFoldApply();
/// With `preserveAnalyses`, the pass declares every analysis preserved.
std::unique_ptr<mlir::Pass>
createReorderParamOps(bool preserveAnalyses = false);

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "BROX/Transforms/Passes.h.inc"

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_PASSES_H
