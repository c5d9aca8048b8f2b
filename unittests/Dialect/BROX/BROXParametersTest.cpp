//===- BROXParametersTest.cpp - Rewriting and collecting parameter refs ---===//
//
// The walkers over parameter references: the name-to-position remapper, the
// depth adjuster, the finder of references to the enclosing binder, the
// canonicaliser and the use collector. Values are small: `idx(d, i)` a
// positional reference of type index, `ref("x")` a by-name one, `gen(body)`
// a generator value (a binder), `list(...)` a parameter list (not a binder).
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OperationSupport.h"

#include "gtest/gtest.h"

#include <map>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

// These tests build small attribute and type trees with the fixture's factories, run a walker over
// them, and compare the result with a tree built by the same factories. Attributes and types are
// uniqued per context, so an equality check compares storage identity, not text. Depth counts
// binders outward from the reference, with 0 the nearest, so entering a generator raises by one
// the depth that means "outside". Walkers keep a memo or use an analysis passed in, which is why
// many cases make a fresh one while others reuse one to observe the caching.
class BROXParametersTest : public Q::Testing::DialectTestFixture {
protected:
  BROXParametersTest() : b(&context) {}

  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  Type I() { return b.getIndexType(); }
  // `depth` selects the binder and `index` the input of that binder. A null `type` falls back to
  // index.
  ParamIndexRefAttr idx(uint64_t depth, uint64_t index, Type type = {}) {
    return ParamIndexRefAttr::get(&context, depth, index, type ? type : I());
  }
  ParamDeclRefAttr ref(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(b.getStringAttr(name), type ? type : I());
  }
  ParamDeclAttr decl(StringRef name) {
    return ParamDeclAttr::get(&context, b.getStringAttr(name), I());
  }
  // The list type says index whatever the elements are, so generators and nested lists can be
  // elements without a matching list type being built.
  TypedAttr list(ArrayRef<TypedAttr> values) {
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, I()));
  }
  // Empty `inputs` gives one index input, so `gen(idx(0, 0))` has a parameter to refer to. Tests
  // that check bounds or types pass the inputs themselves.
  GeneratorAttr gen(TypedAttr body, ArrayRef<Type> inputs = {}) {
    SmallVector<Type> types(inputs);
    if (types.empty())
      types.push_back(I());
    return GeneratorAttr::get(&context, body, types, PogListAttr());
  }
  /// A type that holds attributes (and is no binder).
  Type holder(TypedAttr a) { return MLIRDeferredType::get(&context, a); }
  // Same default input as in `gen`, but this `get` takes the input types before the body, the
  // reverse of `GeneratorAttr::get`.
  GeneratorType genType(Type body, ArrayRef<Type> inputs = {}) {
    SmallVector<Type> types(inputs);
    if (types.empty())
      types.push_back(I());
    return GeneratorType::get(&context, types, body, PogListAttr());
  }

  // Built from the base fixture's context, which C++ constructs before this member.
  Builder b;
};

TEST_F(BROXParametersTest, DeclarationAndReferenceBuildersAgree) {
  Type i8 = b.getIntegerType(8);
  ParamDeclAttr d = ParamDeclAttr::get("p", i8);
  EXPECT_EQ(d, ParamDeclAttr::get(b.getStringAttr("p"), i8));
  // Going from declaration to reference and back loses neither the name nor the type.
  EXPECT_EQ(ParamDeclAttr::get(ParamDeclRefAttr::get(d)), d);
  EXPECT_EQ(ParamDeclRefAttr::get(d), ParamDeclRefAttr::get("p", i8));
  EXPECT_EQ(ParamDeclRefAttr::get(d).getType(), i8);
  EXPECT_EQ(ParamIndexRefAttr::get(size_t(3), i8),
            ParamIndexRefAttr::get(size_t(0), size_t(3), i8));
  EXPECT_EQ(ParamIndexRefAttr::get(size_t(3), i8).getDepth(), 0u);
  auto fn = FnGenBuilderParamDeclRefAttr::get(b.getStringAttr("T"), i8);
  EXPECT_EQ(fn.getType(), i8);
  // Name and type are equal here, so the attribute kind alone keeps the two apart. Both sides are
  // widened to `Attribute` so that values of different C++ classes can be compared.
  EXPECT_NE(Attribute(fn), Attribute(ParamDeclRefAttr::get("T", i8)));
}

//===----------------------------------------------------------------------===//
// Remapper
//===----------------------------------------------------------------------===//

