//===- LITOriginsTest.cpp -------------------------------------------------===//
//
// The origin algebra: canonical unions (and that every permutation of the
// members gives one union), casts, sets, equality, structural folds, the
// orders, and the origin type's queries.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <random>

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ParameterAttr;

namespace {

// Checks that the LIT origin attributes fold to one canonical form when they are built. The
// helpers below build small origins in the fixture's context, and each test combines them and
// compares the result with the expected attribute. MLIR keeps one copy of equal attributes per
// context, so `EXPECT_EQ` here compares identity: two origins are equal only if their `get` calls
// arrived at the same stored form. That makes every fold visible, but also means that operands
// must agree in name, mutability and type before a comparison can hold.
class LITOriginsTest : public DialectTestFixture {
protected:
  // Attributes and types of a dialect can only be created once the dialect is loaded, so this has
  // to happen before any helper runs.
  LITOriginsTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  LIT::OriginType originType(bool isMutable) {
    return LIT::OriginType::get(&context, isMutable);
  }
  // The parameter's type carries the mutability, so `param("b")` and `param("b", false)` are two
  // different origins in spite of the shared name. Calling it twice with the same arguments gives
  // the same attribute, which lets tests write `param("a")` again instead of keeping a variable.
  TypedAttr param(llvm::StringRef name, bool isMutable = true) {
    return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&context, name),
                                          originType(isMutable));
  }
  // Read-only unless asked otherwise, unlike `param` and `any`, which default to mutable. Mixing
  // it with the defaults of those helpers therefore needs a cast or an explicit flag.
  TypedAttr staticOrigin(bool isMutable = false) {
    return LIT::StaticOriginAttr::get(&context, originType(isMutable));
  }
  TypedAttr any(bool isMutable = true) {
    return LIT::AnyOriginAttr::get(&context, isMutable);
  }
  TypedAttr field(TypedAttr base, llvm::StringRef name) {
    return LIT::OriginFieldAttr::get(base, StringAttr::get(&context, name));
  }
  // Passes the union's type explicitly instead of deriving it from the members. The result need
  // not be an `OriginUnionAttr`: `get` may fold to a single member or to the any-origin, which is
  // why this returns a plain `TypedAttr`.
  TypedAttr unite(llvm::ArrayRef<TypedAttr> members, bool isMutable = true) {
    return LIT::OriginUnionAttr::get(members, originType(isMutable));
  }
  // A mutability flag that is a parameter rather than true or false, for the cases where nothing
  // can be decided yet. Its type is a one-lane bool vector, the form `OriginType` demands of a
  // flag.
  TypedAttr symbolicMutability() {
    return llvm::cast<TypedAttr>(parseAttr("#brox.param.decl.ref<\"M\"> : "
                                           "!brox.simd<1, bool>"));
  }
};

// Each case gives the operands as written and the form they must fold to. The guard on `ab` comes
// first because several cases use it as an expected value or as an operand; if it had folded to
// something else, they would prove little.
TEST_F(LITOriginsTest, UnionsAreCanonical) {
  TypedAttr a = param("a"), b = param("b"), c = param("c");
  TypedAttr ab = unite({a, b});
  ASSERT_TRUE(llvm::isa<LIT::OriginUnionAttr>(ab));
  struct Case {
    const char *name;
    std::vector<TypedAttr> operands;
    TypedAttr expected;
  };
  // A subtree stands for its base and what lies below it, so in a union it swallows `a`, `a.f` and
  // the subtree of `a.f` alike.
  auto subtree = LIT::OriginSubtreeAttr::get(a);
  const Case cases[] = {
      {"order does not matter", {b, a}, ab},
      {"duplicates go", {a, b, a, b}, ab},
      {"inner unions are spread", {ab, b}, ab},
      {"one member is the union", {a, a}, a},
      {"the any-origin absorbs", {a, any(), b}, any()},
      {"a subtree absorbs its base", {a, subtree}, subtree},
      {"and every member over its base", {field(a, "f"), subtree}, subtree},
      {"a subtree of a part of its base",
       {LIT::OriginSubtreeAttr::get(field(a, "f")), subtree},
       subtree},
      {"no operands", {}, unite({})},
  };
  // Inside this loop `c` is the case and hides the origin `c`, which the checks after the loop use
  // again.
  for (const Case &c : cases)
    EXPECT_EQ(unite(c.operands), c.expected) << c.name;
  // A subtree inside a union operand covers its base too, so that spreading
  // the union first gives the same result.
  TypedAttr inner = unite({subtree, c});
  EXPECT_EQ(unite({inner, a}), unite({subtree, c, a}));
  // With `inner` being {subtree of a, c}, adding `a` changes nothing: the subtree already covers
  // it, so the very same union comes back.
  EXPECT_EQ(unite({inner, a}), inner);
}

