//===- TargetLowering.cpp - A target's hooks into the lowering ------------===//

#include "Dialect/BROX/ToLLVM/TargetLowering.h"

using namespace Q;
using namespace Q::BROX;

TargetLowering::~TargetLowering() = default;

void TargetLowering::populateLegalConversions(
    TargetInfoAttr, llvm::function_ref<void(BROXDType, BROXDType)>) const {}

bool TargetLowering::typeNeedsExtraLegalization(BROXDType,
                                                TargetInfoAttr) const {
  return false;
}

bool TargetLowering::castHandledByLaterPass(BROXDType, BROXDType,
                                            TargetInfoAttr) const {
  return false;
}

bool TargetLowering::isConvergentOp(mlir::Operation *) const { return false; }

bool TargetLowering::isLoweredInGlobalPOPPass(mlir::Operation *) const {
  return false;
}

void TargetLowering::populateLowerPOPToLLVMPatterns(
    mlir::RewritePatternSet &, const POPToLLVMTypeConverter &,
    TargetInfoAttr) const {}

// No target of this build has a lowering of its own yet: every target is
// lowered as the host is.
const TargetLowering *Q::BROX::lookupTargetLowering(const llvm::Triple &) {
  return nullptr;
}