TEST_F(BROXParametersTest, UnchangedWalkReturnsTheIdenticalValue) {
  // The remapper knows only `x`. The value uses the unmapped `z` and a positional reference bound
  // by its own generator, so with no shift there is nothing to rewrite.
  ParamDeclRemapper remapper(ArrayRef<ParamDeclAttr>{decl("x")}, 0);
  TypedAttr value = list({ref("z"), gen(list({idx(0, 0), A(3)}))});
  EXPECT_EQ(remapper.replace(value), value);
  Type type = genType(holder(ref("z")));
  EXPECT_EQ(remapper.replace(type), type);
}

TEST_F(BROXParametersTest, RemapperTurnsNamesIntoPositions) {
  struct Case {
    const char *what;
    // Added to the index, not the depth, of positional references that leave the value: with 2,
    // `idx(0, 0)` becomes `idx(0, 2)`.
    uint64_t shift;
    std::function<TypedAttr()> input, expected;
  };
  // A mapped name becomes (generators crossed, position in the list). With {x, y}, `y` gives
  // `idx(0, 1)` at the top and `idx(1, 1)` inside one generator. The same count decides which
  // positional references are shifted: inside one generator `idx(1, 0)` points outside and becomes
  // `idx(1, 2)`, while `idx(0, 0)` belongs to the generator.
  std::vector<Case> cases = {
      {"by-name reference at the top level", 0, [&] { return ref("y"); },
       [&] { return idx(0, 1); }},
      {"by-name reference inside a generator", 0, [&] { return gen(ref("y")); },
       [&] { return gen(idx(1, 1)); }},
      {"positional reference untouched without a shift", 0,
       [&] { return list({idx(0, 0), idx(1, 1)}); },
       [&] { return list({idx(0, 0), idx(1, 1)}); }},
      {"shifted positional reference at the top level", 2,
       [&] { return idx(0, 0); }, [&] { return idx(0, 2); }},
      {"shifted outward reference inside a generator", 2,
       [&] { return gen(idx(1, 0)); }, [&] { return gen(idx(1, 2)); }},
      {"reference bound by the generator stays", 2,
       [&] { return gen(idx(0, 0)); }, [&] { return gen(idx(0, 0)); }},
      {"unmapped name stays, its type converted", 0,
       [&] { return ref("z", holder(ref("x"))); },
       [&] { return ref("z", holder(idx(0, 0))); }},
  };
  for (const Case &c : cases) {
    // The shift is fixed at construction, so each case needs its own remapper.
    ParamDeclRemapper remapper(ArrayRef<ParamDeclAttr>{decl("x"), decl("y")},
                               c.shift);
    EXPECT_EQ(remapper.replace(c.input()), c.expected()) << c.what;
  }
}

TEST_F(BROXParametersTest, RemapperKeepsTheFirstPositionOfAName) {
  ParamDeclRemapper remapper(
      ArrayRef<ParamDeclAttr>{decl("x"), decl("y"), decl("x")}, 0);
  // Widening to `TypedAttr` matters: the result is a positional reference, and asking with the
  // by-name class would require a by-name result.
  EXPECT_EQ(remapper.replace(TypedAttr(ref("x"))), idx(0, 0));
  // `y` already has position 1, so appending it again changes nothing, and `w` then takes position
  // 2. Neither name has been asked about yet, so no earlier answer of this remapper is involved.
  remapper.appendParamDecl(decl("y"));
  remapper.appendParamDecl(decl("w"));
  EXPECT_EQ(remapper.replace(TypedAttr(ref("y"))), idx(0, 1));
  // Positions count distinct names: the list held two.
  EXPECT_EQ(remapper.replace(TypedAttr(ref("w"))), idx(0, 2));

  // Built from references, the names map in order as well.
  ParamDeclRemapper fromRefs(ArrayRef<ParamDeclRefAttr>{ref("a"), ref("b")}, 0);
  EXPECT_EQ(fromRefs.replace(TypedAttr(ref("b"))), idx(0, 1));
}

TEST_F(BROXParametersTest, FnGenBuilderRemapperConvertsItsOwnReferences) {
  // One name serves both reference kinds, so only the kind can decide which of them is rewritten.
  auto name = b.getStringAttr("p");
  FnGenBuilderParamDeclRemapper remapper(
      ArrayRef<FnGenBuilderParamDeclAttr>{
          FnGenBuilderParamDeclAttr::get(name, I())},
      0);
  TypedAttr fnRef = FnGenBuilderParamDeclRefAttr::get(name, I());
  EXPECT_EQ(remapper.replace(fnRef), idx(0, 0));
  // The ordinary reference kind is not this remapper's.
  EXPECT_EQ(remapper.replace(TypedAttr(ref("p"))), ref("p"));
}

//===----------------------------------------------------------------------===//
// Memoisation
//===----------------------------------------------------------------------===//

