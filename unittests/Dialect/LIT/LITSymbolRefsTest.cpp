//===- LITSymbolRefsTest.cpp ----------------------------------------------===//
//
// The reference by which a declaration is named from outside its scope.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace mlir;

namespace {

/// The innermost module of `text` that carries the name "leaf".
ModuleOp findLeaf(ModuleOp top) {
  ModuleOp leaf;
  // The walk includes `top` itself. An unnamed module has no name to compare and is passed over;
  // with several matches the last one visited wins, and with none the result stays null.
  top.walk([&](ModuleOp module) {
    if (module.getSymName() == "leaf")
      leaf = module;
  });
  return leaf;
}

TEST(LITSymbolRefsTest, NamesEveryEnclosingSymbolOutermostFirst) {
  MLIRContext context;
  struct Case {
    const char *text;
    const char *expected;
  };
  // The written module is the single top-level operation, so parsing returns it unwrapped. That
  // makes `@top` the root in the last row, while the unnamed roots of the others add nothing to
  // the reference.
  const Case cases[] = {
      {"module { module @m { module @S { module @leaf {} } } }",
       "@m::@S::@leaf"},
      {"module { module @leaf {} }", "@leaf"},
      // An unnamed module between two symbols ends the walk.
      {"module { module @m { module { module @leaf {} } } }", "@leaf"},
      {"module @top { module @leaf {} }", "@top::@leaf"},
  };
  for (const Case &c : cases) {
    OwningOpRef<ModuleOp> module =
        parseSourceString<ModuleOp>(c.text, &context);
    ASSERT_TRUE(module) << c.text;
    ModuleOp leaf = findLeaf(*module);
    ASSERT_TRUE(leaf) << c.text;
    std::string printed;
    llvm::raw_string_ostream os(printed);
    os << Q::BROX::LIT::getFullyResolvedSymbolRef(leaf);
    EXPECT_EQ(printed, c.expected) << c.text;
  }
}

TEST(LITSymbolRefsTest, ADetachedSymbolNamesOnlyItself) {
  MLIRContext context;
  OpBuilder builder(&context);
  // Created without a parent, so there is no enclosing symbol to walk to.
  OwningOpRef<ModuleOp> leaf =
      ModuleOp::create(builder.getUnknownLoc(), StringRef("leaf"));
  SymbolRefAttr ref = Q::BROX::LIT::getFullyResolvedSymbolRef(*leaf);
  ASSERT_TRUE(ref);
  // A flat reference has no nested parts, which is stronger than checking the root name alone.
  EXPECT_TRUE(isa<FlatSymbolRefAttr>(ref));
  EXPECT_EQ(ref.getRootReference(), "leaf");
}

TEST(LITSymbolRefsTest, AnUnnamedSymbolHasNoReference) {
  MLIRContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(builder.getUnknownLoc());
  // The result is a null attribute, not a reference with an empty name, so callers can test it
  // directly.
  EXPECT_FALSE(Q::BROX::LIT::getFullyResolvedSymbolRef(*module));
}

} // namespace
