//===- QListAttrsTest.cpp -------------------------------------------------===//

#include "Dialect/Q/IR/QAttrs.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <vector>

using namespace Q;
using namespace mlir;

namespace {

using QListAttrsTest = Q::Testing::DialectTestFixture;

// Attributes are compared by identity here: MLIR keeps one storage per key, so {a, b} built twice
// gives equal handles. The reversed list and the shorter one must differ, which makes both order
// and length part of the key.
TEST_F(QListAttrsTest, ListsAreUniquedOnTheirElementsInOrder) {
  Builder builder(&context);
  StringAttr a = builder.getStringAttr("a");
  StringAttr b = builder.getStringAttr("b");
  std::vector<StringAttr> ab = {a, b};
  auto strings = StringArrayAttr::get(&context, ab);
  EXPECT_EQ(strings, StringArrayAttr::get(&context, {a, b}));
  EXPECT_NE(strings, StringArrayAttr::get(&context, {b, a}));
  EXPECT_NE(strings, StringArrayAttr::get(&context, {a}));
  // The list is copied: changing the caller's vector changes nothing.
  ab[0] = b;
  // The caller's vector holds {b, b} by now, while the attribute still reads {a, b}.
  EXPECT_EQ(strings.getValue(), ArrayRef<StringAttr>({a, b}));

  // The same strings as lines are another attribute.
  auto lines = MultiLineStringAttr::get(&context, {a, b});
  // Both handles are widened to Attribute so that two different classes can be compared. Their
  // element lists are equal, so only the kind of attribute separates them.
  EXPECT_NE(Attribute(strings), Attribute(lines));
  EXPECT_EQ(lines.getValue(), strings.getValue());
}

TEST_F(QListAttrsTest, ElementsAreTheSubElements) {
  Builder builder(&context);
  Type i32 = builder.getI32Type();
  Type f16 = builder.getF16Type();
  auto types = TypeArrayAttr::get(&context, {i32, f16});
  std::vector<Type> walked;
  types.walkImmediateSubElements([](Attribute) {},
                                 [&](Type type) { walked.push_back(type); });
  EXPECT_EQ(walked, std::vector<Type>({i32, f16}));
  // Replacements are given in the order of the walk. The attribute list is empty because a type
  // list has only types to replace.
  auto replaced =
      cast<TypeArrayAttr>(types.replaceImmediateSubElements({}, {f16, i32}));
  EXPECT_EQ(replaced.getValue(), ArrayRef<Type>({f16, i32}));

  auto symbols =
      SymbolRefArrayAttr::get(&context, {SymbolRefAttr::get(&context, "f"),
                                         SymbolRefAttr::get(&context, "g")});
  std::vector<Attribute> walkedSymbols;
  // Only direct elements are visited, so two symbols give two calls.
  symbols.walkImmediateSubElements(
      [&](Attribute attr) { walkedSymbols.push_back(attr); }, [](Type) {});
  EXPECT_EQ(walkedSymbols.size(), 2u);
  EXPECT_EQ(walkedSymbols[1], SymbolRefAttr::get(&context, "g"));
}

} // namespace