/// Declines everything and counts the (depth, value) pairs it is asked about.
class CountingReplacer : public IndexParameterReplacer<CountingReplacer> {
public:
  // The base class calls this hook with the number of binders entered so far.
  Attribute tryReplace(Attribute attr, uint64_t depth) {
    ++calls[{depth, attr.getAsOpaquePointer()}];
    // Null means "no replacement here". The walk then goes on into the parts of the value, which
    // is how the nested `shared` list gets counted below.
    return nullptr;
  }
  // Keyed by storage pointer, so equal values share one counter, and by depth, because the same
  // value can need a different rewrite under another number of binders.
  std::map<std::pair<uint64_t, const void *>, int> calls;
};

// `shared` occurs twice at depth 0 and once inside a generator at depth 1. One call per depth
// shows that the second occurrence at depth 0 was answered from the memo, and that the answer for
// depth 0 was not reused at depth 1.
TEST_F(BROXParametersTest, SharedSubValuesAreRewrittenOncePerDepth) {
  TypedAttr shared = list({ref("x"), ref("y")});
  TypedAttr value = list({shared, shared, gen(shared)});
  CountingReplacer counter;
  EXPECT_EQ(counter.replace(value), value);
  auto key = [&](uint64_t depth) {
    return std::make_pair(depth, shared.getAsOpaquePointer());
  };
  // `operator[]` creates a zero entry for a missing key, so a value that was never visited would
  // show up as 0 here.
  EXPECT_EQ(counter.calls[key(0)], 1);
  EXPECT_EQ(counter.calls[key(1)], 1);
  // A second call on the same replacer answers from the memo.
  EXPECT_EQ(counter.replace(value), value);
  EXPECT_EQ(counter.calls[key(0)], 1);

  // Leaves skip even the memo.
  CountingReplacer leaves;
  // An integer attribute and a builtin integer type hold no parameter references, so they come
  // back before `tryReplace` is asked.
  EXPECT_EQ(leaves.replace(A(5)), A(5));
  EXPECT_EQ(leaves.replace(Type(b.getI32Type())), Type(b.getI32Type()));
  EXPECT_EQ(leaves.getMemoSize(), 0u);
  EXPECT_TRUE(leaves.calls.empty());
}

//===----------------------------------------------------------------------===//
// Depth adjuster
//===----------------------------------------------------------------------===//

TEST_F(BROXParametersTest, AdjusterShiftsOnlyOutwardReferences) {
  // Inside the generator, `idx(0, 0)` is bound by it and stays, while `idx(1, 3)` points past it
  // and moves to depth 2. The index 3 is untouched: this walker changes depths, not positions.
  IndexDepthAdjuster deeper(1);
  EXPECT_EQ(deeper.replace(TypedAttr(gen(list({idx(0, 0), idx(1, 3)})))),
            gen(list({idx(0, 0), idx(2, 3)})));
  IndexDepthAdjuster shallower(-1);
  EXPECT_EQ(shallower.replace(TypedAttr(idx(3, 1))), idx(2, 1));
  // The type of a shifted reference is rewritten too.
  EXPECT_EQ(
      IndexDepthAdjuster(1).replace(TypedAttr(idx(0, 0, holder(idx(0, 2))))),
      idx(1, 0, holder(idx(1, 2))));
  // A generator type whose signature refers only to its own inputs.
  Type bound = genType(holder(idx(0, 0)));
  // A generator type binds the references in its body just as a generator value does, so removing
  // an outer level does not affect `idx(0, 0)`.
  EXPECT_EQ(IndexDepthAdjuster(-1).replace(bound), bound);
  // From inside the binder, depth 2 is the second level outside it. With one level removed it
  // becomes the first, depth 1.
  EXPECT_EQ(IndexDepthAdjuster(-1).replace(Type(genType(holder(idx(2, 0))))),
            Type(genType(holder(idx(1, 0)))));
}

TEST_F(BROXParametersTest, AShiftByZeroGivesEveryValueBackUnwalked) {
  // The values cover bound, escaping, nested and by-name references, including a reference inside
  // a type, so the zero shift is tried on shapes that a real shift would walk.
  std::vector<TypedAttr> values = {
      idx(0, 0), idx(3, 1), gen(list({idx(0, 0), idx(1, 3)})),
      ref("x", holder(idx(0, 0))), list({A(1), ref("y")})};
  IndexDepthAdjuster unmoved(0);
  for (TypedAttr value : values)
    EXPECT_EQ(unmoved.replace(value), value) << Q::Testing::printed(value);
  Type type = genType(holder(idx(2, 0)));
  EXPECT_EQ(unmoved.replace(type), type);
  // The empty memo shows that the values were returned before any walk began, not merely rebuilt
  // to the same result.
  EXPECT_EQ(unmoved.getMemoSize(), 0u);
  // A real shift of the same values walks them.
  IndexDepthAdjuster deeper(1);
  // Only success is checked here. An increase in depth cannot remove a binder that a reference
  // needs, so none of these values can fail.
  for (TypedAttr value : values)
    EXPECT_TRUE(deeper.replace(value)) << Q::Testing::printed(value);
  EXPECT_GT(deeper.getMemoSize(), 0u);
}

