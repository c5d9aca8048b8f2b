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

void TargetLowering::populateLowerGlobalPOPToLLVMPatterns(
    mlir::RewritePatternSet &, const POPToLLVMTypeConverter &,
    mlir::SymbolTable &, TargetInfoAttr) const {}

void TargetLowering::finalizeConvertedFunction(mlir::Operation *) const {}

void TargetLowering::markExportedKernel(mlir::Operation *) const {}

bool TargetLowering::isExportedKernel(mlir::Operation *) const { return false; }

llvm::StringRef TargetLowering::getKernelByValArgAttrName() const { return {}; }

mlir::LogicalResult TargetLowering::mapFuncMetadata(
    mlir::Operation *, mlir::NamedAttribute, mlir::NamedAttrList &,
    llvm::SmallVectorImpl<mlir::Attribute> &, bool &handled) const {
  handled = false;
  return mlir::success();
}

void TargetLowering::mapKernelArgMetadata(mlir::Operation *,
                                          mlir::NamedAttribute,
                                          mlir::NamedAttrList &) const {}

// No target of this build has a lowering of its own yet: every target is
// lowered as the host is.
const TargetLowering *Q::BROX::lookupTargetLowering(const llvm::Triple &) {
  return nullptr;
}
