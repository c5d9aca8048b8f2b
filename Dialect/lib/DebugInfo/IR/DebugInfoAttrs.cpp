//===- DebugInfoAttrs.cpp - Debug scopes, variables and names -------------===//
//
// The one place where the generated attribute classes are defined, the
// attribute families and the registration order of the attributes.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::DebugInfo;

#include "Dialect/DebugInfo/IR/DebugInfoAttrInterfaces.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.cpp.inc"

bool DIAttr::classof(Attribute attr) {
  // Membership follows from the dialect alone, so an attribute added to the dialect belongs to
  // this family without a change here.
  return llvm::isa<DebugInfoDialect>(attr.getDialect());
}

bool DIScopeAttr::classof(Attribute attr) {
  // The local scopes are asked of their own family, so a kind added there is a scope here as well.
  // A file or a compile unit is a scope but not a local one, and so cannot be the parent of a
  // lexical block.
  return llvm::isa<DICompileUnitAttr, DIFileAttr>(attr) ||
         DILocalScopeAttr::classof(attr);
}

bool DILocalScopeAttr::classof(Attribute attr) {
  return llvm::isa<DILexicalBlockAttr, DISubprogramAttr>(attr);
}

FailureOr<unsigned>
Q::DebugInfo::detail::parseDWARFLanguage(AsmParser &parser) {
  // Taken before anything is read, so that the error for an unknown name points at the name.
  SMLoc loc = parser.getCurrentLocation();
  unsigned code;
  OptionalParseResult number = parser.parseOptionalInteger(code);
  // A value here means that a number was found, even a malformed one, and then no name is tried. A
  // number is accepted without a check that DWARF names it.
  if (number.has_value())
    return failed(*number) ? FailureOr<unsigned>(failure()) : code;
  StringRef name;
  if (parser.parseKeyword(&name))
    return failure();
  code = llvm::dwarf::getLanguage(name);
  // The lookup gives 0 for a name it does not know.
  if (code == 0)
    return parser.emitError(loc)
           << "invalid debug info debug info language name: " << name;
  return code;
}

void Q::DebugInfo::detail::printDWARFLanguage(AsmPrinter &printer,
                                              unsigned language) {
  // Prints the DWARF name where there is one, so 12 becomes `DW_LANG_C99`, and the bare number
  // otherwise. The parser accepts both, so a code without a name also survives the round trip.
  StringRef name = llvm::dwarf::LanguageString(language);
  if (name.empty())
    printer << language;
  else
    printer << name;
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
  // Only a null `type` means keeping the present one. A null `linkageName` is passed on as it is
  // and drops the name, so a caller that wants to keep it must hand it in.
  return get(getContext(), getCompileUnit(), getScope(), sourceName,
             linkageName, getFile(), getLine(), getScopeLine(),
             getSubprogramFlags(), type ? type : getType());
}
