//===- BROXTypesSIMD.cpp - The SIMD type of brox -------------------------===//
//
// Verification, resolution, layout, interpreter memory form and text of
// `!brox.simd`. A SIMD type may still hold parameters in its count or dtype;
// only a resolved one has a size and a memory form, and every path that
// meets an unresolved or sizeless one answers with an error, never a stop.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/CheckedArithmetic.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Construction and resolution
//===----------------------------------------------------------------------===//

mlir::TypedAttr SIMDType::getCountAttr(mlir::MLIRContext *context,
                                       int64_t count) {
  return mlir::IntegerAttr::get(mlir::IndexType::get(context), count);
}

mlir::TypedAttr SIMDType::getDTypeAttr(mlir::MLIRContext *context,
                                       BROXDType dtype) {
  return DTypeConstantAttr::get(context, dtype);
}

SIMDType SIMDType::getScalarBoolType(mlir::MLIRContext *context) {
  return get(context, 1, BROXDType(BROXDType::kBool));
}

mlir::LogicalResult
SIMDType::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                 mlir::TypedAttr size, mlir::TypedAttr dType) {
  if (!size || !dType)
    return emitError() << "simd type requires size and dtype";
  if (!llvm::isa<mlir::IndexType>(size.getType()))
    return emitError() << "size parameter for simd must have type `index`";
  if (!llvm::isa<DTypeType>(dType.getType()))
    return emitError() << "type parameter for simd must be a !brox.dtype";
  // A constant count is bounded so that no reader allocates one value per
  // element of an absurd count.
  if (auto count = llvm::dyn_cast<mlir::IntegerAttr>(size)) {
    const llvm::APInt &value = count.getValue();
    if (value.isNegative() || value.sgt(kMaxCount))
      return emitError() << "simd count " << value.getSExtValue()
                         << " is out of range; use a count between 0 and "
                         << kMaxCount;
  }
  return mlir::success();
}

std::optional<int64_t> SIMDType::getResolvedSize() const {
  auto count = llvm::dyn_cast<mlir::IntegerAttr>(getSize());
  if (!count || count.getValue().getSignificantBits() > 64)
    return std::nullopt;
  return count.getValue().getSExtValue();
}

std::optional<BROXDType> SIMDType::getResolvedDType() const {
  if (auto dtype = llvm::dyn_cast<DTypeConstantAttr>(getDType()))
    return dtype.getDType();
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Layout
//===----------------------------------------------------------------------===//

namespace {
/// A resolved SIMD type on one target: its count, dtype, element width in
/// bits and total size in bytes.
struct SIMDShape {
  uint64_t count;
  BROXDType dtype;
  int64_t width;
  uint64_t size;
};
} // namespace

/// The width of a pointer of the default address space, or 0 when the
/// layout names none.
static int64_t getDefaultPointerWidth(Q::TargetInfoAttr target) {
  llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
      target.getDataLayout().getPointerLayouts();
  if (layouts.empty() || layouts.front().bitWidth < 0)
    return 0;
  return layouts.front().bitWidth;
}

/// The bits of one element of `dtype` on `target`: 0 for an index-like dtype
/// that the target gives no width, -1 for a dtype that has none.
static int64_t getElementWidth(BROXDType dtype, Q::TargetInfoAttr target) {
  if (dtype.isIndex() || dtype.isUIndex())
    return target.resolveIndexBitWidth().value_or(0);
  if (dtype.isAddress())
    return getDefaultPointerWidth(target);
  return dtype.getWidthInBits();
}

/// ceil(count * width / 8), or none when it overflows.
static std::optional<uint64_t> getPackedBytes(uint64_t count, uint64_t width) {
  std::optional<uint64_t> bits = llvm::checkedMulUnsigned(count, width);
  if (!bits)
    return std::nullopt;
  return llvm::divideCeil(*bits, 8);
}

/// The shape of `type` on `target`, or none when the type is unresolved or
/// its size does not fit into 64 bits.
static std::optional<SIMDShape> getShape(SIMDType type,
                                         Q::TargetInfoAttr target) {
  std::optional<int64_t> count = type.getResolvedSize();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!count || !dtype || *count < 0 || *count > SIMDType::kMaxCount || !target)
    return std::nullopt;
  SIMDShape shape{static_cast<uint64_t>(*count), *dtype,
                  getElementWidth(*dtype, target), 0};
  if (dtype->isIndexLike()) {
    std::optional<uint64_t> bytes =
        getPackedBytes(shape.count, std::max<int64_t>(shape.width, 0));
    if (!bytes)
      return std::nullopt;
    shape.size = *bytes;
    return shape;
  }
  // A dtype without a width takes no room; one whose size overflows has no
  // size at all.
  if (shape.width <= 0)
    return shape;
  std::optional<uint64_t> bytes =
      dtype->getDType().getSizeInBytesChecked(shape.count);
  if (!bytes)
    return std::nullopt;
  shape.size = *bytes;
  return shape;
}

