//===- BROXAttrsBytecodeParamValues.cpp - Entries of parameter values -----===//
//
// The bytecode entries of the parameter values (BROXAttrsParamValues.td):
// the unknown, singleton, unbound and none values, references to declared
// parameters by name and by index, and type values.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

/// The placeholders: a type alone.
template <typename T> Attribute readPlaceholder(Reader &reader) {
  // A plain `Type` accepts any type, so whether it suits `T` is left to `rebuild`.
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, type);
}

// Shared by the unknown, singleton and unbound values, whose stored form is identical; the kind in
// the table tells them apart.
template <typename T> void writePlaceholder(T attr, Writer &writer) {
  writer.writeType(attr.getType());
}

// Nothing is read, matching `writeNoFields` in the table, and the attribute is fetched from the
// reader's context.
Attribute readNone(Reader &reader) {
  return NoneAttr::get(reader.getContext());
}

Attribute readParamIndexRef(Reader &reader) {
  // Both numbers are varints, so small ones take little room. Depth 1 and index 2 are stored as 1,
  // then 2, then the type; reading them the other way round would yield a different reference
  // without a read error.
  uint64_t depth, index;
  Type type;
  if (failed(reader.readVarInt(depth)) || failed(reader.readVarInt(index)) ||
      failed(reader.readType(type)))
    return {};
  return rebuild<ParamIndexRefAttr>(reader, size_t(depth), size_t(index), type);
}

void writeParamIndexRef(ParamIndexRefAttr attr, Writer &writer) {
  writer.writeVarInt(attr.getDepth());
  writer.writeVarInt(attr.getIndex());
  writer.writeType(attr.getType());
}

Attribute readTypeParam(Reader &reader) {
  // All three are plain `Type`, so the order of the reads alone decides which is which.
  Type typeValue, mlirType, type;
  if (failed(reader.readType(typeValue)) || failed(reader.readType(mlirType)) ||
      failed(reader.readType(type)))
    return {};
  // A null result means the parts do not form a valid attribute. The same parts then go to
  // `reportUnverified`, together with the name `brox.type` for the message.
  if (auto attr = TypeParamAttr::getFromBytecode(typeValue, mlirType, type))
    return attr;
  return reportUnverified<TypeParamAttr>(reader, "brox.type", typeValue,
                                         mlirType, type);
}

// The order is the type value, its MLIR type, then the attribute's own type, as `readTypeParam`
// expects.
void writeTypeParam(TypeParamAttr attr, Writer &writer) {
  writer.writeType(attr.getTypeValue());
  writer.writeType(attr.getMlirType());
  writer.writeType(attr.getType());
}

// `ParamDeclRefAttr` has the shape of a name and a type, so it uses the shared pair; a reference
// by index needs its own for the two integers.
constexpr AttributeKind kinds[] = {
    entryKind<UnknownAttr, readPlaceholder<UnknownAttr>,
              writePlaceholder<UnknownAttr>>(kUnknownAttr),
    entryKind<SingletonAttr, readPlaceholder<SingletonAttr>,
              writePlaceholder<SingletonAttr>>(kSingletonAttr),
    entryKind<UnboundAttr, readPlaceholder<UnboundAttr>,
              writePlaceholder<UnboundAttr>>(kUnboundAttr),
    entryKind<NoneAttr, readNone, writeNoFields<NoneAttr>>(kNoneAttr),
    entryKind<ParamDeclRefAttr, readNameAndType<ParamDeclRefAttr>,
              writeNameAndType<ParamDeclRefAttr>>(kParamDeclRefAttr),
    entryKind<ParamIndexRefAttr, readParamIndexRef, writeParamIndexRef>(
        kParamIndexRefAttr),
    entryKind<TypeParamAttr, readTypeParam, writeTypeParam>(kTypeParamAttr),
};

} // namespace

ArrayRef<AttributeKind> Q::BROX::bytecode::getParamValueKinds() {
  return kinds;
}