// A reference to the binder that a negative shift removes has no meaning
// outside it: the rewrite fails, nothing is memoised, nothing aborts.
TEST_F(BROXParametersTest, AdjusterFailsOnAReferenceToARemovedBinder) {
  struct Case {
    const char *what;
    // Negative: its magnitude is the number of enclosing levels taken away.
    int64_t shift;
    std::function<TypedAttr()> input;
  };
  // Under k generators, a reference of depth d >= k is d - k levels out, and fails if that is less
  // than the number of levels removed. For `idx(1, 0)` in one generator, 1 - 1 = 0 is less than 1,
  // so it fails; the bound `idx(0, 0)` beside it would have been fine. One failing part fails the
  // whole value.
  std::vector<Case> cases = {
      {"top-level reference to the removed binder", -1,
       [&] { return idx(0, 0); }},
      {"reference inside a generator to the removed binder", -1,
       [&] { return gen(list({idx(0, 0), idx(1, 0)})); }},
      {"two levels removed, one level out", -2, [&] { return idx(1, 0); }},
      {"in the type of a reference", -1,
       [&] { return ref("x", holder(idx(0, 0))); }},
  };
  for (const Case &c : cases) {
    // One adjuster serves both calls, so a memo entry left behind by the first failure would be
    // seen by the second.
    IndexDepthAdjuster adjuster(c.shift);
    EXPECT_FALSE(adjuster.replace(c.input())) << c.what;
    // The failure was not memoised: asking again fails again.
    EXPECT_FALSE(adjuster.replace(c.input())) << c.what;
  }
  // The boundary case: depth 2 with two levels removed lands exactly on 0 and is still valid.
  EXPECT_EQ(IndexDepthAdjuster(-2).replace(TypedAttr(idx(2, 0))), idx(0, 0));
  // A rewrite that changes the kind asked for fails instead of aborting.
  ParamDeclRemapper remapper(ArrayRef<ParamDeclAttr>{decl("x")}, 0);
  // `replace` returns the class it was given. Here that is a by-name reference, but the rewrite
  // yields a positional one, so the result is null. The next line asks the same remapper for any
  // `TypedAttr` and gets the value.
  EXPECT_FALSE(remapper.replace(ref("x")));
  EXPECT_EQ(remapper.replace(TypedAttr(ref("x"))), idx(0, 0));
  // Null input gives a null result, so a caller that may pass null cannot tell it from a failed
  // rewrite by the result alone.
  EXPECT_FALSE(IndexDepthAdjuster(-1).replace(TypedAttr()));
}

TEST_F(BROXParametersTest, ListRewriteSharesOneMemoAndFailsAsAWhole) {
  IndexDepthAdjuster adjuster(-1);
  // The result must be tested before it is dereferenced, hence the `ASSERT_TRUE` ahead of the
  // element checks.
  auto ok = adjuster.replace(ArrayRef<TypedAttr>{idx(1, 0), idx(2, 0)});
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[0], idx(0, 0));
  EXPECT_EQ((*ok)[1], idx(1, 0));
  // The first element alone would succeed, as it did above. The second refers to the removed
  // level, and no partial list is returned.
  EXPECT_FALSE(adjuster.replace(ArrayRef<TypedAttr>{idx(1, 0), idx(0, 0)}));
}

//===----------------------------------------------------------------------===//
// Finder
//===----------------------------------------------------------------------===//

