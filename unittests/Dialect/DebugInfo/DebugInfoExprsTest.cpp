//===- DebugInfoExprsTest.cpp ---------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoExprs.h"

#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::DebugInfo;

namespace {

// Checks how debug-info expressions are built, verified and rewritten. Building a dereference
// directly around a reference-of, or the reverse, gives back the inner expression, and the later
// tests show the same folding when sub-elements or leaves are replaced. Verifier tests collect the
// diagnostics of checked construction, while replacer tests pass callbacks that turn the type of a
// leaf into a new expression and inspect the result or error. The replacers remember earlier
// conversions, so the order of the `apply` calls within a test matters.
class DebugInfoExprsTest : public Q::Testing::DialectTestFixture {
protected:
  // The initializers run in declaration order, so `int64` has to stay ahead of `ptrToInt64`, which
  // is built from it.
  DIBasicType int64 = DIBasicSIntType::get(&context, "Int64", 64, 64);
  DIBasicType int8 = DIBasicSIntType::get(&context, "Int8", 8, 8);
  DIPointerType ptrToInt64 = DIPointerType::get(int64, 64, 64);
  Type i32 = IntegerType::get(&context, 32);
  // Attributes are uniqued in the context, so two calls with the same type give equal expressions;
  // the tests rely on this when they compare against a fresh leaf.
  DIExprAttr leaf(Type type) { return DIIRValueExprAttr::get(type); }
};

TEST_F(DebugInfoExprsTest, ConstructionFoldsTheOutermostPair) {
  DIExprAttr x = leaf(int64);
  DIExprAttr p = leaf(ptrToInt64);
  // A dereference of a reference-of is its operand, whatever the type.
  EXPECT_EQ(DIDerefExprAttr::get(DIRefOfExprAttr::get(x, ptrToInt64), i32), x);
  // The requested i32 is dropped here as well: the result is `p` itself and keeps the type
  // ptrToInt64.
  EXPECT_EQ(DIRefOfExprAttr::get(DIDerefExprAttr::get(p, int64), i32), p);
  // Everything else is built as asked.
  DIExprAttr refRef =
      DIRefOfExprAttr::get(DIRefOfExprAttr::get(x, ptrToInt64), ptrToInt64);
  // Two nested references are not inverses, so both layers stay. The same holds for two
  // dereferences and for a dereference around an aggregate below.
  EXPECT_TRUE(isa<DIRefOfExprAttr>(refRef));
  DIExprAttr derefDeref =
      DIDerefExprAttr::get(DIDerefExprAttr::get(leaf(i32), i32), i32);
  EXPECT_TRUE(isa<DIDerefExprAttr>(derefDeref));
  DIExprAttr agg = DIAggregatesIntoExprAttr::get(x, 0, i32);
  EXPECT_TRUE(isa<DIDerefExprAttr>(DIDerefExprAttr::get(agg, i32)));
  EXPECT_EQ(cast<DIDerefExprAttr>(derefDeref).getType(), i32);
}

// The generic walker rebuilds through the folding constructors.
TEST_F(DebugInfoExprsTest, ReplacingSubElementsFolds) {
  DIExprAttr x = leaf(int64);
  auto deref = cast<DIDerefExprAttr>(
      DIDerefExprAttr::get(leaf(ptrToInt64), Type(int64)));
  DIExprAttr refOf = DIRefOfExprAttr::get(x, ptrToInt64);
  // Swapping the operand for `refOf` gives Deref(RefOf(x)), which folds to `x`. The result can
  // therefore be another kind of attribute than the one it was called on, and callers must not
  // cast it back unchecked.
  EXPECT_EQ(deref.replaceImmediateSubElements({refOf}, {int64}), Attribute(x));
  auto ref = cast<DIRefOfExprAttr>(refOf);
  EXPECT_EQ(ref.replaceImmediateSubElements({deref}, {ptrToInt64}),
            Attribute(leaf(ptrToInt64)));
}

TEST_F(DebugInfoExprsTest, VerifiersCheckDebugPointersAndStructs) {
  // Field `c` at index 2 is the only Int64 member, so index 2 separates matching from mismatched
  // operands, and 3 is the first index out of range.
  auto structType = DIStructType::get(StringAttr::get(&context, "S"),
                                      {DIMemberType::get("a", int8),
                                       DIMemberType::get("b", int8),
                                       DIMemberType::get("c", int64)});
  struct Case {
    const char *name;
    std::function<void(function_ref<InFlightDiagnostic()>)> create;
    std::string error;
  };
  // An empty `error` means that construction must report nothing. The pointee check applies to the
  // debug pointer types only, so an i32 operand may be dereferenced to Int8. Likewise the field
  // checks need a debug struct as result type: index 99 passes with i32.
  std::vector<Case> cases = {
      {"pointee",
       [&](auto e) {
         (void)DIDerefExprAttr::getChecked(e, &context, leaf(ptrToInt64),
                                           Type(int64));
       },
       ""},
      {"not the pointee",
       [&](auto e) {
         (void)DIDerefExprAttr::getChecked(e, &context, leaf(ptrToInt64),
                                           Type(int8));
       },
       "result type is not the element type of the operand DIPointerType"},
      {"target-independent",
       [&](auto e) {
         (void)DIDerefExprAttr::getChecked(
             e, &context, leaf(DITargetIndependentPointerType::get(int64)),
             i32);
       },
       "result type is not the element type of the operand "
       "DITargetIndependentPointerType"},
      {"IR pointer",
       [&](auto e) {
         (void)DIDerefExprAttr::getChecked(e, &context, leaf(i32), Type(int8));
       },
       ""},
      {"field 2",
       [&](auto e) {
         (void)DIAggregatesIntoExprAttr::getChecked(e, leaf(int64), 2u,
                                                    Type(structType));
       },
       ""},
      {"field 3 of 3",
       [&](auto e) {
         (void)DIAggregatesIntoExprAttr::getChecked(e, leaf(int64), 3u,
                                                    Type(structType));
       },
       "field index out of bounds for struct type: " +
           Q::Testing::printed(Type(structType))},
      {"field of another type",
       [&](auto e) {
         (void)DIAggregatesIntoExprAttr::getChecked(e, leaf(int8), 2u,
                                                    Type(structType));
       },
       "operand type does not match struct field type at index 2"},
      {"not a struct",
       [&](auto e) {
         (void)DIAggregatesIntoExprAttr::getChecked(e, leaf(int8), 99u, i32);
       },
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(diagnose(c.create), c.error);
  }
}

TEST_F(DebugInfoExprsTest, LeafReplacementRebuildsAndFolds) {
  int calls = 0;
  // A value of type Int64 becomes a stack slot holding it.
  DIExprLeafReplacer promote([&](Type type) -> ErrorOr<DIExprAttr> {
    ++calls;
    if (type != ptrToInt64)
      return DIIRValueExprAttr::get(type);
    return DIRefOfExprAttr::get(leaf(int64), ptrToInt64);
  });
  // Traced: Deref(leaf(ptrToInt64)) becomes Deref(RefOf(leaf(int64))) when the leaf is replaced,
  // and rebuilding folds that to leaf(int64).
  DIExprAttr deref = DIDerefExprAttr::get(leaf(ptrToInt64), int64);
  ErrorOr<DIExprAttr> result = promote.apply(deref);
  ASSERT_TRUE(bool(result)) << result.getError();
  EXPECT_EQ(*result, leaf(int64));

  // The leaf is converted once, in this call and in later ones.
  DIExprAttr agg = DIAggregatesIntoExprAttr::get(deref, 0, i32);
  ErrorOr<DIExprAttr> again = promote.apply(agg);
  ASSERT_TRUE(bool(again)) << again.getError();
  EXPECT_EQ(*again, DIAggregatesIntoExprAttr::get(leaf(int64), 0, i32));
  EXPECT_EQ(calls, 1);
}

TEST_F(DebugInfoExprsTest, LeafReplacementFailuresAreErrors) {
  // A replacement of type Int8 for an Int64 leaf is refused, even though the callback itself
  // succeeded.
  DIExprLeafReplacer wrongType(
      [&](Type) -> ErrorOr<DIExprAttr> { return leaf(int8); });
  ErrorOr<DIExprAttr> result = wrongType.apply(leaf(int64));
  ASSERT_FALSE(bool(result));
  EXPECT_STREQ(result.getError(),
               "Converter result type differs from input type.");

  DIExprLeafReplacer failing(
      [&](Type) -> ErrorOr<DIExprAttr> { return Error("no debug type"); });
  // The failing leaf sits below a reference-of, so this also shows that the callback's own message
  // passes out through the enclosing expression.
  result = failing.apply(DIRefOfExprAttr::get(leaf(int64), ptrToInt64));
  ASSERT_FALSE(bool(result));
  EXPECT_STREQ(result.getError(), "no debug type");
  // A leaf that failed before fails again without the callback's text.
  result = failing.apply(leaf(int64));
  ASSERT_FALSE(bool(result));
  EXPECT_STREQ(result.getError(), "LeafReplacer failed to replace.");

  // A rebuilt aggregate whose field no longer fits its struct is an error,
  // not a broken invariant.
  auto structType = DIStructType::get(StringAttr::get(&context, "S"),
                                      {DIMemberType::get("a", int64)});
  // The result type of `agg` is an unresolved type and not a debug struct, so its rebuilt operand
  // is not checked against any field.
  DIExprAttr agg = DIAggregatesIntoExprAttr::get(
      leaf(ptrToInt64), 0, DIUnresolvedMLIRType::get(i32));
  // Valid as built: the dereference has type Int64, just like field `a`.
  DIExprAttr fits = DIAggregatesIntoExprAttr::get(
      DIDerefExprAttr::get(leaf(ptrToInt64), int64), 0, structType);
  // The replacement for ptrToInt64 passes the leaf type check because the reference-of still
  // claims that type. In `fits` the enclosing dereference then folds away together with its Int64
  // type, leaving leaf(int8) as operand of a field of type Int64.
  DIExprLeafReplacer retype([&](Type type) -> ErrorOr<DIExprAttr> {
    if (type == ptrToInt64)
      return DIRefOfExprAttr::get(leaf(int8), ptrToInt64);
    return leaf(type);
  });
  EXPECT_TRUE(bool(retype.apply(agg)));
  result = retype.apply(fits);
  ASSERT_FALSE(bool(result));
  EXPECT_STREQ(result.getError(),
               "operand type does not match struct field type at index 0");
}

} // namespace

namespace {

TEST_F(DebugInfoExprsTest, ParameterizedReplacementConvertsOncePerParameter) {
  std::vector<std::pair<Type, unsigned>> calls;
  // A leaf of type Int64 becomes field `index` of a tuple of two Int64s.
  Type pair = TupleType::get(&context, {int64, int64});
  DIExprParameterizedLeafReplacer<unsigned> split(
      [&](Type type, unsigned index) -> ErrorOr<DIExprAttr> {
        // Recorded before the type test, so rejected conversions are counted too.
        calls.emplace_back(type, index);
        if (type != pair)
          return Error("not a pair");
        return DIExprAttr(
            DIAggregatesIntoExprAttr::get(leaf(int64), index, pair));
      });
  // Two leaves: both replaced with the same parameter.
  Type twoPairs = TupleType::get(&context, {pair, pair});
  // The result types are builtin tuples, not debug structs, so the outer aggregate may take an
  // operand of type twoPairs where the element is a pair.
  DIExprAttr both = DIAggregatesIntoExprAttr::get(
      DIAggregatesIntoExprAttr::get(leaf(pair), 0, twoPairs), 1, twoPairs);
  // The third round repeats parameter 0 and must give the same result without calling the callback
  // again, so `calls` ends with two entries for three rounds.
  for (unsigned index : {0u, 1u, 0u}) {
    ErrorOr<DIExprAttr> result = split.apply(both, index);
    ASSERT_TRUE(bool(result)) << result.getError();
    DIExprAttr field = DIAggregatesIntoExprAttr::get(leaf(int64), index, pair);
    EXPECT_EQ(*result, DIAggregatesIntoExprAttr::get(
                           DIAggregatesIntoExprAttr::get(field, 0, twoPairs), 1,
                           twoPairs));
  }
  // The leaf type is converted once per parameter value.
  EXPECT_EQ(calls,
            (std::vector<std::pair<Type, unsigned>>{{pair, 0}, {pair, 1}}));

  // A failure, then a success with another parameter: no stale error.
  ErrorOr<DIExprAttr> failed = split.apply(leaf(int64), 7);
  // The callback rejects Int64 by its type, so index 7 never reaches an aggregate. This call adds
  // an entry to `calls`, so it has to come after the comparison above.
  ASSERT_FALSE(bool(failed));
  EXPECT_STREQ(failed.getError(), "not a pair");
  // The pair with parameter 1 was converted in the loop, so the success here also shows that
  // remembered results outlive a failure.
  ErrorOr<DIExprAttr> next = split.apply(leaf(pair), 1);
  ASSERT_TRUE(bool(next)) << next.getError();
}

} // namespace
