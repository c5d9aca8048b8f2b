//===- Passes.h - Passes of the lowering to LLVM ----------------*- C++ -*-===//

#ifndef DIALECT_BROX_TOLLVM_PASSES_H
#define DIALECT_BROX_TOLLVM_PASSES_H

#include "Dialect/HLCF/Analysis/ControlFlowTree.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Pass/Pass.h"

#include <memory>

namespace Q::BROX {

std::unique_ptr<mlir::Pass> createLowerControlFlow();

/// With `forwardEmptyArms`, an `hlcf.if` whose region does nothing but
/// leave branches straight to where that region would go, so an optimising
/// build hands LLVM no empty block per arm to fold.
std::unique_ptr<mlir::Pass> createLowerControlFlow(bool forwardEmptyArms);

/// Lowers every control-flow root inside `op`, dropping each root's tree
/// from `analysis` once the root is gone.
mlir::LogicalResult
lowerControlFlowToLLVM(mlir::Operation *op,
                       HLCF::ControlFlowTreeAnalysis &analysis,
                       const mlir::LLVMTypeConverter &typeConverter,
                       bool forwardEmptyArms = false);

/// Lowers one root with its tree, built from the root as it stands.
mlir::LogicalResult
lowerControlFlowTree(mlir::Operation *root, const HLCF::ControlFlowTree &tree,
                     const mlir::LLVMTypeConverter &typeConverter,
                     bool forwardEmptyArms = false);

class TargetLowering;

std::unique_ptr<mlir::Pass> createLegalizePOPOperations();

/// The same pass with `lowering` (may be null) standing in for the one the
/// target's triple would find.
std::unique_ptr<mlir::Pass>
createLegalizePOPOperations(const TargetLowering *lowering);

std::unique_ptr<mlir::Pass> createLowerRuntimeClosures();

std::unique_ptr<mlir::Pass> createLowerPOPToLLVM();

std::unique_ptr<mlir::Pass> createLowerGlobalPOPToLLVM();

std::unique_ptr<mlir::Pass> createLowerSuspensionPoints();

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "Dialect/BROX/ToLLVM/Passes.h.inc"

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_PASSES_H
