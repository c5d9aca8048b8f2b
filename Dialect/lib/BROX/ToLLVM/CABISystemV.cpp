//===- CABISystemV.cpp - The System V x86-64 C ABI classifier ------------===//

#include "Dialect/BROX/ToLLVM/CABISystemV.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace Q::BROX;

using EightbyteClass = SystemVABIInfo::EightbyteClass;

namespace {

constexpr unsigned kIntegerArgRegisters = 6;
constexpr unsigned kSSEArgRegisters = 8;

CoercionInfo getMemoryCoercion(bool isReturn) {
  CoercionInfo info;
  info.kind = CoercionKind::Indirect;
  if (isReturn) {
    info.isSRet = true;
  } else {
    info.isIndirect = true;
    info.isByVal = true;
  }
  return info;
}

EightbyteClass classifyLeafType(mlir::Type type) {
  if (auto vectorType = mlir::dyn_cast<mlir::VectorType>(type))
    type = vectorType.getElementType();
  return mlir::isa<mlir::FloatType>(type) ? EightbyteClass::SSE
                                          : EightbyteClass::INTEGER;
}

} // namespace

CoercionInfo SystemVABIInfo::classifyArgumentType(mlir::Type type,
                                                  mlir::Location loc,
                                                  bool) const {
  // The callee receives a pointer to a copy; arrays are no C values.
  if (mlir::isa<mlir::LLVM::LLVMArrayType>(type)) {
    CoercionInfo info;
    info.kind = CoercionKind::Indirect;
    info.isIndirect = true;
    return info;
  }
  return classifyStructType(type, loc, /*isReturn=*/false);
}

CoercionInfo SystemVABIInfo::classifyReturnType(mlir::Type type,
                                                mlir::Location loc) const {
  return classifyStructType(type, loc, /*isReturn=*/true);
}

CoercionInfo SystemVABIInfo::classifyStructType(mlir::Type type,
                                                mlir::Location loc,
                                                bool isReturn) const {
  auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type);
  if (!structType)
    return {};
  int64_t size = CabiUtils::getStructSize(structType, dataLayout);
  if (size > 16)
    return getMemoryCoercion(isReturn);
  if (size > 8)
    return classifyTwoEightbyteStruct(structType, size, loc, isReturn);
  // One eightbyte: its class decides, so that floats of mixed widths still
  // travel in an SSE register as C passes them.
  EightbyteClass cls = classifyEightbyte(structType, 0, size).first;
  if (cls == EightbyteClass::MEMORY)
    return getMemoryCoercion(isReturn);
  if (cls == EightbyteClass::SSE) {
    CoercionInfo info;
    info.kind = CoercionKind::SSE;
    info.coercedType = getEightbyteType(cls, size);
    return info;
  }
  return CabiUtils::classifySmallIntegerStruct(size, context);
}

CoercionInfo
SystemVABIInfo::classifyTwoEightbyteStruct(mlir::LLVM::LLVMStructType type,
                                           int64_t sizeInBytes, mlir::Location,
                                           bool isReturn) const {
  EightbyteClass lo = classifyEightbyte(type, 0, 8).first;
  EightbyteClass hi = classifyEightbyte(type, 8, sizeInBytes - 8).first;
  if (lo == EightbyteClass::MEMORY || hi == EightbyteClass::MEMORY)
    return getMemoryCoercion(isReturn);
  CoercionInfo info;
  if (lo == EightbyteClass::SSE && hi == EightbyteClass::SSE)
    info.kind = CoercionKind::SSEPair;
  else if (lo == EightbyteClass::INTEGER && hi == EightbyteClass::INTEGER)
    info.kind = CoercionKind::IntegerPair;
  else
    info.kind = CoercionKind::Mixed;
  info.coercedType = getEightbyteType(lo, 8);
  info.coercedSecondType = getEightbyteType(hi, sizeInBytes - 8);
  return info;
}