TEST_F(BROXParametersTest, FinderFindsTheFirstReferenceToTheEnclosingBinder) {
  ParamIndexRefAttrFinder finder;
  // The generator type is itself a binder, so depth 1 in its body means the binder around the
  // type. The answer is the index, 4.
  EXPECT_EQ(finder.findOneReference(genType(holder(idx(1, 4)))),
            std::optional<uint64_t>(4));
  EXPECT_EQ(finder.findOneReference(genType(holder(idx(0, 1)))), std::nullopt);
  // At the top level, depth 0 is the enclosing binder. `idx(1, 7)` lies beyond it and is skipped,
  // then 5 is found before 6.
  EXPECT_EQ(finder.findOneReference(list({idx(1, 7), idx(0, 5), idx(0, 6)})),
            std::optional<uint64_t>(5));
  // The walk enters one generator, so the depth looked for rises to 1: `idx(0, 2)` belongs to the
  // generator and `idx(1, 3)` matches.
  EXPECT_EQ(finder.findOneReference(gen(list({idx(0, 2), idx(1, 3)}))),
            std::optional<uint64_t>(3));
  EXPECT_EQ(finder.findOneReference(TypedAttr()), std::nullopt);
  EXPECT_EQ(finder.findOneReference(Type()), std::nullopt);
  // Misses are memoised and answer the same the second time.
  TypedAttr miss = list({idx(1, 0), gen(idx(0, 0))});
  // Neither part matches: one reference points past the enclosing binder and the other is bound by
  // the inner generator.
  EXPECT_EQ(finder.findOneReference(miss), std::nullopt);
  EXPECT_EQ(finder.findOneReference(miss), std::nullopt);
}

//===----------------------------------------------------------------------===//
// Canonical forms
//===----------------------------------------------------------------------===//

TEST_F(BROXParametersTest, CanonicaliserReplacesSugarAtAnyDepth) {
  // `canonical` fills both of the last two operands, so they cannot disagree in this test.
  auto sugar = [&](TypedAttr written, TypedAttr canonical) {
    return SugarAttr::get(&context, SugarKind::alias, StringAttr(), written,
                          canonical, canonical);
  };
  TypedAttr plain = list({A(1), ref("x")});
  EXPECT_EQ(getCanonicalAttr(plain), plain);
  EXPECT_EQ(getCanonicalAttr(sugar(A(1), A(2))), A(2));
  // The sugar sits below a list, a generator and another list, so each of them has to be rebuilt
  // around the replaced value.
  TypedAttr nested = list({A(0), gen(list({sugar(A(1), A(2))}))});
  EXPECT_EQ(getCanonicalAttr(nested), list({A(0), gen(list({A(2)}))}));
  EXPECT_EQ(getCanonicalType(holder(sugar(A(1), A(2)))), holder(A(2)));
  // The two types differ as written and compare equal only through their canonical forms, in which
  // the sugar for 1 has become 2.
  EXPECT_TRUE(isEqualCanon(holder(sugar(A(1), A(2))), holder(A(2))));
  EXPECT_FALSE(isEqualCanon(holder(A(1)), holder(A(2))));
  EXPECT_EQ(getCanonicalAttr(A(4)), A(4));
}

