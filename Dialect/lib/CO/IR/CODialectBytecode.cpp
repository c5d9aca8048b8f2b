//===- CODialectBytecode.cpp - Bytecode of co -----------------------------===//
//
// One table of type codes, a stored format fixed independently of the
// registration order. The dialect has no attributes: none is written and
// any attribute entry of the dialect is damage.
//
//===----------------------------------------------------------------------===//

#include "CODialectBytecode.h"

#include "Dialect/CO/IR/CODialect.h"
#include "IR/Support/BytecodeEntryTable.h"

using namespace mlir;
using namespace Q::BROX::CO;

namespace {

Type readCoroutineType(DialectBytecodeReader &reader) {
  return CoroutineType::get(reader.getContext());
}

constexpr Q::EntryKind<Type> kTypeKinds[] = {
    Q::entryKind<CoroutineType, readCoroutineType,
                 Q::writeNoFields<CoroutineType>>(0),
};

const Q::EntryTable<Type, 1> &getTypeTable() {
  static const Q::EntryTable<Type, 1> table({kTypeKinds},
                                            "unknown attribute code: ");
  return table;
}

} // namespace

Attribute
CODialectBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  reader.emitError() << "unknown attribute";
  return {};
}

LogicalResult
CODialectBytecodeInterface::writeAttribute(Attribute,
                                           DialectBytecodeWriter &) const {
  return failure();
}

Type CODialectBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  return getTypeTable().read(reader);
}

LogicalResult
CODialectBytecodeInterface::writeType(Type type,
                                      DialectBytecodeWriter &writer) const {
  return getTypeTable().write(type, writer);
}
