//===- QArrayAttrs.cpp - Packed primitive and dense arrays ----------------===//
//
// Elements lie back to back in the element type's bit width rounded up to
// whole bytes, least significant byte first, whatever the host's byte order.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/QArrayAttrs.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/MathExtras.h"

#include <cassert>
#include <optional>

using namespace mlir;
using namespace Q;

namespace {

/// The element types a packed array accepts: integers of any width and
/// signedness, index, and floats.
class ArithmeticType : public Type {
public:
  using Type::Type;

  // Lets isa, dyn_cast and isa_and_present test for the whole group at once, as the parsers and
  // verifiers below do.
  static bool classof(Type type) {
    return isa<IntegerType, IndexType, FloatType>(type);
  }
};

// The final cast asserts on a type outside ArithmeticType, so callers must have checked the type.
// Index counts as 64 bits whatever the target, which the index view at the end of the file relies
// on when it reads and writes 8-byte words.
unsigned getElementBitWidth(Type elementType) {
  if (isa<IndexType>(elementType))
    return IndexType::kInternalStorageBitWidth;
  if (auto integerType = dyn_cast<IntegerType>(elementType))
    return integerType.getWidth();
  return cast<FloatType>(elementType).getWidth();
}

/// The integer of `bitWidth` bits whose bytes, least significant first, are
/// the `byteWidth` bytes at `bytes`; bits beyond the width are dropped.
APInt readElement(const uint8_t *bytes, uint64_t byteWidth, unsigned bitWidth) {
  // Elements of up to 8 bytes fit one word and need no word array. The bytes 01 02 03 of an i24
  // give 0x030201, and a byte width of 0 gives 0.
  if (byteWidth <= 8) {
    uint64_t word = 0;
    for (uint64_t i = 0; i < byteWidth; ++i)
      word |= uint64_t(bytes[i]) << (8 * i);
    // The word may carry bits above the width, such as FF FF read as an i12; implicitTrunc drops
    // them where APInt would otherwise assert.
    return APInt(bitWidth, word, /*isSigned=*/false, /*implicitTrunc=*/true);
  }
  // A wide element may end partway through a word: an 80-bit float fills 10 bytes, so two words
  // are needed and the upper 6 bytes of the second stay zero.
  SmallVector<uint64_t, 4> words(llvm::divideCeil(byteWidth, 8), 0);
  for (uint64_t i = 0; i < byteWidth; ++i)
    words[i / 8] |= uint64_t(bytes[i]) << (8 * (i % 8));
  return APInt(bitWidth, words);
}

/// The bits of element `index` of the packed elements of `elementType` at
/// `data`.
APInt readElementAt(const uint8_t *data, uint64_t index, Type elementType) {
  unsigned bitWidth = getElementBitWidth(elementType);
  uint64_t byteWidth = llvm::divideCeil(bitWidth, 8);
  // The stride is the packed byte width, not the storage alignment: element 2 of an i24 array
  // starts at byte 6. The index is not checked against the size of the data.
  return readElement(data + index * byteWidth, byteWidth, bitWidth);
}

/// Stores the low `byteWidth` bytes of `value` at `out`, least significant
/// first.
void writeElement(const APInt &value, uint64_t byteWidth, uint8_t *out) {
  if (byteWidth == 0)
    return;
  // Widening to whole bytes makes the padding bits zero and gives the loop a word for each byte it
  // reads. The i12 value 0xABC becomes 0x0ABC and is stored as BC 0A.
  APInt bits = value.zextOrTrunc(byteWidth * 8);
  const uint64_t *words = bits.getRawData();
  for (uint64_t i = 0; i < byteWidth; ++i)
    out[i] = uint8_t(words[i / 8] >> (8 * (i % 8)));
}

APFloat toFloat(FloatType type, const APInt &bits) {
  // APFloat requires exactly as many bits as its semantics define, so the bit pattern is resized
  // to that before it is wrapped.
  const llvm::fltSemantics &semantics = type.getFloatSemantics();
  return APFloat(semantics,
                 bits.zextOrTrunc(APFloat::semanticsSizeInBits(semantics)));
}

/// The number of elements of a static shape, or none when it does not fit
/// in an int64_t.
std::optional<int64_t> getElementCount(ArrayRef<int64_t> shape) {
  // Starting from 1 gives an empty shape one element. The product is taken from left to right, so
  // a large shape can overflow before a later 0 is reached: 2^62 x 4 x 0 has no count, while 0 x
  // 2^62 x 4 has the count 0.
  int64_t count = 1;
  for (int64_t dim : shape)
    if (llvm::MulOverflow(count, dim, count))
      return std::nullopt;
  return count;
}

/// Reports an element type whose storage the context cannot align.
/// Parsers check it before reading elements, which would otherwise each
/// take that many bytes.
LogicalResult checkElementWidth(function_ref<InFlightDiagnostic()> emitError,
                                Type elementType) {
  // The comparison uses the width after rounding up to a power of two, since that is the alignment
  // the stored bytes will ask for.
  if (PrimitiveArrayAttr::getStorageAlignment(elementType) <=
      kMaxStorageAlignment)
    return success();
  return emitError() << "element type " << elementType
                     << " is wider than the largest supported element of "
                     << kMaxStorageAlignment << " bytes";
}

/// Reports the first element whose bytes set bits above the element's bit
/// width. Text and the builders leave those bits zero; allowing them would
/// give data that prints like another attribute yet differs from it.
LogicalResult checkPaddingBits(function_ref<InFlightDiagnostic()> emitError,
                               ArrayRef<uint8_t> data, Type elementType) {
  unsigned bitWidth = getElementBitWidth(elementType);
  unsigned usedTopBits = bitWidth % 8;
  // Widths that fill their bytes have no padding. This also returns for width 0, whose byte width
  // of 0 would make the loop below start at a wrapped offset and never advance.
  if (usedTopBits == 0)
    return success();
  uint64_t byteWidth = llvm::divideCeil(bitWidth, 8);
  // For i12 the top byte uses 4 bits, so the mask is 0xF0 and the offsets visited are 1, 3, 5 and
  // so on. Padding can only sit in the last byte of an element, as the least significant byte
  // comes first. A bad byte at offset 3 is reported as element 1.
  auto padding = uint8_t(0xFF << usedTopBits);
  for (uint64_t offset = byteWidth - 1; offset < data.size();
       offset += byteWidth)
    if (data[offset] & padding)
      return emitError() << "element " << offset / byteWidth
                         << " sets bits above the " << bitWidth
                         << "-bit width of " << elementType
                         << "; the bits that pad an element to whole bytes "
                            "must be zero";
  return success();
}

/// Integers wider than any target's registers (i128) print as their bit
/// pattern in hexadecimal: reading a decimal literal back costs time cubic in
/// its length, a hexadecimal one only quadratic with a small constant.
constexpr unsigned kMaxDecimalElementBits = 128;

/// Reads the elements of either textual body and packs them.
class PrimitiveElementParser {
public:
  // Computing the byte width asserts on a type that isn't arithmetic, so both parse methods check
  // the type before they create this object.
  explicit PrimitiveElementParser(Type elementType)
      : elementType(elementType),
        byteWidth(PrimitiveArrayAttr::getElementByteWidth(elementType)) {}

