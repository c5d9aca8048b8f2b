//===- BROXSymbolAttrTest.cpp - Function, symbol and linkage values -------===//
//
// Function, closure, generator and operation values as parameter values
// (constancy, order, types, walks and rebuilds), the symbol-use checks of
// symbol values against test declarations, and the linkage, bitcode-library
// and deferred attributes.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

#include "TestBROXSymbolDialect.h"

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::collectErrors;
using Q::Testing::printed;

namespace {

// Shared fixture for the tests here: shorthand factories over one builder. The attributes and
// types they build are uniqued in the inherited context, so two of them built the same way compare
// equal by identity, and the tests use EXPECT_EQ on whole values for that reason.
class BROXSymbolAttrTest : public Q::Testing::DialectTestFixture {
protected:
  // The base class is constructed first, so the context exists before the builder takes its
  // address. The test dialect has to be loaded here because ops of a dialect that is not loaded
  // cannot be created in the context.
  BROXSymbolAttrTest() : b(&context) {
    context.getOrLoadDialect<symtesting::TestBROXSymDialect>();
  }

  TypedAttr idx(int64_t value) { return b.getIndexAttr(value); }
  Type index() { return b.getIndexType(); }
  FuncType fn(TypeRange args, TypeRange results = {}) {
    return FuncType::get(&context, args, results);
  }
  // The last argument is a null Attribute, so signatures made here carry no such attribute. A body
  // refers to an input by position, through ParamIndexRefAttr with depth 0, not by name.
  FuncTypeGeneratorType gen(ArrayRef<Type> inputs, FuncType body) {
    return FuncTypeGeneratorType::get(inputs, body, Attribute());
  }
  SymbolRefAttr sym(StringRef name) {
    return FlatSymbolRefAttr::get(&context, name);
  }
  // The reference has type index. Tests that need a reference of another type, such as a sugared
  // one, call ParamDeclRefAttr::get themselves.
  TypedAttr nameRef(StringRef name) {
    return ParamDeclRefAttr::get(name, index());
  }
  /// A type that names an expression through an alias, and the same type
  /// with the expression spelled out: equal only up to sugar.
  TypedAttr aliasedExpr() {
    return getParamOperator(&context, POC::add, {nameRef("q"), idx(1)},
                            index());
  }
  // Must stay a different uniqued type from plainType(). The sugar tests look for a rebind between
  // the two, and with identical types there would be nothing to rebind.
  Type sugaredType() {
    return MLIRDeferredType::get(
        &context, SugarAttr::getAlias(nameRef("alias"), aliasedExpr()));
  }
  Type plainType() { return MLIRDeferredType::get(&context, aliasedExpr()); }
  /// `attr` with every occurrence of `from` replaced by `to`.
  Attribute substitute(Attribute attr, Attribute from, Attribute to) {
    // Returning nullopt means "no match here" and lets the replacer go on into the sub-elements of
    // `a`. It can therefore reach `from` only where the enclosing attributes expose it in their
    // walk, which is what the test on preserved values depends on.
    AttrTypeReplacer replacer;
    replacer.addReplacement([&](Attribute a) -> std::optional<Attribute> {
      if (a == from)
        return to;
      return std::nullopt;
    });
    return replacer.replace(attr);
  }

