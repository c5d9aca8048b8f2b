//===- BROXAttrsBytecodeStructValues.cpp - Entries of struct values -------===//
//
// The bytecode entries of the struct and variant values
// (BROXAttrsStructValues.td): struct fields, struct values, field extraction
// and variants.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include <limits>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// Stores struct fields, struct values, field extractions and variants as ordered sequences of
// attributes, types and, for variants, one integer. Each reader collects its parts in the order
// the matching writer emits them and returns a null attribute as soon as a read fails. Complete
// parts go to `rebuild`, except for an extraction, which has its own construction step and error
// report. The table joins each pair to its kind.
Attribute readStructDefField(Reader &reader) {
  StringAttr name;
  TypedAttr typeValue;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(typeValue)))
    return {};
  return rebuild<StructDefFieldAttr>(reader, name, typeValue);
}

void writeStructDefField(StructDefFieldAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getName());
  writer.writeAttribute(attr.getTypeValue());
}

Attribute readStruct(Reader &reader) {
  SmallVector<TypedAttr> values;
  // The concrete class makes the read fail on a type that is not a struct type.
  StructType type;
  if (failed(readAttributeList(reader, values)) ||
      failed(reader.readType(type)))
    return {};
  return rebuild<StructAttr>(reader, ArrayRef<TypedAttr>(values), type);
}

void writeStruct(StructAttr attr, Writer &writer) {
  // Elements are written with their count, so an empty struct is stored as the count 0 followed by
  // its type.
  writer.writeAttributes(attr.getElements());
  writer.writeType(attr.getType());
}

Attribute readStructExtract(Reader &reader) {
  TypedAttr structValue, fieldNo;
  Type type;
  if (failed(reader.readAttribute(structValue)) ||
      failed(reader.readAttribute(fieldNo)) || failed(reader.readType(type)))
    return {};
  // A null result means the three parts were read but do not form a valid extraction; the error
  // report below gets the same parts.
  if (auto attr =
          StructExtractAttr::getFromBytecode(structValue, fieldNo, type))
    return attr;
  return reportUnverified<StructExtractAttr>(reader, "brox.struct.extract",
                                             structValue, fieldNo, type);
}

void writeStructExtract(StructExtractAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getStructValue());
  writer.writeAttribute(attr.getFieldNo());
  writer.writeType(attr.getType());
}

Attribute readVariant(Reader &reader) {
  TypedAttr value;
  uint64_t index;
  VariantType type;
  if (failed(reader.readAttribute(value)) || failed(reader.readVarInt(index)))
    return {};
  // The varint can hold 64 bits, but the index is kept as `unsigned`. Without this check
  // 4294967296 would be cut to 0 and silently select the first alternative; 4294967295 is the
  // largest value let through.
  if (index > std::numeric_limits<uint32_t>::max()) {
    reader.emitError() << "variant index " << index
                       << " is out of range; the bytecode is damaged";
    return {};
  }
  if (failed(reader.readType(type)))
    return {};
  // The range check above makes this narrowing lossless; whether the index suits the variant type
  // is not checked in this function.
  return rebuild<VariantAttr>(reader, value, unsigned(index), type);
}

// The index lies between the value and the type, so the reader can reject a bad index before it
// reads the type.
void writeVariant(VariantAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValue());
  writer.writeVarInt(attr.getIndex());
  writer.writeType(attr.getType());
}

constexpr AttributeKind kinds[] = {
    entryKind<StructDefFieldAttr, readStructDefField, writeStructDefField>(
        kStructDefFieldAttr),
    entryKind<StructAttr, readStruct, writeStruct>(kStructAttr),
    entryKind<StructExtractAttr, readStructExtract, writeStructExtract>(
        kStructExtractAttr),
    entryKind<VariantAttr, readVariant, writeVariant>(kVariantAttr),
};

} // namespace

ArrayRef<AttributeKind> Q::BROX::bytecode::getStructValueKinds() {
  return kinds;
}