  // Each successful call appends exactly one element, so the callers can use it directly as the
  // callback of a comma-separated list.
  ParseResult parseElement(AsmParser &parser) {
    if (isa<FloatType>(elementType)) {
      FloatAttr value;
      // Passing the element type makes the parser read the literal as a value of that type, so the
      // text needs no type after each number.
      if (parser.parseAttribute(value, elementType))
        return failure();
      append(value.getValue().bitcastToAPInt());
      return success();
    }

    // `true` and `false` are the integers 1 and 0 whatever the width; a
    // zero-width type keeps nothing of them and is refused afterwards.
    unsigned bitWidth = getElementBitWidth(elementType);
    if (succeeded(parser.parseOptionalKeyword("true"))) {
      // The truncation matters for zero-width integers, where the value 1 does not fit and APInt
      // would assert.
      append(APInt(bitWidth, 1, /*isSigned=*/false, /*implicitTrunc=*/true));
      return success();
    }
    if (succeeded(parser.parseOptionalKeyword("false"))) {
      append(APInt(bitWidth, 0));
      return success();
    }
    // Saved before the attempt, so that the error points at the place where the integer was
    // expected.
    SMLoc loc = parser.getCurrentLocation();
    APInt value;
    OptionalParseResult result = parser.parseOptionalInteger(value);
    if (!result.has_value())
      return parser.emitError(loc, "expected integer value");
    if (failed(*result))
      return failure();
    // The parser chooses the width of `value` from the literal. Sign extension lets a short
    // negative literal fill the element, so -1 becomes all ones in an i64. Truncation lets a
    // hexadecimal bit pattern through: 0xFF for an i8 keeps its low eight bits.
    append(value.sextOrTrunc(bitWidth));
    return success();
  }

