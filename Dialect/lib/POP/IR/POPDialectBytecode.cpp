//===- POPDialectBytecode.cpp - Bytecode of pop --------------------------===//
//
// One table of entry codes for the attributes and one for the types. The
// codes are a stored format, fixed independently of the registration order.
// Every field read from the file is checked before it is used: enumerators
// must name a case, integer widths must be canonical and fit the bytes that
// follow, and attributes with invariants are built with `getChecked`.
//
//===----------------------------------------------------------------------===//

#include "POPDialectBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "IR/Support/BytecodeEntryTable.h"
#include "IR/Support/BytecodeReading.h"

#include "llvm/ADT/APInt.h"
#include "llvm/Support/MathExtras.h"

#include <memory>

using mlir::Attribute;
using mlir::failure;
using mlir::FailureOr;
using mlir::LogicalResult;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Reader = mlir::DialectBytecodeReader;
using Writer = mlir::DialectBytecodeWriter;
using namespace Q::BROX::POP;

namespace {

//===----------------------------------------------------------------------===//
// Fields
//===----------------------------------------------------------------------===//

/// An enumerator: a varint that must name a case of the enumeration.
template <typename AttrT, typename EnumT,
          std::optional<EnumT> (*Symbolize)(uint32_t)>
Attribute readEnum(Reader &reader) {
  // The stored number is a varint of up to 64 bits while `Symbolize` takes 32, so a value too
  // large for `raw` is reported by the callback instead of being cut down to a number that might
  // name a case.
  uint32_t raw;
  if (failed(Q::readNarrowVarInt(reader, raw, [&](uint64_t value) {
        return reader.emitError()
               << "enumerator of " << AttrT::name << " out of range: " << value;
      })))
    return {};
  std::optional<EnumT> value = Symbolize(raw);
  if (!value) {
    reader.emitError() << "invalid " << AttrT::name << " value: " << raw;
    // A null attribute is how the readers here signal failure. The error is emitted first, so the
    // caller only has to pass the null on.
    return {};
  }
  return AttrT::get(reader.getContext(), *value);
}

// Stores the enumerator's numeric value, which makes those numbers part of the file format.
// Renumbering a case in its definition would make files already written read back as another case
// or fail in `readEnum`.
template <typename AttrT> void writeEnum(AttrT attr, Writer &writer) {
  writer.writeVarInt(static_cast<uint32_t>(attr.getValue()));
}

/// The payload of an n-bit integer in the encoding of MLIR's
/// `writeAPIntWithKnownWidth`, read here so that damage is reported: MLIR's
/// reader asserts on bits above the width and sizes its words by the stored
/// count before reading one.
FailureOr<llvm::APInt> readKnownWidth(Reader &reader, unsigned width) {
  // Reports and fails in one step, so each of the three width ranges below can end with a single
  // `return bitsAbove()`. The failure converts to the `FailureOr` result.
  auto bitsAbove = [&] {
    reader.emitError() << "integer literal has bits above its width " << width;
    return failure();
  };
  // Widths up to 8 are stored as one raw byte, not as a varint. The byte may carry bits the width
  // has no room for: at width 3, byte 5 (binary 101) is accepted, while byte 9 (binary 1001)
  // leaves 1 after the shift and is refused.
  if (width <= 8) {
    FailureOr<uint64_t> byte = Q::readFlagByte(reader);
    if (failed(byte))
      return failure();
    if (width < 8 && (*byte >> width) != 0)
      return bitsAbove();
    return llvm::APInt(width, *byte);
  }
  // Widths from 9 to 64 take one signed varint. The writer stores the bits zero-extended, so a
  // 12-bit -1 arrives as 4095 and passes, since 4095 >> 12 is 0. A sign-extended -1 has its upper
  // bits set and is refused.
  if (width <= 64) {
    // Kept unsigned so that the right shift below brings in zeros; the cast only lets the signed
    // reader fill the same 64 bits.
    uint64_t word;
    if (failed(reader.readSignedVarInt(reinterpret_cast<int64_t &>(word))))
      return failure();
    // The width test comes first because shifting a 64-bit word by 64 is undefined. At width 64
    // every bit of the word belongs to the value, so there is nothing to check.
    if (width < 64 && (word >> width) != 0)
      return bitsAbove();
    return llvm::APInt(width, word);
  }
  // Wider values store a count of words and then the words, least significant first. The writer
  // leaves out high words that are zero, so the count can be lower than the width alone suggests.
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return failure();
  // A canonical value of this width sets a bit in its last word or the one
  // before, so its words, each at least one byte, bound the width by the
  // bytes that follow before anything of that width is allocated.
  uint64_t words = llvm::divideCeil(width, 64);
  // The top two bits of a canonical value differ, so the highest set bit is the top one or the one
  // below it. At width 65 these are bits 64 and 63, which lie in different words: one or two words
  // are possible. At width 66 they are bits 65 and 64, both in the second word, so two words are
  // required.
  uint64_t fewest = llvm::divideCeil(width - 1, 64);
  // This must precede the construction of the `APInt`, whose allocation depends on the width and
  // not on the count. For example, width 130 needs exactly 3 words, so a count of 2 or 4 stops
  // here.
  if (count < fewest || count > words) {
    reader.emitError() << "integer literal of width " << width << " with "
                       << count << " words";
    return failure();
  }
  // Grows as words arrive and reserves nothing from `count`, so a large count with too few bytes
  // behind it fails in the loop before much memory is used.
  llvm::SmallVector<uint64_t> read;
  for (uint64_t i = 0; i < count; ++i) {
    int64_t word;
    if (failed(reader.readSignedVarInt(word)))
      return failure();
    read.push_back(static_cast<uint64_t>(word));
  }
  // Number of bits used in the last word, or 0 when the width is a multiple of 64 and that word is
  // full. The check applies only if the last word was stored; with fewer words, each one lies
  // wholly below the width. At width 65 with two words, the last may be 0 or 1, and 2 is refused.
  // `read.back()` is valid because `fewest` is at least 1 for widths above 64.
  unsigned topBits = width % 64;
  if (count == words && topBits != 0 && (read.back() >> topBits) != 0)
    return bitsAbove();
  // Words that were left out become zero. A value that would fit a smaller width can still get
  // this far, for example width 65 with a single word of 1; `readIPIntBits` turns it down.
  return llvm::APInt(width, read);
}

/// The value of an integer of `width` bits, which must be its canonical
/// width.
FailureOr<Q::IPInt> readIPIntBits(Reader &reader, uint64_t width) {
  // Checked on the 64-bit value, before the call below narrows it to `unsigned`. Without the upper
  // limit, a stored width of 2^32 + 8 would be read as width 8 and the reader would lose its place
  // in the data. Zero has no payload form, so it is refused too.
  if (width == 0 || width > std::numeric_limits<unsigned>::max()) {
    reader.emitError() << "invalid integer literal width " << width;
    return failure();
  }
  FailureOr<llvm::APInt> bits = readKnownWidth(reader, width);
  if (failed(bits))
    return failure();
  Q::IPInt value(*bits);
  // The width is compared after the `IPInt` is built, so a literal stored with another width than
  // the one `IPInt` gives it is an error and not a silent change of width.
  if (value.getBitWidth() != width) {
    reader.emitError() << "integer literal of width " << width
                       << " is not in its shortest form";
    return failure();
  }
  return value;
}

// The plain form: a varint width, then the payload. Used where the integer must be present, for
// integer literals and for the denominator of a float literal. `writeIPInt` is its counterpart.
FailureOr<Q::IPInt> readIPInt(Reader &reader) {
  uint64_t width;
  if (failed(reader.readVarInt(width)))
    return failure();
  return readIPIntBits(reader, width);
}

// The width has to go first because the payload does not record it, and the reader chooses between
// the byte, single varint and word list forms by it.
void writeIPInt(const Q::IPInt &value, Writer &writer) {
  writer.writeVarInt(value.getBitWidth());
  writer.writeAPIntWithKnownWidth(value.getAPInt());
}

/// Absent, or present with its value. Writers write only 0 or an odd
/// marker.
FailureOr<std::optional<Q::IPInt>> readOptionalIPInt(Reader &reader) {
  uint64_t marker;
  if (failed(reader.readVarInt(marker)))
    return failure();
  // Presence and width share one varint: 0 means absent, and 2 * width + 1 means present. A width
  // of 5 is stored as 11, and 11 / 2 gives 5 back. Marker 1 would mean width 0, which
  // `readIPIntBits` refuses.
  if (marker == 0)
    return std::optional<Q::IPInt>();
  if (marker % 2 == 0) {
    reader.emitError() << "invalid optional integer marker " << marker;
    return failure();
  }
  FailureOr<Q::IPInt> value = readIPIntBits(reader, marker / 2);
  if (failed(value))
    return failure();
  return std::optional<Q::IPInt>(std::move(*value));
}

// Must stay in step with `readOptionalIPInt`. An absent value is the single marker 0 with no
// payload after it.
void writeOptionalIPInt(const std::optional<Q::IPInt> &value, Writer &writer) {
  if (!value) {
    writer.writeVarInt(0);
    return;
  }
  // Widened to 64 bits before doubling, so that a width of 2^31 or more does not wrap around in
  // 32-bit arithmetic.
  writer.writeVarInt(uint64_t(value->getBitWidth()) * 2 + 1);
  writer.writeAPIntWithKnownWidth(value->getAPInt());
}

// Adapts the reader to the callable that `getChecked` expects, so that a failed verification is
// reported as an error of the bytecode file. The lambda holds the reader by reference and must not
// outlive it.
auto emitterOf(Reader &reader) {
  return [&reader] { return reader.emitError(); };
}

//===----------------------------------------------------------------------===//
// Value attributes
//===----------------------------------------------------------------------===//

Attribute readUnionAttr(Reader &reader) {
  // The declared types matter: the typed `readAttribute` and `readType` overloads fail if the
  // entry in the file is of another kind, so `type` is a `UnionType` once both reads succeed.
  TypedAttr value;
  UnionType type;
  if (failed(reader.readAttribute(value)) || failed(reader.readType(type)))
    return {};
  // `getChecked` runs the attribute's verifier and returns null with a diagnostic on failure,
  // where `get` would assert on the same input in a debug build.
  return UnionAttr::getChecked(emitterOf(reader), value, type);
}

// Fields carry no tags in the file, so their order here is the only thing that tells the reader
// which is which. This holds for every writer and reader pair below.
void writeUnionAttr(UnionAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValue());
  writer.writeType(attr.getType());
}

