//===- CABILowering.cpp - The C ABI model and the choice of classifier ---===//

#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include "Dialect/BROX/ToLLVM/CABIAAPCS.h"
#include "Dialect/BROX/ToLLVM/CABISystemV.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;

// Registered at load time so that any command line of a program that links
// the lowering accepts it.
static llvm::cl::opt<bool>
    skipCABICoercion("skip-c-abi-coercion", llvm::cl::Hidden,
                     llvm::cl::init(false),
                     llvm::cl::desc("Disable C ABI struct coercion (for "
                                    "debugging)"));

CABIInfo::~CABIInfo() = default;

SignatureClassification
CABIInfo::computeSignatureInfo(mlir::TypeRange argTypes, mlir::Type resultType,
                               mlir::Location loc, size_t numFixedArgs) const {
  SignatureClassification result;
  if (resultType)
    result.retClass = classifyReturnType(resultType, loc);
  result.argClass.reserve(argTypes.size());
  for (auto [i, type] : llvm::enumerate(argTypes))
    result.argClass.push_back(
        classifyArgumentType(type, loc, /*isVariadic=*/i >= numFixedArgs));
  return result;
}

CoercionInfo DefaultCABIInfo::classifyArgumentType(mlir::Type, mlir::Location,
                                                   bool) const {
  return {};
}

CoercionInfo DefaultCABIInfo::classifyReturnType(mlir::Type,
                                                 mlir::Location) const {
  return {};
}

std::unique_ptr<CABIInfo>
Q::BROX::createCABIInfo(const llvm::Triple &triple, mlir::MLIRContext *context,
                        const LLVMDataLayout &dataLayout) {
  if (skipCABICoercion)
    return std::make_unique<DefaultCABIInfo>(context, dataLayout);
  if (triple.isAArch64()) {
    bool isApple = triple.isOSDarwin() ||
                   // LLVM names no firmware OS; Apple's shows in the text.
                   (triple.getVendor() == llvm::Triple::Apple &&
                    triple.getOSName().starts_with("firmware"));
    return std::make_unique<AAPCSABIInfo>(context, dataLayout, isApple);
  }
  if (triple.getArch() == llvm::Triple::x86_64)
    return std::make_unique<SystemVABIInfo>(context, dataLayout);
  return std::make_unique<DefaultCABIInfo>(context, dataLayout);
}

//===----------------------------------------------------------------------===//
// Shared helpers
//===----------------------------------------------------------------------===//

namespace {

bool collectLeavesAt(mlir::Type type, int64_t base,
                     const Q::BROX::LLVMDataLayout &dataLayout,
                     llvm::SmallVectorImpl<CabiUtils::Leaf> &leaves,
                     size_t maxLeaves) {
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type)) {
    llvm::SmallVector<int64_t> offsets =
        dataLayout.getStructFieldOffsets(structType);
    for (auto [field, offset] : llvm::zip_equal(structType.getBody(), offsets))
      if (!collectLeavesAt(field, base + offset, dataLayout, leaves, maxLeaves))
        return false;
    return true;
  }
  if (auto arrayType = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type)) {
    mlir::Type element = arrayType.getElementType();
    int64_t stride = dataLayout.getTypeAllocSize(element);
    // Elements without bytes hold no leaves, however many there are.
    if (stride == 0)
      return true;
    for (uint64_t i = 0, e = arrayType.getNumElements(); i != e; ++i)
      if (!collectLeavesAt(element, base + static_cast<int64_t>(i) * stride,
                           dataLayout, leaves, maxLeaves))
        return false;
    return true;
  }
  int64_t size = dataLayout.getTypeSizeInBytes(type);
  if (size == 0)
    return true;
  if (leaves.size() == maxLeaves)
    return false;
  leaves.push_back({type, base, size});
  return true;
}

bool isFloatLeaf(mlir::Type type) {
  if (auto vectorType = mlir::dyn_cast<mlir::VectorType>(type))
    type = vectorType.getElementType();
  return mlir::isa<mlir::FloatType>(type);
}

/// Counts the leaves of `type` into `count` while they all equal
/// `leafType` (set by the first); false once they differ or exceed four.
bool countHomogeneousLeaves(mlir::Type type, mlir::Type &leafType,
                            uint64_t &count) {
  constexpr uint64_t kMaxLeaves = 4;
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type)) {
    for (mlir::Type field : structType.getBody())
      if (!countHomogeneousLeaves(field, leafType, count))
        return false;
    return true;
  }
  if (auto arrayType = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type)) {
    uint64_t elementLeaves = 0;
    if (!countHomogeneousLeaves(arrayType.getElementType(), leafType,
                                elementLeaves))
      return false;
    uint64_t n = arrayType.getNumElements();
    if (elementLeaves != 0 && n > (kMaxLeaves - count) / elementLeaves)
      return false;
    count += n * elementLeaves;
    return true;
  }
  if (!isFloatLeaf(type))
    return false;
  if (!leafType)
    leafType = type;
  return leafType == type && ++count <= kMaxLeaves;
}

} // namespace

bool CabiUtils::collectLeaves(mlir::Type type, const LLVMDataLayout &dataLayout,
                              llvm::SmallVectorImpl<Leaf> &leaves,
                              size_t maxLeaves) {
  return collectLeavesAt(type, 0, dataLayout, leaves, maxLeaves);
}

int64_t CabiUtils::getStructSize(mlir::LLVM::LLVMStructType type,
                                 const LLVMDataLayout &dataLayout) {
  return dataLayout.getTypeSizeInBytes(type);
}

bool CabiUtils::isAllFloatStruct(mlir::LLVM::LLVMStructType type) {
  mlir::Type leafType;
  uint64_t count = 0;
  return countHomogeneousLeaves(type, leafType, count) && count >= 1;
}

mlir::Type CabiUtils::getIntegerTypeForSize(int64_t bytes,
                                            mlir::MLIRContext *context) {
  if (bytes > 8)
    llvm::report_fatal_error("Invalid size for integer type");
  unsigned width = bytes == 1 ? 8 : bytes == 2 ? 16 : bytes <= 4 ? 32 : 64;
  return mlir::IntegerType::get(context, width);
}

CoercionInfo CabiUtils::classifySmallIntegerStruct(int64_t bytes,
                                                   mlir::MLIRContext *context) {
  CoercionInfo info;
  info.kind = CoercionKind::Integer;
  info.coercedType = getIntegerTypeForSize(bytes, context);
  return info;
}