  // The view points into this object's buffer, so it must be used before the next append and
  // before the parser goes out of scope.
  ArrayRef<uint8_t> getBytes() const { return bytes; }

private:
  void append(const APInt &value) {
    // The position is kept as an offset because resize may move the buffer; the pointer into it is
    // formed only afterwards.
    size_t offset = bytes.size();
    bytes.resize(offset + byteWidth);
    writeElement(value, byteWidth, bytes.data() + offset);
  }

  Type elementType;
  uint64_t byteWidth;
  SmallVector<uint8_t> bytes;
};

/// Writes the elements of either textual body.
class PrimitiveElementPrinter {
public:
  PrimitiveElementPrinter(Type elementType, ArrayRef<uint8_t> bytes)
      : elementType(elementType),
        byteWidth(PrimitiveArrayAttr::getElementByteWidth(elementType)),
        bytes(bytes) {}

  /// The elements separated by ", ".
  void printElements(AsmPrinter &printer) const {
    // A zero byte width has no elements to print and would divide by zero below.
    if (byteWidth == 0)
      return;
    llvm::interleaveComma(
        llvm::seq<uint64_t>(0, bytes.size() / byteWidth), printer,
        [&](uint64_t index) { printElement(printer, index); });
  }

private:
  void printElement(AsmPrinter &printer, uint64_t index) const {
    APInt bits = readElementAt(bytes.data(), index, elementType);
    if (auto floatType = dyn_cast<FloatType>(elementType)) {
      printer.printFloat(toFloat(floatType, bits));
      return;
    }
    auto integerType = dyn_cast<IntegerType>(elementType);
    // Covers single-bit integers of any signedness. PrimitiveElementParser reads these two words
    // back as 1 and 0.
    if (integerType && integerType.getWidth() == 1) {
      printer << (bits.isOne() ? "true" : "false");
      return;
    }
    // The pattern is printed unsigned at the element's full width, so a 256-bit -1 appears as 0x
    // and 64 F digits. When it is read back, truncation to the element width restores the same
    // bits.
    if (bits.getBitWidth() > kMaxDecimalElementBits) {
      printer << "0x" << llvm::toString(bits, 16, /*Signed=*/false);
      return;
    }
    // Index and signless integers print as signed, and only explicitly unsigned ones do not: the
    // byte FF prints as -1 for i8 and as 255 for ui8.
    bits.print(printer.getStream(),
               /*isSigned=*/!integerType || !integerType.isUnsigned());
  }

  Type elementType;
  uint64_t byteWidth;
  ArrayRef<uint8_t> bytes;
};

} // namespace

//===----------------------------------------------------------------------===//
// PrimitiveArrayAttr
//===----------------------------------------------------------------------===//

uint64_t PrimitiveArrayAttr::getElementByteWidth(Type elementType) {
  assert(isa<ArithmeticType>(elementType) &&
         "packed elements must be integers, index or floats");
  // An i1 takes 1 byte, an i12 takes 2 and an i0 takes none, so callers that divide by the result
  // must deal with 0.
  return llvm::divideCeil(getElementBitWidth(elementType), 8);
}

uint64_t PrimitiveArrayAttr::getStorageAlignment(Type elementType) {
  // An i24 occupies 3 bytes and is aligned to 4. The lower bound of 1 matters for zero-width
  // types, because PowerOf2Ceil(0) is 0 and that is no valid alignment.
  return llvm::PowerOf2Ceil(
      std::max<uint64_t>(getElementByteWidth(elementType), 1));
}

int64_t PrimitiveArrayAttr::getNumElements() const {
  uint64_t byteWidth = getElementByteWidth();
  // A zero byte width reports no elements instead of dividing by zero.
  return byteWidth == 0 ? 0 : getData().size() / byteWidth;
}

