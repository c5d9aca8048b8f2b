//===- EscapingReferencesTest.cpp - References bound outside a value ------===//
//
// A positional reference escapes when its depth reaches past the parameter
// scopes that lie between it and the walked value; scopes are generator
// values and generator types, and references inside types count too.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/EscapingReferences.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

class EscapingReferencesTest : public Q::Testing::DialectTestFixture {
protected:
  EscapingReferencesTest() : b(&context) {}

  Type I() { return b.getIndexType(); }
  TypedAttr idx(uint64_t depth, Type type = {}) {
    return ParamIndexRefAttr::get(&context, depth, 0, type ? type : I());
  }
  TypedAttr list(ArrayRef<TypedAttr> values) {
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, I()));
  }
  /// A generator value: a parameter scope.
  TypedAttr gen(TypedAttr body) {
    return GeneratorAttr::get(&context, body, {I()}, PogListAttr());
  }
  /// A type that holds an attribute and opens no scope.
  Type holder(TypedAttr a) { return MLIRDeferredType::get(&context, a); }
  /// A generator type: a parameter scope.
  Type genType(Type body) {
    return GeneratorType::get(&context, {I()}, body, PogListAttr());
  }
  TypedAttr named(Type type) {
    return ParamDeclRefAttr::get(b.getStringAttr("x"), type);
  }

  Builder b;
};

TEST_F(EscapingReferencesTest, DepthAgainstEnclosingScopes) {
  struct Case {
    const char *what;
    TypedAttr value;
    bool escaping;
  };
  const Case cases[] = {
      {"depth 0 at the top", idx(0), true},
      {"depth 3 at the top", idx(3), true},
      {"in a list, which is no scope", list({b.getIndexAttr(1), idx(0)}), true},
      {"depth 0 in one scope", gen(idx(0)), false},
      {"depth 1 in one scope", gen(idx(1)), true},
      {"depth 1 in two scopes", gen(gen(idx(1))), false},
      {"depth 2 in two scopes", gen(gen(idx(2))), true},
      {"nothing to find", list({b.getIndexAttr(1), b.getIndexAttr(2)}), false},
      {"in the type of a reference", named(holder(idx(0))), true},
      {"in a generator type", named(genType(holder(idx(0)))), false},
      {"past a generator type", named(genType(holder(idx(1)))), true},
      // The reference's own type is walked too.
      {"in a reference's type inside a scope", gen(idx(0, holder(idx(1)))),
       true},
  };
  // One table of reference-free values serves every test, as an evaluator
  // keeps one; it must not change an answer.
  ReferenceFreeValues free;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EscapingReferenceFinder finder;
    // The finder only looks: the value comes back as it was.
    EXPECT_EQ(finder.replace(Attribute(c.value)), Attribute(c.value));
    EXPECT_EQ(finder.found(), c.escaping);
    EXPECT_EQ(hasEscapingReference(c.value), c.escaping);
    EXPECT_EQ(hasEscapingReference(c.value, &free), c.escaping);
    // Asked again, the table's answers for the parts hold.
    EXPECT_EQ(hasEscapingReference(c.value, &free), c.escaping);
  }
}

TEST_F(EscapingReferencesTest, ReferenceFreePartsAreNotSearchedAgain) {
  // Level k holds level k - 1 and names no parameter; each test is of a
  // value holding one level beside a reference, as the witness queries of
  // a nest of instances each name the type of one level.
  ReferenceFreeValues free;
  TypedAttr level = b.getIndexAttr(0);
  std::vector<size_t> searched, searchedAlone;
  for (int64_t k = 1; k <= 64; ++k) {
    level = list({level, b.getIndexAttr(k)});
    for (bool escaping : {false, true}) {
      SCOPED_TRACE(std::to_string(k) + (escaping ? " escaping" : " bound"));
      TypedAttr query =
          escaping ? list({level, idx(0)}) : gen(list({level, idx(0)}));
      EscapingReferenceFinder finder(&free);
      (void)finder.replace(Attribute(query));
      EXPECT_EQ(finder.found(), escaping);
      EscapingReferenceFinder alone;
      (void)alone.replace(Attribute(query));
      EXPECT_EQ(alone.found(), escaping);
      if (escaping) {
        searched.push_back(finder.getMemoSize());
        searchedAlone.push_back(alone.getMemoSize());
      }
    }
  }
  // With the table a test searches the same few values at every level;
  // alone it searches every level below.
  EXPECT_EQ(searched.front(), searched.back());
  EXPECT_LE(searched.back(), 2u);
  EXPECT_GE(searchedAlone.back(), 64u);
}

TEST_F(EscapingReferencesTest, SharedPartsAreSearchedOnce) {
  TypedAttr shared = gen(list({b.getIndexAttr(1), b.getIndexAttr(2)}));
  TypedAttr twice = list({shared, shared, shared});
  EscapingReferenceFinder finder;
  (void)finder.replace(Attribute(twice));
  EXPECT_FALSE(finder.found());
  EscapingReferenceFinder once;
  (void)once.replace(Attribute(list({shared})));
  // The outer lists differ; what lies below them is memoised once each.
  EXPECT_EQ(finder.getMemoSize(), once.getMemoSize());
}

} // namespace
