//===- BROXParamListTest.cpp - Compile-time lists and their operators -----===//
//
// The folding builders of sizes, element accesses, tabulations and
// concatenations, the checks of every list kind with their messages, the
// tabulation cap and the report of an access that can never be in range.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <functional>
#include <string>

using namespace mlir;
using namespace Q::BROX;

namespace {

// Attributes and types are uniqued in the context, so two built from the same parts are one
// object. The tests rely on that when they compare results with `EXPECT_EQ`, and it holds only
// while everything is made in the fixture's one `context`.
class BROXParamListTest : public Q::Testing::DialectTestFixture {
protected:
  // The base class, which supplies `context`, is constructed before `b`, so the pointer taken here
  // is valid.
  BROXParamListTest() : b(&context) {}

  TypedAttr Idx(int64_t n) { return b.getIndexAttr(n); }
  ParamListType ListOf(Type element) {
    return ParamListType::get(&context, element);
  }
  ParamListType IndexList() { return ListOf(b.getIndexType()); }
  // Uses `get`, not `getChecked`, so the caller must pass values that already fit the element type
  // of `type`. An ill-typed list belongs in `Checks`, where the failure is reported through an
  // emitter.
  TypedAttr Lit(ArrayRef<TypedAttr> values, ParamListType type) {
    return ParamListAttr::get(&context, values, type);
  }
  TypedAttr Ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, b.getStringAttr(name), type);
  }
  /// A generator value of `inputs` to `body`, which no check looks into.
  TypedAttr Gen(ArrayRef<Type> inputs, Type body) {
    // The attribute carries nothing but its generator type, so the checks on a mapper can see its
    // inputs and its body type while folding has no body to evaluate.
    return UnknownAttr::get(
        &context, GeneratorType::get(&context, inputs, body, PogListAttr()));
  }
  TypedAttr text(StringRef spelling) {
    return cast<TypedAttr>(parseAttr(spelling));
  }
  // Gives the printed form, which serves as failure text in `FoldingBuilders` and as the compared
  // value in `TextRoundTrip`.
  static std::string str(Attribute attr) {
    std::string out;
    llvm::raw_string_ostream os(out);
    attr.print(os);
    return out;
  }

  Builder b;
};

// Each folding builder against what it gives: a literal result when the
// operands are literal enough, else the symbolic attribute over exactly the
// operands it was given.
TEST_F(BROXParamListTest, FoldingBuilders) {
  ParamListType list = IndexList();
  ParamListType lists = ListOf(list);
  TypedAttr three = Lit({Idx(4), Idx(5), Idx(6)}, list);
  TypedAttr ref = Ref("xs", list);
  TypedAttr mapper = Gen({b.getIndexType()}, b.getIndexType());
  // The overload used tells the two sides apart: `build` calls the folding `get` without a
  // context, while a symbolic `expected` calls the overload that takes `&context` and keeps the
  // operands as they are. Mixing them up would compare a fold with itself.
  struct Case {
    const char *name;
    std::function<TypedAttr()> build;
    std::function<TypedAttr()> expected;
  };
  Case cases[] = {
      {"size of a literal", [&] { return ParamListSizeAttr::get(three); },
       [&] { return Idx(3); }},
      {"size of a reference", [&] { return ParamListSizeAttr::get(ref); },
       [&] { return TypedAttr(ParamListSizeAttr::get(&context, ref)); }},
      {"get in range", [&] { return ParamListGetAttr::get(three, Idx(1)); },
       [&] { return Idx(5); }},
      {"get past the end", [&] { return ParamListGetAttr::get(three, Idx(3)); },
       [&] {
         // The valid indices of a three-element list are 0 to 2, so 3 is the first that has no
         // element. The builder doesn't fail on it but returns the access unfolded, leaving the
         // report to `validateForElaborator`.
         return TypedAttr(ParamListGetAttr::get(
             &context, Type(b.getIndexType()), three, Idx(3)));
       }},
      {"get negative", [&] { return ParamListGetAttr::get(three, Idx(-1)); },
       [&] {
         // A negative index doesn't count back from the end: -1 stays symbolic rather than giving
         // 6.
         return TypedAttr(ParamListGetAttr::get(
             &context, Type(b.getIndexType()), three, Idx(-1)));
       }},
      {"tabulate zero",
       [&] { return ParamListTabulateAttr::get(list, Idx(0), mapper); },
       [&] { return Lit({}, list); }},
      {"tabulate three",
       [&] { return ParamListTabulateAttr::get(list, Idx(3), mapper); },
       [&] {
         // Count 0 folds to the empty list because the mapper is not needed for it. With count 3
         // the attribute stays symbolic even though the count is a literal.
         return TypedAttr(
             ParamListTabulateAttr::get(&context, list, Idx(3), mapper));
       }},
      {"concat literals",
       [&] {
         // The operand is a list of lists, and one level is removed: [[1, 2], [3]] becomes [1, 2,
         // 3], with the order of both levels kept.
         return ParamListConcatAttr::get(
             list,
             Lit({Lit({Idx(1), Idx(2)}, list), Lit({Idx(3)}, list)}, lists));
       },
       [&] { return Lit({Idx(1), Idx(2), Idx(3)}, list); }},
      {"concat empty",
       [&] { return ParamListConcatAttr::get(list, Lit({}, lists)); },
       [&] { return Lit({}, list); }},
      {"concat with a reference",
       [&] {
         // One inner list that is a reference stops the whole fold. The literal [1] beside it is
         // not merged in part, so the operand comes back exactly as given.
         return ParamListConcatAttr::get(
             list, Lit({Lit({Idx(1)}, list), ref}, lists));
       },
       [&] {
         return TypedAttr(ParamListConcatAttr::get(
             &context, list, Lit({Lit({Idx(1)}, list), ref}, lists)));
       }},
  };
  for (const Case &c : cases) {
    // Both sides are built here, inside the loop, and compared by identity; the printed forms are
    // only there to make a mismatch readable.
    TypedAttr got = c.build();
    TypedAttr want = c.expected();
    EXPECT_EQ(got, want) << c.name << ": " << str(got) << " vs " << str(want);
  }
}

