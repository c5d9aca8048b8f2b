//===- VerificationTest.cpp - Checks of single operations -----------------===//

#include "BROX/TransformUtils/Verification.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include "llvm/ADT/StringMap.h"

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

/// `inner` at the bottom of `depth` ifs on `%c`, each with an empty else.
std::string nestInIfs(int depth, llvm::StringRef inner) {
  std::string text;
  for (int i = 0; i != depth; ++i)
    text += "hlcf.if %c {\n";
  text += inner.str() + "\n";
  for (int i = 0; i != depth; ++i)
    text += "hlcf.yield\n} else {\nhlcf.yield\n}\n";
  return text;
}

/// Parses `text` unverified and makes each use marked `rewire = "x"` take
/// its first operand from the op marked `name = "x"`.
OwningOpRef<ModuleOp> parseRewired(MLIRContext &context, llvm::StringRef text) {
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      text, ParserConfig(&context, /*verifyAfterParse=*/false));
  if (!module)
    return module;
  llvm::StringMap<Operation *> named;
  module->walk([&](Operation *op) {
    if (auto name = op->getAttrOfType<StringAttr>("name"))
      named[name.getValue()] = op;
  });
  module->walk([&](Operation *op) {
    if (auto target = op->getAttrOfType<StringAttr>("rewire"))
      op->setOperand(0, named.lookup(target.getValue())->getResult(0));
  });
  return module;
}

// Each case is a function; every op of the module that holds regions is
// checked on its own, through the numbering of the whole module and by the
// general verifier. A use marked `rewire = "x"` is made to take its first
// operand from the op marked `name = "x"`, which the parser would refuse to
// name there.
struct NestCase {
  const char *name;
  const char *text;
  bool passes;
};

// Shapes that both nest checks leave to the general verifier: a region of
// several blocks, and an unregistered op whose block has no terminator.
const char *const kSeveralBlocks = R"mlir(
      llvm.func @f(%c: i1) {
        %v = llvm.mlir.constant(1 : i32) : i32
        llvm.cond_br %c, ^a, ^b
      ^a:
        %w = llvm.add %v, %v : i32
        llvm.br ^b
      ^b:
        llvm.return
      }
    )mlir";
const char *const kUnregisteredWithoutTerminator = R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        hlcf.if %c {
          "test.region"() ({
            %v = "test.make"() : () -> i32
          }) : () -> ()
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir";

const NestCase kNestCases[] = {
    {"values from around a nest and block arguments", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>, %n: index) {
        %v = "test.make"() : () -> i32
        hlcf.if %c {
          %w = "test.make"() : () -> i32
          hlcf.loop {
            hlcf.if %c {
              "test.use"(%v, %w, %n) : (i32, i32, index) -> ()
              hlcf.yield
            } else {
              hlcf.yield
            }
            hlcf.break
          }
          "test.use"(%w) : (i32) -> ()
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     true},
    {"a use before its definition inside a nest", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        hlcf.if %c {
          hlcf.loop {
            "test.use"(%x) : (i32) -> ()
            %x = "test.make"() : () -> i32
            hlcf.break
          }
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"a value of the other branch", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = "test.make"() : () -> i32
        hlcf.if %c {
          %x = "test.make"() {name = "x"} : () -> i32
          hlcf.yield
        } else {
          hlcf.loop {
            "test.use"(%v) {rewire = "x"} : (i32) -> ()
            hlcf.break
          }
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"a result of the op around the use", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = "test.make"() : () -> i32
        %r = hlcf.if %c -> i32 {
          "test.use"(%v) {rewire = "r"} : (i32) -> ()
          hlcf.yield %v : i32
        } else {
          hlcf.yield %v : i32
        } {name = "r"}
        brox.return
      }
    )mlir",
     false},
    {"a later value of an enclosing block", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = "test.make"() : () -> i32
        hlcf.if %c {
          "test.use"(%v) {rewire = "late"} : (i32) -> ()
          hlcf.yield
        } else {
          hlcf.yield
        }
        %late = "test.make"() {name = "late"} : () -> i32
        brox.return
      }
    )mlir",
     false},
    {"an operand from outside the function", R"mlir(
      brox.func @g() {
        %x = "index.constant"() {value = 7 : index, name = "x"} : () -> index
        brox.return
      }
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = index.constant 1
        hlcf.if %c {
          %w = "index.add"(%v, %v) {rewire = "x"} : (index, index) -> index
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"a region of several blocks", kSeveralBlocks, true},
    {"a block without its terminator in a nest", kUnregisteredWithoutTerminator,
     true},
};

TEST_F(VerificationTest, NumberedNestsSayWhatTheGeneralVerifierSays) {
  context.allowUnregisteredDialects();
  for (const NestCase &check : kNestCases) {
    SCOPED_TRACE(check.name);
    OwningOpRef<ModuleOp> module = parseRewired(context, check.text);
    ASSERT_TRUE(module);
    NestingOrder order(module->getOperation());
    bool allPassed = true;
    module->walk([&](Operation *op) {
      if (op->getNumRegions() == 0)
        return;
      Outcome general = run([&] { return verify(op, false); });
      Outcome own = run([&] { return verifyOperation(op, order); });
      EXPECT_EQ(own.passed, general.passed)
          << op->getName().getStringRef().str();
      EXPECT_EQ(own.messages, general.messages);
      allPassed &= own.passed;
    });
    EXPECT_EQ(allPassed, check.passes);
  }
}

// A value made before a nest of 200 ifs is seen to dominate its use at the
// bottom, and the condition, a block argument, its use too; a value made
// after the nest is not seen to dominate it.
TEST_F(VerificationTest, NumberingShowsDominanceThroughADeepNest) {
  context.allowUnregisteredDialects();
  constexpr int kDepth = 200;
  std::string text = "brox.func @f(%c: !brox.scalar<bool>) {\n"
                     "%v = \"test.make\"() : () -> i32\n";
  text += nestInIfs(kDepth, "\"test.use\"(%v, %c) {name = \"use\"} : "
                            "(i32, !brox.scalar<bool>) -> ()");
  text += "%late = \"test.make\"() : () -> i32\nbrox.return\n}\n";
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      text, ParserConfig(&context, /*verifyAfterParse=*/false));
  ASSERT_TRUE(module);
  ASSERT_TRUE(succeeded(verify(module->getOperation())));
  Operation *use = nullptr;
  Operation *late = nullptr;
  module->walk([&](Operation *op) {
    if (op->hasAttr("name"))
      use = op;
    if (op->getName().getStringRef() == "test.make")
      late = op;
  });
  ASSERT_TRUE(use && late);
  NestingOrder order(module->getOperation());
  EXPECT_TRUE(order.showsDominance(use->getOperand(0), use));
  EXPECT_TRUE(order.showsDominance(use->getOperand(1), use));
  EXPECT_FALSE(order.showsDominance(late->getResult(0), use));
}

