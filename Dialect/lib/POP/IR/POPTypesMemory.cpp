//===- POPTypesMemory.cpp - Layout and interpreter memory of pop types ----===//
//
// Sizes and alignments of arrays, unions and the literal types, and the form
// their values take in the compile-time interpreter's memory. The layout rule
// is the core dialect's: an element advances by its alloc size, every product
// and rounding is checked and an overflow has no answer. Exact literals have
// no machine form; they live in memory as symbol slots, so stored bytes can
// never be forged into an attribute and memory images stay reproducible.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"

#include "Dialect/BROX/IR/BROXSymbolSlots.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/CheckedArithmetic.h"
#include "llvm/Support/raw_ostream.h"

using mlir::Type;
using mlir::TypedAttr;
using namespace Q::BROX::POP;

static std::string printedType(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << type;
  return text;
}

/// The largest answer of `query` over `types`, starting from `floor`; none at
/// the first type without one.
template <typename Range>
static std::optional<uint64_t>
maxOverTypes(Range &&types, uint64_t floor,
             llvm::function_ref<std::optional<uint64_t>(Type)> query) {
  uint64_t result = floor;
  for (Type type : types) {
    std::optional<uint64_t> value = query(type);
    if (!value)
      return std::nullopt;
    result = std::max(result, *value);
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Arrays
//===----------------------------------------------------------------------===//

std::optional<uint64_t> ArrayType::getTypeSize(Q::TargetInfoAttr target) const {
  std::optional<int64_t> length = getResolvedSize();
  std::optional<uint64_t> stride =
      Q::DataLayoutInterface::getTypeAllocSize(target, getElementType());
  if (!length || *length < 0 || !stride)
    return std::nullopt;
  return llvm::checkedMulUnsigned(static_cast<uint64_t>(*length), *stride);
}

std::optional<uint64_t>
ArrayType::getTypeAlign(Q::TargetInfoAttr target) const {
  return Q::DataLayoutInterface::getTypeABIAlign(target, getElementType());
}

/// The distance between consecutive elements of `type` in the state's
/// target, or the refusal of an element type without a layout there.
static Q::ErrorOr<uint64_t> getElementStride(ArrayType type,
                                             Q::InterpreterState &state) {
  std::optional<uint64_t> stride = Q::DataLayoutInterface::getTypeAllocSize(
      state.getTargetInfo(), type.getElementType());
  if (!stride)
    return Q::Error("failed to get array element stride");
  return *stride;
}

/// The address of element `index`: `address` + `index` × `stride`, refused
/// when it leaves the signed 64-bit range, where no memory lies.
static Q::ErrorOr<int64_t> getElementAddress(int64_t address, uint64_t index,
                                             uint64_t stride) {
  std::optional<uint64_t> offset = llvm::checkedMulUnsigned(index, stride);
  std::optional<int64_t> at;
  if (offset && *offset <= static_cast<uint64_t>(INT64_MAX))
    at = llvm::checkedAdd(address, static_cast<int64_t>(*offset));
  if (!at)
    return Q::Error("array element #" + llvm::Twine(index) + " at " +
                    llvm::Twine(address) + " lies outside memory");
  return *at;
}

Q::ErrorOrSuccess ArrayType::writeTo(TypedAttr value, int64_t address,
                                     Q::InterpreterState &state) const {
  Q::ErrorOr<uint64_t> stride = getElementStride(*this, state);
  if (!stride)
    return stride.takeError();
  auto array = llvm::dyn_cast_if_present<ArrayAttr>(value);
  if (!array)
    return Q::BROX::notWriteable("array", value);
  for (auto [index, element] : llvm::enumerate(array.getValues())) {
    Q::ErrorOr<int64_t> at = getElementAddress(address, index, *stride);
    if (!at)
      return at.takeError();
    if (Q::ErrorOrSuccess written = state.writeAttributeToMemory(*at, element);
        !written)
      return written;
  }
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<TypedAttr> ArrayType::readFrom(int64_t address,
                                          Q::InterpreterState &state) const {
  Q::ErrorOr<uint64_t> stride = getElementStride(*this, state);
  if (!stride)
    return stride.takeError();
  std::optional<int64_t> length = getResolvedSize();
  if (!length || *length < 0)
    return Q::Error("cannot read a value of array type '" + printedType(*this) +
                    "' whose length is not known");
  uint64_t count = static_cast<uint64_t>(*length);
  // The whole range must be readable before one element is: a length
  // beyond memory fails at once instead of after a long loop.
  if (std::optional<uint64_t> total = llvm::checkedMulUnsigned(count, *stride);
      !total)
    return Q::Error("array of type '" + printedType(*this) +
                    "' does not fit into memory");
  else if (*total != 0) {
    if (Q::ErrorOr<const uint8_t *> bytes =
            state.getReadableMemory(address, *total);
        !bytes)
      return bytes.takeError();
  } else if (count > static_cast<uint64_t>(INT32_MAX)) {
    return Q::Error("array of type '" + printedType(*this) +
                    "' has too many elements to read");
  }
  llvm::SmallVector<TypedAttr> values;
  values.reserve(count);
  for (uint64_t index = 0; index < count; ++index) {
    Q::ErrorOr<int64_t> at = getElementAddress(address, index, *stride);
    if (!at)
      return at.takeError();
    Q::ErrorOr<TypedAttr> element = Q::BROX::readElementOfType(
        *at, getElementType(), "array element #" + llvm::Twine(index),
        "an array constant holds values of its element type only", state);
    if (!element)
      return element.takeError();
    values.push_back(*element);
  }
  return TypedAttr(ArrayAttr::get(values, *this));
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

std::optional<uint64_t> UnionType::getTypeSize(Q::TargetInfoAttr target) const {
  if (!isResolved())
    return std::nullopt;
  std::optional<uint64_t> largest = maxOverTypes(getTypes(), 0, [&](Type type) {
    return Q::DataLayoutInterface::getTypeAllocSize(target, type);
  });
  std::optional<uint64_t> align = getTypeAlign(target);
  if (!largest || !align)
    return std::nullopt;
  return Q::BROX::checkedAlignTo(*largest, *align);
}

std::optional<uint64_t>
UnionType::getTypeAlign(Q::TargetInfoAttr target) const {
  if (!isResolved())
    return std::nullopt;
  return maxOverTypes(getTypes(), 1, [&](Type type) {
    return Q::DataLayoutInterface::getTypeABIAlign(target, type);
  });
}

Q::ErrorOrSuccess UnionType::writeTo(TypedAttr value, int64_t address,
                                     Q::InterpreterState &state) const {
  auto member = llvm::dyn_cast_if_present<UnionAttr>(value);
  if (!member)
    return Q::BROX::notWriteable("union", value);
  return state.writeAttributeToMemory(address, member.getValue());
}

Q::ErrorOr<TypedAttr> UnionType::readFrom(int64_t,
                                          Q::InterpreterState &) const {
  // The slot does not say which member it holds; a reader names the
  // member's type at the union's address instead.
  return Q::Error("cannot read a union-typed value");
}

//===----------------------------------------------------------------------===//
// Literal types
//===----------------------------------------------------------------------===//

/// Every target gives a literal slot room for a 64-bit handle.
static constexpr uint64_t kLiteralSlotBytes = 8;

/// Pointer alignment in the default address space, which the target's
/// layout gives `index` as well.
static std::optional<uint64_t> getLiteralAlign(mlir::MLIRContext *context,
                                               Q::TargetInfoAttr target) {
  return Q::DataLayoutInterface::getTypeABIAlign(target,
                                                 mlir::IndexType::get(context));
}

/// Stores a value of the literal type `type` (a literal or a literal
/// expression) as a symbol slot; `kind` names the type in a refusal.
static Q::ErrorOrSuccess writeLiteral(Type type, llvm::StringRef kind,
                                      TypedAttr value, int64_t address,
                                      Q::InterpreterState &state) {
  if (!value || value.getType() != type)
    return Q::BROX::notWriteable(kind, value);
  return Q::BROX::writeSymbolSlot(value, address, state);
}

static Q::ErrorOr<TypedAttr> readLiteral(Type type, int64_t address,
                                         Q::InterpreterState &state) {
  Q::ErrorOr<TypedAttr> symbol = Q::BROX::readSymbolSlot(address, state);
  if (!symbol)
    return symbol.takeError();
  if (symbol->getType() != type)
    return Q::Error(
        "symbol slot at " + llvm::Twine(address) + " holds a value of type '" +
        printedType(symbol->getType()) + "', not '" + printedType(type) + "'");
  return symbol;
}

std::optional<uint64_t> IntLiteralType::getTypeSize(Q::TargetInfoAttr) const {
  return kLiteralSlotBytes;
}

std::optional<uint64_t>
IntLiteralType::getTypeAlign(Q::TargetInfoAttr target) const {
  return getLiteralAlign(getContext(), target);
}

Q::ErrorOrSuccess IntLiteralType::writeTo(TypedAttr value, int64_t address,
                                          Q::InterpreterState &state) const {
  return writeLiteral(*this, "int_literal", value, address, state);
}

Q::ErrorOr<TypedAttr>
IntLiteralType::readFrom(int64_t address, Q::InterpreterState &state) const {
  return readLiteral(*this, address, state);
}

std::optional<uint64_t> FloatLiteralType::getTypeSize(Q::TargetInfoAttr) const {
  return kLiteralSlotBytes;
}

std::optional<uint64_t>
FloatLiteralType::getTypeAlign(Q::TargetInfoAttr target) const {
  return getLiteralAlign(getContext(), target);
}

Q::ErrorOrSuccess FloatLiteralType::writeTo(TypedAttr value, int64_t address,
                                            Q::InterpreterState &state) const {
  return writeLiteral(*this, "float_literal", value, address, state);
}

Q::ErrorOr<TypedAttr>
FloatLiteralType::readFrom(int64_t address, Q::InterpreterState &state) const {
  return readLiteral(*this, address, state);
}
