//===- DTypeMLIR.cpp - Element data types as MLIR builtin types -----------===//

#include "IR/Support/DTypeMLIR.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "llvm/Support/MathExtras.h"

using namespace Q;

namespace {

struct FloatRow {
  DType::Code code;
  bool (*isType)(mlir::Type);
  mlir::FloatType (*getType)(mlir::MLIRContext *);
};

template <typename T> constexpr FloatRow row(DType::Code code) {
  return {code, [](mlir::Type type) { return mlir::isa<T>(type); },
          [](mlir::MLIRContext *context) -> mlir::FloatType {
            return T::get(context);
          }};
}

// Searched in this order going from builtin types to dtypes.
constexpr FloatRow kFloatRows[] = {
    row<mlir::Float4E2M1FNType>(DType::F4E2M1FN),
    row<mlir::Float6E2M3FNType>(DType::F6E2M3FN),
    row<mlir::Float6E3M2FNType>(DType::F6E3M2FN),
    row<mlir::Float8E8M0FNUType>(DType::F8E8M0FNU),
    row<mlir::Float8E3M4Type>(DType::F8E3M4),
    row<mlir::Float8E4M3FNType>(DType::F8E4M3FN),
    row<mlir::Float8E4M3FNUZType>(DType::F8E4M3FNUZ),
    row<mlir::Float8E5M2Type>(DType::F8E5M2),
    row<mlir::Float8E5M2FNUZType>(DType::F8E5M2FNUZ),
    row<mlir::Float16Type>(DType::F16),
    row<mlir::BFloat16Type>(DType::BF16),
    row<mlir::Float32Type>(DType::F32),
    row<mlir::Float64Type>(DType::F64),
};

const FloatRow *lookupRow(DType dtype) {
  for (const FloatRow &row : kFloatRows)
    if (row.code == dtype.getCode())
      return &row;
  return nullptr;
}

DType getIntegerDType(mlir::IntegerType type) {
  unsigned width = type.getWidth();
  if (type.isSignless())
    return width == 1 ? DType(DType::Bool) : DType();
  if (!llvm::isPowerOf2_32(width) || width > 256)
    return DType();
  return DType::getInt(llvm::Log2_32(width), type.isSigned());
}

} // namespace

mlir::FloatType Q::getEquivalentFloatType(mlir::MLIRContext *context,
                                          DType dtype) {
  if (const FloatRow *row = lookupRow(dtype))
    return row->getType(context);
  return {};
}

mlir::IntegerType Q::getEquivalentIntegerType(mlir::MLIRContext *context,
                                              DType dtype) {
  if (dtype.isBool())
    return mlir::IntegerType::get(context, 1);
  // Complex codes also have bit 7 set when their element is an integer; they
  // have no integer type.
  if (!dtype.isInt())
    return {};
  return mlir::IntegerType::get(context, dtype.getIntegerWidthInBits(),
                                dtype.isSignedInt()
                                    ? mlir::IntegerType::Signed
                                    : mlir::IntegerType::Unsigned);
}

DType Q::getEquivalentDType(mlir::FloatType floatType) {
  if (!floatType)
    return DType();
  for (const FloatRow &row : kFloatRows)
    if (row.isType(floatType))
      return DType(row.code);
  return DType();
}

std::pair<DType, std::optional<int64_t>>
Q::getEquivalentDType(mlir::Type type) {
  std::optional<int64_t> count;
  if (!type)
    return {DType(), count};
  if (auto vectorType = mlir::dyn_cast<mlir::VectorType>(type)) {
    if (!vectorType.hasStaticShape())
      return {DType(), std::nullopt};
    count = vectorType.getNumElements();
    type = vectorType.getElementType();
  }
  DType dtype;
  if (auto integerType = mlir::dyn_cast<mlir::IntegerType>(type))
    dtype = getIntegerDType(integerType);
  else if (auto floatType = mlir::dyn_cast<mlir::FloatType>(type))
    dtype = getEquivalentDType(floatType);
  return {dtype, count};
}

bool Q::areEquivalentFloatTypes(DType dtype, mlir::FloatType floatType) {
  assert((dtype.getCode() & 0xC0) == 0x40 && "expected a float dtype");
  const FloatRow *row = lookupRow(dtype);
  return row && floatType && row->isType(floatType);
}
