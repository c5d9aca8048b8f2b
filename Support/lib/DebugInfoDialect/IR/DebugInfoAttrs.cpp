//===- DebugInfoAttrs.cpp - Debug scopes, variables and names -------------===//
//
// The one place where the generated attribute classes are defined, the
// attribute families and the registration order of the attributes.
//
//===----------------------------------------------------------------------===//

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
  return llvm::isa<DICompileUnitAttr, DIFileAttr>(attr) ||
         DILocalScopeAttr::classof(attr);
}

bool DILocalScopeAttr::classof(Attribute attr) {
  return llvm::isa<DILexicalBlockAttr, DISubprogramAttr>(attr);
}

// The order is fixed, not the generated list's (which sorts by name).
void DebugInfoDialect::registerAttributes() {
  addAttributes<SourceNameAttr, DICompileUnitAttr, DIFileAttr,
                DILexicalBlockAttr, DILocalVariableAttr, DICallLocAttr,
                DISubprogramAttr, DIAggregatesIntoExprAttr, DIDerefExprAttr,
                DIIRValueExprAttr, DIRefOfExprAttr>();
}

DISubprogramAttr DISubprogramAttr::cloneWith(SourceNameAttr sourceName,
                                             StringAttr linkageName,
                                             DISubroutineType type) const {
  return get(getContext(), getCompileUnit(), getScope(), sourceName,
             linkageName, getFile(), getLine(), getScopeLine(),
             getSubprogramFlags(), type ? type : getType());
}
