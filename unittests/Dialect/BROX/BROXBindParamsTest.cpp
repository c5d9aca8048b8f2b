//===- BROXBindParamsTest.cpp - Partial bindings of generators ------------===//
//
// The simplifying builder of bindings (flattening, specialisation of
// generator values and symbol constants, collapse into the body), the
// merging of discharge masks, verification, the reader's checked rebuild
// with its damage table, and walks and replacements of bindings.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::collectErrors;
using Q::Testing::printed;

namespace {

// Builds small generators over index inputs and checks what binding values to them gives. Helpers
// make the parts: constants, open inputs, references to a binder's inputs, and generators known
// only by their type. These parts go through three entries: `bind` simplifies,
// `BindParamsAttr::getFromBytecode` keeps the stored form or gives null, and
// `BindParamsAttr::verify` reports a message. Attributes and types are uniqued in the fixture's
// context, so equality in the tests is identity, and the parts of one comparison must come from
// that same context.
class BROXBindParamsTest : public Q::Testing::DialectTestFixture {
protected:
  // The base class is constructed first, so `context` exists when the builder takes its address.
  BROXBindParamsTest() : b(&context) {}

  Type I() { return b.getIndexType(); }
  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  TypedAttr open() { return UnboundAttr::get(&context, I()); }
  // `depth` counts binders outwards from the innermost, which is 0: `idx(0, 0)` is the first input
  // of the nearest generator, `idx(1, 0)` that of the generator around it.
  TypedAttr idx(uint64_t depth, uint64_t index) {
    return ParamIndexRefAttr::get(&context, depth, index, I());
  }
  SymbolRefAttr sym(StringRef name) {
    return FlatSymbolRefAttr::get(&context, name);
  }
  FuncType fn() { return FuncType::get(&context, {}, {}); }
  /// An argument/parameter list with one entry per input and `constraints`
  /// body constraints; none when there are no constraints.
  PogListAttr list(size_t inputs, size_t constraints) {
    // Returns a null list, not an empty one; `inputs` has no effect then.
    if (constraints == 0)
      return {};
    // The conditions are all constant true; the numbered texts keep the entries apart, so two
    // constraints carry "c0" and "c1".
    SmallVector<ConstraintAttr> all;
    for (size_t i = 0; i != constraints; ++i)
      all.push_back(ConstraintAttr::get(
          SIMDAttr::getScalarBool(&context, true), UnknownLoc::get(&context),
          b.getStringAttr("c" + std::to_string(i))));
    return PogListAttr::get(&context, inputs, all);
  }
  GeneratorType genType(size_t inputs, Type body, size_t constraints = 0) {
    SmallVector<Type> types(inputs, I());
    return GeneratorType::get(&context, types, body, list(inputs, constraints));
  }
  /// A generator that is still symbolic: a parameter of generator type.
  TypedAttr symbolic(GeneratorType type) {
    // The name is fixed, so two symbolic generators of equal type are the same attribute, while a
    // different type gives a different one.
    return ParamDeclRefAttr::get(b.getStringAttr("g"), type);
  }
  DenseBoolArrayAttr mask(ArrayRef<bool> bits) {
    return DenseBoolArrayAttr::get(&context, bits);
  }
  /// A mask of one entry stored as `byte`, as damaged bytecode can hold it.
  DenseBoolArrayAttr storedMask(char byte) {
    // A mask built from bools can hold just 0 or 1, so the raw byte enters through the untyped
    // array. The cast succeeds because the element type is i1.
    return cast<DenseBoolArrayAttr>(
        DenseArrayAttr::get(&context, b.getI1Type(), 1, ArrayRef<char>(byte)));
  }
  // Returns a plain typed attribute because the result need not be a binding: it can be the
  // generator itself, a specialised generator, a symbol constant, the body's value, a rebind, or
  // null. Tests that expect a binding cast the result first.
  TypedAttr bind(TypedAttr generator, ArrayRef<TypedAttr> values,
                 DenseBoolArrayAttr discharged = {},
                 ParameterEvaluationContext *evaluationContext = nullptr) {
    return BindParamsAttr::get(&context, generator, values, discharged,
                               evaluationContext);
  }

