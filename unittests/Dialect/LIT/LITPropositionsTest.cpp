//===- LITPropositionsTest.cpp --------------------------------------------===//
//
// The implication test over constraints (its table of cases and its bound
// on work), the canonical order of trait symbols, trait bounds read from
// assumptions and the parameter behind a value.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <chrono>

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::POC;
using Q::BROX::TraitSymbolAttr;
using Q::BROX::TriState;

namespace {

// Builds small propositions as MLIR attributes and checks what the LIT proposition functions
// answer about them. The fixture's helpers make the parts (boolean flags, numbers, operators,
// trait conformances), and the tests pass these on, mostly as table rows with an expected result.
// Attributes are uniqued in the context, so flag("p") made twice is one attribute and results
// compare by plain equality. Where a builder might simplify its input, a test first asserts the
// form it needs, since its rows would otherwise exercise something else.
class LITPropositionsTest : public DialectTestFixture {
protected:
  // The dialect has to be loaded before its types are created in this context, so this runs ahead
  // of the test bodies.
  LITPropositionsTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  Type boolType() { return Q::BROX::SIMDType::getScalarBoolType(&context); }
  Type typeType() { return Q::BROX::TypeType::get(&context); }
  TypedAttr constant(bool value) {
    return Q::BROX::SIMDAttr::getScalarBool(&context, value);
  }
  TypedAttr param(llvm::StringRef name, Type type) {
    return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&context, name),
                                          type);
  }
  TypedAttr flag(llvm::StringRef name) { return param(name, boolType()); }
  /// A number of the language's scalar index type, which "eq" compares
  /// without casting.
  TypedAttr number(llvm::StringRef name) {
    return param(name, parseType("!brox.scalar<index>"));
  }
  TypedAttr op(POC opcode, llvm::ArrayRef<TypedAttr> operands) {
    return Q::BROX::ParamOperatorAttr::get(opcode, operands);
  }
  TypedAttr notOf(TypedAttr value) {
    return Q::BROX::ParamOperatorAttr::getNot(value);
  }
  // With no operands there is nothing to take a type from, so the boolean type is passed
  // explicitly. The Implication table expects this value to hold under whatever is assumed.
  TypedAttr emptyAnd() {
    return Q::BROX::ParamOperatorAttr::getUniqued(&context, POC::and_, {},
                                                  boolType());
  }
  TypedAttr identical(TypedAttr lhs, TypedAttr rhs) {
    return Q::BROX::ParamIdenticalAttr::get(lhs, rhs);
  }
  // Nested names follow the root in order: ref("A", {"B", "C"}) is @A::@B::@C, and without nested
  // names the result is the flat symbol @A.
  SymbolRefAttr ref(llvm::StringRef root,
                    llvm::ArrayRef<llvm::StringRef> nested = {}) {
    llvm::SmallVector<FlatSymbolRefAttr> leaves;
    for (llvm::StringRef name : nested)
      leaves.push_back(FlatSymbolRefAttr::get(&context, name));
    return SymbolRefAttr::get(StringAttr::get(&context, root), leaves);
  }
  TraitSymbolAttr trait(llvm::StringRef name) {
    return TraitSymbolAttr::get(ref(name));
  }
  /// The conformance of `typeValue` to the traits `names`, undecomposed.
  TypedAttr conforms(TypedAttr typeValue,
                     llvm::ArrayRef<llvm::StringRef> names) {
    // The names go in as the caller wrote them. Rows that mix {"A", "B"} with {"B", "A"} rely on
    // both meaning the same bound.
    llvm::SmallVector<TraitSymbolAttr> symbols;
    for (llvm::StringRef name : names)
      symbols.push_back(trait(name));
    return Q::BROX::TypeConformsToTraitAttr::get(
        typeValue, LIT::TraitType::get(&context, symbols).getPValue());
  }
  // The location is unknown and the last argument is a null StringAttr, because the test that uses
  // this cares only about the proposition.
  Q::BROX::ConstraintAttr constraint(TypedAttr proposition) {
    return Q::BROX::ConstraintAttr::get(proposition, UnknownLoc::get(&context),
                                        StringAttr());
  }
};