// A substitution that makes the operand literal folds the rebuilt attribute.
TEST_F(BROXParamListTest, RebuildFoldsOnceLiteral) {
  ParamListType list = IndexList();
  TypedAttr ref = Ref("xs", list);
  TypedAttr literal = Lit({Idx(7), Idx(8)}, list);
  // The cast holds because the size of a reference doesn't fold; over a literal, `get` would give
  // an index attribute and the cast would fail.
  auto size = cast<ParamListSizeAttr>(ParamListSizeAttr::get(ref));
  // The replacements are given by position: the attributes first, then the types. A size has one
  // attribute operand and no type to replace, and over [7, 8] the rebuilt attribute folds to 2.
  EXPECT_EQ(size.replaceImmediateSubElements({literal}, {}), Idx(2));
  auto get = cast<ParamListGetAttr>(ParamListGetAttr::get(ref, Idx(1)));
  // An access has two attributes, the list and the index, and one type, that of its result. All
  // three must be passed even though just the list changes; element 1 of [7, 8] is then 8.
  EXPECT_EQ(
      get.replaceImmediateSubElements({literal, Idx(1)}, {b.getIndexType()}),
      Idx(8));
}

// Every check of the list kinds, with the message it reports.
TEST_F(BROXParamListTest, Checks) {
  Type index = b.getIndexType();
  Type i32 = b.getI32Type();
  ParamListType list = IndexList();
  // A reference has a type but no elements, so the cases that use it can fail on types alone.
  TypedAttr xs = Ref("xs", list);
  using Emit = function_ref<InFlightDiagnostic()>;
  // `run` gets the emitter that `getChecked` reports through. The attribute it returns is dropped,
  // since the message is what a case tests.
  struct Case {
    const char *name;
    std::function<void(Emit)> run;
    const char *message;
  };
  // Each case breaks one rule and keeps to those that would be reported before it, so the order of
  // the checks matters to these inputs. A reduce mapper takes the accumulator, the list and the
  // index, here [index, list, index], and its body must have the output type. The cap is 1 << 20 =
  // 1048576, so (1 << 20) + 1 = 1048577 is the smallest count refused for size, and -1 gets the
  // same message. The texts are matched to the letter, spacing included.
  Case cases[] = {
      {"list element",
       [&](Emit e) {
         (void)ParamListAttr::getChecked(
             e, &context, {Idx(1), b.getI32IntegerAttr(2)}, list);
       },
       "variadic sequence element #1 has type i32 but expected index"},
      {"reduce base",
       [&](Emit e) {
         (void)ParamListReduceAttr::getChecked(e, &context, i32, Idx(0), xs,
                                               Gen({}, i32));
       },
       "mismatch between reduce base value type and output type, expected "
       "output type: i32, got: index"},
      {"reduce mapper kind",
       [&](Emit e) {
         (void)ParamListReduceAttr::getChecked(e, &context, index, Idx(0), xs,
                                               Idx(1));
       },
       "expected an input of variadic type and a GeneratorAttr for the "
       "mapper"},
      {"reduce arity",
       [&](Emit e) {
         (void)ParamListReduceAttr::getChecked(e, &context, index, Idx(0), xs,
                                               Gen({index, list}, index));
       },
       "expected a GeneratorAttr that takes 3 argument"},
      {"reduce inputs",
       [&](Emit e) {
         (void)ParamListReduceAttr::getChecked(
             e, &context, index, Idx(0), xs, Gen({index, index, index}, index));
       },
       "expected a GeneratorAttr that takes [index ,!brox.param_list<index>, "
       "index] for the mapper, but got [index, index, index]"},
      {"reduce body",
       [&](Emit e) {
         (void)ParamListReduceAttr::getChecked(e, &context, index, Idx(0), xs,
                                               Gen({index, list, index}, i32));
       },
       "expected a GeneratorAttr with an output type ofindex, but got i32"},
      {"tabulate count",
       [&](Emit e) {
         (void)ParamListTabulateAttr::getChecked(
             e, list, TypedAttr(b.getI32IntegerAttr(1)), Gen({index}, index));
       },
       "expected 'index' type for count, got: i32"},
      {"tabulate generator",
       [&](Emit e) {
         (void)ParamListTabulateAttr::getChecked(e, list, Idx(1), Idx(2));
       },
       "expected generator to have GeneratorType, got: index"},
      {"tabulate arity",
       [&](Emit e) {
         (void)ParamListTabulateAttr::getChecked(e, list, Idx(1),
                                                 Gen({i32}, index));
       },
       "expected generator to take single index parameter, got 1 "
       "parameter(s)"},
      {"tabulate body",
       [&](Emit e) {
         (void)ParamListTabulateAttr::getChecked(e, list, Idx(1),
                                                 Gen({index}, i32));
       },
       "expected generator body type to match variadic element type: index, "
       "got: i32"},
      {"tabulate cap",
       [&](Emit e) {
         (void)ParamListTabulateAttr::getChecked(e, list, Idx((1 << 20) + 1),
                                                 Gen({index}, index));
       },
       "tabulate count 1048577 exceeds the limit of 1048576 elements; build "
       "a shorter list"},
      {"tabulate negative",
       [&](Emit e) {
         (void)ParamListTabulateAttr::getChecked(e, list, Idx(-1),
                                                 Gen({index}, index));
       },
       "tabulate count -1 exceeds the limit of 1048576 elements; build a "
       "shorter list"},
      {"size operand",
       [&](Emit e) {
         (void)ParamListSizeAttr::getChecked(e, &context, Idx(1));
       },
       "expected a 'variadic' type for the count, got: index"},
      {"get operand",
       [&](Emit e) {
         (void)ParamListGetAttr::getChecked(e, &context, index, Idx(1), Idx(0));
       },
       "expected a 'variadic' type for the variadic operand, got: index"},
      {"get type",
       [&](Emit e) {
         (void)ParamListGetAttr::getChecked(e, &context, i32, xs, Idx(0));
       },
       "type must match variadic element type, expected: index, got: i32"},
      {"get index",
       [&](Emit e) {
         (void)ParamListGetAttr::getChecked(e, &context, index, xs,
                                            TypedAttr(b.getI32IntegerAttr(0)));
       },
       "expected 'index' type for the index, got: i32"},
      {"concat operand",
       [&](Emit e) { (void)ParamListConcatAttr::getChecked(e, list, Idx(1)); },
       "expected to concat a variadic of variadic values"},
      {"concat element type",
       [&](Emit e) {
         (void)ParamListConcatAttr::getChecked(e, ListOf(i32),
                                               Ref("xss", ListOf(list)));
       },
       "mismatch between variadics to concatenate and output type, expected "
       "output type: !brox.param_list<i32>, got:!brox.param_list<index>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(diagnose(c.run), c.message) << c.name;
}

// The largest tabulation is accepted and stays symbolic: nothing is built
// element by element when it is made.
TEST_F(BROXParamListTest, TabulateAtTheCap) {
  ParamListType list = IndexList();
  // Declared outside the lambda so that the attribute can still be inspected after `diagnose`
  // returns.
  TypedAttr result;
  EXPECT_EQ(diagnose([&](auto e) {
              result = ParamListTabulateAttr::getChecked(
                  e, list, Idx(1 << 20),
                  Gen({b.getIndexType()}, b.getIndexType()));
            }),
            "");
  // The present-aware form turns a null result, as a refused count would leave, into a failed
  // expectation instead of a crash. It also shows that the result was not folded into a literal
  // list.
  EXPECT_TRUE(isa_and_present<ParamListTabulateAttr>(result));
}

// An access that stayed symbolic over a literal list and a constant index is
// out of range, which the elaborator hears with the index and the length.
TEST_F(BROXParamListTest, OutOfRangeAccessIsReported) {
  ParamListType list = IndexList();
  TypedAttr two = Lit({Idx(1), Idx(2)}, list);
  // An empty `message` stands for an access that the elaborator accepts.
  struct Case {
    TypedAttr list;
    int64_t index;
    std::string message;
  };
  // The indices sit on the edges: 2 is one past the end of two elements, -1 lies below the start,
  // and 0 is already outside an empty list. The reference has no known length, so index 5 can't be
  // judged yet and must pass.
  Case cases[] = {
      {two, 2,
       "index 2 is out of range of a list of 2 element(s); use an index "
       "below the list's length"},
      {two, -1,
       "index -1 is out of range of a list of 2 element(s); use an index "
       "below the list's length"},
      {Lit({}, list), 0,
       "index 0 is out of range of a list of 0 element(s); use an index "
       "below the list's length"},
      {Ref("xs", list), 5, ""},
  };
  for (const Case &c : cases) {
    // The cast depends on the access staying symbolic. An index in range, such as 1 over `two`,
    // would fold to the element itself and could not be used in this table.
    auto access =
        cast<ParamListGetAttr>(ParamListGetAttr::get(c.list, Idx(c.index)));
    Q::ErrorOrSuccess result =
        cast<ParameterAttr>(Attribute(access)).validateForElaborator();
    // The result converts to true on success, so the error is read only when there is one.
    std::string message = result ? "" : std::string(result.getError());
    EXPECT_EQ(message, c.message) << c.index;
  }
}

// A list is constant when its elements are and its type has no parameter.
TEST_F(BROXParamListTest, Constancy) {
  ParamListType list = IndexList();
  // A list whose element type is the type a parameter names.
  ParamListType parametric = ListOf(ParamType::getFromBytecode(
      ParamIndexRefAttr::get(0, 0, TypeType::get(&context))));
  struct Case {
    const char *name;
    TypedAttr value;
    bool constant;
  };
  // The two empty lists differ in nothing but their type: over `index` the list is constant, over
  // a type that a parameter names it is not. Looking at the elements alone would call both
  // constant.
  Case cases[] = {
      {"empty", Lit({}, list), true},
      {"literal", Lit({Idx(1), Idx(2)}, list), true},
      {"with a reference", Lit({Idx(1), Ref("n", b.getIndexType())}, list),
       false},
      {"empty of a parametric type", Lit({}, parametric), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(cast<ParameterAttr>(Attribute(c.value)).isConstant(), c.constant)
        << c.name;
}

// The literal list reads its elements against its element type and reads
// back what it prints; folding readers give the folded value.
TEST_F(BROXParamListTest, TextRoundTrip) {
  struct Case {
    const char *input;
    const char *printed;
  };
  // Inner types print without the dialect prefix, so full and short spellings must both be
  // readable. An access in range folds while it is read, [4, 5] at 1 giving 5, and at 7 it stays
  // as it is. A size stays unfolded in text even over the literal [4, 5], unlike the result of its
  // folding builder. The bare name `xs` reads as a parameter reference.
  Case cases[] = {
      {"#brox.param_list<> : !brox.param_list<index>",
       "#brox.param_list<> : !brox.param_list<index>"},
      {"#brox.param_list<[1, 2], []> : "
       "!brox.param_list<!brox.param_list<index>>",
       "#brox.param_list<[1, 2], []> : !brox.param_list<param_list<index>>"},
      {"#brox.param_list.get<:param_list<index> [4, 5], 1> : index",
       "5 : index"},
      // The list operand may carry its own full type.
      {"#brox.param_list.get<:!brox.param_list<index> #brox.param_list<4, 5> "
       ": !brox.param_list<index>, 7> : index",
       "#brox.param_list.get<:param_list<index> [4, 5], 7> : index"},
      {"#brox.param_list.size<:param_list<index> [4, 5]> : index",
       "#brox.param_list.size<:param_list<index> [4, 5]> : index"},
      {"#brox.param_list.size<:param_list<index> xs> : index",
       "#brox.param_list.size<:param_list<index> xs> : index"},
  };
  for (const Case &c : cases) {
    Attribute attr = parseAttr(c.input);
    // Stops the test on text that doesn't parse, because the lines below print and compare the
    // attribute.
    ASSERT_TRUE(attr) << c.input;
    EXPECT_EQ(str(attr), c.printed);
    // Reads the printed text, not the input, so the short spelling has to lead back to the very
    // same uniqued attribute.
    EXPECT_EQ(parseAttr(str(attr)), attr);
  }
}

} // namespace