LogicalResult
PrimitiveArrayAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           ArrayRef<uint8_t> data, Type elementType) {
  // The order of the checks matters. The type, which may be null, is tested before its width is
  // computed, zero width before the modulo, and whole elements before checkPaddingBits steps
  // through the data.
  if (!isa_and_present<ArithmeticType>(elementType))
    return emitError() << "expected integer, index, or float element type";
  uint64_t byteWidth = getElementByteWidth(elementType);
  if (byteWidth == 0)
    return emitError() << "zero-width element type unsupported";
  if (failed(checkElementWidth(emitError, elementType)))
    return failure();
  // Seven bytes of i32 data are one element and 3 extra bytes; empty data passes as an array of no
  // elements.
  if (uint64_t extra = data.size() % byteWidth)
    return emitError() << "provided raw data has " << extra << " extra bytes";
  return checkPaddingBits(emitError, data, elementType);
}

// Reads `<i32: 1, 2>`, or `<i32>` for an empty array. The type comes first because it decides how
// each element is read and packed.
Attribute PrimitiveArrayAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  Type elementType;
  if (parser.parseType(elementType)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse Q_PrimitiveArrayAttr parameter "
                     "'elementType' which is to be a `Type`");
    return {};
  }
  SMLoc typeEndLoc = parser.getCurrentLocation();
  if (!isa<ArithmeticType>(elementType)) {
    parser.emitError(typeEndLoc,
                     "expected integer, index, or float element type");
    return {};
  }
  // PrimitiveArrayAttr::verify makes the same check, but only once every element has been read and
  // stored.
  if (failed(checkElementWidth([&] { return parser.emitError(typeEndLoc); },
                               elementType)))
    return {};
  PrimitiveElementParser elements(elementType);
  // Without a colon there are no elements. After a colon at least one must follow, which is why
  // print leaves the colon out for empty data.
  if (succeeded(parser.parseOptionalColon()) &&
      parser.parseCommaSeparatedList(
          [&] { return elements.parseElement(parser); }))
    return {};
  if (parser.parseGreater())
    return {};
  // getChecked runs verify and reports at the start of the attribute. This is where zero-width
  // types are refused, as neither check above stops them.
  return parser.getChecked<PrimitiveArrayAttr>(loc, elements.getBytes(),
                                               elementType);
}

void PrimitiveArrayAttr::print(AsmPrinter &printer) const {
  printer << '<' << getElementType();
  if (!getData().empty()) {
    printer << ": ";
    PrimitiveElementPrinter(getElementType(), getData()).printElements(printer);
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// ArrayElementsAttr
//===----------------------------------------------------------------------===//

ArrayElementsAttr ArrayElementsAttr::get(ArrayRef<uint8_t> data,
                                         ShapedType type) {
  // The packed data takes its element type from `type`, so the comparison of element types in
  // verify holds for attributes built this way.
  return get(type.getContext(),
             PrimitiveArrayAttr::get(data, type.getElementType()), type);
}

LogicalResult
ArrayElementsAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          PrimitiveArrayAttr data, ShapedType type) {
  if (!type)
    return emitError() << "expected a shaped type";
  if (!data)
    return emitError() << "expected packed element data";
  // Must come before the count: MLIR marks a dynamic dimension with a negative value, which would
  // make the product meaningless.
  if (!type.hasStaticShape())
    return emitError() << "shaped type must have static shape";
  // The bytes are decoded with the shaped type's element type; data packed
  // for another type would be misread.
  if (data.getElementType() != type.getElementType())
    return emitError() << "element type " << data.getElementType()
                       << " of the data differs from element type "
                       << type.getElementType() << " of the shaped type";
  std::optional<int64_t> count = getElementCount(type.getShape());
  if (!count)
    return emitError() << "shaped type " << type
                       << " has more elements than a 64-bit count holds";
  int64_t arrayCount = data.getNumElements();
  // A 2x3 shape needs exactly 6 elements, a shape without dimensions needs 1, and one with a 0
  // dimension needs an empty array. A single value is not repeated to fill the shape.
  if (*count != arrayCount)
    return emitError() << "attribute type indicates " << *count
                       << " elements, but array has " << arrayCount;
  return success();
}

Attribute ArrayElementsAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The body holds only the elements, as in `<1, 2, 3>`, so the type must be handed in by the
  // caller; without it there is no way to know how to pack them.
  auto shapedType = dyn_cast_if_present<ShapedType>(type);
  if (!shapedType) {
    parser.emitError(loc, "expected a shaped type");
    return {};
  }
  Type elementType = shapedType.getElementType();
  if (!isa<ArithmeticType>(elementType)) {
    parser.emitError(loc, "expected integer, index, or float element type");
    return {};
  }
  if (failed(checkElementWidth([&] { return parser.emitError(loc); },
                               elementType)))
    return {};

  PrimitiveElementParser elements(elementType);
  if (parser.parseLess())
    return {};
  // The closing bracket is tried first because a comma-separated list needs at least one element,
  // and `<>` is the valid form for shapes that hold none.
  if (failed(parser.parseOptionalGreater()) &&
      (parser.parseCommaSeparatedList(
           [&] { return elements.parseElement(parser); }) ||
       parser.parseGreater()))
    return {};

  SMLoc endLoc = parser.getCurrentLocation();
  // The attribute is built in two checked steps. The first verifies the bytes against the element
  // type, the second the number of elements against the shape.
  auto data = parser.getChecked<PrimitiveArrayAttr>(endLoc, elements.getBytes(),
                                                    elementType);
  // The failure has already been reported; going on with null data would add a second error from
  // ArrayElementsAttr::verify.
  if (!data)
    return {};
  return parser.getChecked<ArrayElementsAttr>(endLoc, parser.getContext(), data,
                                              shapedType);
}