TEST_F(BROXParametersTest, CanonicalFormsAreRememberedPerValueAndContext) {
  auto sugar = [&](TypedAttr written, TypedAttr canonical) {
    return SugarAttr::get(&context, SugarKind::alias, StringAttr(), written,
                          canonical, canonical);
  };
  // The remembered forms are reached through the dialect instance, and a dialect instance belongs
  // to one context.
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  ASSERT_TRUE(dialect);
  // Asked in this order: a value must get its own form, not one remembered
  // for a value that differs from it only in sugar.
  struct Case {
    const char *what;
    TypedAttr value, canonical;
  } cases[] = {
      {"sugar in a list", list({sugar(A(1), A(2))}), list({A(2)})},
      {"same written form, other expansion", list({sugar(A(1), A(3))}),
       list({A(3)})},
      {"same expansion, other written form", list({sugar(A(5), A(2))}),
       list({A(2)})},
      {"sugar one binder deeper", list({A(0), gen(list({sugar(A(1), A(2))}))}),
       list({A(0), gen(list({A(2)}))})},
      {"no sugar at all", list({A(1), ref("x")}), list({A(1), ref("x")})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The case values must differ from one another: a repeated value would already be remembered
    // here and fail this check.
    EXPECT_FALSE(dialect->lookupCanonicalAttr(c.value));
    EXPECT_EQ(getCanonicalAttr(c.value), c.canonical);
    EXPECT_EQ(dialect->lookupCanonicalAttr(c.value), c.canonical);
    EXPECT_EQ(getCanonicalAttr(c.value), c.canonical);
  }

  // The same value made in another context is another value there, with its
  // form made from that context's values.
  MLIRContext other(Q::Testing::getSystemDialects());
  // The dialects have to be loaded before attributes and types of theirs are created in the new
  // context.
  other.loadAllAvailableDialects();
  Builder ob(&other);
  TypedAttr two = ob.getIndexAttr(2);
  TypedAttr value =
      ParamListAttr::get(&other,
                         {SugarAttr::get(&other, SugarKind::alias, StringAttr(),
                                         ob.getIndexAttr(1), two, two)},
                         ParamListType::get(&other, ob.getIndexType()));
  TypedAttr canonical = getCanonicalAttr(value);
  EXPECT_EQ(canonical.getContext(), &other);
  EXPECT_EQ(canonical,
            ParamListAttr::get(&other, {two},
                               ParamListType::get(&other, ob.getIndexType())));
  // Both lists hold the index 2, but attributes of different contexts have different storage and
  // never compare equal.
  EXPECT_NE(canonical, cases[0].canonical);
}

//===----------------------------------------------------------------------===//
// Use collection
//===----------------------------------------------------------------------===//

struct Collected {
  SmallVector<ParamDeclRefAttr> uses;
  // Set when a part that uses no parameters contains a query such as `ParamListSizeAttr`.
  bool contextual = false;
  // Number of enclosing binders the value needs around it: 0 for none, 3 for a top-level reference
  // of depth 2.
  uint64_t reach = 0;
};

// The collector lives for one call, while the caller's `analysis` keeps its entries, so passing
// the same one again lets later calls use them.
Collected collect(ParameterCollector::Analysis &analysis, Attribute attr) {
  Collected result;
  ParameterCollector(analysis).collectUsesFromAttr(
      attr, result.uses, result.contextual, result.reach);
  return result;
}

TEST_F(BROXParametersTest, CollectorListsUsesInWalkOrder) {
  ParameterCollector::Analysis analysis;
  // The written form has a name of its own, so collecting it instead of the canonical `c` would
  // show in the list of uses.
  auto sugar = SugarAttr::get(&context, SugarKind::alias, StringAttr(),
                              ref("written"), ref("c"), ref("c"));
  struct Case {
    const char *what;
    TypedAttr value;
    std::vector<std::string> uses;
  };
  std::vector<Case> cases = {
      {"the type's references come first",
       ref("p", holder(ref("q"))),
       {"q", "p"}},
      {"duplicates are kept",
       list({ref("a"), ref("b"), ref("a")}),
       {"a", "b", "a"}},
      {"sugar contributes its canonical value",
       list({sugar, ref("d")}),
       {"c", "d"}},
  };
  for (const Case &c : cases) {
    Collected got = collect(analysis, c.value);
    std::vector<std::string> names;
    for (ParamDeclRefAttr use : got.uses)
      names.push_back(use.getName().str());
    EXPECT_EQ(names, c.uses) << c.what;
    EXPECT_EQ(got.reach, 0u) << c.what;
    EXPECT_FALSE(got.contextual) << c.what;
    // A value that uses a name must not be recorded as parameterless, or a later collection would
    // take the cached answer and miss its uses.
    EXPECT_FALSE(analysis.lookup(c.value.getAsOpaquePointer())) << c.what;
  }
}

TEST_F(BROXParametersTest, CollectorReportsTheReachOutsideTheValue) {
  struct Case {
    const char *what;
    TypedAttr value;
    uint64_t reach;
    // A reach of 0 is not enough for this: `gen(idx(0, 0))` needs nothing around it, yet its
    // contents refer to the generator, so it is not cached.
    bool cached;
  };
  // A reference contributes depth + 1, less one for each generator around it, and not below 0. In
  // `gen(list({gen(idx(3, 0))}))` that is 3 + 1 - 2 = 2. Siblings are combined by the larger
  // value, so the order of elements in a list does not matter.
  std::vector<Case> cases = {
      {"depth 2 at the top", idx(2, 0), 3, false},
      {"depth 2 inside a generator", gen(idx(2, 0)), 2, false},
      {"depth 0 inside a generator", gen(idx(0, 0)), 0, false},
      {"two generators deep", gen(list({gen(idx(3, 0))})), 2, false},
      // A binder lowers only its own contribution: the escaping sibling
      // before it keeps its reach.
      {"escaping reference before a binder", list({idx(0, 0), gen(A(1))}), 1,
       false},
      {"escaping reference before a binding one",
       list({idx(0, 0), gen(idx(0, 0))}), 1, false},
      {"binder before the escaping reference", list({gen(A(1)), idx(0, 0)}), 1,
       false},
      {"escaping reference in a type", ref("x", holder(idx(1, 0))), 2, false},
      {"no reference at all", list({gen(A(1)), A(2)}), 0, true},
  };
  for (const Case &c : cases) {
    // A fresh analysis per case, so the lookup below reflects this walk alone.
    ParameterCollector::Analysis analysis;
    Collected got = collect(analysis, c.value);
    EXPECT_EQ(got.reach, c.reach) << c.what;
    // Only items whose contents reach nothing outside them and use no name
    // are cached as parameterless.
    EXPECT_EQ(analysis.lookup(c.value.getAsOpaquePointer()) != nullptr,
              c.cached)
        << c.what;
  }
}

TEST_F(BROXParametersTest, CollectorFlagsQueriesOnlyInParameterlessParts) {
  ParameterCollector::Analysis analysis;
  TypedAttr query = ParamListSizeAttr::get(&context, list({A(1), A(2)}));
  Collected first = collect(analysis, list({query, A(3)}));
  EXPECT_TRUE(first.contextual);
  EXPECT_TRUE(first.uses.empty());
  // The query has an entry of its own that carries the flag, so a cached answer can still report
  // it.
  const auto *entry = analysis.lookup(query.getAsOpaquePointer());
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->contextual);
  size_t cached = analysis.size();
  // The second collection answers from the cache with the same flag.
  Collected second = collect(analysis, list({query, A(3)}));
  EXPECT_TRUE(second.contextual);
  // The same list is uniqued to the same pointer, so the second collection adds no entry.
  EXPECT_EQ(analysis.size(), cached);

  Type listType = ParamListType::get(&context, I());
  // The operand uses `l`, so the query is not in a parameterless part: the name is reported as a
  // use and the flag stays clear.
  TypedAttr withRef = ParamListSizeAttr::get(&context, ref("l", listType));
  Collected third = collect(analysis, withRef);
  EXPECT_FALSE(third.contextual);
  ASSERT_EQ(third.uses.size(), 1u);
  EXPECT_EQ(third.uses[0].getName().str(), "l");
}