Attribute readArrayAttr(Reader &reader) {
  llvm::SmallVector<TypedAttr> values;
  ArrayType type;
  if (failed(Q::readAttributeList(reader, values)) ||
      failed(reader.readType(type)))
    return {};
  return Q::BROX::POP::ArrayAttr::getChecked(emitterOf(reader), values, type);
}

void writeArrayAttr(Q::BROX::POP::ArrayAttr attr, Writer &writer) {
  // `writeList` puts the element count ahead of the elements, so an empty array is just a zero
  // count followed by the type.
  writer.writeList(attr.getValues(),
                   [&](TypedAttr value) { writer.writeAttribute(value); });
  writer.writeType(attr.getType());
}

Attribute readIntLiteralAttr(Reader &reader) {
  FailureOr<Q::IPInt> value = readIPInt(reader);
  if (failed(value))
    return {};
  return IntLiteralAttr::get(reader.getContext(), *value);
}

void writeIntLiteralAttr(IntLiteralAttr attr, Writer &writer) {
  writeIPInt(attr.getValue(), writer);
}

Attribute readFloatLiteralAttr(Reader &reader) {
  // The kind comes first because it decides what may follow: a normal literal has a numerator and
  // a denominator, and any other kind has only the absent marker.
  FloatLiteralSpecialValuesAttr special;
  if (failed(reader.readAttribute(special)))
    return {};
  FailureOr<std::optional<Q::IPInt>> numerator = readOptionalIPInt(reader);
  if (failed(numerator))
    return {};
  bool isNormal = special.getValue() == FloatLiteralSpecialValues::normal;
  // The kind and the presence of a numerator state the same fact twice, so they must agree. Past
  // this point `isNormal` also guarantees that `**numerator` can be dereferenced.
  if (isNormal != numerator->has_value()) {
    reader.emitError() << (isNormal ? "normal float literal without a value"
                                    : "float literal of a special kind with "
                                      "a value");
    return {};
  }
  // Returns before the denominator is read, since the writer emits none for special kinds. Reading
  // one here would consume bytes of whatever follows.
  if (!isNormal)
    return FloatLiteralAttr::get(reader.getContext(), special, std::nullopt);
  FailureOr<Q::IPInt> denominator = readIPInt(reader);
  if (failed(denominator))
    return {};
  // Tested before the `IPRational` is built, because a ratio with denominator zero has no value.
  if (denominator->isZero()) {
    reader.emitError() << "float literal with a zero denominator";
    return {};
  }
  return FloatLiteralAttr::get(reader.getContext(),
                               Q::IPRational(**numerator, *denominator));
}

