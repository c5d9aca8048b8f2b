//===- VerificationTest.cpp - Checks of single operations -----------------===//

#include "BROX/TransformUtils/Verification.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

class VerificationTest : public Q::Testing::DialectTestFixture {
protected:
  /// What one check says: whether it passed and every diagnostic it emitted.
  struct Outcome {
    bool passed;
    std::vector<std::string> messages;
  };

  template <typename Check> Outcome run(Check check) {
    Outcome outcome{true, {}};
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
      outcome.messages.push_back(diagnostic.str());
      return success();
    });
    outcome.passed = succeeded(check());
    return outcome;
  }
};

// Each case is one op, the last of the module's body, checked on its own
// both ways; the body is parsed unverified so that broken ops stay.
struct Case {
  const char *name;
  const char *text;
  bool passes;
};

const Case kCases[] = {
    {"valid leaf", R"mlir(
      %a = index.constant 1
      %b = index.add %a, %a
    )mlir",
     true},
    {"leaf with a wrong operand count", R"mlir(
      %a = index.constant 1
      %b = "index.add"(%a) : (index) -> index
    )mlir",
     false},
    {"leaf with a wrong result type", R"mlir(
      %a = index.constant 1
      %b = "index.add"(%a, %a) : (index, index) -> i32
    )mlir",
     false},
    {"op with a region and a broken body", R"mlir(
      llvm.func @f() {
        %a = "index.add"() : () -> index
        llvm.return
      }
    )mlir",
     true},
    {"op with a region and no required attributes", R"mlir(
      "llvm.func"() ({}) : () -> ()
    )mlir",
     false},
    {"unregistered op", R"mlir(
      "test.unknown"() : () -> ()
    )mlir",
     true},
};

TEST_F(VerificationTest, SaysWhatTheGeneralVerifierSays) {
  context.allowUnregisteredDialects();
  for (const Case &check : kCases) {
    SCOPED_TRACE(check.name);
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
        check.text, ParserConfig(&context, /*verifyAfterParse=*/false));
    ASSERT_TRUE(module);
    Operation *op = &module->getBody()->back();
    for (bool recursively : {false, true}) {
      Outcome general = run([&] { return verify(op, recursively); });
      Outcome own = run([&] { return verifyOperation(op, recursively); });
      EXPECT_EQ(own.passed, general.passed);
      EXPECT_EQ(own.messages, general.messages);
      EXPECT_EQ(own.messages.empty(), own.passed);
      if (!recursively)
        EXPECT_EQ(own.passed, check.passes);
    }
  }
}

} // namespace