  Builder b;
};

/// A context that answers every query with nothing, so that only the
/// attributes' own folding applies.
class QuietContext : public ParameterEvaluationContext {
public:
  // No value means that the context has no answer, which leaves the attribute to its own folding.
  std::optional<ResolvedStructHandle> resolveStructOp(TypedAttr,
                                                      bool) override {
    return std::nullopt;
  }
  // Runs the callback on a local evaluator that has this context set, so that nested queries come
  // back here. The evaluator dies on return; the callback must not keep a reference to it.
  void withEvaluator(ArrayRef<ParamDeclAttr> decls, ArrayRef<TypedAttr> values,
                     function_ref<void(ParameterEvaluator &)> fn) override {
    ParameterEvaluator evaluator(decls, values);
    evaluator.setContext(this);
    fn(evaluator);
  }
  FuncInterface resolveFunctionDecl(SymbolRefAttr) override { return {}; }
};

/// A context that knows the answer to one query: the base type name of
/// `from` is that of `to`.
class RenamingContext : public QuietContext {
public:
  RenamingContext(TypedAttr from, TypedAttr to) : from(from), to(to) {}
  std::optional<TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override {
    // Queries of another class, or about another type value, get no answer. With `from` 1 and `to`
    // 2, a query on 1 becomes a query on 2, which matches no longer, so renaming ends after one
    // step.
    auto query = dyn_cast<GetBaseTypeNameAttr>(attr);
    if (!query || query.getTypeValue() != from)
      return std::nullopt;
    return GetBaseTypeNameAttr::get(attr.getContext(), to);
  }

private:
  TypedAttr from, to;
};

//===----------------------------------------------------------------------===//
// The builder's simplifications
//===----------------------------------------------------------------------===//

TEST_F(BROXBindParamsTest, NothingBoundGivesTheGeneratorItself) {
  // An absent mask and an empty one are both nothing to apply, so the very same attribute comes
  // back and no wrapper is made.
  TypedAttr g = symbolic(genType(2, I()));
  EXPECT_EQ(bind(g, {}), g);
  EXPECT_EQ(bind(g, {}, mask({})), g);
  auto gen = GeneratorAttr::get(&context, idx(0, 0), {I()}, PogListAttr());
  EXPECT_EQ(bind(gen, {}), TypedAttr(gen));
}

TEST_F(BROXBindParamsTest, GeneratorWithoutInputsCollapsesToItsBody) {
  // The body refers to the binder around the generator; once the
  // generator's own binder is gone the reference is one level closer.
  auto gen = GeneratorAttr::get(&context, idx(1, 0), {}, PogListAttr());
  // Type inference has to agree with the builder: both drop the generator, one giving the body's
  // type and the other the body.
  EXPECT_EQ(BindParamsAttr::inferResultType(gen, {}, {}, nullptr), I());
  EXPECT_EQ(bind(gen, {}), idx(0, 0));
}

TEST_F(BROXBindParamsTest, BoundFunctionStaysAGeneratorWithoutInputs) {
  // The symbol takes the generator's input as its parameter. Binding 3 replaces that reference,
  // but the result is still wrapped in a generator with an empty input list, unlike an index body,
  // which would come out bare.
  auto body = FuncSymbolAttr::get(sym("f"), fn(), {idx(0, 0)});
  auto gen = GeneratorAttr::get(&context, body, {I()}, PogListAttr());
  TypedAttr bound = bind(gen, {A(3)});
  EXPECT_EQ(bound, TypedAttr(GeneratorAttr::get(
                       &context, FuncSymbolAttr::get(sym("f"), fn(), {A(3)}),
                       {}, PogListAttr())));
}

TEST_F(BROXBindParamsTest, UndischargedConstraintKeepsAGenerator) {
  auto gen = GeneratorAttr::get(&context, idx(0, 0), {I()}, list(1, 1));
  // The value is substituted all the same: the body becomes 5 and the input list empty. It is the
  // open constraint alone that keeps the generator around the value.
  auto kept = dyn_cast_if_present<GeneratorAttr>(bind(gen, {A(5)}));
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept.getInputParamTypes().empty());
  ASSERT_TRUE(kept.getMetadata());
  EXPECT_EQ(kept.getMetadata().getBodyConstraints().size(), 1u);
  EXPECT_EQ(kept.getBody(), A(5));
  // Discharging the constraint lets the binding collapse into the value.
  EXPECT_EQ(bind(gen, {A(5)}, mask({true})), A(5));
}