void ArrayElementsAttr::print(AsmPrinter &printer) const {
  printer << '<';
  PrimitiveElementPrinter(getType().getElementType(), getRawData())
      .printElements(printer);
  printer << '>';
}

AlignedBytesType ArrayElementsAttr::getAlignedBytesType() const {
  // A shaped type that is itself an AlignedBytesType states its own size and alignment, so it is
  // returned unchanged instead of being recomputed from the element type.
  if (auto bytesType = dyn_cast<AlignedBytesType>(getType()))
    return bytesType;
  Type elementType = getType().getElementType();
  // The size is the packed size without trailing padding: three i24 elements give 9 bytes at an
  // alignment of 4.
  return AlignedBytesType::get(
      getContext(),
      PrimitiveArrayAttr::getElementByteWidth(elementType) * getNumElements(),
      PrimitiveArrayAttr::getStorageAlignment(elementType));
}

FailureOr<Q::detail::AttrIterator>
ArrayElementsAttr::try_value_begin_impl(OverloadToken<Attribute>) const {
  // The iterator gets only the raw bytes, a position and the element type; an attribute is created
  // for an element when it is dereferenced.
  return Q::detail::AttrIterator(getRawData().data(), 0,
                                 getType().getElementType());
}

template <> Attribute Q::detail::AttrIterator::operator*() const {
  APInt bits = readElementAt(data, index, elementType);
  if (auto floatType = dyn_cast<FloatType>(elementType))
    return FloatAttr::get(elementType, toFloat(floatType, bits));
  // IntegerAttr requires a value of exactly the type's width, and 64 bits for index, which is what
  // readElementAt returns.
  return IntegerAttr::get(elementType, bits);
}

//===----------------------------------------------------------------------===//
// Typed views
//===----------------------------------------------------------------------===//

namespace {

/// Packs `count` values, the i-th given by `valueAt`, into a dense array of
/// `type`. Each value supplies at least one bit of every byte it fills.
ArrayElementsAttr packValues(ShapedType type, size_t count,
                             function_ref<APInt(size_t)> valueAt) {
  unsigned bitWidth = getElementBitWidth(type.getElementType());
  uint64_t byteWidth = llvm::divideCeil(bitWidth, 8);
  // `count` is not compared with the shape here; ArrayElementsAttr::verify holds the rule that the
  // two must agree.
  SmallVector<uint8_t> bytes(count * byteWidth, 0);
  for (size_t i = 0; i < count; ++i) {
    APInt value = valueAt(i);
    // An i12 element fills 2 bytes, so a value needs at least 9 bits: 9 + 7 reaches 16, while 8 +
    // 7 does not. Values that pass but are narrower than the element are zero-extended, not
    // sign-extended.
    assert(value.getBitWidth() + 7 >= byteWidth * 8 &&
           "value is narrower than its element");
    // Bits above the element's width must stay zero in the stored bytes.
    writeElement(value.zextOrTrunc(bitWidth), byteWidth,
                 bytes.data() + i * byteWidth);
  }
  return ArrayElementsAttr::get(bytes, type);
}

} // namespace

