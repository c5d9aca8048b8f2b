//===- ValueTestDialect.h - A dialect that lends out its parser -*- C++ -*-===//
//
// Code that reads pieces of attribute syntax needs an `AsmParser`; this
// dialect's attribute parser reads a mnemonic and "<", then hands the parser
// to `hook`, so that `#dvtest.NAME<...>` runs any such reader on any text.
// The hook consumes the rest, ">" included; the attribute is a unit attribute
// when it succeeds.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_VALUETESTDIALECT_H
#define UNITTESTS_BROX_BROXDIALECT_VALUETESTDIALECT_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/MLIRContext.h"

#include <functional>
#include <string>

namespace Q::Testing {

class ValueTestDialect : public mlir::Dialect {
public:
  explicit ValueTestDialect(mlir::MLIRContext *context)
      : mlir::Dialect(getDialectNamespace(), context,
                      mlir::TypeID::get<ValueTestDialect>()) {}
  static constexpr llvm::StringLiteral getDialectNamespace() {
    return "dvtest";
  }

  mlir::Attribute parseAttribute(mlir::DialectAsmParser &parser,
                                 mlir::Type) const override {
    std::string mnemonic;
    if (mlir::failed(parser.parseKeywordOrString(&mnemonic)) ||
        mlir::failed(parser.parseLess()))
      return {};
    return hook && hook(mnemonic, parser) ? mlir::UnitAttr::get(getContext())
                                          : mlir::Attribute();
  }
  void printAttribute(mlir::Attribute,
                      mlir::DialectAsmPrinter &) const override {}

  static inline std::function<bool(llvm::StringRef, mlir::AsmParser &)> hook;
};

} // namespace Q::Testing

MLIR_DECLARE_EXPLICIT_TYPE_ID(Q::Testing::ValueTestDialect)

#endif // UNITTESTS_BROX_BROXDIALECT_VALUETESTDIALECT_H
