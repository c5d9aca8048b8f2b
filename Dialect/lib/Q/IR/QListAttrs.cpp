//===- QListAttrs.cpp - Lists of symbol references ------------------------===//
//
// A list of symbol references reads as the other lists do, but refuses an
// empty name, which would not print back.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;
using namespace Q;

// `[@a, @b]`, possibly empty.
Attribute SymbolRefArrayAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLSquare())
    return {};
  if (succeeded(parser.parseOptionalRSquare()))
    return get(parser.getContext(), {});
  SmallVector<SymbolRefAttr> symbols;
  if (parseSymbolNameList(parser, AsmParser::Delimiter::None, symbols, [&] {
        parser.emitError(parser.getCurrentLocation(),
                         "failed to parse Q_SymbolRefArrayAttr parameter "
                         "'value' which is to be a "
                         "`::llvm::ArrayRef<SymbolRefAttr>`");
      }))
    return {};
  if (parser.parseRSquare())
    return {};
  return get(parser.getContext(), symbols);
}

void SymbolRefArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer, [&](SymbolRefAttr symbol) {
    printer.printAttribute(symbol);
  });
  printer << ']';
}