IntArrayElementsAttr IntArrayElementsAttr::get(ShapedType type,
                                               ArrayRef<APInt> values) {
  assert(isa<IntegerType>(type.getElementType()) &&
         "expected an integer element type");
  return cast<IntArrayElementsAttr>(
      packValues(type, values.size(), [&](size_t i) { return values[i]; }));
}

IntArrayElementsAttr IntArrayElementsAttr::get(ShapedType type,
                                               ArrayRef<APSInt> values) {
  assert(isa<IntegerType>(type.getElementType()) &&
         "expected an integer element type");
  // The explicit APInt return type drops the signedness flag of each APSInt. Only the bits are
  // stored, and the element type alone decides how they are printed.
  return cast<IntArrayElementsAttr>(packValues(
      type, values.size(), [&](size_t i) -> APInt { return values[i]; }));
}

template <>
IntArrayElementsAttr
IntArrayElementsAttr::get<char>(MLIRContext *context, ArrayRef<char> values,
                                IntegerType::SignednessSemantics signedness) {
  auto type = ArrayType::get(static_cast<int64_t>(values.size()),
                             IntegerType::get(context, 8, signedness));
  // Eight-bit elements take one byte each and have no byte order or padding, so the characters can
  // serve as the packed data without going through packValues. No terminator is added.
  ArrayRef<uint8_t> bytes(reinterpret_cast<const uint8_t *>(values.data()),
                          values.size());
  return cast<IntArrayElementsAttr>(ArrayElementsAttr::get(bytes, type));
}

template <>
APInt Q::detail::ElementIterator<APInt, IntegerType>::operator*() const {
  return readElementAt(data, index, elementType);
}

FloatArrayElementsAttr FloatArrayElementsAttr::get(ShapedType type,
                                                   ArrayRef<APFloat> values) {
  assert(isa<FloatType>(type.getElementType()) &&
         "expected a float element type");
  // Stores the bit pattern, so the values should already have the semantics of the element type:
  // 1.0 as f16 is 0x3C00 and is stored as 00 3C.
  return cast<FloatArrayElementsAttr>(
      packValues(type, values.size(),
                 [&](size_t i) { return values[i].bitcastToAPInt(); }));
}

template <>
APFloat Q::detail::ElementIterator<APFloat, FloatType>::operator*() const {
  // Reverses the packing in FloatArrayElementsAttr::get: the bytes become an integer of the type's
  // width, which is then reinterpreted as a float.
  return toFloat(elementType, readElementAt(data, index, elementType));
}

IndexArrayElementsAttr IndexArrayElementsAttr::get(ShapedType type,
                                                   ArrayRef<int64_t> values) {
  assert(isa<IndexType>(type.getElementType()) &&
         "expected the index element type");
  // Index elements are always 8 bytes, so the words are written directly. The explicit
  // little-endian write keeps the layout that readElement expects on any host: 258 is stored as 02
  // 01 and six zero bytes.
  SmallVector<uint8_t> bytes(values.size() * sizeof(int64_t));
  for (auto [i, value] : llvm::enumerate(values))
    llvm::support::endian::write64le(bytes.data() + i * sizeof(int64_t), value);
  return cast<IndexArrayElementsAttr>(ArrayElementsAttr::get(bytes, type));
}

bool IndexArrayElementsAttr::classof(Attribute attr) {
  // The view has no storage of its own; it is an ArrayElementsAttr whose element type is index, so
  // that is what a cast has to test.
  auto array = dyn_cast<ArrayElementsAttr>(attr);
  return array && isa<IndexType>(array.getType().getElementType());
}

IndexArrayElementsAttr::Iterator IndexArrayElementsAttr::begin() const {
  return Iterator(getRawData().data(), 0, IndexType::get(getContext()));
}

IndexArrayElementsAttr::Iterator IndexArrayElementsAttr::end() const {
  // The end is the position one past the last element over the same bytes, so an empty array has
  // equal begin and end positions.
  return Iterator(getRawData().data(), getNumElements(),
                  IndexType::get(getContext()));
}

template <>
int64_t Q::detail::ElementIterator<int64_t, IndexType>::operator*() const {
  // The fixed stride matches the 64-bit width of index and the write in
  // IndexArrayElementsAttr::get. The unsigned word is converted to int64_t, so a stored -1 comes
  // back as -1.
  return llvm::support::endian::read64le(data + index * sizeof(int64_t));
}