TEST_F(BROXBindParamsTest, BindingOfABindingFlattens) {
  TypedAttr g = symbolic(genType(4, I()));
  // Binds inputs 0 and 2 of four. Input 1 is explicitly open and input 3 is simply not given, so
  // two inputs remain.
  auto inner = dyn_cast<BindParamsAttr>(bind(g, {A(1), open(), A(2)}));
  ASSERT_TRUE(inner);
  auto innerType = dyn_cast<GeneratorType>(inner.getType());
  ASSERT_TRUE(innerType);
  EXPECT_EQ(innerType.getInputParamTypes().size(), 2u);

  // The new values go to the remaining inputs in order: 7 takes the open slot and 8 is appended as
  // the fourth value, giving 1, 7, 2, 8. The result refers to `g` directly, not to the inner
  // binding.
  auto outer = dyn_cast<BindParamsAttr>(bind(inner, {A(7), A(8)}));
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer.getGenerator(), g);
  EXPECT_EQ(outer.getParamValues(),
            ArrayRef<TypedAttr>({A(1), A(7), A(2), A(8)}));
  // Neither binding had a mask, so flattening must not invent one.
  EXPECT_FALSE(outer.getDischarged());
  // Every input bound and no constraint left: the binding has the type of
  // the generator's body.
  EXPECT_EQ(outer.getType(), I());
}