// Each case is a module of functions, each checked whole by `verifyNest`
// and by the general verifier. Functions of registered ops only take the
// numbered path; the others are there to show what is left to the general
// verifier.
const NestCase kWholeCases[] = {
    {"registered values from around a nest and block arguments", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>, %n: index) {
        %v = index.constant 1
        hlcf.if %c {
          %w = index.add %v, %n
          hlcf.loop {
            hlcf.if %c {
              %u = index.add %v, %w
              hlcf.yield
            } else {
              hlcf.yield
            }
            hlcf.break
          }
          %t = index.add %w, %w
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     true},
    {"a use before its definition inside a nest", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        hlcf.if %c {
          hlcf.loop {
            %u = index.add %x, %x
            %x = index.constant 1
            hlcf.break
          }
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"an operand from outside the function", R"mlir(
      brox.func @g() {
        %x = "index.constant"() {value = 7 : index, name = "x"} : () -> index
        brox.return
      }
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = index.constant 1
        hlcf.if %c {
          %w = "index.add"(%v, %v) {rewire = "x"} : (index, index) -> index
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"an op of a wrong result type inside a nest", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = index.constant 1
        hlcf.if %c {
          hlcf.loop {
            %w = "index.add"(%v, %v) : (index, index) -> i32
            hlcf.break
          }
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"two broken ops, the first reported", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = index.constant 1
        hlcf.if %c {
          %w = "index.add"(%v) : (index) -> index
          hlcf.yield
        } else {
          %u = "index.add"(%v, %v) : (index, index) -> i32
          hlcf.yield
        }
        brox.return
      }
    )mlir",
     false},
    {"a block without its terminator inside a nest", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) {
        %v = index.constant 1
        "hlcf.if"(%c) ({
          %w = index.add %v, %v
        }, {
          hlcf.yield
        }) : (!brox.scalar<bool>) -> ()
        brox.return
      }
    )mlir",
     false},
    {"entry block arguments that do not match the signature", R"mlir(
      "brox.func"() ({
      ^bb0(%a: index, %b: index):
        brox.return
      }) {sym_name = "f", function_type = (index) -> ()} : () -> ()
    )mlir",
     false},
    {"returns inside a nest, of the function's results", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) -> index {
        %v = index.constant 1
        hlcf.if %c {
          hlcf.if %c {
            brox.return %v : index
          } else {
            hlcf.yield
          }
          hlcf.loop {
            hlcf.if %c {
              brox.return %v : index
            } else {
              hlcf.yield
            }
            hlcf.break
          }
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return %v : index
      }
    )mlir",
     true},
    {"a return of a wrong type inside a nest", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) -> index {
        %v = index.constant 1
        hlcf.if %c {
          hlcf.if %c {
            brox.return %c : !brox.scalar<bool>
          } else {
            hlcf.yield
          }
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return %v : index
      }
    )mlir",
     false},
    {"a return of too many values inside a nest", R"mlir(
      brox.func @f(%c: !brox.scalar<bool>) -> index {
        %v = index.constant 1
        hlcf.if %c {
          brox.return %v, %v : index, index
        } else {
          hlcf.yield
        }
        brox.return %v : index
      }
    )mlir",
     false},
    {"a region of several blocks", kSeveralBlocks, true},
    {"an unregistered op without its terminator",
     kUnregisteredWithoutTerminator, true},
};