void writeFloatLiteralAttr(FloatLiteralAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getSpecial());
  std::optional<Q::IPRational> rational = attr.getRational();
  // Writes the absent marker and stops, leaving out the denominator. The reader accepts the result
  // only if the kind is not `normal`, so an attribute must have a rational exactly when its kind
  // is `normal`.
  if (!rational) {
    writeOptionalIPInt(std::nullopt, writer);
    return;
  }
  writeOptionalIPInt(rational->getNumerator(), writer);
  writeIPInt(rational->getDenominator(), writer);
}

Attribute readVariadicToArrayAttr(Reader &reader) {
  TypedAttr variadic;
  if (failed(reader.readAttribute(variadic)))
    return {};
  // The result type is not stored; the attribute is rebuilt from its operand alone.
  return VariadicToArrayAttr::getChecked(emitterOf(reader), variadic);
}

void writeVariadicToArrayAttr(VariadicToArrayAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getVariadic());
}

Attribute readIntLiteralConvertAttr(Reader &reader) {
  // The type precedes the operand here and in `readFloatLiteralConvertAttr`, the reverse of
  // `readCastAttr`. Keep each order as it is, since stored files depend on it.
  Type type;
  TypedAttr input;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(input)))
    return {};
  return IntLiteralConvertAttr::get(reader.getContext(), type, input);
}