// Turns an answer into a word, so that a failed row reports "yes" against "inconclusive" instead
// of two numbers.
const char *spell(TriState state) {
  switch (state) {
  case TriState::No:
    return "no";
  case TriState::Inconclusive:
    return "inconclusive";
  case TriState::Yes:
    return "yes";
  }
  // Reached only by a value outside the three enumerators. The switch has no default, which lets a
  // compiler warn when an enumerator is added.
  return "?";
}

// Pins the numbers behind the enumerators, which ascend from refuted through unknown to proven.
// Reordering them fails here first, before any code that converts or compares the values is
// affected.
TEST_F(LITPropositionsTest, TriStateValues) {
  EXPECT_EQ(static_cast<int>(TriState::No), 0);
  EXPECT_EQ(static_cast<int>(TriState::Inconclusive), 1);
  EXPECT_EQ(static_cast<int>(TriState::Yes), 2);
}

// In each row, Yes means the assumption proves the proposition, No means it refutes it, and
// Inconclusive means neither was shown. A false assumption proves everything, so "false under
// false" is Yes although the proposition itself is false.
TEST_F(LITPropositionsTest, Implication) {
  TypedAttr p = flag("p"), q = flag("q"), r = flag("r");
  TypedAttr n = number("n"), m = number("m"), k = number("k");
  TypedAttr t = param("T", typeType()), u = param("U", typeType());
  TypedAttr nIsM = identical(n, m);
  // The identity rows need a real identity between two distinct parameters. If the builder
  // returned another form, they would no longer test what their names say.
  ASSERT_TRUE(llvm::isa<Q::BROX::ParamIdenticalAttr>(nIsM));
  // The sides are swapped against nIsM and the operator is "eq", so the row "m is n under n is m"
  // covers symmetry and the reading of "eq" as an identity at once.
  TypedAttr mEqN = op(POC::eq, {m, n});
  ASSERT_TRUE(Q::BROX::getIdentityProposition(mEqN));
  // Contradicts p without being the negation of p itself.
  TypedAttr notPOrQ = notOf(op(POC::or_, {p, q}));
  // Two types of one trait bound, and one seen as any type.
  TypedAttr v = param("V", LIT::TraitType::get(ref("A"))),
            w = param("W", LIT::TraitType::get(ref("A")));
  // Checks that the wrapper survives construction. Without it the row on identity wrappers would
  // compare bare parameters and pass trivially.
  auto upcastToType = [&](TypedAttr value) {
    TypedAttr upcast = Q::BROX::UpcastAttr::get(typeType(), value);
    EXPECT_TRUE(llvm::isa<Q::BROX::UpcastAttr>(upcast));
    return upcast;
  };
  // The list [T, U]. Its conformance to A and B has to follow from the separate conformances of T
  // and U, whatever order each of them names the traits in.
  TypedAttr list = Q::BROX::ParamListAttr::get(
      &context, {t, u}, Q::BROX::ParamListType::get(typeType()));

  struct Case {
    const char *name;
    TypedAttr proposition;
    TypedAttr assumption;
    TriState expected;
  };
  // Conjuncts of an assumption are weighed together. In and(not(p or q), p) the first refutes p
  // and the second proves it, and the expected answer is Yes, so a proof outranks a refutation. In
  // and(not(p or q), r) the second says nothing about p, so the refutation stands and the answer
  // is No. Identities chain across conjuncts: n is m and m is k give n is k, while n is m alone
  // leaves n is k Inconclusive.
  const Case cases[] = {
      {"true under true", constant(true), constant(true), TriState::Yes},
      {"an empty and under true", emptyAnd(), constant(true), TriState::Yes},
      {"an empty and under anything", emptyAnd(), q, TriState::Yes},
      {"n is n under true", identical(n, n), constant(true), TriState::Yes},
      {"a flag under true", p, constant(true), TriState::Inconclusive},
      {"false under true", constant(false), constant(true), TriState::No},
      {"a flag under false", p, constant(false), TriState::Yes},
      {"false under false", constant(false), constant(false), TriState::Yes},
      {"a flag under itself", p, p, TriState::Yes},
      {"a conjunct", p, op(POC::and_, {p, q}), TriState::Yes},
      {"a disjunct", op(POC::or_, {p, q}), p, TriState::Yes},
      {"both conjuncts", op(POC::and_, {p, q}), op(POC::and_, {q, r, p}),
       TriState::Yes},
      {"a missing conjunct", op(POC::and_, {p, r}), op(POC::and_, {p, q}),
       TriState::Inconclusive},
      {"T: A under T: A, B", conforms(t, {"A"}), conforms(t, {"A", "B"}),
       TriState::Yes},
      {"T: A, B under T: A", conforms(t, {"A", "B"}), conforms(t, {"A"}),
       TriState::Inconclusive},
      {"T: B, A under T: A and T: B", conforms(t, {"B", "A"}),
       op(POC::and_, {conforms(t, {"A"}), conforms(t, {"B"})}), TriState::Yes},
      {"T: A under U: A", conforms(t, {"A"}), conforms(u, {"A"}),
       TriState::Inconclusive},
      {"a list's conformance under each element's", conforms(list, {"A", "B"}),
       op(POC::and_, {conforms(t, {"A", "B"}), conforms(u, {"B", "A"})}),
       TriState::Yes},
      {"an upcast type under the type",
       conforms(Q::BROX::UpcastAttr::get(
                    typeType(), param("V", LIT::TraitType::get(ref("A")))),
                {"A"}),
       conforms(param("V", LIT::TraitType::get(ref("A"))), {"A", "C"}),
       TriState::Yes},
      {"a trait bound without traits", conforms(t, {}), constant(true),
       TriState::Yes},
      {"m is n under n is m", mEqN, nIsM, TriState::Yes},
      {"m is n under a conjunct n is m", mEqN, op(POC::and_, {p, nIsM}),
       TriState::Yes},
      {"n is k through m", identical(n, k),
       op(POC::and_, {nIsM, identical(m, k)}), TriState::Yes},
      {"sides under identity wrappers",
       identical(upcastToType(w), upcastToType(v)), identical(v, w),
       TriState::Yes},
      {"n is k without a link", identical(n, k), nIsM, TriState::Inconclusive},
      {"the first yes among conjuncts wins", p, op(POC::and_, {notPOrQ, p}),
       TriState::Yes},
      {"a conjunct that refutes", p, op(POC::and_, {notPOrQ, r}), TriState::No},
      {"not X under X", notOf(p), p, TriState::No},
      {"X under not X", p, notOf(p), TriState::No},
      {"X under not (X or Y)", p, notPOrQ, TriState::No},
      {"a conjunction with a refuted conjunct", op(POC::and_, {q, p}), notOf(p),
       TriState::No},
      {"an unrelated flag", p, q, TriState::Inconclusive},
  };
  for (const Case &c : cases) {
    // A null attribute means a builder failed. The assertion ends the test there, before the null
    // value is handed to the implication test.
    ASSERT_TRUE(c.proposition && c.assumption) << c.name;
    EXPECT_STREQ(spell(LIT::isPropositionImplied(c.proposition, c.assumption)),
                 spell(c.expected))
        << c.name;
  }
}

