//===- MemoryUtilsTest.cpp - Uses of pointers through projections ---------===//

#include "BROX/TransformUtils/MemoryUtils.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// "test.project" derives its result from its operand.
struct TestProjectionUses : ProjectionUseIterator<TestProjectionUses> {
  using ProjectionUseIterator::ProjectionUseIterator;
  Value project(OpOperand &use) {
    Operation *owner = use.getOwner();
    return owner->getName().getStringRef() == "test.project"
               ? owner->getResult(0)
               : Value();
  }
};

class MemoryUtilsTest : public Q::Testing::DialectTestFixture {
protected:
  MemoryUtilsTest() { context.allowUnregisteredDialects(); }

  /// The "tag" of every use's owner reached from the result of the op
  /// tagged "root", in visiting order.
  std::vector<std::string> visit(StringRef text) {
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    Value root;
    module->walk([&](Operation *op) {
      if (op->hasAttr("root"))
        root = op->getResult(0);
    });
    std::vector<std::string> tags;
    for (TestProjectionUses it(root); !it.isAtEnd(); ++it)
      tags.push_back(it->getOwner()->getAttrOfType<StringAttr>("tag").str());
    return tags;
  }

  OwningOpRef<ModuleOp> module;
};

TEST_F(MemoryUtilsTest, UsesBehindChainsOfProjectionsComeOnceEach) {
  // Uses are listed newest first, as MLIR keeps them.
  std::vector<std::string> tags = visit(R"mlir(
    %p = "test.root"() {root} : () -> i64
    "test.use"(%p) {tag = "direct"} : (i64) -> ()
    %q = "test.project"(%p) : (i64) -> i64
    %r = "test.project"(%q) : (i64) -> i64
    "test.use"(%r) {tag = "twice-projected"} : (i64) -> ()
    "test.use"(%q, %q) {tag = "once-projected"} : (i64, i64) -> ()
    %unused = "test.project"(%p) : (i64) -> i64
  )mlir");
  // The operand list of one owner holds two uses of %q: both are visited.
  EXPECT_EQ(tags, (std::vector<std::string>{"once-projected", "once-projected",
                                            "twice-projected", "direct"}));
}

TEST_F(MemoryUtilsTest, PointerWithoutUsesIsAtItsEnd) {
  EXPECT_TRUE(visit(R"mlir(
    %p = "test.root"() {root} : () -> i64
  )mlir")
                  .empty());
  EXPECT_TRUE(visit(R"mlir(
    %p = "test.root"() {root} : () -> i64
    %q = "test.project"(%p) : (i64) -> i64
    %r = "test.project"(%q) : (i64) -> i64
  )mlir")
                  .empty());
}

} // namespace