void writeIntLiteralConvertAttr(IntLiteralConvertAttr attr, Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getInput());
}

/// `lhs`, `rhs`, then the operator.
template <typename AttrT, typename OperT> Attribute readBinary(Reader &reader) {
  // `OperT` is the attribute kind of the operator, so an operator meant for float literals fails
  // to read in an integer literal operation, and the other way round.
  TypedAttr lhs, rhs;
  OperT oper;
  if (failed(reader.readAttribute(lhs)) || failed(reader.readAttribute(rhs)) ||
      failed(reader.readAttribute(oper)))
    return {};
  return AttrT::get(reader.getContext(), lhs, rhs, oper);
}

template <typename AttrT> void writeBinary(AttrT attr, Writer &writer) {
  writer.writeAttribute(attr.getLhs());
  writer.writeAttribute(attr.getRhs());
  writer.writeAttribute(attr.getOper());
}

/// The predicate, then `lhs` and `rhs`.
template <typename AttrT, typename PredT>
Attribute readComparison(Reader &reader) {
  // The predicate leads, unlike the operator in `readBinary`, which comes last. The two templates
  // are therefore not interchangeable although both read three attributes.
  PredT pred;
  TypedAttr lhs, rhs;
  if (failed(reader.readAttribute(pred)) || failed(reader.readAttribute(lhs)) ||
      failed(reader.readAttribute(rhs)))
    return {};
  return AttrT::get(reader.getContext(), pred, lhs, rhs);
}

template <typename AttrT> void writeComparison(AttrT attr, Writer &writer) {
  writer.writeAttribute(attr.getPred());
  writer.writeAttribute(attr.getLhs());
  writer.writeAttribute(attr.getRhs());
}