  OpBuilder b;
};

//===----------------------------------------------------------------------===//
// Constancy, types and order
//===----------------------------------------------------------------------===//

TEST_F(BROXSymbolAttrTest, ConstancyOfFunctionValues) {
  FuncTypeGeneratorType concrete = gen({}, fn({b.getI32Type()}));
  // A signature that mentions the parameter "n" is not fixed yet.
  Type paramType = ParamType::get(nameRef("n"));
  FuncTypeGeneratorType parametric = gen({}, fn({paramType}));
  // Also serves as the callee of the bitcast row below, so that row starts from a value already
  // expected to be constant.
  auto constant = SymbolConstantAttr::get(&context, sym("f"), {}, concrete);
  auto mlirOp = MLIROpAttr::get(&context, b.getStringAttr("pop.add"),
                                b.getDictionaryAttr({}),
                                gen({}, fn({}, {b.getI32Type()})));
  // The rows differ in what counts. A symbol constant needs both its values and its signature free
  // of references. A function symbol is judged by its type: a reference value with a concrete type
  // is still constant, while the constant 1 with a parametric type is not. A generator is not
  // constant even when its body is.
  struct Case {
    const char *name;
    Attribute value;
    bool isConstant;
  } cases[] = {
      {"generator of a constant without inputs",
       GeneratorAttr::get(&context, idx(1), {}, PogListAttr()), false},
      {"symbol constant without values", constant, true},
      {"symbol constant with a constant value",
       SymbolConstantAttr::get(&context, sym("f"), {idx(2)}, concrete), true},
      {"symbol constant with a reference value",
       SymbolConstantAttr::get(&context, sym("f"), {nameRef("n")}, concrete),
       false},
      {"symbol constant of a parametric signature",
       SymbolConstantAttr::get(&context, sym("f"), {idx(2)}, parametric),
       false},
      {"bitcast of a constant",
       FuncPtrBitcastAttr::get(constant, gen({}, fn({b.getI64Type()}))), true},
      {"function symbol of a parametric type",
       FuncSymbolAttr::get(sym("f"), fn({paramType}), {idx(1)}), false},
      {"function symbol with a reference value",
       FuncSymbolAttr::get(sym("f"), fn({b.getI32Type()}), {nameRef("n")}),
       true},
      {"operation with an empty dictionary", mlirOp, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A null value would make the constancy query meaningless, so a failed build stops the test at
    // the named row.
    ASSERT_TRUE(c.value);
    EXPECT_EQ(ParameterAttr::isSimpleConstant(c.value), c.isConstant);
  }
}

/// Counts the parameter collector's looks at tuples: it asks each type it
/// looks at for the parameters the type binds, here none.
struct CountedScope
    : ParameterScopeTypeInterface::ExternalModel<CountedScope, TupleType> {
  // Static because the interface method is const and is reached through a registered model, not
  // through an object the test holds. The count is shared by the whole process, so looksAt()
  // resets it before measuring.
  static inline unsigned looks = 0;
  ArrayRef<Type> getInputParamTypes(Type) const {
    ++looks;
    return {};
  }
};

TEST_F(BROXSymbolAttrTest, KeptConstancyAnswersLookAtEachLevelOfANestOnce) {
  // Request after request asks about a function instance whose value and
  // signature hold one more level of a nest: with the answers kept, each
  // request looks at its new level and the one below, not at the whole nest.
  TupleType::attachInterface<CountedScope>(context);
  // Wraps a type as a parameter value. This puts the nest in the value list as well as in the
  // signature, so both routes to it have to use the kept answers.
  auto typeValue = [&](Type type) -> TypedAttr {
    return TypeParamAttr::get(&context, type, type, TypeType::get(&context));
  };
  auto looksAt = [&](unsigned depth) {
    // One store for each measured depth. If it were shared between the two calls, the deeper run
    // would find the first 64 levels already answered and its count would be too low to compare.
    ConstancyMemo::Kept kept;
    CountedScope::looks = 0;
    Type nest = b.getI32Type();
    for (unsigned level = 0; level < depth; ++level) {
      nest = TupleType::get(&context, {nest, b.getI8Type()});
      // The memo is not passed to the query, so it has to be alive around the call. Each request
      // gets a new memo over the same store, which makes the store the only thing that carries
      // answers from one level to the next.
      ConstancyMemo memo(kept);
      EXPECT_TRUE(ParameterAttr::isSimpleConstant(SymbolConstantAttr::get(
          &context, sym("f"), {typeValue(nest)}, gen({}, fn({nest})))))
          << level;
    }
    return CountedScope::looks;
  };
  unsigned shallow = looksAt(64), deep = looksAt(128);
  // Tells linear growth from quadratic. If request k looked at k levels, depth 64 would cost
  // 64*65/2 = 2080 looks and depth 128 would cost 8256, above the bound of 2*2080 + 4 = 4164. With
  // a fixed number of looks per request the count about doubles and passes.
  EXPECT_LE(deep, 2 * shallow + 4) << shallow;
  // The ratio alone would accept a large constant cost per level, so this caps the total at 512
  // looks, four per request.
  EXPECT_LE(deep, 4u * 128);
  // A parameter at the bottom of the nest is found through the kept
  // answers too.
  ConstancyMemo::Kept kept;
  // The value passed below is the constant 1, so only the signature can make the answer false.
  // From the second level on, the parameter lies below a tuple that an earlier request already
  // judged, so a lost negative answer would show up as a wrong "constant".
  Type nest = ParamType::get(nameRef("n"));
  for (unsigned level = 0; level < 8; ++level) {
    nest = TupleType::get(&context, {nest, b.getI8Type()});
    ConstancyMemo memo(kept);
    EXPECT_FALSE(ParameterAttr::isSimpleConstant(SymbolConstantAttr::get(
        &context, sym("f"), {idx(1)}, gen({}, fn({nest})))))
        << level;
  }
}

TEST_F(BROXSymbolAttrTest, BitcastAnswersItsOwnTypeAndTheCalleesSymbol) {
  auto callee = SymbolConstantAttr::get(&context, sym("f"), {idx(4)},
                                        gen({}, fn({b.getI32Type()})));
  FuncTypeGeneratorType other = gen({}, fn({b.getI64Type()}));
  auto bitcast = FuncPtrBitcastAttr::get(callee, other);
  // The cast asserts if the bitcast stops implementing the interface. Through it, symbol and
  // values are forwarded from the callee, here @f and {4}, while the type is the bitcast's own
  // (i64) and not the callee's (i32).
  auto callable = cast<CallableSymbolAttrInterface>(bitcast);
  EXPECT_EQ(callable.getType(), Type(other));
  EXPECT_EQ(callable.getSymbol(), callee.getSymbol());
  EXPECT_EQ(callable.getParamValues(), callee.getParamValues());
  // A closure symbol is typed but no parameter value.
  auto closure = ClosureSymbolAttr::get(
      &context, sym("p"), b.getStringAttr("n"),
      ClosureMethodAttr::get(&context, ClosureMethod::call), {}, other);
  EXPECT_FALSE(isa<ParameterAttr>(closure));
  EXPECT_FALSE(isa<CallableSymbolAttrInterface>(closure));
  EXPECT_EQ(closure.getType(), Type(other));
}

TEST_F(BROXSymbolAttrTest, GeneratorsOrderByTheirBodiesAlone) {
  auto a = GeneratorAttr::get(&context, idx(1), {index()}, PogListAttr());
  // Same body as `a`, with i32 instead of index as the input type. The two are distinct attributes
  // that tie under isLessThan.
  auto a2 =
      GeneratorAttr::get(&context, idx(1), {b.getI32Type()}, PogListAttr());
  auto c = GeneratorAttr::get(&context, idx(2), {}, PogListAttr());
  auto param = [](Attribute attr) { return cast<ParameterAttr>(attr); };
  // Equal bodies: unordered by the kind's own order.
  EXPECT_FALSE(param(a).isLessThan(a2));
  EXPECT_FALSE(param(a2).isLessThan(a));
  // Different bodies follow the order of the bodies.
  EXPECT_EQ(param(a).isLessThan(c), ParameterAttr::compare(idx(1), idx(2)));
  // Compared with the order of the bodies instead of a fixed answer, so the test does not depend
  // on which of 1 and 2 sorts first.
  EXPECT_EQ(param(c).isLessThan(a), ParameterAttr::compare(idx(2), idx(1)));
  // The order of all parameter values stays strict and total.
  Attribute values[] = {a, a2, c};
  // The pair a and a2 matters most here: isLessThan is false both ways for them, so compare() has
  // to break the tie by other means.
  for (Attribute x : values)
    for (Attribute y : values) {
      EXPECT_FALSE(x == y && ParameterAttr::compare(x, y));
      // Exactly one direction may hold for distinct values. If both were false, a sort would treat
      // different generators as equivalent.
      if (x != y)
        EXPECT_NE(ParameterAttr::compare(x, y), ParameterAttr::compare(y, x));
    }
}

TEST_F(BROXSymbolAttrTest, GeneratorTypeWalkAndRebuildWithoutMetadata) {
  // The trailing {} is a null parameter list, which is not the same as a list with no entries.
  auto generator =
      GeneratorAttr::get(&context, idx(1), {index(), b.getI32Type()}, {});
  auto type = dyn_cast<GeneratorType>(generator.getType());
  ASSERT_TRUE(type);
  EXPECT_FALSE(type.getParamListAttrs());
  EXPECT_EQ(type.getInputParamTypes(), generator.getInputParamTypes());
  // The absent list adds no entry to the walk: one attribute and two types, with no placeholder. A
  // rebuild is handed just these elements and has to conclude from them that there was no list.
  EXPECT_EQ(walked(generator),
            (std::vector<std::string>{"1 : index", "index", "i32"}));
  // Substitution goes through walk and rebuild, so this shows that changing the body from 1 to 7
  // neither loses the null metadata nor invents a list.
  auto replaced = cast<GeneratorAttr>(substitute(generator, idx(1), idx(7)));
  EXPECT_EQ(replaced.getBody(), idx(7));
  EXPECT_FALSE(replaced.getMetadata());
}

TEST_F(BROXSymbolAttrTest, SubElementsWalkInParameterOrder) {
  FuncTypeGeneratorType type = gen({}, fn({b.getI32Type()}));
  FuncTypeGeneratorType opType = gen({}, fn({}, {b.getI32Type()}));
  auto callee = SymbolConstantAttr::get(&context, sym("f"), {idx(1)}, type);
  PogListAttr list =
      PogListAttr::get(&context, {b.getStringAttr("a")}, {PassingKind::pos});
  auto method = ClosureMethodAttr::get(&context, ClosureMethod::del);
  StringAttr name = b.getStringAttr("op");
  DictionaryAttr dictionary = b.getDictionaryAttr({});
  FuncType concrete = fn({b.getI32Type()});
  // Generic because the expected walks mix attributes and types. Longer forms are printed from the
  // value itself, so a change in their syntax does not break a test that is about order.
  auto p = [](auto value) { return printed(value); };
  // `walk` lists the printed immediate sub-elements in the order visited. The order is part of the
  // contract: a rebuild takes its replacements by position, so moving a field in the walk without
  // moving it in the rebuild would put values in the wrong slots.
  struct Case {
    const char *name;
    Attribute value;
    std::vector<std::string> walk;
  } cases[] = {
      {"symbol constant",
       SymbolConstantAttr::get(&context, sym("f"), {idx(1), idx(2)}, type),
       {"@f", "1 : index", "2 : index", p(type)}},
      {"function-pointer bitcast",
       FuncPtrBitcastAttr::get(callee, type),
       {p(callee), p(type)}},
      {"generator",
       GeneratorAttr::get(&context, idx(3), {index(), b.getI32Type()}, list),
       {"3 : index", "index", "i32", p(list)}},
      {"generator without metadata",
       GeneratorAttr::get(&context, idx(3), {index()}, PogListAttr()),
       {"3 : index", "index"}},
      {"operation value",
       MLIROpAttr::get(&context, name, dictionary, opType),
       {p(name), p(dictionary), p(opType)}},
      {"closure symbol",
       ClosureSymbolAttr::get(&context, sym("p"), b.getStringAttr("n"), method,
                              {idx(4)}, type),
       {"@p", "\"n\"", p(method), "4 : index", p(type)}},
      {"function symbol",
       FuncSymbolAttr::get(sym("f"), concrete, {idx(5)}),
       {"@f", "5 : index", p(concrete)}},
      {"closure method", method, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walked(c.value), c.walk);
    // Equality is identity of the uniqued attribute, so a rebuild that drops or reorders a field
    // gives a different attribute and fails.
    EXPECT_EQ(rebuiltFromWalk(c.value), c.value);
  }
}

TEST_F(BROXSymbolAttrTest, RebuildFromOwnWalkIsIdentity) {
  FuncTypeGeneratorType type = gen({}, fn({b.getI32Type()}));
  auto callee = SymbolConstantAttr::get(&context, sym("f"), {idx(1)}, type);
  // Adds kinds that the table of walks leaves out. The preserved value is the special one: its
  // walk is empty, so its rebuild has to take the held value from the attribute itself.
  Attribute values[] = {
      callee,
      FuncPtrBitcastAttr::get(callee, type),
      GeneratorAttr::get(&context, idx(1), {index()}, PogListAttr()),
      MLIROpAttr::get(&context, b.getStringAttr("op"), b.getDictionaryAttr({}),
                      gen({}, fn({}, {b.getI32Type()}))),
      ClosureMethodAttr::get(&context, ClosureMethod::move),
      ClosureSymbolAttr::get(
          &context, sym("p"), b.getStringAttr("n"),
          ClosureMethodAttr::get(&context, ClosureMethod::del), {idx(1)}, type),
      FuncSymbolAttr::get(sym("f"), fn({b.getI32Type()}), {idx(1)}),
      PreservedAttr::get(idx(1)),
      DeferredAttr::get(b.getDictionaryAttr({})),
      ToStringDeferredAttr::get(idx(1), true),
      LLVMBitcodeLibAttr::get(true, b.getStringAttr("lib.bc")),
  };
  for (Attribute value : values) {
    SCOPED_TRACE(printed(value));
    EXPECT_EQ(rebuiltFromWalk(value), value);
  }
}

// Instantiating removes one binder, so a reference that pointed past the generator has one binder
// less to cross, and its depth drops by one.
TEST_F(BROXSymbolAttrTest, InstantiatingAGeneratorMovesOuterReferencesIn) {
  // The body refers to the binder around the generator (depth 1) and, in a
  // nested generator, to that nested generator's own input (depth 0).
  auto outer = ParamIndexRefAttr::get(&context, 1, 0, index());
  // Bound by the generator built on the next line, so it must keep its depth wherever that
  // generator is moved.
  auto own = ParamIndexRefAttr::get(&context, 0, 0, index());
  auto nested = GeneratorAttr::get(&context, own, {index()}, PogListAttr());
  auto body = ParamListAttr::get(&context, {outer, nested},
                                 ParamListType::get(&context, index()));
  (void)body;
  // Traced: the body is (depth 1, position 0). With the generator gone, the same binder is reached
  // at depth 0, giving (depth 0, position 0).
  EXPECT_EQ(GeneratorAttr::get(&context, outer, {}, PogListAttr())
                .getInstantiatedValue(),
            TypedAttr(ParamIndexRefAttr::get(&context, 0, 0, index())));
  // Here the reference sits under the nested generator's own binder, so depth 0 already means "my
  // own input". Lowering depths without counting the binders passed on the way in would damage it;
  // the nested generator comes back unchanged.
  EXPECT_EQ(GeneratorAttr::get(&context, nested, {}, PogListAttr())
                .getInstantiatedValue(),
            TypedAttr(nested));
  EXPECT_EQ(GeneratorAttr::get(&context, idx(3), {}, PogListAttr())
                .getInstantiatedValue(),
            idx(3));
}

TEST_F(BROXSymbolAttrTest, SpecializingAGeneratorBindsItsInputs) {
  // Refers to an input of the innermost enclosing generator, by position. When an earlier input is
  // bound, the positions after it have to move down.
  auto ref = [&](uint64_t position) {
    return ParamIndexRefAttr::get(&context, 0, position, index());
  };
  auto listType = ParamListType::get(&context, index());
  auto pair = [&](TypedAttr a, TypedAttr b) {
    return ParamListAttr::get(&context, {a, b}, listType);
  };
  auto generator = GeneratorAttr::get(&context, pair(ref(0), ref(1)),
                                      {index(), index()}, PogListAttr());
  // Marks an input as left open. It carries the input's type, index, and takes up a slot, so a
  // value list still needs one entry per input even when just a later one is bound.
  auto unbound = UnboundAttr::get(&context, index());
  // No values: the very same generator; all open: the same inputs.
  EXPECT_EQ(generator.getSpecializedGenerator({}, nullptr, nullptr), generator);
  EXPECT_EQ(
      generator.getSpecializedGenerator({unbound, unbound}, nullptr, nullptr),
      generator);
  // The second bound: the first input is now the only one.
  EXPECT_EQ(
      generator.getSpecializedGenerator({unbound, idx(7)}, nullptr, nullptr),
      GeneratorAttr::get(&context, pair(ref(0), idx(7)), {index()},
                         PogListAttr()));
  // Both bound: no inputs left, and the body instantiates to the values.
  GeneratorAttr bound =
      generator.getSpecializedGenerator({idx(1), idx(2)}, nullptr, nullptr);
  // A failed specialization gives a null generator, and the calls below would dereference it.
  ASSERT_TRUE(bound);
  EXPECT_TRUE(bound.getInputParamTypes().empty());
  // Both steps together: specializing puts 1 and 2 in place of the two references, and
  // instantiating then removes the empty binder.
  EXPECT_EQ(bound.getInstantiatedValue(), TypedAttr(pair(idx(1), idx(2))));

  // Values that do not fit: reported when there is an emitter, else quiet.
  EXPECT_EQ(diagnose([&](auto emit) {
              // The count is checked against the inputs, so one value for two inputs is an error.
              // A short list is not padded with open slots; UnboundAttr has to be given
              // explicitly.
              EXPECT_FALSE(
                  generator.getSpecializedGenerator({idx(1)}, nullptr, emit));
            }),
            "generator type expects 2 parameters but got bindings for 1");
  // An open slot elsewhere does not relax the type check: slot 0 holds an i64 value where index is
  // expected, and the message names that slot.
  EXPECT_EQ(diagnose([&](auto emit) {
              EXPECT_FALSE(generator.getSpecializedGenerator(
                  {b.getI64IntegerAttr(1), unbound}, nullptr, emit));
            }),
            "caller input parameter #0 has type 'i64' but callee expected "
            "type 'index'");
  // The same failing call with a null emitter. The caller still gets a null generator as the sign
  // of failure, but nothing reaches the diagnostic handler.
  std::vector<std::string> quiet = collectErrors(context, [&] {
    EXPECT_FALSE(generator.getSpecializedGenerator({idx(1)}, nullptr, nullptr));
  });
  EXPECT_TRUE(quiet.empty());
}

TEST_F(BROXSymbolAttrTest, SpecializingDropsTheListEntriesOfBoundInputs) {
  auto ref = [&](uint64_t position) {
    return ParamIndexRefAttr::get(&context, 0, position, index());
  };
  auto listType = ParamListType::get(&context, index());
  // Distinct names and passing kinds for the two entries, so the test can tell which one survives
  // and that its name and kind stay together.
  PogListAttr list =
      PogListAttr::get(&context, {b.getStringAttr("a"), b.getStringAttr("b")},
                       {PassingKind::pos, PassingKind::kw});
  auto generator = GeneratorAttr::get(
      &context, ParamListAttr::get(&context, {ref(0), ref(1)}, listType),
      {index(), index()}, list);
  auto unbound = UnboundAttr::get(&context, index());
  GeneratorAttr open =
      generator.getSpecializedGenerator({idx(4), unbound}, nullptr, nullptr);
  ASSERT_TRUE(open);
  ASSERT_TRUE(open.getMetadata());
  ASSERT_EQ(open.getMetadata().getPogs().size(), 1u);
  EXPECT_EQ(open.getMetadata().getName(0).getValue(), "b");
  EXPECT_EQ(open.getMetadata().getPassingKind(0), PassingKind::kw);
  // Two things happen to the body {ref(0), ref(1)}. The first input is replaced by 4, and the
  // second, now the only input left, is renumbered from position 1 to 0. Without the renumbering
  // it would point past the end of the inputs.
  EXPECT_EQ(open.getBody(), TypedAttr(ParamListAttr::get(
                                &context, {idx(4), ref(0)}, listType)));
  GeneratorAttr bound =
      generator.getSpecializedGenerator({idx(4), idx(5)}, nullptr, nullptr);
  ASSERT_TRUE(bound);
  // With both inputs bound the list is empty but still present. A generator that had no metadata
  // to begin with has a null list instead, on which getPogs() could not be called.
  EXPECT_TRUE(bound.getMetadata().getPogs().empty());
}

TEST_F(BROXSymbolAttrTest, SpecializingRebindsValuesEqualOnlyUpToSugar) {
  // The input's type names its expression through an alias; the value's
  // type spells the expression out.
  Type sugared = sugaredType();
  // The same alias-free expression as in `sugared`, but a different uniqued type, so a plain type
  // comparison would reject the value.
  TypedAttr value = ParamDeclRefAttr::get(b.getStringAttr("v"), plainType());
  auto listType = ParamListType::get(&context, index());
  auto generator = GeneratorAttr::get(
      &context,
      ParamListAttr::get(&context,
                         {ParamIndexRefAttr::get(&context, 0, 0, sugared)},
                         listType),
      {sugared}, PogListAttr());
  // The body sees the value under the input's own type.
  GeneratorAttr bound =
      generator.getSpecializedGenerator({value}, nullptr, nullptr);
  ASSERT_TRUE(bound);
  EXPECT_TRUE(bound.getInputParamTypes().empty());
  // Uses of the input in the body were built for the sugared type, so the value goes in wrapped in
  // a rebind to that type instead of changing the type the body sees.
  EXPECT_EQ(bound.getBody(),
            TypedAttr(ParamListAttr::get(&context, {getRebind(value, sugared)},
                                         listType)));
  // A value already of the input's type goes in as it is.
  TypedAttr exact = ParamDeclRefAttr::get(b.getStringAttr("v"), sugared);
  EXPECT_EQ(
      generator.getSpecializedGenerator({exact}, nullptr, nullptr).getBody(),
      TypedAttr(ParamListAttr::get(&context, {exact}, listType)));
}

TEST_F(BROXSymbolAttrTest, DTypeConstantsOrderAndConvert) {
  auto dt = [&](uint8_t code) {
    return DTypeConstantAttr::get(&context, BROXDType(code));
  };
  auto si32 = dt(BROXDType(Q::DType::SI32).getCode());
  auto ui8 = dt(BROXDType(Q::DType::UI8).getCode());
  // Requires that one of the two sorts before the other but not which one, so the test does not
  // fix an order between codes.
  EXPECT_NE(cast<ParameterAttr>(si32).isLessThan(ui8),
            cast<ParameterAttr>(ui8).isLessThan(si32));
  EXPECT_FALSE(cast<ParameterAttr>(si32).isLessThan(si32));

  // Conversion needs kind, width and signedness to agree, with one allowance: a signless i32 is
  // accepted for SI32 as well as the signed form. The unsigned 32-bit type and i64 are refused.
  // The index kind maps to index and not to i64, and an address converts to neither integer nor
  // index here.
  struct Case {
    uint8_t code;
    Type type;
    bool convertible;
  } cases[] = {
      {BROXDType(Q::DType::SI32).getCode(), b.getI32Type(), true},
      {BROXDType(Q::DType::SI32).getCode(), b.getIntegerType(32, true), true},
      {BROXDType(Q::DType::SI32).getCode(), b.getIntegerType(32, false), false},
      {BROXDType(Q::DType::SI32).getCode(), b.getI64Type(), false},
      {BROXDType::kUIndex, index(), true},
      {BROXDType::kUIndex, b.getI64Type(), false},
      {BROXDType::kBool, b.getI1Type(), true},
      {BROXDType::kBool, b.getI8Type(), false},
      {BROXDType(Q::DType::F32).getCode(), b.getF32Type(), true},
      {BROXDType(Q::DType::F32).getCode(), b.getF64Type(), false},
      {BROXDType::kAddress, index(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.type) + " from code " + std::to_string(c.code));
    EXPECT_EQ(dt(c.code).isConvertibleTo(c.type), c.convertible);
  }
}

//===----------------------------------------------------------------------===//
// Checked rebuilds after substitution
//===----------------------------------------------------------------------===//

TEST_F(BROXSymbolAttrTest, BitcastChangesOnlyTheBody) {
  // One index input and a body taking i32. The rejected cast changes the input to i32 and keeps
  // the body; the accepted one keeps the input and changes the body to (i64) -> i1.
  auto callee = SymbolConstantAttr::get(&context, sym("f"), {},
                                        gen({index()}, fn({b.getI32Type()})));
  std::string error = diagnose([&](auto emit) {
    EXPECT_FALSE(FuncPtrBitcastAttr::getChecked(
        emit, &context, callee, gen({b.getI32Type()}, fn({b.getI32Type()}))));
  });
  EXPECT_EQ(error, "func_ptr_bitcast must only change the function type body");
  EXPECT_TRUE(FuncPtrBitcastAttr::getChecked(
      [&] { return emitError(UnknownLoc::get(&context)); }, &context, callee,
      gen({index()}, fn({b.getI64Type()}, {b.getI1Type()}))));
}

// A replacer builds new attributes from whatever the substitution produced, so it can ask for a
// combination the attribute forbids. The rebuild has to answer with null, which the caller can
// test, and leave the diagnostic handler untouched.
TEST_F(BROXSymbolAttrTest, SubstitutionThatBreaksAnInvariantGivesNull) {
  FuncTypeGeneratorType type = gen({}, fn({b.getI32Type()}));
  auto callee = SymbolConstantAttr::get(&context, sym("f"), {}, type);
  auto bitcast = FuncPtrBitcastAttr::get(callee, type);
  auto oneResult = gen({}, fn({}, {b.getI32Type()}));
  auto op = MLIROpAttr::get(&context, b.getStringAttr("op"),
                            b.getDictionaryAttr({}), oneResult);
  auto deferred = DeferredAttr::get(b.getDictionaryAttr({}));
  auto pieces = AttrCtorDeferredAttr::get({b.getStringAttr("a")});
  auto library = LLVMBitcodeLibAttr::get(true, b.getStringAttr("lib.bc"));
  struct Case {
    const char *name;
    // Stored as a closure so that the rebuild runs inside collectErrors below. Building the values
    // in the table would run them before any handler listens.
    std::function<Attribute()> rebuild;
  } cases[] = {
      {"bitcast whose type gains an input",
       [&] {
         // Replacements come as two lists, attributes then types, each in walk order. The callee
         // has no inputs, so a type with an index input breaks the rule that a bitcast changes
         // just the body.
         return bitcast.replaceImmediateSubElements(
             {callee}, {gen({index()}, fn({b.getI32Type()}))});
       }},
      {"operation with two results",
       [&] {
         // An operation value stands for a signature with no inputs and a single result. This row
         // breaks the result count and the next one the inputs, with name and dictionary kept as
         // they were.
         return op.replaceImmediateSubElements(
             {op.getName(), op.getAttrs()},
             {gen({}, fn({}, {b.getI32Type(), b.getI32Type()}))});
       }},
      {"operation with an input",
       [&] {
         return op.replaceImmediateSubElements(
             {op.getName(), op.getAttrs()},
             {gen({index()}, fn({}, {b.getI32Type()}))});
       }},
      {"deferred typed value",
       [&] { return deferred.replaceImmediateSubElements({idx(1)}, {}); }},
      {"attribute text with an integer piece",
       [&] { return pieces.replaceImmediateSubElements({idx(1)}, {}); }},
      {"bitcode library given by an integer",
       [&] {
         // The sub-elements are the flag and then the library. This row keeps a valid flag and
         // replaces the library with an integer; the next does the reverse.
         return library.replaceImmediateSubElements({library.getUsed(), idx(1)},
                                                    {});
       }},
      {"bitcode library whose flag is no bool",
       [&] {
         return library.replaceImmediateSubElements(
             {idx(1), library.getLibrary()}, {});
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Silence is checked as well as the null result, because a checked build of the same values
    // with an emitter does report an error.
    std::vector<std::string> errors =
        collectErrors(context, [&] { EXPECT_FALSE(c.rebuild()); });
    EXPECT_TRUE(errors.empty());
  }
}

//===----------------------------------------------------------------------===//
// Linkage, bitcode-library and deferred attributes
//===----------------------------------------------------------------------===//

TEST_F(BROXSymbolAttrTest, PreservedValuesAreInvisibleToSubstitution) {
  auto n = nameRef("n");
  auto preserved = PreservedAttr::get(n);
  // The empty walk is how the protection works: a replacer finds candidates through sub-elements,
  // and the held reference is not among them.
  EXPECT_TRUE(walked(preserved).empty());
  EXPECT_EQ(substitute(preserved, n, idx(3)), Attribute(preserved));
  // Elsewhere the same substitution happens.
  auto decorators = DecoratorsAttr::get(&context, {n});
  // The control for the check above: the same reference is replaced by 3 when a decorator list
  // holds it, so the unchanged preserved value is not due to a substitution that does nothing.
  EXPECT_EQ(substitute(decorators, n, idx(3)),
            Attribute(DecoratorsAttr::get(&context, {idx(3)})));
}

TEST_F(BROXSymbolAttrTest, DeferredValuesCheckWhatTheyHold) {
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  // An integer attribute carries a type of its own, here index, and is refused. The empty
  // dictionary used below has none and is accepted.
  EXPECT_EQ(diagnose([&](auto e) {
              EXPECT_FALSE(
                  DeferredAttr::getChecked(e, &context, Attribute(idx(1))));
            }),
            "`#brox.deferred` can only be used for non-typed attributes");
  auto deferred = DeferredAttr::getChecked(emit, &context,
                                           Attribute(b.getDictionaryAttr({})));
  ASSERT_TRUE(deferred);
  EXPECT_TRUE(isa<DeferredType>(deferred.getType()));

  // Each piece is checked and the message quotes the offending one. The leading string is fine; `1
  // : index` is refused. The same integer is accepted below once it is wrapped in a to-string
  // attribute.
  EXPECT_EQ(diagnose([&](auto e) {
              EXPECT_FALSE(AttrCtorDeferredAttr::getChecked(
                  e, {b.getStringAttr("a"), idx(1)}));
            }),
            "`#brox.attr_ctor_deferred` can only be used for 'StringAttr', or "
            "'#brox.to_string_deferred', but got '1 : index'");
  EXPECT_TRUE(AttrCtorDeferredAttr::getChecked(
      emit, {b.getStringAttr("a"), ToStringDeferredAttr::get(idx(1), false)}));

  auto kept = ToStringDeferredAttr::get(idx(1), false);
  auto elided = ToStringDeferredAttr::get(idx(1), true);
  // The result type is none whatever is held, shown with an integer and with a string.
  EXPECT_TRUE(isa<mlir::NoneType>(kept.getType()));
  EXPECT_TRUE(isa<mlir::NoneType>(
      ToStringDeferredAttr::get(b.getStringAttr("s"), true).getType()));
  EXPECT_FALSE(kept.getNeedElideType());
  // The flag adds a second element to the walk when it is set and nothing when it is not, so the
  // number of elements is enough for a rebuild to tell the two forms apart.
  EXPECT_EQ(walked(kept).size(), 1u);
  EXPECT_EQ(walked(elided).size(), 2u);
}

TEST_F(BROXSymbolAttrTest, BitcodeLibrariesAndTheirList) {
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  EXPECT_TRUE(LLVMBitcodeLibAttr::getChecked(
      emit, &context, b.getBoolAttr(true), Attribute(b.getStringAttr("a.bc"))));
  EXPECT_EQ(diagnose([&](auto e) {
              EXPECT_FALSE(LLVMBitcodeLibAttr::getChecked(
                  e, &context, b.getBoolAttr(true), Attribute(idx(1))));
            }),
            "library attribute must be either StringAttr (for file paths) or "
            "DenseResourceElementsAttr (for package bitcode)");
  auto first = LLVMBitcodeLibAttr::get(false, b.getStringAttr("a.bc"));
  auto second = LLVMBitcodeLibAttr::get(true, b.getStringAttr("b.bc"));
  SmallVector<std::pair<bool, Attribute>> pairs;
  // Gives one pair per library, in array order, with the flag first. The two flags differ so that
  // swapped entries or a constant flag would be noticed.
  LLVMBitcodeLibArrayAttr::get(&context, {first, second}).externalize(pairs);
  // Guards the indexing below; a short result would otherwise be read out of bounds.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0],
            std::make_pair(false, Attribute(b.getStringAttr("a.bc"))));
  EXPECT_EQ(pairs[1], std::make_pair(true, Attribute(b.getStringAttr("b.bc"))));
}

TEST_F(BROXSymbolAttrTest, EnumerationKeywordsRoundTrip) {
  // Each text has to be the exact printed form, not merely one the parser accepts, since it is
  // compared with the printer's output. Tail kinds use the `#brox<tailkind ...>` spelling while
  // the others have a dotted mnemonic.
  const char *texts[] = {
      "#brox.closure_method<call>", "#brox.closure_method<del>",
      "#brox.closure_method<move>", "#brox.closure_method<copy>",
      "#brox.closure_method<none>", "#brox.export<not_exported>",
      "#brox.export<exported>",     "#brox<tailkind none>",
      "#brox<tailkind musttail>",   "#brox<tailkind notail>",
      "#brox<tailkind tail>",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    Attribute attr = parseAttr(text);
    ASSERT_TRUE(attr);
    EXPECT_EQ(printed(attr), text);
  }
  // A round trip would still succeed if parser and printer agreed on the wrong enumerator, so one
  // keyword is tied to its C++ value.
  EXPECT_EQ(cast<ClosureMethodAttr>(parseAttr("#brox.closure_method<copy>"))
                .getValue(),
            ClosureMethod::copy);
}

//===----------------------------------------------------------------------===//
// Symbol uses
//===----------------------------------------------------------------------===//

class BROXSymbolUseTest : public BROXSymbolAttrTest {
protected:
  // Builds the declarations the symbol checks resolve against. The insertion point moves as it
  // goes, and an op's place decides its path: top-level ops are flat symbols, while those inside
  // @S or @mod need a nested reference.
  BROXSymbolUseTest() {
    module = ModuleOp::create(UnknownLoc::get(&context));
    b.setInsertionPointToEnd(module->getBody());
    Location loc = UnknownLoc::get(&context);
    // @f<index>(i32), a struct-like declaration @S<n: index> holding
    // @m<index>(i32), a symbol @t that is no declaration and a named module
    // @mod holding @g.
    symtesting::FuncOp::create(b, loc, b.getStringAttr("f"),
                               TypeAttr::get(gen({index()}, fn({i32()}))));
    auto decl = symtesting::DeclOp::create(
        b, loc, b.getStringAttr("S"),
        b.getArrayAttr({ParamDeclAttr::get(b.getStringAttr("n"), index())}));
    // The body region of the declaration starts without a block, so one is added before anything
    // can be inserted. A ModuleOp comes with its block, which is why @mod below needs no such
    // step.
    b.setInsertionPointToEnd(&decl.getBody().emplaceBlock());
    symtesting::FuncOp::create(b, loc, b.getStringAttr("m"),
                               TypeAttr::get(gen({index()}, fn({i32()}))));
    // Back to the top level; otherwise @h, @t and @mod would become members of @S and flat
    // references to them would not resolve.
    b.setInsertionPointToEnd(module->getBody());
    // @h<alias-typed>(a type holding its input).
    symtesting::FuncOp::create(
        b, loc, b.getStringAttr("h"),
        TypeAttr::get(
            gen({sugaredType()},
                fn({MLIRDeferredType::get(
                    &context,
                    ParamIndexRefAttr::get(&context, 0, 0, sugaredType()))}))));
    symtesting::ThingOp::create(b, loc, b.getStringAttr("t"));
    auto inner = ModuleOp::create(b, loc, StringRef("mod"));
    // The builder is left inside @mod when the constructor ends. A test that adds top-level
    // symbols has to move it out first.
    b.setInsertionPointToEnd(inner.getBody());
    symtesting::FuncOp::create(b, loc, b.getStringAttr("g"),
                               TypeAttr::get(gen({}, fn({}))));
  }

  Type i32() { return b.getI32Type(); }
  // Builds a two-step path such as @S::@m: `root` is looked up in the module and `leaf` inside
  // what it finds.
  SymbolRefAttr nested(StringRef root, StringRef leaf) {
    return SymbolRefAttr::get(&context, root,
                              {FlatSymbolRefAttr::get(&context, leaf)});
  }

  /// The error the check reports, empty when it passes.
  template <typename AttrT> std::string check(AttrT attr) {
    // A new collection for each check. It caches symbol tables, so a shared one could miss symbols
    // that a test adds to the module after the fixture was built.
    SymbolTableCollection tables;
    LogicalResult result = success();
    std::vector<std::string> errors = collectErrors(context, [&] {
      result =
          attr.verifySymbolUsesIn(*module, tables, UnknownLoc::get(&context));
    });
    // The result and the diagnostics have to agree both ways: a failure without a message and a
    // message alongside success are both test failures.
    EXPECT_EQ(failed(result), !errors.empty());
    // Returns the first error reported; later ones are dropped, so expected texts describe what is
    // reported first.
    return errors.empty() ? std::string() : errors.front();
  }

  // Owned by the derived fixture, so it is destroyed before the context in the base class. The ops
  // must not outlive the context that holds their types and attributes.
  OwningOpRef<ModuleOp> module;
};

TEST_F(BROXSymbolUseTest, SymbolConstantsMatchTheirDeclarations) {
  // `type` is the signature the reference claims to have after its values are applied. For
  // @f<index>(i32), the value 3 uses up the input and leaves gen({}, (i32)); an open slot keeps
  // the input, so the claimed type still lists index.
  struct Case {
    const char *name;
    SymbolRefAttr symbol;
    std::vector<TypedAttr> values;
    FuncTypeGeneratorType type;
    const char *error;
  } cases[] = {
      {"the declaration's own signature",
       sym("f"),
       {},
       gen({index()}, fn({i32()})),
       ""},
      {"all inputs bound", sym("f"), {idx(3)}, gen({}, fn({i32()})), ""},
      {"an input left open",
       sym("f"),
       {UnboundAttr::get(&context, index())},
       gen({index()}, fn({i32()})),
       ""},
      {"a value of the wrong type",
       sym("f"),
       {b.getI64IntegerAttr(3)},
       gen({}, fn({i32()})),
       "caller input parameter #0 has type 'i64' but callee expected type "
       "'index'"},
      {"too many values",
       sym("f"),
       {idx(1), idx(2)},
       gen({}, fn({i32()})),
       "generator type expects 1 parameters but got bindings for 2"},
      {"an unknown symbol",
       sym("missing"),
       {},
       gen({}, fn({})),
       "@missing does not reference a BROX declaration"},
      {"a symbol that is no function",
       sym("t"),
       {},
       gen({}, fn({})),
       "@t does not reference a BROX function"},
      {"a path through a non-declaration",
       nested("mod", "g"),
       {},
       gen({}, fn({})),
       "symbol @mod does not reference a BROX declaration"},
      // Seen from outside, a method's signature begins with the parameters
      // of the declarations around it.
      {"a nested method",
       nested("S", "m"),
       {},
       gen({index(), index()}, fn({i32()})),
       ""},
      {"a nested method with the enclosing parameter bound",
       nested("S", "m"),
       {idx(2), UnboundAttr::get(&context, index())},
       gen({index()}, fn({i32()})),
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Building the attribute does not look the symbol up, so wrong values and unknown names can be
    // constructed here; they are reported by check(), which has the module.
    auto attr = SymbolConstantAttr::get(&context, c.symbol, c.values, c.type);
    EXPECT_EQ(check(attr), c.error);
  }
  // A value whose type equals the input's only up to sugar is taken as a
  // rebind to the input's type, which is what the function type then holds.
  TypedAttr value = ParamDeclRefAttr::get(b.getStringAttr("v"), plainType());
  // Traced: @h's argument type holds a reference to its input. Binding `v`, whose type is the
  // plain form, puts a rebind of `v` to the sugared type there, and the reference has to claim
  // exactly that argument type.
  EXPECT_EQ(check(SymbolConstantAttr::get(
                &context, sym("h"), {value},
                gen({}, fn({MLIRDeferredType::get(
                            &context, getRebind(value, sugaredType()))})))),
            "");
  // A mismatch of the function types is reported by the signature check.
  std::string mismatch = check(SymbolConstantAttr::get(
      &context, sym("f"), {idx(3)}, gen({}, fn({b.getI64Type()}))));
  // Only a fragment of the message is matched, so the wording can change as long as the signature
  // check is the one that speaks. The full text is streamed out on failure.
  EXPECT_NE(mismatch.find("symbol use"), std::string::npos) << mismatch;
}

TEST_F(BROXSymbolUseTest, FunctionSymbolsAndGeneratorReferences) {
  // A function symbol states a plain function type, not a generator type, so there is no place for
  // inputs left open: @f's one input is bound to 3 and the rest is (i32).
  EXPECT_EQ(check(FuncSymbolAttr::get(sym("f"), fn({i32()}), {idx(3)})), "");
  std::string mismatch =
      check(FuncSymbolAttr::get(sym("f"), fn({b.getI64Type()}), {idx(3)}));
  EXPECT_NE(mismatch.find("symbol use"), std::string::npos) << mismatch;
  EXPECT_EQ(check(FuncSymbolAttr::get(sym("t"), fn({}), {})),
            "@t does not reference a BROX function");

  // A reference to a struct generator that cannot be found is broken; one
  // that names something else passes.
  EXPECT_EQ(check(TypeGeneratorRefAttr::get(&context, sym("missing"), {},
                                            mlir::NoneType::get(&context))),
            "@missing does not reference a BROX declaration");
  // @t exists but is not a struct generator, so there are no parameters to compare and the check
  // passes. For a function symbol the same target is an error, as tested above.
  EXPECT_EQ(check(TypeGeneratorRefAttr::get(&context, sym("t"), {},
                                            mlir::NoneType::get(&context))),
            "");
}

// A struct type named with values: each value against its parameter, whose
// type sees the values bound before it, then the reference's type against
// the generator's meta type specialised with them.
TEST_F(BROXSymbolUseTest, StructGeneratorReferencesMatchTheGenerator) {
  Location loc = UnknownLoc::get(&context);
  Type typeType = TypeType::get(&context);
  auto decl = [&](StringRef name, Type type) {
    return ParamDeclAttr::get(b.getStringAttr(name), type);
  };
  // A minimal struct instance used as the body type of both generators. The rows below concern
  // parameters and meta types, not its contents.
  Type structType = StructInstanceType::get(&context, b.getStringAttr("P"), {},
                                            {}, {}, b.getBoolAttr(false));
  // The fixture constructor left the builder inside @mod. @P and @D have to be top-level to be
  // found by the flat references below.
  b.setInsertionPointToEnd(module->getBody());
  // @P<T: type, x: T> whose meta type is the type of T's values, and @D
  // declaring its parameter twice.
  TypedAttr refT = ParamDeclRefAttr::get(b.getStringAttr("T"), typeType);
  // T is used twice: as the type of x and as the meta type. Binding T to i32 therefore fixes both
  // what the second value must be and what type the whole reference must have.
  StructGeneratorOp::create(
      b, loc, "P", {decl("T", typeType), decl("x", ParamType::get(refT))},
      structType, ParamType::get(refT))
      .getBody()
      .emplaceBlock();
  // Both parameters are named n, so binding values by name could not tell them apart. The check
  // has to refuse the reference itself.
  StructGeneratorOp::create(b, loc, "D",
                            {decl("n", index()), decl("n", index())},
                            structType, typeType)
      .getBody()
      .emplaceBlock();

  TypedAttr i32Value = TypeParamAttr::get(&context, i32(), i32(), typeType);
  TypedAttr five = b.getI32IntegerAttr(5);
  // With T = i32, x must be an i32 value and the reference must have type i32. An i64 value 5
  // fails at parameter #1, and a claimed type of i64 fails at the result. In the last row the
  // count and the value types fit @D, which leaves the repeated name as the thing to report.
  struct Case {
    const char *name;
    StringRef symbol;
    std::vector<TypedAttr> values;
    Type type;
    std::string error;
  } cases[] = {
      {"every parameter bound", "P", {i32Value, five}, i32(), ""},
      {"a later parameter's type sees the earlier value",
       "P",
       {i32Value, b.getI64IntegerAttr(5)},
       i32(),
       "!brox.struct.generator symbol use input parameter #1 has type i64 "
       "but @P expected type i32"},
      {"too many values",
       "P",
       {i32Value, five, five},
       i32(),
       "!brox.struct.generator symbol use has 3 input parameters but @P "
       "expects 2"},
      {"a reference of another type",
       "P",
       {i32Value, five},
       b.getI64Type(),
       "!brox.struct.generator symbol use result type mismatch. Reference "
       "has type i64, symbol has specialized type i32"},
      {"a parameter declared twice",
       "D",
       {idx(1), idx(2)},
       typeType,
       "!brox.struct.generator symbol use names @D, which declares input "
       "parameter 'n' twice; rename one of them"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(TypeGeneratorRefAttr::get(&context, sym(c.symbol), c.values,
                                              c.type)),
              c.error);
  }
}

} // namespace
