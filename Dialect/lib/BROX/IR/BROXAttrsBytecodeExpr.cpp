//===- BROXAttrsBytecodeExpr.cpp - Entries of parameter expressions -------===//
//
// The bytecode entries of the parameter expressions (BROXAttrsExpr.td): the
// compile-time defines, parameter operators, identity tests and constants
// folded by an MLIR operation.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// The defines are stored as one dictionary attribute, not entry by entry. The reader asks for a
// `DictionaryAttr`, so an attribute of another class fails to read.
void writeEnv(EnvAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValues());
}

Attribute readParamOperator(Reader &reader) {
  // Has no value until `readI32Enum` succeeds; the early return below keeps it from being used
  // before that.
  POC opcode;
  SmallVector<TypedAttr> operands;
  Type type;
  if (failed(readI32Enum(reader, opcode, "POC", symbolizePOC)) ||
      failed(readAttributeList(reader, operands)) ||
      failed(reader.readType(type)))
    return {};
  // Checked and simplified like every expression that is made; a stored
  // one was simplified when it was made, so it reads back unchanged.
  return ParamOperatorAttr::getChecked([&] { return reader.emitError(); },
                                       reader.getContext(), opcode,
                                       ArrayRef<TypedAttr>(operands), type);
}

void writeParamOperator(ParamOperatorAttr attr, Writer &writer) {
  // Narrowed to 32 bits to match `readI32Enum` on the reading side. The operand list that follows
  // starts with its own count, so the type's position is known for any number of operands.
  writer.writeVarInt(static_cast<uint32_t>(attr.getOpcode()));
  writer.writeAttributes(attr.getOperands());
  writer.writeType(attr.getType());
}

// Only the operands are stored, and `getChecked` needs nothing else to make the attribute. Two
// operands are stored as the count 2 and two attribute references.
Attribute readParamIdentical(Reader &reader) {
  SmallVector<TypedAttr> operands;
  if (failed(readAttributeList(reader, operands)))
    return {};
  // The callback gives `getChecked` a diagnostic tied to the reader, so operands that do not
  // verify are reported as a bytecode error and the result is null.
  return ParamIdenticalAttr::getChecked([&] { return reader.emitError(); },
                                        operands);
}

void writeParamIdentical(ParamIdenticalAttr attr, Writer &writer) {
  writer.writeAttributes(attr.getOperands());
}

// All three fields are required, since neither side uses the optional form. An operation without
// attributes therefore needs an empty dictionary here, not a null one. The typed locals also make
// a wrong attribute or type class fail before `rebuild` runs.
Attribute readMLIROp(Reader &reader) {
  StringAttr name;
  DictionaryAttr attrs;
  FuncTypeGeneratorType type;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(attrs)) || failed(reader.readType(type)))
    return {};
  return rebuild<MLIROpAttr>(reader, name, attrs, type);
}

void writeMLIROp(MLIROpAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getName());
  writer.writeAttribute(attr.getAttrs());
  writer.writeType(attr.getType());
}

// Codes 30, 31, 75 and 33, in that order: the position has no meaning. `EnvAttr` can share a
// reader because it has a single field, but not a writer, since its accessor is `getValues()`.
constexpr AttributeKind kinds[] = {
    entryKind<EnvAttr, readSingleAttribute<EnvAttr, DictionaryAttr>, writeEnv>(
        kEnvAttr),
    entryKind<ParamOperatorAttr, readParamOperator, writeParamOperator>(
        kParamOperatorAttr),
    entryKind<ParamIdenticalAttr, readParamIdentical, writeParamIdentical>(
        kParamIdenticalAttr),
    entryKind<MLIROpAttr, readMLIROp, writeMLIROp>(kMLIROpAttr),
};

} // namespace

// Called once, while `getAttributeTable` builds its static table; the view refers to the static
// array above.
ArrayRef<AttributeKind> Q::BROX::bytecode::getExprKinds() { return kinds; }