// Every instance of a generic over a long pack asks about the same list
// with an analysis of its own; a collector that shares answers looks into
// such a list once per context, however long it is.
TEST_F(BROXParametersTest, CollectorSharesAnswersAboutLongLists) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  ASSERT_TRUE(dialect);
  SharedValueMemo<bool> &shared = dialect->getParameterlessLists();
  // Growth is measured from this size, so entries made earlier in this context do not disturb the
  // final counts.
  size_t before = shared.size();
  // Sharing is off unless `shareLongListAnswers` is called, and it has to be switched on before
  // the collection starts.
  auto collectType = [&](ParameterCollector::Analysis &analysis, Type type,
                         bool sharing) {
    Collected result;
    ParameterCollector collector(analysis);
    if (sharing)
      collector.shareLongListAnswers();
    collector.collectUsesFromType(type, result.uses, result.contextual,
                                  result.reach);
    return result;
  };
  for (int64_t count : {32, 64}) {
    SCOPED_TRACE(count);
    SmallVector<TypedAttr> plain, queried, referring;
    // The generators in a list all differ, so each one gets its own analysis entry and a full walk
    // can be recognised by the entry count.
    for (int64_t k = 0; k < count; ++k) {
      plain.push_back(gen(A(k)));
      queried.push_back(gen(A(k + count)));
      referring.push_back(gen(A(k + 2 * count)));
    }
    // The query and the reference replace the last element, so a walk that stopped early would
    // miss them.
    queried.back() = ParamListSizeAttr::get(&context, list({A(1), A(count)}));
    referring.back() = ref("x");
    struct Case {
      const char *what;
      TypedAttr value;
      bool contextual;
      std::vector<std::string> uses;
    } cases[] = {
        {"nothing inside", list(plain), false, {}},
        {"a query inside", list(queried), true, {}},
        {"a reference inside", list(referring), false, {"x"}},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      Type type = holder(c.value);
      bool parameterless = c.uses.empty();
      // A collector that does not share walks the whole list every time.
      for (bool sharing : {false, true, true}) {
        // With a new analysis per round, an answer can carry over only through the dialect's
        // shared memo. The unshared round comes first, while the memo still lacks this list.
        ParameterCollector::Analysis analysis;
        Collected got = collectType(analysis, type, sharing);
        std::vector<std::string> names;
        for (ParamDeclRefAttr use : got.uses)
          names.push_back(use.getName().str());
        EXPECT_EQ(names, c.uses);
        EXPECT_EQ(got.contextual, c.contextual);
        EXPECT_EQ(got.reach, 0u);
        // A shared answer exists only for a parameterless list and holds its contextual flag, so a
        // stored `false` differs from no entry. A list with a reference is never stored, because
        // its uses must be collected each time.
        EXPECT_EQ(shared.lookup(c.value), parameterless && sharing
                                              ? std::optional(c.contextual)
                                              : std::nullopt);
        if (!sharing || !parameterless)
          EXPECT_GT(analysis.size(), size_t(count));
      }
      // Asked again with a fresh analysis, the list is answered at once:
      // only the list and the type holding it are looked at.
      ParameterCollector::Analysis again;
      collectType(again, type, /*sharing=*/true);
      if (parameterless)
        EXPECT_EQ(again.size(), 2u);
    }
  }
  // Two lengths times two parameterless lists give four entries; the lists with a reference add
  // none.
  EXPECT_EQ(shared.size(), before + 4);

  // A short list is looked into every time, and not remembered.
  TypedAttr shortList = list({gen(A(1)), gen(A(2))});
  ParameterCollector::Analysis analysis;
  collectType(analysis, holder(shortList), /*sharing=*/true);
  EXPECT_FALSE(shared.lookup(shortList));
  EXPECT_EQ(shared.size(), before + 4);
}

