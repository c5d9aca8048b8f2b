//===- DebugInfoAttrs.cpp - Debug scopes, variables and names -------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"

#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::DebugInfo;

#include "Support/DebugInfoDialect/IR/DebugInfoAttrInterfaces.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.cpp.inc"

bool DIAttr::classof(Attribute attr) {
  return llvm::isa<DebugInfoDialect>(attr.getDialect());
}

bool DIScopeAttr::classof(Attribute attr) {
  return llvm::isa<DIFileAttr>(attr) || DILocalScopeAttr::classof(attr);
}

bool DILocalScopeAttr::classof(Attribute) { return false; }

void DebugInfoDialect::registerAttributes() { addAttributes<DIFileAttr>(); }