// A list of assumptions counts as their conjunction: {q, p} proves and(p, q), though neither entry
// does so alone.
TEST_F(LITPropositionsTest, ListsOfAssumptions) {
  TypedAttr p = flag("p"), q = flag("q");
  // The element type is spelled out to select the overload that takes a list. An empty list
  // assumes nothing, so p stays open while the constant true below still holds.
  EXPECT_EQ(LIT::isPropositionImplied(p, llvm::ArrayRef<TypedAttr>{}),
            TriState::Inconclusive);
  EXPECT_EQ(
      LIT::isPropositionImplied(constant(true), llvm::ArrayRef<TypedAttr>{}),
      TriState::Yes);
  EXPECT_EQ(LIT::isPropositionImplied(p, llvm::ArrayRef<TypedAttr>{p}),
            TriState::Yes);
  EXPECT_EQ(LIT::isPropositionImplied(op(POC::and_, {p, q}),
                                      llvm::ArrayRef<TypedAttr>{q, p}),
            TriState::Yes);
  // The boolean form is true for Yes alone. The two lines after this one cover the other answers:
  // and(p, q) under p is merely unproven, while not p under p is refuted, and both give false.
  EXPECT_TRUE(LIT::isImplicationProven(p, op(POC::and_, {p, q})));
  EXPECT_FALSE(LIT::isImplicationProven(op(POC::and_, {p, q}), p));
  EXPECT_FALSE(LIT::isImplicationProven(notOf(p), p));
}

