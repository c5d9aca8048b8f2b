//===- BROXAttrsBytecodeParamLists.cpp - Entries of parameter lists -------===//
//
// The bytecode entries of the parameter lists (BROXAttrsParamLists.td):
// compile-time lists and the reductions, tabulations, sizes, elements and
// concatenations over them.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinTypes.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// Stores compile-time lists and the expressions over them as flat sequences of types and
// attributes. Each reader pulls its fields into locals, gives up with a null attribute at the
// first failed read, and otherwise passes the parts to `rebuild`. Its writer emits the same fields
// in the same order, and the table at the end ties the two to a kind. A change to one side of a
// pair therefore needs the same change on the other.
Attribute readParamList(Reader &reader) {
  SmallVector<TypedAttr> values;
  ParamListType type;
  if (failed(readAttributeList(reader, values)) ||
      failed(reader.readType(type)))
    return {};
  // The array is a view of the local vector, so it is usable just for the duration of this call.
  return rebuild<ParamListAttr>(reader, ArrayRef<TypedAttr>(values), type);
}

// Values come before the type here, unlike the other entries of the table, which start with the
// type. A list of three values is stored as the count 3, the three attributes, then the list type.
void writeParamList(ParamListAttr attr, Writer &writer) {
  writer.writeAttributes(attr.getValues());
  writer.writeType(attr.getType());
}

Attribute readParamListReduce(Reader &reader) {
  // A plain `Type`, since a reduction may yield something other than a list; the tabulation and
  // the concatenation read a `ParamListType` and so fail on any other type.
  Type type;
  TypedAttr base, paramList, generator;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(base)) ||
      failed(reader.readAttribute(paramList)) ||
      failed(reader.readAttribute(generator)))
    return {};
  // Base, list and generator are all read as `TypedAttr`, so the reads cannot tell them apart:
  // swapping two of them here or in the writer would go unnoticed by the reads.
  return rebuild<ParamListReduceAttr>(reader, type, base, paramList, generator);
}

void writeParamListReduce(ParamListReduceAttr attr, Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getBase());
  writer.writeAttribute(attr.getParamList());
  writer.writeAttribute(attr.getGenerator());
}

Attribute readParamListTabulate(Reader &reader) {
  ParamListType type;
  // The count is an attribute rather than a raw integer, so it can be an expression that is not
  // yet a number.
  TypedAttr count, generator;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(count)) ||
      failed(reader.readAttribute(generator)))
    return {};
  return rebuild<ParamListTabulateAttr>(reader, type, count, generator);
}

void writeParamListTabulate(ParamListTabulateAttr attr, Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getCount());
  writer.writeAttribute(attr.getGenerator());
}

/// The type is always index, and stored only to keep the field order.
Attribute readParamListSize(Reader &reader) {
  // Reading into an `IndexType` consumes the stored type and rejects any other class of type. The
  // value is then dropped, as `rebuild` gets just the list.
  IndexType index;
  TypedAttr paramList;
  if (failed(reader.readType(index)) || failed(reader.readAttribute(paramList)))
    return {};
  return rebuild<ParamListSizeAttr>(reader, paramList);
}

void writeParamListSize(ParamListSizeAttr attr, Writer &writer) {
  // Index types are unique within a context, so the type can be fetched here instead of being
  // taken from the attribute.
  writer.writeType(IndexType::get(attr.getContext()));
  writer.writeAttribute(attr.getParamList());
}

Attribute readParamListGet(Reader &reader) {
  Type type;
  TypedAttr paramList, index;
  if (failed(reader.readType(type)) ||
      failed(reader.readAttribute(paramList)) ||
      failed(reader.readAttribute(index)))
    return {};
  // The list precedes the index in the stream and in this call; both are `TypedAttr`, so the order
  // is what tells them apart.
  return rebuild<ParamListGetAttr>(reader, type, paramList, index);
}

void writeParamListGet(ParamListGetAttr attr, Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getParamList());
  writer.writeAttribute(attr.getIndex());
}

Attribute readParamListConcat(Reader &reader) {
  ParamListType type;
  // One attribute stands for the whole group of lists, hence `writeAttribute` in the writer and no
  // count in the stream.
  TypedAttr paramLists;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(paramLists)))
    return {};
  return rebuild<ParamListConcatAttr>(reader, type, paramLists);
}

void writeParamListConcat(ParamListConcatAttr attr, Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getParamLists());
}

constexpr AttributeKind kinds[] = {
    entryKind<ParamListAttr, readParamList, writeParamList>(kParamListAttr),
    entryKind<ParamListReduceAttr, readParamListReduce, writeParamListReduce>(
        kParamListReduceAttr),
    entryKind<ParamListTabulateAttr, readParamListTabulate,
              writeParamListTabulate>(kParamListTabulateAttr),
    entryKind<ParamListSizeAttr, readParamListSize, writeParamListSize>(
        kParamListSizeAttr),
    entryKind<ParamListGetAttr, readParamListGet, writeParamListGet>(
        kParamListGetAttr),
    entryKind<ParamListConcatAttr, readParamListConcat, writeParamListConcat>(
        kParamListConcatAttr),
};

} // namespace

ArrayRef<AttributeKind> Q::BROX::bytecode::getParamListKinds() { return kinds; }
