//===- WalkersTest.cpp - Walks of structured IR ---------------------------===//

#include "BROX/TransformUtils/Walkers.h"
#include "BROX/TransformUtils/SlicingUtils.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

class WalkersTest : public Q::Testing::DialectTestFixture {
protected:
  OwningOpRef<ModuleOp> parse(StringRef text) {
    context.allowUnregisteredDialects();
    // The debug-info ops below are counted, not verified.
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, config);
    EXPECT_TRUE(module);
    return module;
  }
};

constexpr StringLiteral kNested = R"mlir(
  "test.f"() ({
    "test.a"() : () -> ()
    "test.b"() ({
      "test.d"() : () -> ()
    }) : () -> ()
    "test.c"() : () -> ()
  }) : () -> ()
)mlir";

TEST_F(WalkersTest, ChildrenFirstAndLaterSiblingsFirst) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  Operation *function = &module->getBody()->front();
  std::vector<std::string> order;
  reversePostOrderWalk(function, [&](Operation *op) {
    order.push_back(op->getName().getStringRef().str());
  });
  EXPECT_EQ(order, (std::vector<std::string>{"test.c", "test.d", "test.b",
                                             "test.a", "test.f"}));
}

TEST_F(WalkersTest, TheCallbackMayEraseTheOpItIsGiven) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  Operation *function = &module->getBody()->front();
  int erased = 0;
  reversePostOrderWalk(function, [&](Operation *op) {
    if (op != function) {
      op->erase();
      ++erased;
    }
  });
  EXPECT_EQ(erased, 4);
  EXPECT_TRUE(function->getRegion(0).front().empty());
}

TEST_F(WalkersTest, OperationCountLeavesDebugInfoOut) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "test.f"() ({
      %0 = "test.a"() : () -> i32
      "test.b"() : () -> ()
      "test.c"() : () -> ()
      "debuginfo.value"(%0) : (i32) -> ()
      "debuginfo.kill"() : () -> ()
    }) : () -> ()
  )mlir");
  ASSERT_TRUE(module);
  EXPECT_EQ(BROX::getNumOperations(&module->getBody()->front()), 4u);
  EXPECT_EQ(BROX::getNumOperations(nullptr), 0u);
}

} // namespace