/// Alternating "and" and "or" of `depth` levels, two branches each, over
/// fresh leaves: nothing simplifies, and every level of both sides splits.
static TypedAttr alternating(unsigned depth,
                             llvm::function_ref<TypedAttr()> leaf) {
  // Depth 0 ends the recursion, so a tree has 2^depth leaves: depth 2 gives or(and(f0, f1),
  // and(f2, f3)).
  if (depth == 0)
    return leaf();
  // The branches come from separate calls because the leaf callback hands out a new flag each
  // time. Reusing one branch for both would give equal operands, which a builder could merge.
  TypedAttr lhs = alternating(depth - 1, leaf);
  TypedAttr rhs = alternating(depth - 1, leaf);
  // Parity picks the operator, "and" at odd depths and "or" at even ones. Neighbouring levels
  // therefore differ and cannot be flattened into one operator.
  return Q::BROX::ParamOperatorAttr::get(depth % 2 ? POC::and_ : POC::or_,
                                         {lhs, rhs});
}

TEST_F(LITPropositionsTest, WorkIsBounded) {
  unsigned counter = 0;
  // The counter runs on across both trees, so the first takes f0 to f16383 and the second f16384
  // to f32767. With no flag in common, nothing can be proven or refuted.
  auto leaf = [&] { return flag("f" + std::to_string(counter++)); };
  // Both sides split at every level: without a bound the search branches
  // four ways per level.
  TypedAttr proposition = alternating(14, leaf);
  TypedAttr assumption = alternating(14, leaf);
  // Timing starts after the trees are built and covers the search alone. Four branches at each of
  // 14 levels would be 4^14, about 268 million paths. An exhaustive search would also answer
  // Inconclusive, so the time limit is what shows that the work is bounded.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LIT::isPropositionImplied(proposition, assumption),
            TriState::Inconclusive);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // A proof deeper than the bound is given up; a shallow one is found.
  // The proposition is or(g_d, and(z_d, ... or(g_1, and(z_1, z_0)))), the
  // assumption the "and" of every z_i.
  auto chain = [&](unsigned depth, TypedAttr &proposition,
                   TypedAttr &assumption) {
    // For depth 2 the result is or(g2, and(z2, or(g1, and(z1, z0)))) under and(z0, z1, z2). The g
    // flags are never assumed, so each "or" can be proven only through its right side, and every
    // level adds one "or" and one "and" to the proof's depth.
    llvm::SmallVector<TypedAttr> flags = {flag("z0")};
    proposition = flags.front();
    for (unsigned level = 1; level <= depth; ++level) {
      TypedAttr z = flag("z" + std::to_string(level));
      flags.push_back(z);
      proposition = op(POC::or_, {flag("g" + std::to_string(level)),
                                  op(POC::and_, {z, proposition})});
    }
    assumption = op(POC::and_, flags);
  };
  TypedAttr shallow, shallowAssumption, deep, deepAssumption;
  chain(8, shallow, shallowAssumption);
  chain(100, deep, deepAssumption);
  // Depth 8 nests 16 operators and has to be proven, so lowering the bound too far fails here.
  EXPECT_EQ(LIT::isPropositionImplied(shallow, shallowAssumption),
            TriState::Yes);
  // This implication holds too, but its 200 nested operators exceed the bound. Giving up has to
  // read as Inconclusive, because No would claim a refutation that was never found.
  EXPECT_EQ(LIT::isPropositionImplied(deep, deepAssumption),
            TriState::Inconclusive);
}

