//===- QTypes.cpp - Types of the Q dialect --------------------------------===//

#include "Dialect/Q/IR/QTypes.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/SmallVector.h"

#include <cassert>
#include <limits>

using namespace mlir;
using namespace Q;

//===----------------------------------------------------------------------===//
// ArrayType
//===----------------------------------------------------------------------===//

LogicalResult ArrayType::verify(function_ref<InFlightDiagnostic()> emitError,
                                int64_t size, Type elementType) {
  if (size < 0)
    return emitError() << "invalid array size: " << size;
  return success();
}

ArrayType ArrayType::cloneWith(std::optional<ArrayRef<int64_t>> shape,
                               Type elementType) const {
  if (!shape)
    return get(getSize(), elementType);
  assert(shape->size() == 1 && "an array has exactly one dimension");
  return get(shape->front(), elementType);
}

ParseResult ArrayType::parseArraySize(AsmParser &parser, int64_t &size) {
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<int64_t, 1> dimensions;
  if (parser.parseDimensionList(dimensions, /*allowDynamic=*/false,
                                /*withTrailingX=*/true))
    return failure();
  if (dimensions.size() != 1)
    return parser.emitError(loc, "expected a single dimension");
  size = dimensions.front();
  return success();
}

void ArrayType::printArraySize(AsmPrinter &printer, int64_t size) {
  printer << size << 'x';
}

//===----------------------------------------------------------------------===//
// AlignedBytesType
//===----------------------------------------------------------------------===//

LogicalResult
AlignedBytesType::verify(function_ref<InFlightDiagnostic()> emitError,
                         uint64_t size, uint64_t align) {
  // The shape is a signed dimension; a larger size has none.
  constexpr uint64_t kMaxSize = std::numeric_limits<int64_t>::max();
  if (size > kMaxSize)
    return emitError() << "aligned bytes size " << size
                       << " is larger than the largest dimension " << kMaxSize;
  return success();
}

Type AlignedBytesType::getElementType() const {
  return IntegerType::get(getContext(), 8, IntegerType::Unsigned);
}

AlignedBytesType
AlignedBytesType::cloneWith(std::optional<ArrayRef<int64_t>> shape,
                            Type elementType) const {
  assert(!shape && "aligned bytes keep their size");
  assert(elementType == getElementType() && "aligned bytes hold ui8");
  return *this;
}
