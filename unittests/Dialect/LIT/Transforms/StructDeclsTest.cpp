//===- StructDeclsTest.cpp - The struct declaration table -----------------===//
//
// A hand-made table: records in the order added, field positions, the
// single-element test over memory-only conditions and alignments, a second
// record under one name, and a lookup of a name never added.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/StructDecls.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Q::Testing::collectErrors;

namespace {

// Fills `StructDecls` tables by hand and checks what they give back: records in insertion order,
// field positions by struct and field name, and the flags kept on each record. It also varies one
// record at a time to pin when `isSingleElement` holds. The last tests cover the two misuses:
// adding a name twice, which is a reported error that leaves the table as it was, and getting a
// name never added, which ends the process.
class StructDeclsTest : public Q::Testing::DialectTestFixture {
protected:
  StructDeclsTest() : b(&context) {}

  StringAttr S(StringRef text) { return b.getStringAttr(text); }
  // The line is what tells records apart. Locations are uniqued in the context, so `at(3)` built
  // twice compares equal.
  Location at(unsigned line) {
    return FileLineColLoc::get(&context, "s.zarn", line, 1);
  }
  /// A struct with `fields` index fields, not memory-only, alignment 1.
  StructDecl decl(unsigned fields, unsigned line = 1) {
    // Fields are named by position: `decl(2)` has `f0` and `f1`, both of type `index`.
    StructDecl d(at(line));
    d.memoryOnly = b.getBoolAttr(false);
    d.minAlignment = b.getIndexAttr(1);
    for (unsigned i = 0; i != fields; ++i)
      d.fields.push_back({S("f" + std::to_string(i)), b.getIndexType()});
    return d;
  }

  Builder b;
};

TEST_F(StructDeclsTest, RecordsKeepTheirOrderAndFieldPositions) {
  StructDecls table;
  ASSERT_TRUE(succeeded(table.add(S("m::B"), decl(2))));
  ASSERT_TRUE(succeeded(table.add(S("m::A"), decl(1))));
  ASSERT_TRUE(succeeded(table.add(S("E"), decl(0))));
  SmallVector<StringRef> order;
  for (auto &[name, record] : table)
    order.push_back(name.getValue());
  // `m::B` goes in before `m::A`, so a table that sorted by name would fail here.
  EXPECT_EQ(order, (SmallVector<StringRef>{"m::B", "m::A", "E"}));
  EXPECT_EQ(table.getFieldIndex(S("m::B"), S("f0")), 0);
  EXPECT_EQ(table.getFieldIndex(S("m::B"), S("f1")), 1);
  EXPECT_EQ(table.getFieldIndex(S("m::A"), S("f0")), 0);
  // `f1` exists in `m::B` but not in `m::A`: positions are kept per struct, and a field the struct
  // lacks gives no position.
  EXPECT_EQ(table.getFieldIndex(S("m::A"), S("f1")), std::nullopt);
  EXPECT_EQ(table.getFieldIndex(S("E"), S("f0")), std::nullopt);
  EXPECT_TRUE(table.get(S("E")).fields.empty());
  EXPECT_FALSE(table.get(S("E")).visited);
  EXPECT_FALSE(table.get(S("E")).recursiveReference);
  EXPECT_FALSE(table.get(S("E")).generator);
  // Flags set through `get` stay set.
  table.get(S("m::A")).visited = true;
  EXPECT_TRUE(table.get(S("m::A")).visited);
  // `lookup` answers a missing name with null, whereas `get` on one is fatal, as the last test
  // shows.
  EXPECT_EQ(table.lookup(S("nowhere")), nullptr);

  table.clear();
  EXPECT_TRUE(table.empty());
  // Clearing must drop the field positions along with the records, or this would still answer 0.
  EXPECT_EQ(table.getFieldIndex(S("m::B"), S("f0")), std::nullopt);
}

TEST_F(StructDeclsTest, SingleElementNeedsOneFieldNoMemoryAndAlignmentOne) {
  // A parameter reference stands for a value not known here, so a struct using it cannot be taken
  // as free of the memory-only condition.
  TypedAttr condition =
      ParamDeclRefAttr::get(S("onlyInMemory"), b.getIntegerType(1));
  struct Case {
    const char *name;
    unsigned fields;
    TypedAttr memoryOnly;
    TypedAttr minAlignment;
    bool single;
  };
  // The first row is the plain case, and each later row changes one property of it. A missing
  // alignment still counts as single, while an alignment that is an expression does not, since it
  // is not known to be 1.
  const Case cases[] = {
      {"one field", 1, b.getBoolAttr(false), b.getIndexAttr(1), true},
      {"no alignment", 1, b.getBoolAttr(false), TypedAttr(), true},
      {"no fields", 0, b.getBoolAttr(false), b.getIndexAttr(1), false},
      {"two fields", 2, b.getBoolAttr(false), b.getIndexAttr(1), false},
      {"alignment 8", 1, b.getBoolAttr(false), b.getIndexAttr(8), false},
      {"memory only", 1, b.getBoolAttr(true), b.getIndexAttr(1), false},
      {"memory-only expression", 1, condition, b.getIndexAttr(1), false},
      {"alignment expression", 1, b.getBoolAttr(false),
       ParamDeclRefAttr::get(S("a"), b.getIndexType()), false},
  };
  for (const Case &c : cases) {
    StructDecl d = decl(c.fields);
    d.memoryOnly = c.memoryOnly;
    d.minAlignment = c.minAlignment;
    EXPECT_EQ(d.isSingleElement(), c.single) << c.name;
  }
}

TEST_F(StructDeclsTest, SecondRecordUnderOneNameIsAnErrorAtIt) {
  StructDecls table;
  ASSERT_TRUE(succeeded(table.add(S("m::S"), decl(2, 3))));
  std::vector<std::string> errors = collectErrors(
      context, [&] { EXPECT_TRUE(failed(table.add(S("m::S"), decl(1, 7)))); });
  EXPECT_EQ(errors, std::vector<std::string>{"redefinition of symbol 'm::S'"});
  // The first record and its field positions are untouched.
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.get(S("m::S")).fields.size(), 2u);
  EXPECT_EQ(table.get(S("m::S")).loc, at(3));
  EXPECT_EQ(table.getFieldIndex(S("m::S"), S("f1")), 1);
}

TEST_F(StructDeclsTest, MissingNameIsAnInternalError) {
  StructDecls table;
  EXPECT_DEATH((void)table.get(S("never")), "struct decl not found");
}

} // namespace