// Looks for any influence of operand order on the result by shuffling random selections from a
// pool of different origin kinds. All pool members are mutable, matching the type `unite` asks
// for; the static origin is read-only by default and is therefore cast first.
TEST_F(LITOriginsTest, EveryPermutationGivesOneUnion) {
  std::vector<TypedAttr> pool = {
      param("a"),
      param("b"),
      field(param("a"), "x"),
      field(param("a"), "y"),
      field(param("b"), "x"),
      LIT::ImplicitOriginRefAttr::get(&context, 0, 1, originType(true)),
      LIT::ImplicitOriginRefAttr::get(&context, 1, 0, originType(true)),
      LIT::OriginMutCastAttr::get(staticOrigin(), true),
      LIT::InteriorOriginAttr::get(param("b"), "buf"),
  };
  // A fixed seed makes the random numbers repeat from run to run, so that a failure can be
  // reproduced.
  std::mt19937 random(44);
  for (int round = 0; round < 200; ++round) {
    std::vector<TypedAttr> members = pool;
    std::shuffle(members.begin(), members.end(), random);
    // The pool has nine members, so the remainder is 0 to 7 and the selection keeps 2 to 9 of
    // them. The vector starts as a full copy of the pool and was shuffled just before, so cutting
    // it off leaves a random subset without null entries.
    members.resize(2 + random() % (pool.size() - 1));
    TypedAttr expected = unite(members);
    for (int shuffle = 0; shuffle < 5; ++shuffle) {
      std::shuffle(members.begin(), members.end(), random);
      // Stops the test at the first mismatch, since later rounds would mostly repeat the same
      // failure.
      ASSERT_EQ(unite(members), expected);
    }
    // Rebuilding from the members gives the union back.
    if (auto uni = llvm::dyn_cast<LIT::OriginUnionAttr>(expected)) {
      EXPECT_EQ(unite(uni.getOperands()), expected);
      EXPECT_EQ(rebuiltFromWalk(uni), expected);
    }
  }
}

// Uses the overload of `get` that takes no type and works it out from the operands. One read-only
// operand is enough to make the whole union read-only: with `a.x` writable and `b.x` read-only,
// the type is the immutable one, and `a.x` enters the union under a cast so that the members agree
// in type.
TEST_F(LITOriginsTest, UnionsWithADerivedType) {
  TypedAttr writable = field(param("a"), "x");
  TypedAttr readOnly = field(param("b", false), "x");
  TypedAttr both = LIT::OriginUnionAttr::get(&context, {writable, readOnly});
  EXPECT_EQ(both.getType(), originType(false));
  // The members are searched rather than indexed, so the check does not depend on the order the
  // union sorts them into.
  auto members = llvm::cast<LIT::OriginUnionAttr>(both).getOperands();
  EXPECT_TRUE(llvm::is_contained(members,
                                 LIT::OriginMutCastAttr::get(writable, false)));
  EXPECT_TRUE(llvm::is_contained(members, readOnly));
  // One operand is returned without a cast; none is the read-only empty
  // union.
  EXPECT_EQ(LIT::OriginUnionAttr::get(&context, {writable}), writable);
  EXPECT_EQ(LIT::OriginUnionAttr::get(&context, {}).getType(),
            originType(false));
  // One operand of another type is cast.
  EXPECT_EQ(unite({writable}, false),
            LIT::OriginMutCastAttr::get(writable, false));
}