std::pair<EightbyteClass, int64_t>
SystemVABIInfo::classifyEightbyte(mlir::LLVM::LLVMStructType type,
                                  int64_t start, int64_t len) const {
  // Every byte of a struct of two eightbytes holds at most one leaf; a
  // larger struct never reaches here from the classifier itself.
  constexpr size_t kMaxLeaves = 128;
  llvm::SmallVector<CabiUtils::Leaf, 16> leaves;
  if (!CabiUtils::collectLeaves(type, dataLayout, leaves, kMaxLeaves))
    return {EightbyteClass::MEMORY, len};

  EightbyteClass cls = EightbyteClass::NO_CLASS;
  for (const CabiUtils::Leaf &leaf : leaves) {
    int64_t end = leaf.offset + leaf.size;
    if (end <= start || leaf.offset >= start + len)
      continue;
    EightbyteClass leafClass = classifyLeafType(leaf.type);
    if (leaf.offset / 8 != (end - 1) / 8) {
      // A leaf that straddles eightbytes: only a wide integer starting on an
      // eightbyte splits into integer registers. One placed across the
      // boundary is unaligned in C's terms, and a wide float or vector would
      // need a register class (x87, SSEUP) no coercion here expresses.
      if (leaf.offset % 8 != 0 || leafClass != EightbyteClass::INTEGER ||
          !mlir::isa<mlir::IntegerType>(leaf.type))
        return {EightbyteClass::MEMORY, len};
    }
    if (cls == EightbyteClass::NO_CLASS ||
        (cls == EightbyteClass::SSE && leafClass == EightbyteClass::INTEGER))
      cls = leafClass;
  }
  // An eightbyte of padding alone counts as INTEGER.
  if (cls == EightbyteClass::NO_CLASS)
    cls = EightbyteClass::INTEGER;
  return {cls, len};
}

mlir::Type SystemVABIInfo::getEightbyteType(EightbyteClass cls,
                                            int64_t sizeInBytes) const {
  if (cls == EightbyteClass::SSE) {
    if (sizeInBytes > 8)
      llvm::report_fatal_error("SSE eightbyte must not exceed 8 bytes");
    return sizeInBytes <= 4 ? mlir::Type(mlir::Float32Type::get(context))
                            : mlir::Type(mlir::Float64Type::get(context));
  }
  return CabiUtils::getIntegerTypeForSize(sizeInBytes, context);
}

std::pair<unsigned, unsigned>
SystemVABIInfo::argRegisterUsage(const CoercionInfo &coercion,
                                 mlir::Type type) const {
  switch (coercion.kind) {
  case CoercionKind::Integer:
    return {1, 0};
  case CoercionKind::SSE:
    return {0, 1};
  case CoercionKind::IntegerPair:
    return {2, 0};
  case CoercionKind::SSEPair:
    return {0, 2};
  case CoercionKind::Mixed:
    return {1, 1};
  case CoercionKind::Indirect:
    return {0, 0};
  case CoercionKind::Identity:
    break;
  }
  if (mlir::isa<mlir::LLVM::LLVMPointerType>(type))
    return {1, 0};
  if (auto intType = mlir::dyn_cast<mlir::IntegerType>(type))
    return {std::max(1u, (intType.getWidth() + 63) / 64), 0};
  // x87 and quad floats travel on the stack.
  if (auto floatType = mlir::dyn_cast<mlir::FloatType>(type))
    return {0, floatType.getWidth() <= 64 ? 1u : 0u};
  if (mlir::isa<mlir::VectorType>(type)) {
    int64_t bytes = dataLayout.getTypeSizeInBytes(type);
    return {0, static_cast<unsigned>(std::max<int64_t>(1, (bytes + 15) / 16))};
  }
  llvm::report_fatal_error(
      "unhandled identity argument type in register accounting");
}

SignatureClassification
SystemVABIInfo::computeSignatureInfo(mlir::TypeRange argTypes,
                                     mlir::Type resultType, mlir::Location loc,
                                     size_t numFixedArgs) const {
  SignatureClassification result;
  if (resultType)
    result.retClass = classifyReturnType(resultType, loc);
  unsigned freeInteger =
      kIntegerArgRegisters - (result.retClass.isSRet ? 1 : 0);
  unsigned freeSSE = kSSEArgRegisters;
  result.argClass.reserve(argTypes.size());
  for (auto [i, type] : llvm::enumerate(argTypes)) {
    CoercionInfo c = classifyArgumentType(type, loc, i >= numFixedArgs);
    // Variadic arguments are passed like fixed ones: a va_arg in the callee
    // takes a struct wholly from registers or wholly from memory, so they
    // use up registers and go to memory when too few are left.
    auto [needInteger, needSSE] = argRegisterUsage(c, type);
    if (needInteger <= freeInteger && needSSE <= freeSSE) {
      freeInteger -= needInteger;
      freeSSE -= needSSE;
    } else if (c.kind != CoercionKind::Identity && !c.isIndirect) {
      c = getMemoryCoercion(/*isReturn=*/false);
    }
    result.argClass.push_back(c);
  }
  return result;
}
