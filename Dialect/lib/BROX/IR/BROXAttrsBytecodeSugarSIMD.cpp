//===- BROXAttrsBytecodeSugarSIMD.cpp - Entries of sugar and SIMD values --===//
//
// The bytecode entries of the sugar and SIMD values (BROXAttrsSugarSIMD.td):
// named sugar over types and values, casts from and to builtin attributes,
// and SIMD values and splats.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "llvm/ADT/APInt.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

Attribute readSugar(Reader &reader) {
  SugarKind kind;
  StringAttr memberName;
  TypedAttr sugared, expanded;
  if (failed(readI32Enum(reader, kind, "SugarKind", symbolizeSugarKind)) ||
      failed(reader.readOptionalAttribute(memberName)) ||
      failed(reader.readAttribute(sugared)) ||
      failed(reader.readAttribute(expanded)))
    return {};
  // The canonical value is computed again; the public constructor asserts
  // what the verifier checks, so it runs only on parts that verify.
  auto emitError = [&] { return reader.emitError(); };
  if (failed(SugarAttr::verifyInvariants(emitError, kind, memberName, sugared,
                                         expanded, TypedAttr())))
    return {};
  return SugarAttr::get(reader.getContext(), kind, memberName, sugared,
                        expanded, TypedAttr());
}

void writeSugar(SugarAttr attr, Writer &writer) {
  writer.writeVarInt(static_cast<uint32_t>(attr.getKind()));
  writer.writeOptionalAttribute(attr.getMemberName());
  writer.writeAttribute(attr.getSugared());
  writer.writeAttribute(attr.getExpanded());
}

/// The casts and the splat: the argument, then the type.
template <typename T> void writeArgAndType(T attr, Writer &writer) {
  writer.writeAttribute(attr.getArg());
  writer.writeType(attr.getType());
}

/// A payload of a known width in the encoding of MLIR's
/// `writeAPIntWithKnownWidth`, read here so that damage is reported: MLIR's
/// reader asserts on a value wider than its width, and sizes its words by
/// the stored count before reading one.
FailureOr<llvm::APInt> readPayload(Reader &reader, unsigned width) {
  auto tooWide = [&] {
    return reader.emitError() << "payload does not fit in " << width
                              << " bits; the bytecode is damaged";
  };
  if (width <= 8) {
    FailureOr<llvm::APInt> byte = reader.readAPIntWithKnownWidth(8);
    if (failed(byte))
      return failure();
    uint64_t value = byte->getZExtValue();
    if (!llvm::isUIntN(width, value))
      return tooWide();
    return llvm::APInt(width, value);
  }
  if (width <= 64) {
    int64_t value;
    if (failed(reader.readSignedVarInt(value)))
      return failure();
    if (!llvm::isUIntN(width, uint64_t(value)))
      return tooWide();
    return llvm::APInt(width, uint64_t(value));
  }
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return failure();
  unsigned numWords = llvm::APInt::getNumWords(width);
  if (count > numWords)
    return tooWide();
  SmallVector<uint64_t, 4> words;
  for (uint64_t i = 0; i < count; ++i) {
    int64_t word;
    if (failed(reader.readSignedVarInt(word)))
      return failure();
    words.push_back(uint64_t(word));
  }
  if (count == numWords && width % 64 && words.back() >> (width % 64))
    return tooWide();
  return llvm::APInt(width, words);
}

/// An element: its dtype's code, the payload's width, the payload.
FailureOr<DTypeValue> readSIMDElement(Reader &reader) {
  uint64_t code, width;
  BROXDType dtype;
  if (failed(reader.readVarInt(code)) ||
      failed(checkKnownDType(reader, code, dtype)) ||
      failed(reader.readVarInt(width)))
    return failure();
  int64_t expected =
      dtype.isIndexLike() ? DTypeValue::kIndexWidth : dtype.getWidthInBits();
  if (expected <= 0 || width != uint64_t(expected)) {
    reader.emitError() << "payload width " << width << " of a '"
                       << dtype.getAsString() << "' element is not " << expected
                       << "; the bytecode is damaged";
    return failure();
  }
  FailureOr<llvm::APInt> payload = readPayload(reader, unsigned(width));
  if (failed(payload))
    return failure();
  if (dtype.isBool() && payload->ugt(1)) {
    reader.emitError() << "bool payload " << payload->getZExtValue()
                       << " is not 0 or 1; the bytecode is damaged";
    return failure();
  }
  return DTypeValue(std::move(*payload), dtype);
}

Attribute readSIMD(Reader &reader) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return {};
  // No room is reserved for the count: it comes from the file.
  SmallVector<DTypeValue> values;
  for (uint64_t i = 0; i < count; ++i) {
    FailureOr<DTypeValue> element = readSIMDElement(reader);
    if (failed(element))
      return {};
    values.push_back(std::move(*element));
  }
  SIMDType type;
  if (failed(reader.readType(type)))
    return {};
  return rebuild<SIMDAttr>(reader, ArrayRef<DTypeValue>(values), type);
}

void writeSIMD(SIMDAttr attr, Writer &writer) {
  ArrayRef<DTypeValue> values = attr.getValues();
  writer.writeVarInt(values.size());
  for (const DTypeValue &value : values) {
    writer.writeVarInt(value.getDType().getCode());
    writer.writeVarInt(value.getData().getBitWidth());
    writer.writeAPIntWithKnownWidth(value.getData());
  }
  writer.writeType(attr.getType());
}

constexpr AttributeKind kinds[] = {
    entryKind<SugarAttr, readSugar, writeSugar>(kSugarAttr),
    entryKind<CastFromBuiltinAttr,
              readValueAndType<CastFromBuiltinAttr, SIMDType>,
              writeArgAndType<CastFromBuiltinAttr>>(kCastFromBuiltinAttr),
    entryKind<CastToBuiltinAttr, readValueAndType<CastToBuiltinAttr>,
              writeArgAndType<CastToBuiltinAttr>>(kCastToBuiltinAttr),
    entryKind<SIMDAttr, readSIMD, writeSIMD>(kSIMDAttr),
    entryKind<SIMDSplatAttr, readValueAndType<SIMDSplatAttr, SIMDType>,
              writeArgAndType<SIMDSplatAttr>>(kSIMDSplatAttr),
};

} // namespace

ArrayRef<AttributeKind> Q::BROX::bytecode::getSugarSIMDKinds() { return kinds; }