TEST_F(BROXBindParamsTest, MasksMergeOverTheConstraintsLeft) {
  // An outer mask counts only the constraints that the inner one left. Inner {true, false, true}
  // leaves just the middle constraint, so the outer {true} has one entry and fills that gap:
  // {true, true, true}. Without an inner mask all three are left and the outer mask is taken as it
  // is; without an outer mask the inner one stays.
  TypedAttr g = symbolic(genType(2, I(), 3));
  struct Case {
    const char *name;
    std::vector<TypedAttr> innerValues;
    std::vector<bool> innerMask;
    bool innerHasMask;
    std::vector<TypedAttr> outerValues;
    std::vector<bool> outerMask;
    bool outerHasMask;
    std::vector<TypedAttr> values;
    std::vector<bool> merged;
  } cases[] = {
      {"outer fills the one constraint left",
       {},
       {true, false, true},
       true,
       {},
       {true},
       true,
       {},
       {true, true, true}},
      {"no inner mask",
       {A(1)},
       {},
       false,
       {},
       {false, true, false},
       true,
       {A(1)},
       {false, true, false}},
      {"no outer mask",
       {},
       {true, false, false},
       true,
       {A(1)},
       {},
       false,
       {A(1)},
       {true, false, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // `std::vector<bool>` packs its bits and cannot be viewed as an `ArrayRef<bool>`, hence the
    // copies.
    SmallVector<bool> innerBits(c.innerMask.begin(), c.innerMask.end());
    SmallVector<bool> outerBits(c.outerMask.begin(), c.outerMask.end());
    // The flag decides between a null mask and a real one, since an empty vector could stand for
    // either.
    auto inner = dyn_cast<BindParamsAttr>(
        bind(g, c.innerValues, c.innerHasMask ? mask(innerBits) : nullptr));
    ASSERT_TRUE(inner);
    auto outer = dyn_cast<BindParamsAttr>(
        bind(inner, c.outerValues, c.outerHasMask ? mask(outerBits) : nullptr));
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer.getGenerator(), g);
    EXPECT_EQ(outer.getParamValues(), ArrayRef<TypedAttr>(c.values));
    ASSERT_TRUE(outer.getDischarged());
    SmallVector<bool> merged(c.merged.begin(), c.merged.end());
    EXPECT_EQ(printed(outer.getDischarged()), printed(mask(merged)));
  }
}

TEST_F(BROXBindParamsTest, SymbolConstantsTakeTheValuesIntoTheirList) {
  // The function type counts the inputs still open, not the values in the symbol's list, so it
  // shrinks with each value bound.
  auto twoInputs = FuncTypeGeneratorType::get({I(), I()}, fn(), Attribute());
  auto oneInput = FuncTypeGeneratorType::get({I()}, fn(), Attribute());
  auto withOpen = SymbolConstantAttr::get(&context, sym("f"),
                                          {open(), A(4), open()}, twoInputs);
  // The 9 goes to the first open slot, 4 keeps its place, and the last slot stays open. That
  // leaves one input, hence the one-input type.
  EXPECT_EQ(bind(withOpen, {A(9)}),
            TypedAttr(SymbolConstantAttr::get(&context, sym("f"),
                                              {A(9), A(4), open()}, oneInput)));
  // Without values of its own the symbol keeps exactly the values given.
  auto threeInputs =
      FuncTypeGeneratorType::get({I(), I(), I()}, fn(), Attribute());
  // The list becomes {9} and is not padded with open entries, although two inputs are still open;
  // the type tells how many.
  auto bare = SymbolConstantAttr::get(&context, sym("f"), {}, threeInputs);
  EXPECT_EQ(bind(bare, {A(9)}), TypedAttr(SymbolConstantAttr::get(
                                    &context, sym("f"), {A(9)}, twoInputs)));
}

TEST_F(BROXBindParamsTest,
       SymbolicBindingIsRetypedOnlyWhenTheContextKnowsMore) {
  TypedAttr g = symbolic(genType(2, I()));
  QuietContext quiet;
  // One of two inputs is bound without any context; this is the reference for the comparison
  // below.
  TypedAttr plain = bind(g, {A(1)});
  EXPECT_TRUE(isa<BindParamsAttr>(plain));
  // A context that adds nothing gives the same binding, not a "rebind".
  EXPECT_EQ(bind(g, {A(1)}, {}, &quiet), plain);
}

TEST_F(BROXBindParamsTest, ContextThatKnowsMoreRetypesTheBinding) {
  // The body type holds a query that only the context can answer.
  auto bodyType = [&](int64_t n) {
    // The query's operand is part of the type, so `bodyType(1)` and `bodyType(2)` are different
    // types.
    return MLIRDeferredType::get(&context,
                                 GetBaseTypeNameAttr::get(&context, A(n)));
  };
  GeneratorType type =
      GeneratorType::get(&context, {I(), I()}, bodyType(1), PogListAttr());
  TypedAttr g = symbolic(type);
  // The context turns the query on 1 into one on 2, so the type inferred with it differs from the
  // one found without it.
  RenamingContext renaming(A(1), A(2));
  // Binding 5 uses up one of the two inputs, and the context rewrites the body type from 1 to 2.
  // The bound value itself does not occur in that type.
  Type inferred =
      BindParamsAttr::inferResultType(g, {A(5)}, nullptr, &renaming);
  EXPECT_EQ(inferred, Type(GeneratorType::get(&context, {I()}, bodyType(2),
                                              PogListAttr())));
  auto plain = dyn_cast<BindParamsAttr>(bind(g, {A(5)}));
  ASSERT_TRUE(plain);
  // The binding keeps the type it has without the context. The better type is put on by a rebind
  // around it, so the operand is exactly `plain`.
  TypedAttr retyped = bind(g, {A(5)}, {}, &renaming);
  EXPECT_EQ(retyped,
            getParamOperator(&context, POC::rebind, {plain}, inferred));
}

TEST_F(BROXBindParamsTest, ValuesThatDoNotFitGiveNoBinding) {
  // A generator value whose binding does not fit gives null, quietly.
  auto gen = GeneratorAttr::get(&context, idx(0, 0), {I()}, list(1, 2));
  std::vector<std::string> errors = collectErrors(context, [&] {
    // An i64 value does not fit an index input.
    EXPECT_FALSE(bind(gen, {b.getI64IntegerAttr(1)}));
    // The value fits, but a mask of one entry does not cover two constraints.
    EXPECT_FALSE(bind(gen, {A(1)}, mask({true})));
  });
  EXPECT_TRUE(errors.empty());
}

//===----------------------------------------------------------------------===//
// Masks, verification and the reader
//===----------------------------------------------------------------------===//

TEST_F(BROXBindParamsTest, DenseBoolArrayOfBits) {
  // A mask that discharges nothing has one form, the null attribute: three false bits give null
  // just as no bits do. Once a bit is set, the false entries are kept too, so {false, true} keeps
  // both entries.
  struct Case {
    std::vector<bool> bits;
    bool isNull;
  } cases[] = {
      {{}, true},
      {{false, false, false}, true},
      {{true, false, true}, false},
      {{false, true}, false},
  };
  for (const Case &c : cases) {
    // The vector starts with its bits clear, so only the true entries need setting.
    llvm::BitVector bits(c.bits.size());
    for (size_t i = 0; i != c.bits.size(); ++i)
      if (c.bits[i])
        bits.set(i);
    DenseBoolArrayAttr attr = getDenseBoolArrayAttr(&context, bits);
    EXPECT_EQ(!attr, c.isNull);
    if (attr)
      EXPECT_EQ(printed(attr),
                printed(mask(SmallVector<bool>(c.bits.begin(), c.bits.end()))));
  }
}

TEST_F(BROXBindParamsTest, VerificationMessages) {
  TypedAttr two = symbolic(genType(2, I()));
  TypedAttr oneConstraint = symbolic(genType(1, I(), 1));
  TypedAttr twoConstraints = symbolic(genType(1, I(), 2));
  // An empty `error` means that the parts are valid. Fewer values than inputs are accepted, and so
  // is an empty mask where there are no constraints. The message says "1 body constraint" in the
  // singular and uses the plural for 0 and 2.
  struct Case {
    TypedAttr generator;
    std::vector<TypedAttr> values;
    DenseBoolArrayAttr discharged;
    std::string error;
  } cases[] = {
      {A(1),
       {},
       {},
       "bind_params generator operand must have a "
       "GeneratorType, got 'index'"},
      {two,
       {A(1), A(2), A(3)},
       {},
       "bind_params has more parameters than the generator expects"},
      {twoConstraints,
       {},
       mask({true}),
       "bind_params discharged mask has size 1 but the generator has 2 body "
       "constraints"},
      {oneConstraint,
       {},
       mask({true, false}),
       "bind_params discharged mask has size 2 but the generator has 1 body "
       "constraint"},
      {two,
       {},
       mask({true}),
       "bind_params discharged mask has size 1 but the generator has 0 body "
       "constraints"},
      {two, {A(1)}, {}, ""},
      {two, {A(1), A(2)}, mask({}), ""},
      {oneConstraint,
       {},
       storedMask(44),
       "bind_params discharged mask holds an entry that is neither true nor "
       "false; the bytecode is damaged"},
      {twoConstraints, {}, mask({false, true}), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    // Calls the verifier directly on the parts, so that invalid combinations can be tested without
    // building an attribute from them.
    EXPECT_EQ(diagnose([&](auto emitError) {
                (void)BindParamsAttr::verify(emitError, c.generator, c.values,
                                             c.discharged);
              }),
              c.error);
  }
}

TEST_F(BROXBindParamsTest, ReaderKeepsTheBindingAsStored) {
  auto gen = GeneratorAttr::get(&context, idx(0, 0), {I()}, PogListAttr());
  // The one input is bound and no constraint is left, so the stored binding has the body's type,
  // index, while it still refers to the unspecialised generator.
  BindParamsAttr stored = BindParamsAttr::getFromBytecode(gen, {A(3)}, {});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.getGenerator(), TypedAttr(gen));
  EXPECT_EQ(stored.getType(), I());
  // The builder would have specialised it; replacing the sub-elements with
  // their own values gives that normal form.
  EXPECT_EQ(bind(gen, {A(3)}), A(3));
  EXPECT_EQ(rebuiltFromWalk(stored), Attribute(A(3)));
  // An empty mask is the absent one.
  EXPECT_EQ(BindParamsAttr::getFromBytecode(gen, {A(3)}, mask({})), stored);
}

TEST_F(BROXBindParamsTest, ReaderRejectsDamagedParts) {
  TypedAttr g = symbolic(genType(1, I(), 1));
  auto gen = GeneratorAttr::get(&context, idx(0, 0), {I()}, PogListAttr());
  // A body type that refers to the binder it would leave.
  Type selfReferring = MLIRDeferredType::get(&context, idx(0, 0));
  // With no inputs and no constraints the binding would take the type of the body. That type
  // refers to the generator's own binder, which would be gone, so no valid type is left for it.
  auto selfGen = GeneratorAttr::get(
      &context, UnknownAttr::get(&context, selfReferring), {}, PogListAttr());
  // The list holds the value 1 and no open entry, although the type still announces an input. A
  // further value has no slot to go to.
  auto closed = SymbolConstantAttr::get(
      &context, sym("f"), {A(1)},
      FuncTypeGeneratorType::get({I()}, fn(), Attribute()));
  // Two raw bytes stand for a damaged flag, 44 and -1, so both a positive and a negative char are
  // covered. A mask is also refused when the generator has no constraints, even if its entry is
  // false.
  struct Case {
    const char *name;
    TypedAttr generator;
    std::vector<TypedAttr> values;
    DenseBoolArrayAttr discharged;
  } cases[] = {
      {"no generator", {}, {}, {}},
      {"symbol constant without an open parameter", closed, {A(2)}, {}},
      {"not a generator", A(1), {A(2)}, {}},
      {"too many values", gen, {A(1), A(2)}, {}},
      {"missing value", gen, {TypedAttr()}, {}},
      {"mask longer than the constraints", g, {}, mask({true, true})},
      {"mask without constraints", gen, {}, mask({false})},
      {"mask entry that is no flag", g, {}, storedMask(44)},
      {"mask entry that is no flag, past the sign", g, {}, storedMask(-1)},
      {"value of another type", gen, {b.getI64IntegerAttr(1)}, {}},
      {"body type that leaves its binder", selfGen, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reader gives null without a diagnostic, so the null result is the one sign of failure.
    std::vector<std::string> errors = collectErrors(context, [&] {
      EXPECT_FALSE(
          BindParamsAttr::getFromBytecode(c.generator, c.values, c.discharged));
    });
    EXPECT_TRUE(errors.empty());
  }
  // The counterpart to the mask rows: the same generator with a mask of the right length and a
  // proper flag is accepted.
  EXPECT_TRUE(BindParamsAttr::getFromBytecode(g, {}, mask({true})));
}

//===----------------------------------------------------------------------===//
// Specialisation with a discharge mask
//===----------------------------------------------------------------------===//

TEST_F(BROXBindParamsTest, MaskOfTheWrongLengthFailsSpecialization) {
  // Sets the first bit, so that a mask that is not empty discharges something. Size 0 stands for
  // no mask.
  auto bits = [](size_t size) {
    llvm::BitVector v(size);
    if (size)
      v.set(0);
    return v;
  };
  // The mask must have one bit per constraint, or none at all: two constraints accept sizes 2 and
  // 0 but not 1, and one constraint does not accept 2.
  struct Case {
    const char *name;
    size_t constraints;
    size_t maskSize;
    bool specializes;
  } cases[] = {
      {"fits", 2, 2, true},      {"too short", 2, 1, false},
      {"too long", 1, 2, false}, {"mask without a list", 0, 1, false},
      {"no mask", 2, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto gen =
        GeneratorAttr::get(&context, idx(0, 0), {I()}, list(1, c.constraints));
    auto type = cast<GeneratorType>(gen.getType());
    // Makes new parameters for each use, so the attribute's call cannot affect what the type's
    // call gets.
    auto params = [&] {
      return PartiallySpecializedInputParams::from(
          gen.getInputParamTypes(), {A(1)}, nullptr, nullptr, bits(c.maskSize));
    };
    std::optional<PartiallySpecializedInputParams> forAttr = params();
    std::optional<PartiallySpecializedInputParams> forType = params();
    // Creating the parameters succeeds in all rows, the wrong lengths included; the mismatch shows
    // up only when a generator is specialised.
    ASSERT_TRUE(forAttr && forType);
    std::vector<std::string> errors = collectErrors(context, [&] {
      // The attribute and its type have to agree, or a generator could be specialised to a value
      // that its type does not allow.
      EXPECT_EQ(static_cast<bool>(gen.getSpecializedGenerator(*forAttr, {})),
                c.specializes);
      EXPECT_EQ(static_cast<bool>(type.getSpecializedGenerator(*forType, {})),
                c.specializes);
    });
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(BROXBindParamsTest, InvalidBindingsWithoutReporterAreQuiet) {
  std::vector<std::string> errors = collectErrors(context, [&] {
    // One value for two inputs is refused here, whereas `bind` accepts a shorter list.
    EXPECT_FALSE(PartiallySpecializedInputParams::from({I(), I()}, {A(1)},
                                                       nullptr, nullptr, {}));
    // The count fits, but the i64 value does not match the index input.
    EXPECT_FALSE(PartiallySpecializedInputParams::from(
        {I()}, {b.getI64IntegerAttr(1)}, nullptr, nullptr, {}));
  });
  EXPECT_TRUE(errors.empty());
}

//===----------------------------------------------------------------------===//
// Walks, replacement and constancy
//===----------------------------------------------------------------------===//

TEST_F(BROXBindParamsTest, WalkAndReplacement) {
  TypedAttr g = symbolic(genType(2, I(), 1));
  // One of two inputs stays open, so both results remain bindings and the casts hold.
  auto plain = cast<BindParamsAttr>(bind(g, {A(7)}));
  auto masked = cast<BindParamsAttr>(bind(g, {A(7)}, mask({true})));
  // The mask is one more element of the walk, placed last; an absent mask adds no element at all.
  EXPECT_EQ(walked(plain).size() + 1, walked(masked).size());
  EXPECT_EQ(walked(masked).back(), "array<i1: true>");
  EXPECT_EQ(rebuiltFromWalk(plain), Attribute(plain));
  EXPECT_EQ(rebuiltFromWalk(masked), Attribute(masked));

  // The scalar constants inside the constraints hold a 1 of their own; the
  // value replaced here appears only as the bound value.
  AttrTypeReplacer replacer;
  // Returning no value leaves an attribute as it is and lets the replacer go on into its parts.
  replacer.addReplacement([&](Attribute a) -> std::optional<Attribute> {
    if (a == A(7))
      return A(8);
    return std::nullopt;
  });
  // Rebuilding from the replaced parts gives the binding of 8 and must leave the absent mask
  // absent.
  auto replaced = dyn_cast<BindParamsAttr>(replacer.replace(plain));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced.getParamValues(), ArrayRef<TypedAttr>{A(8)});
  EXPECT_FALSE(replaced.getDischarged());
}

TEST_F(BROXBindParamsTest, ConstancyOfBindingsAndReferences) {
  Type none = mlir::NoneType::get(&context);
  // Leaves one input open on a symbolic generator, so it stays a binding.
  TypedAttr binding = bind(symbolic(genType(2, I())), {A(1)});
  // Constant values do not make a reference constant: the generator reference takes just the
  // constant 1 and is still not constant, while the instance and trait references, which take no
  // values, are.
  struct Case {
    const char *name;
    Attribute value;
    bool isConstant;
  } cases[] = {
      {"binding", binding, false},
      {"generator reference",
       TypeGeneratorRefAttr::get(&context, sym("S"), {A(1)}, none), false},
      {"instance reference", TypeInstanceRefAttr::get(sym("S"), none), true},
      {"trait reference",
       TraitInstanceRefAttr::get(
           &context, {TraitSymbolAttr::get(&context, sym("T"))}, none),
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cast<ParameterAttr>(c.value).isConstant(), c.isConstant);
  }
}

TEST_F(BROXBindParamsTest, ReferencesTakeTheirContextFromTheType) {
  Type i3 = b.getIntegerType(3);
  auto trait = TraitSymbolAttr::get(&context, sym("T"));
  // The short form has no context argument and finds it through the type. Since attributes are
  // uniqued, equality shows that both forms give the same attribute.
  EXPECT_EQ(TypeGeneratorRefAttr::get(sym("S"), {A(1)}, i3),
            TypeGeneratorRefAttr::get(&context, sym("S"), {A(1)}, i3));
  EXPECT_EQ(TypeInstanceRefAttr::get(sym("S"), i3),
            TypeInstanceRefAttr::get(&context, sym("S"), i3));
  EXPECT_EQ(TraitInstanceRefAttr::get({trait}, i3),
            TraitInstanceRefAttr::get(&context, {trait}, i3));
}

TEST_F(BROXBindParamsTest, GeneratorReferenceIsLeftToTheEvaluator) {
  auto ref = TypeGeneratorRefAttr::get(sym("S"), {A(1)}, I());
  QuietContext quiet;
  // No value means that the reference does not evaluate itself, even with a context at hand.
  EXPECT_EQ(
      cast<ContextuallyEvaluatedAttrInterface>(ref).evaluateWithContext(quiet),
      std::nullopt);
  // Has no values to substitute, so any change to the reference would come from evaluation alone.
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  evaluator.setContext(&quiet);
  EXPECT_EQ(evaluator.replace(Attribute(ref)), Attribute(ref));
}

TEST_F(BROXBindParamsTest, ReferencesWalkInTheirParameterOrder) {
  Type i3 = b.getIntegerType(3);
  TypedAttr g = symbolic(genType(2, I(), 1));
  // `walk` lists the direct parts in the order in which they are visited. A binding without a mask
  // has two entries, not a third one for null.
  struct Case {
    const char *name;
    Attribute value;
    std::vector<std::string> walk;
  } cases[] = {
      {"binding without mask", bind(g, {A(1)}), {printed(g), "1 : index"}},
      {"binding with mask",
       bind(g, {A(1)}, mask({false})),
       {printed(g), "1 : index", "array<i1: false>"}},
      {"generator reference",
       TypeGeneratorRefAttr::get(&context, sym("S"), {A(1)}, i3),
       {"@S", "1 : index", "i3"}},
      {"instance reference",
       TypeInstanceRefAttr::get(sym("S"), i3),
       {"@S", "i3"}},
      {"trait reference",
       TraitInstanceRefAttr::get(&context,
                                 {TraitSymbolAttr::get(&context, sym("T")),
                                  TraitSymbolAttr::get(&context, sym("U"))},
                                 i3),
       {"#brox.trait_symbol<@T>", "#brox.trait_symbol<@U>", "i3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walked(c.value), c.walk);
    // Rebuilding hands the walked parts back in the same order, so a walk and a replacement that
    // disagree on the order, or on whether a mask is present, would fail here.
    EXPECT_EQ(rebuiltFromWalk(c.value), c.value);
  }
}

} // namespace
