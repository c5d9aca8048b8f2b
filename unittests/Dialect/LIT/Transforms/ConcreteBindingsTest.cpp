//===- ConcreteBindingsTest.cpp - Dropping parameters with known values ---===//
//
// Partial, full and empty binding lists over generator types and values,
// renumbering of the inputs left open, nested binders, rebinds of
// canonically equal values, and the failures: a wrong count and a value of
// another type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/ConcreteBindings.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::BROX;

namespace {

// Checks how a generator, as attribute or as type, changes when a list of bindings is applied to
// its inputs: bound inputs disappear and their values replace the references, while inputs given a
// placeholder stay and are renumbered from 0. The fixture's helpers build small uniqued attributes
// and types, so each test can compare a result directly with a generator written out by hand.
// Failures are checked both through an error callback and without one, and broken internal
// invariants through death tests.
class ConcreteBindingsTest : public Q::Testing::DialectTestFixture {
protected:
  ConcreteBindingsTest() : b(&context) {}

  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  Type I() { return b.getIndexType(); }
  // A placeholder carries the type of the input it leaves open; a null type, the default, falls
  // back to index.
  TypedAttr open(Type type = {}) {
    return UnboundAttr::get(&context, type ? type : I());
  }
  // Depth counts the binders between the reference and the one it names, 0 being the innermost;
  // the index is the position among that binder's inputs.
  ParamIndexRefAttr idx(uint64_t depth, uint64_t index, Type type = {}) {
    return ParamIndexRefAttr::get(&context, depth, index, type ? type : I());
  }
  TypedAttr list(ArrayRef<TypedAttr> values) {
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, I()));
  }
  /// A type that holds an attribute and opens no binder.
  Type holder(TypedAttr a) { return MLIRDeferredType::get(&context, a); }
  // The canonical form is passed twice, so two types that differ only in this sugar are unequal as
  // written yet canonically equal.
  TypedAttr sugar(TypedAttr written, TypedAttr canonical) {
    return SugarAttr::get(&context, SugarKind::alias, StringAttr(), written,
                          canonical, canonical);
  }
  GeneratorAttr gen(TypedAttr body, ArrayRef<Type> inputs,
                    PogListAttr metadata = {}) {
    return GeneratorAttr::get(&context, body, inputs, metadata);
  }
  GeneratorType genType(Type body, ArrayRef<Type> inputs,
                        PogListAttr metadata = {}) {
    // The type takes its inputs before its body, the attribute above its body before its inputs.
    return GeneratorType::get(&context, inputs, body, metadata);
  }

  Builder b;
};

TEST_F(ConcreteBindingsTest, EmptyBindingsGiveTheGeneratorItself) {
  GeneratorAttr value = gen(idx(0, 1), {I(), I()});
  GeneratorType type = genType(holder(idx(0, 0)), {I()});
  EXPECT_EQ(getSpecializedWithConcreteBindings(value, {}), value);
  EXPECT_EQ(getSpecializedWithConcreteBindings(type, {}), type);
}

TEST_F(ConcreteBindingsTest, OnlyPlaceholdersKeepEveryReference) {
  GeneratorAttr value = gen(list({idx(0, 0), idx(0, 1)}), {I(), I()});
  // With nothing bound, inputs 0 and 1 keep their numbers, so the result is the same uniqued
  // attribute.
  EXPECT_EQ(getSpecializedWithConcreteBindings(value, {open(), open()}), value);
  GeneratorType type =
      genType(holder(idx(0, 1)), {I(), I()}, PogListAttr::get(&context, 2));
  EXPECT_EQ(getSpecializedWithConcreteBindings(type, {open(), open()}), type);
}

TEST_F(ConcreteBindingsTest, PartialBindingRenumbersAndSubstitutes) {
  // [n: index, x: holder(n)] with n bound to 5: one input x, whose type and
  // references now hold 5, and whose references have index 0.
  Type xType = holder(idx(0, 0));
  Type xBound = holder(A(5));
  GeneratorAttr value = gen(list({idx(0, 1, xType), idx(0, 0)}), {I(), xType});
  // The placeholder for x has the type as declared, still written in terms of n, not the type with
  // 5 already substituted.
  GeneratorAttr specialised =
      getSpecializedWithConcreteBindings(value, {A(5), open(xType)});
  ASSERT_TRUE(specialised);
  EXPECT_EQ(specialised, gen(list({idx(0, 0, xBound), A(5)}), {xBound}));

  // Binding the second input instead moves nothing.
  GeneratorAttr second = getSpecializedWithConcreteBindings(
      gen(list({idx(0, 0), idx(0, 1)}), {I(), I()}), {open(), A(7)});
  // Input 0 lies before the dropped one, so its references keep index 0 and only index 1 becomes
  // 7.
  EXPECT_EQ(second, gen(list({idx(0, 0), A(7)}), {I()}));

  GeneratorType type = genType(holder(list({idx(0, 0), idx(0, 1)})), {I(), I()},
                               PogListAttr::get(&context, 2));
  GeneratorType specialisedType =
      getSpecializedWithConcreteBindings(type, {A(3), open()});
  // Stops here on a null result, since the accessors below need a real type.
  ASSERT_TRUE(specialisedType);
  EXPECT_EQ(specialisedType.getInputParamTypes(), ArrayRef<Type>{I()});
  EXPECT_EQ(specialisedType.getBody(), holder(list({A(3), idx(0, 0)})));
  ASSERT_TRUE(specialisedType.getParamListAttrs());
  // The metadata shrinks along with the inputs: two entries less the bound one leave one.
  EXPECT_EQ(specialisedType.getParamListAttrs().getPogs().size(), 1u);
}