std::optional<uint64_t> SIMDType::getTypeSize(Q::TargetInfoAttr target) const {
  std::optional<SIMDShape> shape = getShape(*this, target);
  if (!shape)
    return std::nullopt;
  return shape->size;
}

std::optional<uint64_t> SIMDType::getTypeAlign(Q::TargetInfoAttr target) const {
  std::optional<uint64_t> size = getTypeSize(target);
  if (!size)
    return std::nullopt;
  if (*size == 0)
    return 1;
  if (*size > (uint64_t(1) << 63))
    return std::nullopt;
  return llvm::PowerOf2Ceil(*size);
}

//===----------------------------------------------------------------------===//
// Interpreter memory form
//===----------------------------------------------------------------------===//

static Q::Error makeError(const llvm::Twine &text) { return Q::Error(text); }

/// The shape of `type` for moving `count`-element values through memory, or
/// the reason there is none. Narrow elements (below one byte) are packed
/// as a little-endian bit stream; every other element has a whole stride.
static Q::ErrorOr<SIMDShape> getMemoryShape(SIMDType type,
                                            Q::InterpreterState &state) {
  std::string text;
  llvm::raw_string_ostream os(text);
  std::optional<SIMDShape> shape = getShape(type, state.getTargetInfo());
  if (!shape) {
    os << "SIMD type '" << mlir::Type(type)
       << "' has no memory form; its count and dtype must be constants and "
          "its size must fit";
    return makeError(text);
  }
  if (shape->count == 0)
    return *shape;
  if (shape->width <= 0 || shape->size == 0) {
    os << "SIMD type '" << mlir::Type(type)
       << "' has no memory form; its dtype has no size on this target";
    return makeError(text);
  }
  bool packed = shape->width < 8;
  // Packed elements must fit into the size; whole ones must divide it.
  if (packed ? shape->size * 8 < shape->count * uint64_t(shape->width)
             : shape->size % shape->count != 0) {
    os << "SIMD type '" << mlir::Type(type)
       << "' has no memory form; its size does not hold its count";
    return makeError(text);
  }
  return *shape;
}

/// The payload of `value` as exactly `bits` bits: signed kinds extend their
/// sign, every other kind (address and uindex among them) extends with
/// zeros.
static llvm::APInt getPayloadBits(const DTypeValue &value, unsigned bits) {
  const llvm::APInt &data = value.getData();
  if (value.getDType().isIndex() || value.getDType().isSignedInt())
    return data.sextOrTrunc(bits);
  return data.zextOrTrunc(bits);
}