Attribute readFloatLiteralIsaAttr(Reader &reader) {
  FloatLiteralSpecialValuesAttr kind;
  TypedAttr input;
  if (failed(reader.readAttribute(kind)) || failed(reader.readAttribute(input)))
    return {};
  return FloatLiteralIsaAttr::get(reader.getContext(), kind, input);
}

void writeFloatLiteralIsaAttr(FloatLiteralIsaAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getKind());
  writer.writeAttribute(attr.getInput());
}

/// One operand, `input`.
template <typename AttrT> Attribute readUnaryInput(Reader &reader) {
  TypedAttr input;
  if (failed(reader.readAttribute(input)))
    return {};
  return AttrT::get(reader.getContext(), input);
}

template <typename AttrT> void writeUnaryInput(AttrT attr, Writer &writer) {
  writer.writeAttribute(attr.getInput());
}

Attribute readFloatLiteralConvertAttr(Reader &reader) {
  Type type;
  TypedAttr input;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(input)))
    return {};
  return FloatLiteralConvertAttr::get(reader.getContext(), type, input);
}

void writeFloatLiteralConvertAttr(FloatLiteralConvertAttr attr,
                                  Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getInput());
}

/// The string attributes check their operands: a direct builder of a value
/// from the file would otherwise take any operand.
Attribute readStringSizeAttr(Reader &reader) {
  TypedAttr str;
  if (failed(reader.readAttribute(str)))
    return {};
  // This builder takes the context explicitly, ahead of the operand, so the generic
  // `readCheckedUnary` does not fit and the attribute has its own reader.
  return StringSizeAttr::getChecked(emitterOf(reader), reader.getContext(),
                                    str);
}

void writeStringSizeAttr(StringSizeAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getStr());
}

Attribute readStringConcatAttr(Reader &reader) {
  TypedAttr lhs, rhs;
  if (failed(reader.readAttribute(lhs)) || failed(reader.readAttribute(rhs)))
    return {};
  return StringConcatAttr::getChecked(emitterOf(reader), reader.getContext(),
                                      lhs, rhs);
}

// Pairs with two different readers, `readStringConcatAttr` and `readCheckedBinary`. Both expect
// `lhs` first, so a change of order here has to be made in both.
template <typename AttrT> void writeLhsRhs(AttrT attr, Writer &writer) {
  writer.writeAttribute(attr.getLhs());
  writer.writeAttribute(attr.getRhs());
}

Attribute readCastAttr(Reader &reader) {
  TypedAttr arg;
  Type type;
  if (failed(reader.readAttribute(arg)) || failed(reader.readType(type)))
    return {};
  // The target type is stored because the operand alone does not determine it; the verifier sees
  // both together.
  return CastAttr::getChecked(emitterOf(reader), arg, type);
}

void writeCastAttr(CastAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getArg());
  writer.writeType(attr.getType());
}

/// One operand, read with the verifying builder.
template <typename AttrT, TypedAttr (AttrT::*Get)() const>
Attribute readCheckedUnary(Reader &reader) {
  TypedAttr operand;
  if (failed(reader.readAttribute(operand)))
    return {};
  return AttrT::getChecked(emitterOf(reader), operand);
}

template <typename AttrT, TypedAttr (AttrT::*Get)() const>
void writeUnary(AttrT attr, Writer &writer) {
  // The accessor is a template argument because its name varies: the dtype conversions use
  // `getValue` and the SIMD operations use `getOperand`.
  writer.writeAttribute((attr.*Get)());
}

/// Two operands, read with the verifying builder.
template <typename AttrT> Attribute readCheckedBinary(Reader &reader) {
  // The operands go to the builder in file order. That order is `lhs`, `rhs` for `SIMDSubAttr` and
  // value, shift amount for the two shifts, matching `writeLhsRhs` and `writeValShft`.
  TypedAttr first, second;
  if (failed(reader.readAttribute(first)) ||
      failed(reader.readAttribute(second)))
    return {};
  return AttrT::getChecked(emitterOf(reader), first, second);
}

template <typename AttrT> void writeValShft(AttrT attr, Writer &writer) {
  writer.writeAttribute(attr.getVal());
  writer.writeAttribute(attr.getShft());
}

