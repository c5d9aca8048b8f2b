//===- TargetLowering.cpp - A target's hooks into the lowering ------------===//

#include "Dialect/BROX/ToLLVM/TargetLowering.h"

#include "Support/MArchTarget/TargetTraits.h"

#include "llvm/Support/ManagedStatic.h"

using namespace Q;
using namespace Q::BROX;

TargetLowering::~TargetLowering() = default;

const TargetTraits *TargetLowering::traits() const { return nullptr; }

llvm::StringRef TargetLowering::name() const {
  const TargetTraits *t = traits();
  return t ? t->name() : llvm::StringRef();
}

bool TargetLowering::matches(const llvm::Triple &triple) const {
  const TargetTraits *t = traits();
  return t && t->matches(triple);
}

const TargetLowering *
TargetLowering::resolve(const llvm::Triple &triple) const {
  return matches(triple) ? this : nullptr;
}

void TargetLowering::addPostLowerToLLVMPasses(mlir::OpPassManager &) const {}

mlir::Type TargetLowering::lowerKernelArgToMemory(mlir::Type) const {
  return {};
}

mlir::Type TargetLowering::getKernelArgIndirectionType(mlir::Type,
                                                       ArgConvention) const {
  return {};
}

bool TargetLowering::needsVerification() const { return false; }

mlir::LogicalResult TargetLowering::verifyOp(mlir::Operation *) const {
  return mlir::success();
}

std::optional<std::string> TargetLowering::getDTypeDebugName(BROXDType) const {
  return std::nullopt;
}

DebugInfo::DIType TargetLowering::buildDebugTypeForDType(mlir::MLIRContext *,
                                                         BROXDType) const {
  return {};
}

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

static llvm::ManagedStatic<TargetLoweringRegistry> registry;

TargetLoweringRegistry &TargetLoweringRegistry::get() { return *registry; }

void TargetLoweringRegistry::add(std::unique_ptr<TargetLowering> lowering) {
  lowerings.push_back(std::move(lowering));
}

ErrorOr<const TargetLowering *>
TargetLoweringRegistry::lookup(const llvm::Triple &triple) const {
  return lookupInRegistrationOrder(lowerings, triple);
}

const TargetLowering *
Q::BROX::lookupTargetLowering(const llvm::Triple &triple) {
  ErrorOr<const TargetLowering *> lowering =
      TargetLoweringRegistry::get().lookup(triple);
  return lowering ? *lowering : nullptr;
}