TEST_F(LITPropositionsTest, TraitSymbolOrder) {
  auto symbol = [&](llvm::StringRef root,
                    llvm::ArrayRef<llvm::StringRef> nested = {}) {
    return TraitSymbolAttr::get(ref(root, nested));
  };
  TraitSymbolAttr a = symbol("A"), ab = symbol("A", {"B"}), b = symbol("B"),
                  aB = symbol("AB"), aa = symbol("A", {"A"}),
                  abc = symbol("A", {"B", "C"}), lower = symbol("a");
  struct Case {
    const char *name;
    std::vector<TraitSymbolAttr> input, expected;
  };
  // Paths compare name by name, so A::B comes before AB: the root A is a prefix of AB and sorts
  // first, whatever is nested below it. Names compare by byte value, which puts B (0x42) ahead of
  // a (0x61).
  const Case cases[] = {
      {"a prefix first, then bytes", {b, aB, ab, a}, {a, ab, aB, b}},
      {"nested after its root", {ab, a}, {a, ab}},
      {"nested names in order", {abc, ab, aa}, {aa, ab, abc}},
      {"bytes, not letters", {lower, b}, {b, lower}},
      {"duplicates go", {b, a, b, a, a}, {a, b}},
      {"nothing", {}, {}},
  };
  for (const Case &c : cases) {
    // The function sorts and shrinks the vector in place, so it works on a copy of the constant
    // row.
    llvm::SmallVector<TraitSymbolAttr> symbols(c.input.begin(), c.input.end());
    LIT::sortAndDeduplicateTraitSymbols(symbols);
    EXPECT_EQ(std::vector<TraitSymbolAttr>(symbols.begin(), symbols.end()),
              c.expected)
        << c.name;
  }
}

TEST_F(LITPropositionsTest, TraitCompositions) {
  // B's composition is written out of canonical order and names X, so the
  // cases show which symbols are expanded.
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
    lit.trait.decl @A<Self: !lit.trait<@A, @AnyType, @Base>>(
        !lit.trait<@A, @AnyType, @Base>) {
    }
    lit.trait.decl @B<Self: !lit.trait<@X, @B>>(!lit.trait<@X, @B>) {
    }
    lit.trait.decl @C<Self: !lit.trait<@C, @B>>(!lit.trait<@C, @B>) {
    })mlir");
  ASSERT_TRUE(module);
  int lookups = 0;
  // Counts each request, including those that find nothing, and returns null for an undeclared
  // name. The count is how the rows can tell an expanded symbol from one that was merely added.
  auto lookup = [&](SymbolRefAttr symbol) {
    ++lookups;
    return llvm::dyn_cast_if_present<LIT::TraitDeclOp>(
        SymbolTable::lookupSymbolIn(*module, symbol));
  };
  auto symbol = [&](llvm::StringRef name) {
    return TraitSymbolAttr::get(ref(name, {}));
  };
  TraitSymbolAttr a = symbol("A"), anyType = symbol("AnyType"),
                  base = symbol("Base"), b = symbol("B"), c = symbol("C"),
                  x = symbol("X"), undeclared = symbol("Undeclared");
  struct Case {
    const char *name;
    std::vector<TraitSymbolAttr> input, expected;
    int lookups;
  };
  // The input order matters. For {B, C}, B is expanded to X and B, then C to C and B, giving {B,
  // C, X} after two lookups. For {C, B}, expanding C already adds B, so B is not looked up when
  // its turn comes and X never appears.
  const Case cases[] = {
      {"ancestors join, sorted", {a}, {a, anyType, base}, 1},
      {"a repeated symbol is looked up once", {a, a}, {a, anyType, base}, 1},
      {"added symbols are not expanded", {c}, {b, c}, 1},
      {"a symbol added before is not expanded", {c, b}, {b, c}, 1},
      {"given first, it is", {b, c}, {b, c, x}, 2},
      {"an undeclared trait stays",
       {undeclared, a},
       {a, anyType, base, undeclared},
       2},
      {"nothing", {}, {}, 0},
  };
  for (const Case &test : cases) {
    // The lambda updates this variable by reference, so it is reset for each row to keep the
    // counts apart.
    lookups = 0;
    llvm::SmallVector<TraitSymbolAttr> symbols(test.input.begin(),
                                               test.input.end());
    LIT::canonicalizeTraitCompositionSymbols(symbols, lookup);
    EXPECT_EQ(std::vector<TraitSymbolAttr>(symbols.begin(), symbols.end()),
              test.expected)
        << test.name;
    EXPECT_EQ(lookups, test.lookups) << test.name;
  }
}

