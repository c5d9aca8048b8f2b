//===- BROXAttrTextDispatch.cpp - Attribute text of brox ------------------===//
//
// The dialect's attribute hooks: the mnemonic decides the class, whose own
// parser reads the body with the expected type. Mnemonics are tried, and
// classes tested, in declaration order; a mnemonic matches only whole and
// case-sensitively. The dispatch adds a diagnostic only for a keyword that
// names no class: a failing body has already said what is wrong.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/DialectImplementation.h"

using namespace Q::BROX;

mlir::Attribute BROXDialect::parseAttribute(mlir::DialectAsmParser &parser,
                                            mlir::Type type) const {
  llvm::SMLoc loc = parser.getCurrentLocation();
  llvm::StringRef mnemonic;
  mlir::Attribute attr;
  mlir::OptionalParseResult parsed =
      detail::parseGeneratedAttribute(parser, &mnemonic, type, attr);
  if (parsed.has_value()) {
    if (!attr)
      return {};
    // MLIR drops whatever an attribute's parser leaves of the body; a body
    // that an attribute does not read is an error, not lost text.
    llvm::StringRef spec = parser.getFullSymbolSpec();
    if (parser.getCurrentLocation().getPointer() < spec.end()) {
      parser.emitError(parser.getCurrentLocation())
          << "unexpected text after attribute '#brox."
          << spec.substr(0, spec.find('<')) << "'; remove it";
      return {};
    }
    return attr;
  }
  parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `"
                        << getDialectNamespace() << "`";
  return {};
}

void BROXDialect::printAttribute(mlir::Attribute attr,
                                 mlir::DialectAsmPrinter &printer) const {
  // An attribute of no class of the table gets no text from this dialect.
  (void)detail::printGeneratedAttribute(attr, printer);
}