Q::ErrorOrSuccess SIMDType::writeTo(mlir::TypedAttr value, int64_t address,
                                    Q::InterpreterState &state) const {
  Q::ErrorOr<SIMDShape> shape = getMemoryShape(*this, state);
  if (!shape)
    return shape.takeError();
  // The value is examined before memory is requested: a refused write
  // leaves memory and its marks as they were.
  auto simd = llvm::dyn_cast_or_null<SIMDAttr>(value);
  if (!simd)
    return notWriteable("SIMD", value);
  llvm::ArrayRef<DTypeValue> elements = simd.getValues();
  if (elements.size() != shape->count) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "SIMD value has " << elements.size() << " elements, but its type '"
       << mlir::Type(*this) << "' has " << shape->count;
    return makeError(text);
  }
  Q::ErrorOr<uint8_t *> memory =
      state.getWritableMemory(address, shape->size, Q::RegionMark::Data, 0);
  if (!memory)
    return memory.takeError();
  uint8_t *bytes = *memory;
  if (shape->count == 0)
    return Q::ErrorOrSuccess();
  unsigned width = static_cast<unsigned>(shape->width);
  if (width < 8) {
    std::fill(bytes, bytes + shape->size, 0);
    uint64_t bit = 0;
    for (const DTypeValue &element : elements) {
      uint64_t field = getPayloadBits(element, width).getZExtValue();
      for (unsigned i = 0; i < width; ++i, ++bit)
        if ((field >> i) & 1)
          bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    return Q::ErrorOrSuccess();
  }
  uint64_t stride = shape->size / shape->count;
  for (auto [index, element] : llvm::enumerate(elements)) {
    llvm::APInt payload =
        getPayloadBits(element, static_cast<unsigned>(stride * 8));
    uint8_t *slot = bytes + index * stride;
    for (uint64_t byte = 0; byte < stride; ++byte)
      slot[byte] = static_cast<uint8_t>(
          payload.extractBitsAsZExtValue(8, static_cast<unsigned>(byte * 8)));
  }
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
SIMDType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<SIMDShape> shape = getMemoryShape(*this, state);
  if (!shape)
    return shape.takeError();
  Q::ErrorOr<const uint8_t *> memory =
      state.getReadableMemory(address, shape->size);
  if (!memory)
    return memory.takeError();
  const uint8_t *bytes = *memory;
  llvm::SmallVector<DTypeValue> elements;
  elements.reserve(shape->count);
  BROXDType dtype = shape->dtype;
  if (shape->count != 0 && shape->width < 8) {
    unsigned width = static_cast<unsigned>(shape->width);
    uint64_t bit = 0;
    for (uint64_t index = 0; index < shape->count; ++index) {
      uint64_t field = 0;
      for (unsigned i = 0; i < width; ++i, ++bit)
        field |= static_cast<uint64_t>((bytes[bit / 8] >> (bit % 8)) & 1) << i;
      elements.emplace_back(llvm::APInt(width, field), dtype);
    }
  } else if (shape->count != 0) {
    uint64_t stride = shape->size / shape->count;
    unsigned slotBits = static_cast<unsigned>(stride * 8);
    for (uint64_t index = 0; index < shape->count; ++index) {
      const uint8_t *slot = bytes + index * stride;
      llvm::APInt raw(slotBits, 0);
      for (uint64_t byte = 0; byte < stride; ++byte)
        raw.insertBits(slot[byte], static_cast<unsigned>(byte * 8), 8);
      // Index elements carry their sign into the 64-bit payload; uindex and
      // address are unsigned and extend with zeros.
      llvm::APInt payload;
      if (dtype.isIndex())
        payload = raw.sextOrTrunc(DTypeValue::kIndexWidth);
      else if (dtype.isIndexLike())
        payload = raw.zextOrTrunc(DTypeValue::kIndexWidth);
      else if (dtype.isBool())
        // Any byte but 0 is true; a bool value holds only 0 or 1.
        payload = llvm::APInt(8, raw.isZero() ? 0 : 1);
      else
        payload = raw.zextOrTrunc(static_cast<unsigned>(shape->width));
      elements.emplace_back(std::move(payload), dtype);
    }
  }
  return mlir::TypedAttr(SIMDAttr::get(getContext(), elements, *this));
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

// Count and dtype are values in the shared value syntax, so a parameter
// reference or expression may stand in either place. A complex dtype keeps
// its name with the element in angle brackets; a dtype parameter named
// "complex" is therefore quoted.

static constexpr llvm::StringLiteral kComplexKeyword = "complex";

static mlir::TypedAttr parseDType(mlir::AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalKeyword(kComplexKeyword))) {
    llvm::StringRef element;
    if (parser.parseLess() || parser.parseKeyword(&element) ||
        parser.parseGreater())
      return {};
    std::string name = (kComplexKeyword + "<" + element + ">").str();
    std::optional<BROXDType> dtype = BROXDType::getFromString(name);
    if (!dtype) {
      parser.emitError(loc, "unknown dtype '") << name << "'";
      return {};
    }
    return DTypeConstantAttr::get(parser.getContext(), *dtype);
  }
  mlir::TypedAttr value;
  if (parseDTypeParamValue(parser, value))
    return {};
  return value;
}

mlir::Type SIMDType::parse(mlir::AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  mlir::TypedAttr size;
  if (parseIndexParamValue(parser, size) || parser.parseComma())
    return {};
  mlir::TypedAttr dtype = parseDType(parser);
  if (!dtype || parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    size, dtype);
}

void SIMDType::print(mlir::AsmPrinter &printer) const {
  printer << '<';
  printIndexParamValue(printer, getSize());
  printer << ", ";
  auto ref = llvm::dyn_cast<ParamDeclRefAttr>(getDType());
  if (std::optional<BROXDType> dtype = getResolvedDType()) {
    printer << dtype->getAsString();
  } else if (ref && ref.getName().getValue() == kComplexKeyword) {
    printer << '*';
    printer.printString(kComplexKeyword);
  } else {
    printDTypeParamValue(printer, getDType());
  }
  printer << '>';
}
