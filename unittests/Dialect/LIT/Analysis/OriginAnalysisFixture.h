//===- OriginAnalysisFixture.h - IR for the origin analyses' tests -*- C++ -*-//
//
// A context with the system's dialects and unregistered operations, modules
// read with or without verification, and the operations the test marks with
// a `probe` name.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_DIALECT_LIT_ANALYSIS_ORIGINANALYSISFIXTURE_H
#define UNITTESTS_DIALECT_LIT_ANALYSIS_ORIGINANALYSISFIXTURE_H

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringMap.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

namespace Q::Testing {

class OriginAnalysisFixture : public DialectTestFixture {
protected:
  OriginAnalysisFixture() { context.allowUnregisteredDialects(); }

  /// `text` read without verification, for IR that breaks what the
  /// verifiers hold; a parse error fails the test.
  mlir::OwningOpRef<mlir::ModuleOp> parseUnverified(llvm::StringRef text) {
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::OwningOpRef<mlir::ModuleOp> module;
    std::vector<std::string> errors = collectErrors(context, [&] {
      module = mlir::parseSourceString<mlir::ModuleOp>(text, config);
    });
    EXPECT_TRUE(module) << (errors.empty() ? "" : errors.front());
    return module;
  }

  /// The operations of `module` carrying a `probe` name, by that name; a
  /// name given twice fails the test.
  static llvm::StringMap<mlir::Operation *>
  collectProbes(mlir::ModuleOp module) {
    llvm::StringMap<mlir::Operation *> probes;
    module->walk([&](mlir::Operation *op) {
      if (auto name = op->getAttrOfType<mlir::StringAttr>("probe"))
        EXPECT_TRUE(probes.try_emplace(name.getValue(), op).second)
            << name.getValue().str();
    });
    return probes;
  }
};

} // namespace Q::Testing

#endif // UNITTESTS_DIALECT_LIT_ANALYSIS_ORIGINANALYSISFIXTURE_H