/// Runs the check of every positional reference it meets.
class CheckingCollector : public ParameterCollector {
public:
  CheckingCollector(Analysis &analysis, MLIRContext *ctx)
      : ParameterCollector(analysis), ctx(ctx) {}
  // The check gets a callback that starts an error at an unknown location. Its result is dropped
  // because the test reads the emitted diagnostics instead.
  void maybeVerify(VerifyFn check) override {
    (void)check([&] { return emitError(UnknownLoc::get(ctx)); });
  }
  MLIRContext *ctx;
};

TEST_F(BROXParametersTest, CollectorChecksReferencesAgainstSignatures) {
  Type i8 = b.getIntegerType(8);
  struct Case {
    const char *what;
    // Called inside the error-collecting callback below, so diagnostics raised while the value is
    // built would be gathered too.
    std::function<TypedAttr()> value;
    // Empty means that no error is expected.
    std::string error;
  };
  // Depth is checked against the generators entered, then the index against that generator's
  // inputs, then the type. One generator allows only depth 0, and two inputs allow indices 0 and
  // 1. In the last case `idx(1, 0, i8)` skips the inner index input and matches the outer i8 one.
  std::vector<Case> cases = {
      {"no binder", [&] { return idx(0, 0); },
       "index reference has no contextual signature"},
      {"too deep", [&] { return gen(idx(1, 0)); },
       "index reference depth 1 exceeds depth of contextual signatures: 1"},
      {"out of bounds", [&] { return gen(idx(0, 2), {I(), i8}); },
       "index reference 2 is out of bounds: referenced signature has 2 input "
       "parameters"},
      {"wrong type", [&] { return gen(idx(0, 1), {I(), i8}); },
       "type of index reference #brox.param.index.ref<0, 1> : index does not "
       "match parameter type i8"},
      {"fits", [&] { return gen(idx(0, 1, i8), {I(), i8}); }, ""},
      {"fits one binder out",
       [&] { return gen(gen(idx(1, 0, i8), {I()}), {i8}); }, ""},
  };
  for (const Case &c : cases) {
    ParameterCollector::Analysis analysis;
    Collected got;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      CheckingCollector(analysis, &context)
          .collectUsesFromAttr(c.value(), got.uses, got.contextual, got.reach);
    });
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty()) << c.what;
    } else {
      // Asserted, not just expected, because the next line reads `errors[0]`.
      ASSERT_EQ(errors.size(), 1u) << c.what;
      EXPECT_EQ(errors[0], c.error) << c.what;
    }
  }
}

TEST_F(BROXParametersTest, ScanVisitsResultsEntryArgumentsThenAttributes) {
  // "test.scan" belongs to no registered dialect, so the context has to permit such operations
  // before one is created.
  context.allowUnregisteredDialects();
  OperationState state(UnknownLoc::get(&context), "test.scan");
  // Each type has its own bit width, so the printed sequence shows where every entry came from.
  state.addTypes({b.getIntegerType(1), b.getIntegerType(2)});
  state.addAttribute("a", A(9));
  state.addRegion();
  // The second region stays without a block, so the scan must not assume that a region has an
  // entry block.
  state.addRegion();
  Operation *op = Operation::create(state);
  Block *block = new Block();
  // The region takes ownership of the block, so destroying the operation frees it as well.
  op->getRegion(0).push_back(block);
  block->addArgument(b.getIntegerType(3), UnknownLoc::get(&context));
  std::vector<std::string> seen;
  Q::BROX::impl::scanAllAttrsAndTypes(
      op, [&](Attribute a) { seen.push_back(Q::Testing::printed(a)); },
      [&](Type t) { seen.push_back(Q::Testing::printed(t)); });
  // The attributes arrive last and as one dictionary; the scan does not hand over the inner `9 :
  // index` separately.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"i1", "i2", "i3", "{a = 9 : index}"}));
  // The operation was never inserted into a block, so nothing else owns it and it has to be
  // destroyed here.
  op->destroy();
}

} // namespace
