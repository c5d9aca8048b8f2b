//===- BROXAttrsBytecode.cpp - Bytecode of the core attributes ------------===//
//
// The entry table of the core attributes, gathered from the families
// (BROXAttrsBytecode<Family>.cpp; the codes are in BROXAttrsBytecode.h).
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX::bytecode;

namespace {

using AttributeTable = EntryTable<Attribute, kNumAttributeCodes>;

const AttributeTable &getAttributeTable() {
  static const AttributeTable table(
      {
          getParamDeclKinds(),
          getParamListKinds(),
          getParamValueKinds(),
          getQueryKinds(),
          getSymbolKinds(),
          getStructValueKinds(),
          getExprKinds(),
          getDeclKinds(),
          getMetadataKinds(),
          getSugarSIMDKinds(),
      },
      "unknown attribute code: ");
  return table;
}

} // namespace

Attribute Q::BROX::readBROXAttribute(DialectBytecodeReader &reader) {
  return getAttributeTable().read(reader);
}

LogicalResult Q::BROX::writeBROXAttribute(Attribute attr,
                                          DialectBytecodeWriter &writer) {
  return getAttributeTable().write(attr, writer);
}