// A cast is kept only where it says something new. It vanishes when the origin already has the
// wanted mutability, replaces an earlier cast instead of wrapping it, and moves into the parts of
// a union. Origins that carry their own flag, such as the any-origin and the comptime origin, are
// rebuilt with the new flag.
TEST_F(LITOriginsTest, MutabilityCasts) {
  TypedAttr origin = staticOrigin(false);
  TypedAttr cast = LIT::OriginMutCastAttr::get(origin, true);
  ASSERT_TRUE(llvm::isa<LIT::OriginMutCastAttr>(cast));
  EXPECT_EQ(cast.getType(), originType(true));
  struct Case {
    const char *name;
    TypedAttr got, expected;
  };
  const Case cases[] = {
      {"same mutability", LIT::OriginMutCastAttr::get(origin, false), origin},
      {"cast back", LIT::OriginMutCastAttr::get(cast, false), origin},
      {"casts never nest",
       LIT::OriginMutCastAttr::get(cast, TypedAttr(symbolicMutability())),
       LIT::OriginMutCastAttr::get(origin, TypedAttr(symbolicMutability()))},
      {"any", LIT::OriginMutCastAttr::get(any(true), false), any(false)},
      {"comptime",
       LIT::OriginMutCastAttr::get(LIT::ComptimeOriginAttr::get(&context, true),
                                   false),
       LIT::ComptimeOriginAttr::get(&context, false)},
      {"union members",
       LIT::OriginMutCastAttr::get(unite({param("a"), param("b")}), false),
       unite({LIT::OriginMutCastAttr::get(param("a"), false),
              LIT::OriginMutCastAttr::get(param("b"), false)},
             false)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.expected) << c.name;
  // `strip` undoes one cast and hands back an origin without a cast unchanged, so callers need not
  // test for a cast first.
  EXPECT_EQ(LIT::OriginMutCastAttr::strip(cast), origin);
  EXPECT_EQ(LIT::OriginMutCastAttr::strip(origin), origin);
}

// Unlike a union, a set may hold origins of different mutability side by side. It still sorts its
// members and drops duplicates, so the operand order does not show in the result.
TEST_F(LITOriginsTest, Sets) {
  TypedAttr a = param("a"), b = param("b", false);
  auto set = [&](llvm::ArrayRef<TypedAttr> members) {
    return LIT::OriginSetAttr::get(&context, members);
  };
  TypedAttr ab = set({a, b});
  auto members = llvm::cast<LIT::OriginSetAttr>(ab).getOperands();
  ASSERT_EQ(members.size(), 2u);
  // Mutability first: false orders before true.
  EXPECT_EQ(members[0], b);
  EXPECT_EQ(set({b, a}), ab);
  // `get` looks through a read-only cast of a writable origin: the three operands are all `a` to
  // it, and one writable `a` remains. `getKeepingReadOnly` differs in just this point.
  EXPECT_EQ(set({a, LIT::OriginMutCastAttr::get(a, false), a}), set({a}));
  // The any-origin does not absorb the members of a set.
  EXPECT_EQ(
      llvm::cast<LIT::OriginSetAttr>(set({any(), a})).getOperands().size(), 2u);
  // A set of only the union of a set is that set.
  TypedAttr symbolic = Q::BROX::ParamDeclRefAttr::get(
      StringAttr::get(&context, "S"), LIT::OriginSetType::get(&context));
  // `S` is a parameter, so its members are unknown and the union over it has to stay symbolic.
  TypedAttr setUnion = LIT::OriginSetUnionAttr::get(symbolic, originType(true));
  EXPECT_TRUE(llvm::isa<LIT::OriginSetUnionAttr>(setUnion));
  EXPECT_EQ(set({setUnion}), symbolic);
  // The union of a known set is the union of its members.
  EXPECT_EQ(LIT::OriginSetUnionAttr::get(set({param("p"), param("q")}),
                                         originType(true)),
            unite({param("p"), param("q")}));
  EXPECT_TRUE(LIT::isEmptyOriginSet(set({})));
  // A default-constructed argument counts as an empty set as well, whereas the empty union does
  // not: it is an origin, not a set.
  EXPECT_TRUE(LIT::isEmptyOriginSet({}));
  EXPECT_FALSE(LIT::isEmptyOriginSet(unite({})));
}

// `getKeepingReadOnly` remembers that a writable origin was only read. The cast survives if each
// mention of the origin is read-only; one writable mention among the operands drops it.
TEST_F(LITOriginsTest, SetsKeepingReadOnlyMembers) {
  TypedAttr a = param("a"), b = param("b"), c = param("c", false);
  TypedAttr readA = LIT::OriginMutCastAttr::get(a, false);
  auto keep = [&](llvm::ArrayRef<TypedAttr> members) {
    return LIT::OriginSetAttr::getKeepingReadOnly(&context, members);
  };
  auto members = [](TypedAttr set) {
    return llvm::cast<LIT::OriginSetAttr>(set).getOperands();
  };
  // A writable origin only read stays read-only, in the set's order.
  TypedAttr kept = keep({b, readA, c});
  ASSERT_EQ(members(kept).size(), 3u);
  EXPECT_TRUE(llvm::is_contained(members(kept), readA));
  EXPECT_EQ(keep({readA, c, b}), kept);
  EXPECT_NE(kept, LIT::OriginSetAttr::get(&context, {a, b, c}));
  // Also met writable, or only read-only in itself, it is as `get` makes it.
  EXPECT_EQ(keep({readA, a, readA}), LIT::OriginSetAttr::get(&context, {a}));
  // `c` is read-only by its own type, so the cast to immutable folds to `c` itself and there is no
  // cast left to keep.
  EXPECT_EQ(keep({LIT::OriginMutCastAttr::get(c, false), b}),
            LIT::OriginSetAttr::get(&context, {b, c}));
  EXPECT_EQ(keep({b}), LIT::OriginSetAttr::get(&context, {b}));
  EXPECT_EQ(members(keep({readA, readA})).size(), 1u);
}

// Replacing parts of a set rebuilds it, and the rebuild must follow the rules of
// `getKeepingReadOnly`. If it went through the rules of `get`, substituting a parameter would
// silently turn a member that is only read into a writable one.
TEST_F(LITOriginsTest, SubstitutedSetsKeepReadOnlyMembers) {
  TypedAttr a = param("a"), b = param("b"), c = param("c", false);
  TypedAttr readA = LIT::OriginMutCastAttr::get(a, false);
  auto keep = [&](llvm::ArrayRef<TypedAttr> members) {
    return LIT::OriginSetAttr::getKeepingReadOnly(&context, members);
  };
  auto substitute = [&](TypedAttr set, TypedAttr from, TypedAttr to) {
    AttrTypeReplacer replacer;
    // Returning no value leaves the attribute as it is and lets the walk go on into its parts.
    // That is how `a` is found below the cast in `readA`, and not just as a direct member.
    replacer.addReplacement([&](TypedAttr attr) -> std::optional<Attribute> {
      if (attr == from)
        return to;
      return std::nullopt;
    });
    return replacer.replace(set);
  };
  // An origin parameter only read, bound to a writable origin cast to
  // immutable, leaves the member read-only, as the set of those operands
  // is made.
  TypedAttr readC = LIT::OriginSetAttr::get(&context, {c, b});
  EXPECT_EQ(substitute(readC, c, readA), keep({readA, b}));
  EXPECT_NE(substitute(readC, c, readA),
            LIT::OriginSetAttr::get(&context, {a, b}));
  // A read-only member whose origin is rebuilt stays read-only.
  TypedAttr other = param("d");
  EXPECT_EQ(substitute(keep({readA, b}), a, other),
            keep({LIT::OriginMutCastAttr::get(other, false), b}));
  // Met writable as well, the origin is writable.
  EXPECT_EQ(substitute(keep({readA, b}), b, a),
            LIT::OriginSetAttr::get(&context, {a}));
  EXPECT_EQ(substitute(LIT::OriginSetAttr::get(&context, {b}), b, a),
            LIT::OriginSetAttr::get(&context, {a}));
}

// Equality folds to a bool as soon as it can be decided: the same origin on both sides is true,
// two different constants are false. Two different parameters might still be bound to the same
// origin, so that comparison stays an `OriginEqAttr` of type i1.
TEST_F(LITOriginsTest, Equality) {
  auto eq = [](TypedAttr lhs, TypedAttr rhs) {
    return LIT::OriginEqAttr::get(lhs, rhs);
  };
  auto boolean = [&](bool value) {
    return TypedAttr(BoolAttr::get(&context, value));
  };
  EXPECT_EQ(eq(param("a"), param("a")), boolean(true));
  EXPECT_EQ(eq(staticOrigin(), LIT::ComptimeOriginAttr::get(&context, false)),
            boolean(false));
  TypedAttr open = eq(param("a"), param("b"));
  ASSERT_TRUE(llvm::isa<LIT::OriginEqAttr>(open));
  EXPECT_EQ(llvm::cast<LIT::OriginEqAttr>(open).getLhs(), param("a"));
  EXPECT_EQ(open.getType(), IntegerType::get(&context, 1));
  // Substituting two different constants decides it.
  llvm::SmallVector<Attribute> parts = {
      staticOrigin(), LIT::ComptimeOriginAttr::get(&context, false)};
  // The parameters are read-only like the two constants that replace them. The replacements are
  // given in operand order, left side first, and rebuilding runs the same fold as `get`.
  auto mixed = eq(param("a", false), param("b", false));
  EXPECT_EQ(mixed.replaceImmediateSubElements(parts, {}), boolean(false));
}

// Origins built on top of others fold by what the base is. The any-origin swallows a field, an
// interior or a subtree, a subtree of a subtree is the same subtree, a cast moves outside the
// subtree, and a field of a union becomes the union of the fields.
TEST_F(LITOriginsTest, StructuralFolds) {
  TypedAttr a = param("a"), b = param("b");
  EXPECT_EQ(field(any(), "x"), any());
  EXPECT_EQ(LIT::InteriorOriginAttr::get(any(), "n"), any());
  EXPECT_EQ(LIT::OriginSubtreeAttr::get(any()), any());
  TypedAttr subtree = LIT::OriginSubtreeAttr::get(a);
  EXPECT_EQ(LIT::OriginSubtreeAttr::get(subtree), subtree);
  TypedAttr cast = LIT::OriginMutCastAttr::get(a, false);
  EXPECT_EQ(LIT::OriginSubtreeAttr::get(cast),
            LIT::OriginMutCastAttr::get(subtree, false));
  EXPECT_EQ(field(unite({a, b}), "f"), unite({field(a, "f"), field(b, "f")}));
  EXPECT_EQ(field(unite({}), "f"), unite({}));
  // Replacing the base by the any-origin folds the field away.
  auto fieldOfA = llvm::cast<LIT::OriginFieldAttr>(field(a, "f"));
  // The parts must come in the attribute's own order, the base before the field name, with the
  // type passed separately.
  llvm::SmallVector<Attribute> parts = {any(), fieldOfA.getField()};
  EXPECT_EQ(fieldOfA.replaceImmediateSubElements(parts, {originType(true)}),
            any());
  // A plain-string interior name is a string value.
  auto interior =
      llvm::cast<LIT::InteriorOriginAttr>(LIT::InteriorOriginAttr::get(a, "n"));
  EXPECT_TRUE(llvm::isa<Q::BROX::StringType>(interior.getUserName().getType()));
  // The bytecode reader gets a name that is a parameter of type index. It must answer with a null
  // attribute rather than build an interior origin whose name is not a string.
  EXPECT_FALSE(LIT::InteriorOriginAttr::getFromBytecode(
      a,
      Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&context, "n"),
                                     IndexType::get(&context)),
      originType(true)));
  // The search looks into union members and through casts, so a subtree is found wherever it sits
  // in these shapes.
  EXPECT_TRUE(LIT::reachesOriginSubtree(unite({b, subtree})));
  EXPECT_TRUE(
      LIT::reachesOriginSubtree(LIT::OriginMutCastAttr::get(subtree, false)));
  EXPECT_FALSE(LIT::reachesOriginSubtree(a));
}