TEST_F(ConcreteBindingsTest, NestedGeneratorsSeeTheOuterBindingAtDepthOne) {
  // Inside the inner generator the outer input is at depth 1 and the
  // inner's own at depth 0; only the former is substituted.
  GeneratorAttr inner = gen(list({idx(1, 0), idx(0, 0), idx(1, 1)}), {I()});
  GeneratorAttr value = gen(inner, {I(), I()});
  GeneratorAttr specialised =
      getSpecializedWithConcreteBindings(value, {A(9), open()});
  ASSERT_TRUE(specialised);
  // Outer input 0 becomes 9, the inner generator's own (0, 0) stays, and outer input 1 moves from
  // (1, 1) to (1, 0) because one outer input is gone.
  EXPECT_EQ(specialised,
            gen(gen(list({A(9), idx(0, 0), idx(1, 0)}), {I()}), {I()}));
}

TEST_F(ConcreteBindingsTest, CanonicallyEqualValueArrivesRebound) {
  Type declared = holder(A(2));
  // Written with 1 but canonically 2, so this type is not identical to the declared one yet
  // matches it canonically.
  Type sugared = holder(sugar(A(1), A(2)));
  TypedAttr value = ParamDeclRefAttr::get(b.getStringAttr("v"), sugared);
  GeneratorAttr generator = gen(idx(0, 0, declared), {declared});
  GeneratorAttr specialised =
      getSpecializedWithConcreteBindings(generator, {value});
  ASSERT_TRUE(specialised);
  // The substituted value must have exactly the declared type, so it arrives wrapped in a rebind
  // instead of being inserted as it is.
  EXPECT_EQ(specialised.getBody(), getRebind(value, declared));
  EXPECT_NE(specialised.getBody(), value);
}

TEST_F(ConcreteBindingsTest, ValueOfAnotherTypeFailsThroughTheCallback) {
  Type declared = holder(A(2));
  GeneratorAttr value = gen(idx(0, 0, declared), {declared});
  GeneratorType type = genType(holder(idx(0, 0, declared)), {declared});
  std::string message = diagnose([&](auto emitError) {
    GeneratorAttr result =
        getSpecializedWithConcreteBindings(value, {A(4)}, emitError);
    EXPECT_FALSE(result);
    return result;
  });
  // Parameters are numbered from 0 in the message, and the declared type is printed with the 2 it
  // holds.
  EXPECT_EQ(message, "binding for parameter 0 has type 'index' but the "
                     "parameter has type '!brox.deferred_type<2 : index>'");
  EXPECT_FALSE(getSpecializedWithConcreteBindings(type, {A(4)}));
  // A mismatch in the type of a later input fails the same way.
  Type mentions = holder(idx(0, 0, declared));
  // The body is the constant 0 and refers to no input, so the failure cannot come from
  // substituting into the body.
  EXPECT_FALSE(getSpecializedWithConcreteBindings(
      gen(A(0), {declared, mentions}), {A(4), open(mentions)}));
}

TEST_F(ConcreteBindingsTest, TooManyBindingsReportTheCounts) {
  GeneratorType type = genType(holder(idx(0, 0)), {I(), I()});
  GeneratorAttr value = gen(idx(0, 0), {I(), I()});
  EXPECT_EQ(diagnose([&](auto emitError) {
              GeneratorType result = getSpecializedWithConcreteBindings(
                  type, {A(1), A(2), A(3)}, emitError);
              EXPECT_FALSE(result);
              return result;
            }),
            "generator type expects 2 parameters but got bindings for 3");
  // The attribute overload reports the same counts but names itself "attr" instead of "type".
  EXPECT_EQ(diagnose([&](auto emitError) {
              GeneratorAttr result = getSpecializedWithConcreteBindings(
                  value, {A(1), A(2), A(3)}, emitError);
              EXPECT_FALSE(result);
              return result;
            }),
            "generator attr expects 2 parameters but got bindings for 3");
  // Without a callback the result is null and nothing is reported.
  EXPECT_EQ(diagnose([&](auto) {
              // One binding for two inputs fails as well: an input left open needs an explicit
              // placeholder.
              GeneratorType result =
                  getSpecializedWithConcreteBindings(type, {A(1)});
              EXPECT_FALSE(result);
              return result;
            }),
            "");
}

TEST_F(ConcreteBindingsTest, NoMetadataStaysWithout) {
  GeneratorType type = genType(holder(idx(0, 0)), {I()});
  GeneratorType specialised = getSpecializedWithConcreteBindings(type, {A(1)});
  ASSERT_TRUE(specialised);
  // Absent metadata stays null and does not turn into an empty list.
  EXPECT_FALSE(specialised.getParamListAttrs());
  // Binding the last input still yields a generator, one without inputs, and not the bare body.
  EXPECT_TRUE(specialised.getInputParamTypes().empty());
  EXPECT_EQ(specialised.getBody(), holder(A(1)));
}

TEST_F(ConcreteBindingsTest, BrokenInvariantsAreInternalErrors) {
  // A reference beyond the generator's inputs.
  EXPECT_DEATH(
      (void)getSpecializedWithConcreteBindings(gen(idx(0, 3), {I()}), {A(1)}),
      "parameter index out of range");
  // Two bindings, one of them open, against the single input type passed below, so the counts
  // disagree.
  ConcreteBindingReplacer replacer({A(1), open()});
  EXPECT_DEATH((void)replacer.getRemappedUnboundParamTypes({I()}),
               "mismatched param types and bindings");
  // The death statement runs in a child process, so this replacer is unaffected and still counts
  // its one placeholder.
  EXPECT_EQ(replacer.getUnboundCount(), 1u);
}

} // namespace