TEST_F(VerificationTest, WholeFunctionsSayWhatTheGeneralVerifierSays) {
  context.allowUnregisteredDialects();
  for (const NestCase &check : kWholeCases) {
    SCOPED_TRACE(check.name);
    OwningOpRef<ModuleOp> module = parseRewired(context, check.text);
    ASSERT_TRUE(module);
    bool allPassed = true;
    for (Operation &func : *module->getBody()) {
      Outcome general = run([&] { return verify(&func); });
      Outcome own = run([&] { return verifyNest(&func); });
      EXPECT_EQ(own.passed, general.passed);
      EXPECT_EQ(own.messages, general.messages);
      EXPECT_EQ(own.messages.empty(), own.passed);
      allPassed &= own.passed;
    }
    EXPECT_EQ(allPassed, check.passes);
  }
}

// A function nested 300 ifs deep, its value used at the bottom: whole, and
// with the use given a value from another function or a wrong result type.
TEST_F(VerificationTest, WholeDeepNestsSayWhatTheGeneralVerifierSays) {
  context.allowUnregisteredDialects();
  constexpr int kDepth = 300;
  auto build = [&](llvm::StringRef use) {
    std::string text = "brox.func @g() {\n"
                       "%x = \"index.constant\"() {value = 7 : index, name = "
                       "\"x\"} : () -> index\n"
                       "brox.return\n}\n"
                       "brox.func @f(%c: !brox.scalar<bool>) {\n"
                       "%v = index.constant 1\n";
    text += nestInIfs(kDepth, use);
    return text + "brox.return\n}\n";
  };
  const struct {
    const char *name;
    const char *use;
    bool passes;
  } uses[] = {
      {"valid", "%u = index.add %v, %v", true},
      {"from another function",
       "%u = \"index.add\"(%v, %v) {rewire = \"x\"} : (index, index) -> index",
       false},
      {"a wrong result type",
       "%u = \"index.add\"(%v, %v) : "
       "(index, index) -> i32",
       false},
  };
  for (const auto &use : uses) {
    SCOPED_TRACE(use.name);
    OwningOpRef<ModuleOp> module = parseRewired(context, build(use.use));
    ASSERT_TRUE(module);
    Operation *func = &module->getBody()->back();
    Outcome general = run([&] { return verify(func); });
    Outcome own = run([&] { return verifyNest(func); });
    EXPECT_EQ(own.passed, general.passed);
    EXPECT_EQ(own.messages, general.messages);
    EXPECT_EQ(own.passed, use.passes);
  }
}

// A function whose body returns from every level of a nest of ifs, as an
// elif chain of returning arms becomes: each return's function is found
// through the regions looked at before it, so the regions looked at grow with
// the nest, where a walk up from each return would grow as its square. The
// answer is the general verifier's, also for a return of a wrong type at the
// bottom.
TEST_F(VerificationTest, ReturnsOfADeepNestFindTheirFunctionOnce) {
  auto build = [](int depth, llvm::StringRef last) {
    std::string text = "brox.func @f(%c: !brox.scalar<bool>) -> index {\n"
                       "%v = index.constant 1\n";
    for (int i = 0; i != depth; ++i)
      text += "hlcf.if %c {\nbrox.return %v : index\n} else {\n";
    // Each else block but the innermost ends with a yield after its if.
    text += last.str() + "\n}\n";
    for (int i = 1; i < depth; ++i)
      text += "hlcf.yield\n}\n";
    return text + "brox.return %v : index\n}\n";
  };
  const struct {
    const char *name;
    const char *last;
    bool passes;
  } bottoms[] = {
      {"valid", "hlcf.yield", true},
      {"a return of a wrong type", "brox.return %c : !brox.scalar<bool>",
       false},
  };
  for (const auto &bottom : bottoms) {
    SCOPED_TRACE(bottom.name);
    const int depths[] = {100, 200, 400};
    uint64_t visited[3] = {};
    for (int i = 0; i != 3; ++i) {
      OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
          build(depths[i], bottom.last),
          ParserConfig(&context, /*verifyAfterParse=*/false));
      ASSERT_TRUE(module);
      Operation *func = &module->getBody()->front();
      ReturnTargets targets;
      Outcome general = run([&] { return verify(func); });
      Outcome own = run([&] { return verifyNest(func, targets); });
      EXPECT_EQ(own.passed, general.passed);
      EXPECT_EQ(own.messages, general.messages);
      EXPECT_EQ(own.passed, bottom.passes);
      visited[i] = targets.regionsVisited();
    }
    // The depths step as 100, 200, 400: a count linear in the depth adds
    // twice as much in the second step, one growing as its square four times.
    uint64_t first = visited[1] - visited[0];
    uint64_t second = visited[2] - visited[1];
    EXPECT_GT(first, 0u);
    EXPECT_LE(second, first * 5 / 2)
        << visited[0] << " " << visited[1] << " " << visited[2];
  }
}

} // namespace