// `compare` acts as a less-than, and canonical unions and sets need such an order to sort their
// members the same way each time.
TEST_F(LITOriginsTest, Orders) {
  TypedAttr a = param("a");
  auto less = [](TypedAttr lhs, TypedAttr rhs) {
    return ParameterAttr::compare(lhs, rhs);
  };
  // Fields of one base by name, a proper prefix first.
  EXPECT_TRUE(less(field(a, "a"), field(a, "ab")));
  EXPECT_TRUE(less(field(a, "ab"), field(a, "b")));
  EXPECT_FALSE(less(field(a, "b"), field(a, "a")));
  auto ref = [&](size_t depth, size_t index) {
    return LIT::ImplicitOriginRefAttr::get(&context, depth, index,
                                           originType(true));
  };
  // The depth decides before the index, so (0, 7) comes before (1, 0) although its index is
  // larger.
  EXPECT_TRUE(less(ref(0, 7), ref(1, 0)));
  EXPECT_TRUE(less(ref(1, 0), ref(1, 2)));
  EXPECT_FALSE(less(ref(1, 2), ref(1, 0)));
  // A strict weak order: irreflexive and asymmetric over a mixed pool.
  std::vector<TypedAttr> pool = {
      a,         field(a, "x"), field(param("b"), "a"),
      ref(0, 0), ref(0, 0),     staticOrigin(),
      any(),     unite({}),     unite({a, param("b")})};
  for (TypedAttr x : pool) {
    EXPECT_FALSE(less(x, x));
    for (TypedAttr y : pool)
      EXPECT_FALSE(less(x, y) && less(y, x));
  }
  // Constants.
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(ref(0, 0)));
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(staticOrigin()));
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(
      LIT::ComptimeOriginAttr::get(&context, false)));
  // A field is a constant exactly when its base is: the static origin's field is one, the
  // parameter's field is not.
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(field(staticOrigin(), "x")));
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(field(a, "x")));
}

