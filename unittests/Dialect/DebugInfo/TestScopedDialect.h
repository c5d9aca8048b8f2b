//===- TestScopedDialect.h - Function-like test operations ------*- C++ -*-===//
//
// A test-only dialect "ditest" whose operations take part in debug scoping
// the way the function-like operations of the system's dialects do:
// "ditest.func" is subprogram-scoped, "ditest.closure" also receives inlined
// bodies, "ditest.const" is constant-like and "ditest.op" is any other
// operation, with any operands, results and regions.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_SUPPORT_DEBUGINFODIALECT_TESTSCOPEDDIALECT_H
#define UNITTESTS_SUPPORT_DEBUGINFODIALECT_TESTSCOPEDDIALECT_H

#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include "TestUtils/DialectTestFixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace ditest {

class FuncOp
    : public mlir::Op<FuncOp, mlir::OpTrait::OneRegion,
                      mlir::OpTrait::ZeroResults, mlir::OpTrait::ZeroOperands,
                      mlir::OpTrait::NoTerminator,
                      Q::DebugInfo::ScopedLocation::Trait,
                      Q::DebugInfo::SubprogramScoped::Trait> {
public:
  using Op::Op;
  static llvm::StringRef getOperationName() { return "ditest.func"; }
  static llvm::ArrayRef<llvm::StringRef> getAttributeNames() { return {}; }
};

class ClosureOp
    : public mlir::Op<ClosureOp, mlir::OpTrait::OneRegion,
                      mlir::OpTrait::ZeroResults, mlir::OpTrait::ZeroOperands,
                      mlir::OpTrait::NoTerminator,
                      Q::DebugInfo::ScopedLocation::Trait,
                      Q::DebugInfo::SubprogramScoped::Trait,
                      Q::DebugInfo::InlinedSubprogramScoped::Trait> {
public:
  using Op::Op;
  static llvm::StringRef getOperationName() { return "ditest.closure"; }
  static llvm::ArrayRef<llvm::StringRef> getAttributeNames() { return {}; }
};

class ConstOp
    : public mlir::Op<ConstOp, mlir::OpTrait::ZeroRegions,
                      mlir::OpTrait::OneResult, mlir::OpTrait::ZeroOperands,
                      mlir::OpTrait::ConstantLike> {
public:
  using Op::Op;
  static llvm::StringRef getOperationName() { return "ditest.const"; }
  static llvm::ArrayRef<llvm::StringRef> getAttributeNames() { return {}; }
};

class AnyOp : public mlir::Op<AnyOp, mlir::OpTrait::NoTerminator> {
public:
  using Op::Op;
  static llvm::StringRef getOperationName() { return "ditest.op"; }
  static llvm::ArrayRef<llvm::StringRef> getAttributeNames() { return {}; }
};

class TestScopedDialect : public mlir::Dialect {
public:
  explicit TestScopedDialect(mlir::MLIRContext *context)
      : Dialect(getDialectNamespace(), context,
                mlir::TypeID::get<TestScopedDialect>()) {
    addOperations<FuncOp, ClosureOp, ConstOp, AnyOp>();
  }
  static llvm::StringRef getDialectNamespace() { return "ditest"; }
};

/// One reported error: its message and the messages of its notes.
struct Reported {
  std::string message;
  std::vector<std::string> notes;
};

/// A context with the system's dialects and the test dialect, parsing
/// modules that use the aliases of `kPreamble`.
class ScopedDialectFixture : public Q::Testing::DialectTestFixture {
protected:
  ScopedDialectFixture() { context.getOrLoadDialect<TestScopedDialect>(); }

  /// Subprograms f and g in a.zn; lexical blocks f1 in f, f2 in f1, f3 in
  /// f2; g1 in g.
  static constexpr const char *kPreamble = R"mlir(
    #file = #debuginfo.file<"a.zn" in "/src">
    !fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
    #f = #debuginfo.subprogram<sourceName = <"f">, file = #file> : !fnty
    #g = #debuginfo.subprogram<sourceName = <"g">, file = #file> : !fnty
    #f1 = #debuginfo.lexical_block<scope = #f, file = #file, line = 2, column = 1>
    #f2 = #debuginfo.lexical_block<scope = #f1, file = #file, line = 3, column = 1>
    #f3 = #debuginfo.lexical_block<scope = #f2, file = #file, line = 4, column = 1>
    #g1 = #debuginfo.lexical_block<scope = #g, file = #file, line = 9, column = 1>
  )mlir";

  /// The module `body` spells after the preamble, not verified.
  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef body) {
    std::string text = std::string(kPreamble) + body.str();
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    std::vector<std::string> errors;
    mlir::OwningOpRef<mlir::ModuleOp> module;
    errors = Q::Testing::collectErrors(context, [&] {
      module = mlir::parseSourceString<mlir::ModuleOp>(text, config);
    });
    EXPECT_TRUE(module) << (errors.empty() ? body.str() : errors.front());
    return module;
  }

  /// The errors that verifying `op` reports, with their notes.
  std::vector<Reported> verifyErrors(mlir::Operation *op) {
    std::vector<Reported> reported;
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      if (d.getSeverity() != mlir::DiagnosticSeverity::Error)
        return mlir::success();
      Reported r{d.str(), {}};
      for (mlir::Diagnostic &note : d.getNotes())
        if (!llvm::StringRef(note.str()).starts_with("see current operation"))
          r.notes.push_back(note.str());
      reported.push_back(std::move(r));
      return mlir::success();
    });
    (void)mlir::verify(op);
    return reported;
  }

  /// The attribute alias `name` of the preamble.
  mlir::Attribute alias(llvm::StringRef name) {
    mlir::OwningOpRef<mlir::ModuleOp> module = parse(
        (llvm::Twine("module attributes {t.a = #") + name + "} {}").str());
    return module ? (*module)->getAttr("t.a") : mlir::Attribute();
  }
};

} // namespace ditest

MLIR_DECLARE_EXPLICIT_TYPE_ID(ditest::TestScopedDialect)

namespace mlir {
/// Locations in test failures as their text.
inline void PrintTo(const Location &loc, std::ostream *os) {
  *os << Q::Testing::printed(loc);
}
} // namespace mlir

#endif // UNITTESTS_SUPPORT_DEBUGINFODIALECT_TESTSCOPEDDIALECT_H