template <typename AttrT> Attribute readReduction(Reader &reader) {
  TypedAttr vector;
  // Declared as `SIMDType`, so any other type in the file fails in `readType` and does not reach
  // the builder.
  Q::BROX::SIMDType type;
  if (failed(reader.readAttribute(vector)) || failed(reader.readType(type)))
    return {};
  return AttrT::getChecked(emitterOf(reader), vector, type);
}

template <typename AttrT> void writeReduction(AttrT attr, Writer &writer) {
  writer.writeAttribute(attr.getVector());
  writer.writeType(attr.getType());
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

Type readArrayType(Reader &reader) {
  TypedAttr size;
  Type elementType;
  if (failed(reader.readAttribute(size)) ||
      failed(reader.readType(elementType)))
    return {};
  // The size is an attribute and not a plain number, so it is read like any other operand and left
  // to the verifier to accept or refuse.
  return ArrayType::getChecked(emitterOf(reader), reader.getContext(), size,
                               elementType);
}

void writeArrayType(ArrayType type, Writer &writer) {
  writer.writeAttribute(type.getSize());
  writer.writeType(type.getElementType());
}

Type readUnionType(Reader &reader) {
  TypedAttr variadic;
  if (failed(reader.readAttribute(variadic)))
    return {};
  return UnionType::getChecked(emitterOf(reader), reader.getContext(),
                               variadic);
}

void writeUnionType(UnionType type, Writer &writer) {
  writer.writeAttribute(type.getVariadic());
}

// The entry code says everything about such a type, so no bytes are read. It pairs with
// `writeNoFields`; a field added to one side must be added to the other.
template <typename TypeT> Type readParameterless(Reader &reader) {
  return TypeT::get(reader.getContext());
}

//===----------------------------------------------------------------------===//
// Tables
//===----------------------------------------------------------------------===//

constexpr size_t kNumAttributeCodes = 39;
// One more than the highest type code, as the attribute count is for codes 0 to 38. A new entry
// takes the next number, 39 for attributes or 4 for types, and raises the matching count.
constexpr size_t kNumTypeCodes = 4;

using Q::entryKind;
using Q::writeNoFields;

// The number in parentheses is the code stored in the file. The arrays group entries by the
// readers they use, so codes are not consecutive within one: this array holds 0 to 2, 5 to 9 and
// 38. Entries may move between arrays, but their codes must not change.
const Q::EntryKind<Attribute> kEnumKinds[] = {
    entryKind<
        AtomicOrderingAttr,
        readEnum<AtomicOrderingAttr, AtomicOrdering, symbolizeAtomicOrdering>,
        writeEnum<AtomicOrderingAttr>>(0),
    entryKind<AtomicBinOpAttr,
              readEnum<AtomicBinOpAttr, AtomicBinOp, symbolizeAtomicBinOp>,
              writeEnum<AtomicBinOpAttr>>(1),
    entryKind<
        FastmathFlagsAttr,
        readEnum<FastmathFlagsAttr, FastmathFlags, symbolizeFastmathFlags>,
        writeEnum<FastmathFlagsAttr>>(2),
    entryKind<IntLiteralCmpPredAttr,
              readEnum<IntLiteralCmpPredAttr, IntLiteralCmpPred,
                       symbolizeIntLiteralCmpPred>,
              writeEnum<IntLiteralCmpPredAttr>>(5),
    entryKind<IntLiteralBinKindAttr,
              readEnum<IntLiteralBinKindAttr, IntLiteralBinKind,
                       symbolizeIntLiteralBinKind>,
              writeEnum<IntLiteralBinKindAttr>>(6),
    entryKind<FloatLiteralSpecialValuesAttr,
              readEnum<FloatLiteralSpecialValuesAttr, FloatLiteralSpecialValues,
                       symbolizeFloatLiteralSpecialValues>,
              writeEnum<FloatLiteralSpecialValuesAttr>>(7),
    entryKind<FloatLiteralCmpPredAttr,
              readEnum<FloatLiteralCmpPredAttr, FloatLiteralCmpPred,
                       symbolizeFloatLiteralCmpPred>,
              writeEnum<FloatLiteralCmpPredAttr>>(8),
    entryKind<FloatLiteralBinKindAttr,
              readEnum<FloatLiteralBinKindAttr, FloatLiteralBinKind,
                       symbolizeFloatLiteralBinKind>,
              writeEnum<FloatLiteralBinKindAttr>>(9),
    entryKind<GlobalAllocAddressSpaceAttr,
              readEnum<GlobalAllocAddressSpaceAttr, GlobalAllocAddressSpace,
                       symbolizeGlobalAllocAddressSpace>,
              writeEnum<GlobalAllocAddressSpaceAttr>>(38),
};

const Q::EntryKind<Attribute> kAggregateKinds[] = {
    entryKind<UnionAttr, readUnionAttr, writeUnionAttr>(3),
    entryKind<Q::BROX::POP::ArrayAttr, readArrayAttr, writeArrayAttr>(4),
    entryKind<VariadicToArrayAttr, readVariadicToArrayAttr,
              writeVariadicToArrayAttr>(26),
};

const Q::EntryKind<Attribute> kLiteralKinds[] = {
    entryKind<IntLiteralAttr, readIntLiteralAttr, writeIntLiteralAttr>(10),
    entryKind<FloatLiteralAttr, readFloatLiteralAttr, writeFloatLiteralAttr>(
        11),
    entryKind<IntLiteralConvertAttr, readIntLiteralConvertAttr,
              writeIntLiteralConvertAttr>(27),
    entryKind<IntLiteralBinAttr,
              readBinary<IntLiteralBinAttr, IntLiteralBinKindAttr>,
              writeBinary<IntLiteralBinAttr>>(28),
    entryKind<IntLiteralCmpAttr,
              readComparison<IntLiteralCmpAttr, IntLiteralCmpPredAttr>,
              writeComparison<IntLiteralCmpAttr>>(29),
    entryKind<FloatLiteralIsaAttr, readFloatLiteralIsaAttr,
              writeFloatLiteralIsaAttr>(30),
    entryKind<FloatLiteralConvertAttr, readFloatLiteralConvertAttr,
              writeFloatLiteralConvertAttr>(31),
    entryKind<IntToFloatLiteralAttr, readUnaryInput<IntToFloatLiteralAttr>,
              writeUnaryInput<IntToFloatLiteralAttr>>(32),
    entryKind<FloatToIntLiteralAttr, readUnaryInput<FloatToIntLiteralAttr>,
              writeUnaryInput<FloatToIntLiteralAttr>>(33),
    entryKind<FloatLiteralBinAttr,
              readBinary<FloatLiteralBinAttr, FloatLiteralBinKindAttr>,
              writeBinary<FloatLiteralBinAttr>>(34),
    entryKind<FloatLiteralCmpAttr,
              readComparison<FloatLiteralCmpAttr, FloatLiteralCmpPredAttr>,
              writeComparison<FloatLiteralCmpAttr>>(35),
};

// The two dtype attributes name their getter for both reader and writer so that each entry shows
// which operand is stored.
const Q::EntryKind<Attribute> kConversionKinds[] = {
    entryKind<CastAttr, readCastAttr, writeCastAttr>(15),
    entryKind<DTypeToUI8Attr,
              readCheckedUnary<DTypeToUI8Attr, &DTypeToUI8Attr::getValue>,
              writeUnary<DTypeToUI8Attr, &DTypeToUI8Attr::getValue>>(16),
    entryKind<DTypeFromUI8Attr,
              readCheckedUnary<DTypeFromUI8Attr, &DTypeFromUI8Attr::getValue>,
              writeUnary<DTypeFromUI8Attr, &DTypeFromUI8Attr::getValue>>(17),
    entryKind<StringSizeAttr, readStringSizeAttr, writeStringSizeAttr>(36),
    entryKind<StringConcatAttr, readStringConcatAttr,
              writeLhsRhs<StringConcatAttr>>(37),
};

// Each SIMD entry uses a verifying reader: `readCheckedBinary`, `readCheckedUnary` or
// `readReduction`. The writer beside it must produce the same fields in the same order.
const Q::EntryKind<Attribute> kSIMDKinds[] = {
    entryKind<SIMDSubAttr, readCheckedBinary<SIMDSubAttr>,
              writeLhsRhs<SIMDSubAttr>>(12),
    entryKind<SIMDShlAttr, readCheckedBinary<SIMDShlAttr>,
              writeValShft<SIMDShlAttr>>(13),
    entryKind<SIMDShrAttr, readCheckedBinary<SIMDShrAttr>,
              writeValShft<SIMDShrAttr>>(14),
    entryKind<SIMDNegAttr,
              readCheckedUnary<SIMDNegAttr, &SIMDNegAttr::getOperand>,
              writeUnary<SIMDNegAttr, &SIMDNegAttr::getOperand>>(18),
    entryKind<SIMDCeilAttr,
              readCheckedUnary<SIMDCeilAttr, &SIMDCeilAttr::getOperand>,
              writeUnary<SIMDCeilAttr, &SIMDCeilAttr::getOperand>>(19),
    entryKind<SIMDFloorAttr,
              readCheckedUnary<SIMDFloorAttr, &SIMDFloorAttr::getOperand>,
              writeUnary<SIMDFloorAttr, &SIMDFloorAttr::getOperand>>(20),
    entryKind<SIMDTruncAttr,
              readCheckedUnary<SIMDTruncAttr, &SIMDTruncAttr::getOperand>,
              writeUnary<SIMDTruncAttr, &SIMDTruncAttr::getOperand>>(21),
    entryKind<SIMDAbsAttr,
              readCheckedUnary<SIMDAbsAttr, &SIMDAbsAttr::getOperand>,
              writeUnary<SIMDAbsAttr, &SIMDAbsAttr::getOperand>>(22),
    entryKind<SIMDRoundAttr,
              readCheckedUnary<SIMDRoundAttr, &SIMDRoundAttr::getOperand>,
              writeUnary<SIMDRoundAttr, &SIMDRoundAttr::getOperand>>(23),
    entryKind<SIMDReduceOrAttr, readReduction<SIMDReduceOrAttr>,
              writeReduction<SIMDReduceOrAttr>>(24),
    entryKind<SIMDReduceAndAttr, readReduction<SIMDReduceAndAttr>,
              writeReduction<SIMDReduceAndAttr>>(25),
};

// Type codes are numbered apart from attribute codes, so code 0 here and code 0 in `kEnumKinds` do
// not clash.
const Q::EntryKind<Type> kTypeKinds[] = {
    entryKind<ArrayType, readArrayType, writeArrayType>(0),
    entryKind<UnionType, readUnionType, writeUnionType>(1),
    entryKind<IntLiteralType, readParameterless<IntLiteralType>,
              writeNoFields<IntLiteralType>>(2),
    entryKind<FloatLiteralType, readParameterless<FloatLiteralType>,
              writeNoFields<FloatLiteralType>>(3),
};

using AttributeTable = Q::EntryTable<Attribute, kNumAttributeCodes>;
using TypeTable = Q::EntryTable<Type, kNumTypeCodes>;

/// The tables of the dialect's bytecode interface.
struct POPBytecodeTables {
  static const AttributeTable &attributes() {
    // A function-local static is built once, on first use, and C++ makes that initialization
    // thread-safe. A new array of attribute kinds has to be added to this list, or its codes will
    // be missing from the table.
    static const AttributeTable table({kEnumKinds, kAggregateKinds,
                                       kLiteralKinds, kConversionKinds,
                                       kSIMDKinds},
                                      "unknown attribute code: ");
    return table;
  }

  static const TypeTable &types() {
    static const TypeTable table({kTypeKinds}, "unknown attribute code: ");
    return table;
  }
};

} // namespace

void Q::BROX::POP::addPOPBytecodeInterface(mlir::Dialect &dialect) {
  // The dialect takes ownership of the interface object. The tables are passed as a template
  // argument, so the interface needs only the dialect pointer at run time.
  dialect.addInterface(
      std::make_unique<Q::EntryTableBytecodeInterface<POPBytecodeTables>>(
          &dialect));
}