TEST_F(LITPropositionsTest, TraitBoundsFromAssumptions) {
  TypedAttr t = param("T", typeType()), u = param("U", typeType());
  TypedAttr list = param("Ts", Q::BROX::ParamListType::get(typeType()));
  // The index is a parameter, so the access names no particular element and stays symbolic. A
  // bound assumed for the whole list should then apply to it.
  TypedAttr element = Q::BROX::ParamListGetAttr::get(
      list, param("i", IndexType::get(&context)));
  ASSERT_TRUE(llvm::isa_and_present<Q::BROX::ParamListGetAttr>(element));
  auto bound = [&](llvm::ArrayRef<llvm::StringRef> names) {
    llvm::SmallVector<TraitSymbolAttr> symbols;
    for (llvm::StringRef name : names)
      symbols.push_back(trait(name));
    return LIT::TraitType::get(&context, symbols);
  };
  // T gathers {C, A} from the first constraint and {B, A} from inside the second one's "and",
  // which merge to A, B, C with A once. The flag p adds nothing, and D stays with U.
  llvm::SmallVector<Q::BROX::ConstraintAttr> assumptions = {
      constraint(conforms(t, {"C", "A"})),
      constraint(op(POC::and_,
                    {flag("p"), conforms(t, {"B", "A"}), conforms(u, {"D"})})),
      constraint(conforms(list, {"E"})),
  };
  EXPECT_EQ(LIT::getTraitBoundFromAssumptions(t, assumptions),
            bound({"A", "B", "C"}));
  EXPECT_EQ(LIT::getTraitBoundFromAssumptions(u, assumptions), bound({"D"}));
  EXPECT_EQ(LIT::getTraitBoundFromAssumptions(element, assumptions),
            bound({"E"}));
  // No assumption mentions V, so there is no bound and the result converts to false. The same goes
  // for T when the list of assumptions is empty.
  EXPECT_FALSE(
      LIT::getTraitBoundFromAssumptions(param("V", typeType()), assumptions));
  EXPECT_FALSE(LIT::getTraitBoundFromAssumptions(t, {}));
}

TEST_F(LITPropositionsTest, ParameterBehindValue) {
  auto decl = llvm::cast<Q::BROX::ParamDeclRefAttr>(
      param("V", LIT::TraitType::get(ref("A"))));
  TypedAttr upcast = Q::BROX::UpcastAttr::get(typeType(), decl);
  // Ensures that the upcast was not folded away, so the check on it below really has a wrapper to
  // look through.
  ASSERT_TRUE(llvm::isa<Q::BROX::UpcastAttr>(upcast));
  // Built unfolded: the folding builder makes such a value the parameter.
  TypedAttr asTypeValue = Q::BROX::TypeParamAttr::get(
      &context, Q::BROX::ParamType::getFromBytecode(decl),
      Q::BROX::ParamType::getFromBytecode(decl), typeType());
  EXPECT_EQ(LIT::extractParamDeclRef(decl), decl);
  EXPECT_EQ(LIT::extractParamDeclRef(upcast), decl);
  EXPECT_EQ(LIT::extractParamDeclRef(asTypeValue), decl);
  // A concrete type and a constant have no parameter behind them, and the result is null instead
  // of an error.
  EXPECT_FALSE(LIT::extractParamDeclRef(
      Q::BROX::TypeParamAttr::get(IndexType::get(&context), typeType())));
  EXPECT_FALSE(LIT::extractParamDeclRef(constant(true)));
}

} // namespace