// `isMutableKnown(x)` asks whether the flag is certain to be `x`, not whether it could be. A
// symbolic flag therefore answers false to both questions, so a false answer for true must not be
// read as immutable; `getMutabilityClass` keeps the three outcomes apart.
TEST_F(LITOriginsTest, OriginTypeQueries) {
  LIT::OriginType writable = originType(true);
  EXPECT_TRUE(writable.isMutableKnown(true));
  EXPECT_FALSE(writable.isMutableKnown(false));
  EXPECT_EQ(writable.getMutabilityClass(), LIT::MutabilityClass::Mutable);
  EXPECT_EQ(originType(false).getMutabilityClass(),
            LIT::MutabilityClass::Immutable);
  auto symbolic = LIT::OriginType::get(symbolicMutability());
  EXPECT_FALSE(symbolic.isMutableKnown(true));
  EXPECT_FALSE(symbolic.isMutableKnown(false));
  EXPECT_EQ(symbolic.getMutabilityClass(), LIT::MutabilityClass::Unknown);
  // A flag under an alias is known by its expansion.
  TypedAttr alias = Q::BROX::SugarAttr::getAlias(symbolicMutability(),
                                                 writable.getIsMutable());
  ASSERT_TRUE(llvm::isa<Q::BROX::SugarAttr>(alias));
  auto aliased = LIT::OriginType::get(alias);
  EXPECT_TRUE(aliased.isMutableKnown(true));
  EXPECT_FALSE(aliased.isMutableKnown(false));
  // Casts and rebinds are stripped down to the origin.
  TypedAttr a = param("a");
  TypedAttr cast = LIT::OriginMutCastAttr::get(a, false);
  EXPECT_EQ(LIT::OriginType::stripMutCastAndRebind(cast), a);
  EXPECT_EQ(LIT::OriginType::stripMutCastAndRebind(a), a);
  // An i1 integer holds the right value but has the wrong type; the flag must be a one-lane bool
  // of the BROX dialect. `getChecked` reports this through `emitError`, whose message is compared
  // here.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::OriginType::getChecked(
                  emitError, TypedAttr(IntegerAttr::get(
                                 IntegerType::get(&context, 1), 1)));
            }),
            "origin mutability must be a scalar<bool> value");
}

} // namespace
