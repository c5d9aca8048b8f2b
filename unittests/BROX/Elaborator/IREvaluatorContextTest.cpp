//===- IREvaluatorContextTest.cpp - Defines and strings in elaboration ----===//
//
// "get_env" against the module's defines, string parts read straight from a
// memory image or byte by byte through the interpreter, "data_to_str" over
// several parts, and the function constant of each kind of function value.
//
//===----------------------------------------------------------------------===//

#include "EvaluatorTestContext.h"

#include "BROX/Elaborator/ElaborationGraph.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

class IREvaluatorContextTest : public Testing::DialectTestFixture {
protected:
  IREvaluatorContextTest()
      : target(cast<TargetInfoAttr>(
            parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch "
                      "= \"\", data_layout = \"e-m:e-i64:64\">"))),
        state(target),
        evaluator(cast<EnvAttr>(
                      parseAttr("#brox.env<{N = 42 : index, FOO, A = \"b=c\" : "
                                "!brox.string}>")),
                  &context, &state) {}

  TypedAttr str(StringRef text) {
    return StringAttr::get(text, StringType::get(&context));
  }
  TypedAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  /// A pointer into a one-blob image holding `bytes`, `offset` bytes in.
  TypedAttr memref(StringRef bytes, int64_t offset = 0) {
    std::string text = "#interp.memref<{[(#interp.memory_handle<1, \"" +
                       bytes.str() + "\" string>, heap, [], [])], []}, 0, " +
                       std::to_string(offset) + "> : !llvm.ptr";
    return cast<TypedAttr>(parseAttr(text));
  }
  /// A string part: the data pointer and the length in bytes.
  TypedAttr part(TypedAttr pointer, TypedAttr length) {
    return StructAttr::get({pointer, length});
  }
  TypedAttr part(StringRef bytes, int64_t offset, int64_t length) {
    return part(memref(bytes, offset), index(length));
  }
  ParamOperatorAttr getEnv(TypedAttr name, Type type) {
    return ParamOperatorAttr::getUniqued(&context, POC::get_env, {name}, type);
  }
  ParamOperatorAttr dataToStr(TypedAttr first, ArrayRef<TypedAttr> rest) {
    Type listType = ParamListType::get(first.getType());
    auto list =
        ParamListAttr::get(&context, rest, cast<ParamListType>(listType));
    return ParamOperatorAttr::getUniqued(&context, POC::data_to_str,
                                         {first, list}, str("").getType());
  }
  /// The text of a string result, or "<failed>".
  std::string textOf(FailureOr<TypedAttr> result) {
    if (failed(result))
      return "<failed>";
    return cast<StringAttr>(*result).getValue().str();
  }
  bool stateIsEmpty() {
    return state.heapTable.blobs.empty() && state.stackTable.blobs.empty() &&
           state.constGlobalTable.blobs.empty() &&
           state.persistentTable.blobs.empty() && state.symbolTable.empty();
  }

  TargetInfoAttr target;
  Testing::InertInterpreterState state;
  Testing::EvaluatorTestContext evaluator;
};

TEST_F(IREvaluatorContextTest, GetEnvAnswersFromTheDefines) {
  Type i1 = IntegerType::get(&context, 1);
  Type stringType = StringType::get(&context);
  struct Case {
    const char *name;
    Type type;
    std::optional<std::string> value;
    const char *error;
  };
  const Case cases[] = {
      {"FOO", i1, "true", nullptr},
      {"MISSING", i1, "false", nullptr},
      {"N", IndexType::get(&context), "42 : index", nullptr},
      {"N", stringType, "\"42\" : !brox.string", nullptr},
      {"A", stringType, "\"b=c\" : !brox.string", nullptr},
      {"MISSING", IndexType::get(&context), std::nullopt,
       "define 'MISSING' does not exist, please provide it via -D"},
      {"A", IndexType::get(&context), std::nullopt,
       "define 'A' is not an integer, got \"b=c\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + Testing::printed(c.type));
    evaluator.errors.clear();
    FailureOr<TypedAttr> result =
        evaluator.evaluateGetEnv(getEnv(str(c.name), c.type));
    if (c.value) {
      ASSERT_TRUE(succeeded(result));
      EXPECT_EQ(Testing::printed(*result), *c.value);
      EXPECT_TRUE(evaluator.errors.empty());
    } else {
      EXPECT_TRUE(failed(result));
      EXPECT_EQ(evaluator.errors, std::vector<std::string>{c.error});
    }
  }
}

TEST_F(IREvaluatorContextTest, GetEnvOfANameThatIsNotConstant) {
  auto name =
      cast<TypedAttr>(parseAttr("#brox.param.decl.ref<\"n\"> : !brox.string"));
  EXPECT_TRUE(failed(
      evaluator.evaluateGetEnv(getEnv(name, IntegerType::get(&context, 1)))));
  EXPECT_EQ(
      evaluator.errors,
      std::vector<std::string>{"'get_env' name did not narrow to a constant"});
}

TEST_F(IREvaluatorContextTest, StringParts) {
  struct Case {
    const char *what;
    TypedAttr part;
    std::optional<std::string> text;
    const char *error;
  };
  TypedAttr notAPointer = index(7);
  const Case cases[] = {
      {"a whole blob", part("hello", 0, 5), "hello", nullptr},
      {"the start of a blob", part("hello", 0, 3), "hel", nullptr},
      {"an offset into a blob", part("xabc", 1, 3), "abc", nullptr},
      {"length 0 of no pointer", part(notAPointer, index(0)), "", nullptr},
      {"no pointer", part(notAPointer, index(2)), std::nullopt,
       "'data_to_str' did not narrow to a constant"},
      {"more than the blob holds", part("ab", 0, 3), std::nullopt,
       "'data_to_str' failed to read data"},
      {"more than the blob holds past an offset", part("abc", 1, 3),
       std::nullopt, "'data_to_str' failed to read data"},
      {"a negative length", part("ab", 0, -1), std::nullopt,
       "'data_to_str' failed to read data"},
      {"a length that is not constant",
       part(memref("ab"),
            cast<TypedAttr>(parseAttr("#brox.param.decl.ref<\"n\"> : index"))),
       std::nullopt,
       "'data_to_str' length didn't resolve to a constant: expected an "
       "integer or scalar SIMD"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    evaluator.errors.clear();
    std::optional<StringAttr> text =
        evaluator.evaluateStringPart(c.part, /*resetState=*/false);
    if (c.text) {
      ASSERT_TRUE(text);
      EXPECT_EQ(text->getValue(), *c.text);
      EXPECT_EQ(text->getType(), StringType::get(&context));
      EXPECT_TRUE(evaluator.errors.empty());
    } else {
      EXPECT_FALSE(text);
      EXPECT_EQ(evaluator.errors, std::vector<std::string>{c.error});
    }
  }
}

TEST_F(IREvaluatorContextTest, ReadingThroughTheInterpreterResetsItOnRequest) {
  // A direct read leaves the interpreter alone; a read through it leaves the
  // image in its memory unless the state is reset.
  ASSERT_TRUE(evaluator.evaluateStringPart(part("abc", 0, 3), true));
  EXPECT_TRUE(stateIsEmpty());
  ASSERT_TRUE(evaluator.evaluateStringPart(part("xabc", 1, 3), false));
  EXPECT_FALSE(stateIsEmpty());
  ASSERT_TRUE(evaluator.evaluateStringPart(part("xabc", 1, 3), true));
  EXPECT_TRUE(stateIsEmpty());
  // A failed read resets as well.
  EXPECT_FALSE(evaluator.evaluateStringPart(part("xab", 1, 3), true));
  EXPECT_TRUE(stateIsEmpty());
}

TEST_F(IREvaluatorContextTest, DataToStrJoinsTheParts) {
  TypedAttr ab = part("ab", 0, 2);
  EXPECT_EQ(textOf(evaluator.evaluateDataToStr(dataToStr(ab, {}), true)), "ab");
  EXPECT_EQ(textOf(evaluator.evaluateDataToStr(
                dataToStr(ab, {part("xcd", 1, 2), part("ef", 0, 2)}), true)),
            "abcdef");
  EXPECT_TRUE(evaluator.errors.empty());
  EXPECT_TRUE(stateIsEmpty());

  // The second list element fails, and with it the whole operator, after
  // the first one's read through the interpreter was reset.
  evaluator.errors.clear();
  EXPECT_EQ(textOf(evaluator.evaluateDataToStr(
                dataToStr(ab, {part("xcd", 1, 2), part("e", 0, 2)}), true)),
            "<failed>");
  EXPECT_EQ(evaluator.errors,
            std::vector<std::string>{"'data_to_str' failed to read data"});
  EXPECT_TRUE(stateIsEmpty());

  // A failing first part fails before the list is looked at.
  evaluator.errors.clear();
  EXPECT_EQ(textOf(evaluator.evaluateDataToStr(dataToStr(part("a", 0, 2), {ab}),
                                               true)),
            "<failed>");
  EXPECT_EQ(evaluator.errors.size(), 1u);
}

TEST_F(IREvaluatorContextTest, DataToStrOfAListThatIsNotConstant) {
  TypedAttr ab = part("ab", 0, 2);
  Type listType = ParamListType::get(ab.getType());
  auto list = cast<TypedAttr>(
      parseAttr("#brox.param.decl.ref<\"l\"> : " + Testing::printed(listType)));
  auto op = ParamOperatorAttr::getUniqued(
      &context, POC::data_to_str, {ab, list}, StringType::get(&context));
  EXPECT_EQ(textOf(evaluator.evaluateDataToStr(op, true)), "<failed>");
  EXPECT_EQ(evaluator.errors,
            std::vector<std::string>{
                "'data_to_str' did not narrow to a variadic constant"});
}

TEST_F(IREvaluatorContextTest, ReportingNeedsALocationAndAHandler) {
  evaluator.setErrorLoc(std::nullopt);
  EXPECT_DEATH(evaluator.report("lost"), "without a location: lost");
  evaluator.setErrorLoc(UnknownLoc::get(&context));
  evaluator.setErrorHandler({});
  EXPECT_DEATH(evaluator.report("lost"), "without a handler: lost");
}

TEST_F(IREvaluatorContextTest, SymbolConstantsOfFunctionValues) {
  auto constant = cast<TypedAttr>(
      parseAttr("#brox.symbol.constant<@f> : !brox.generator<() -> ()>"));
  EXPECT_EQ(extractSymbolConstantAttr(constant), constant);
  EXPECT_FALSE(extractSymbolConstantAttr(index(3)));
  EXPECT_FALSE(extractSymbolConstantAttr(TypedAttr()));

  // A function literal, as the body of a generator value without inputs or
  // as the literal of a value's type, names the function with its values
  // bound and no inputs left.
  auto literal = cast<FuncSymbolAttr>(
      parseAttr("#brox.func.symbol<@g<1>> : !brox.func<(index) -> index>"));
  EXPECT_FALSE(extractSymbolConstantAttr(literal));
  TypedAttr generatorValue = GeneratorAttr::get({}, literal, nullptr);
  TypedAttr literalValue = cast<TypedAttr>(parseAttr(
      "#brox.param.decl.ref<\"f\"> : !brox.func.literal<:!brox.func<(index) "
      "-> index> #brox.func.symbol<@g<1>>>"));
  for (TypedAttr value : {generatorValue, literalValue}) {
    SCOPED_TRACE(Testing::printed(value));
    SymbolConstantAttr sym = extractSymbolConstantAttr(value);
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym.getSymbol(), literal.getSymbol());
    EXPECT_EQ(sym.getParamValues(), literal.getParamValues());
    EXPECT_TRUE(sym.getType().getInputParamTypes().empty());
    EXPECT_EQ(sym.getType().getBody(), literal.getType());
  }

  // Generator values that still take inputs, or whose body is no function
  // symbol, come from the program and denote no function.
  EXPECT_FALSE(extractSymbolConstantAttr(
      GeneratorAttr::get({IndexType::get(&context)}, literal, nullptr)));
  EXPECT_FALSE(
      extractSymbolConstantAttr(GeneratorAttr::get({}, index(1), nullptr)));
}

TEST_F(IREvaluatorContextTest, CollectionKeepsTheFirstErrorAndNotesTheRest) {
  Location before = evaluator.getErrorLoc().value();
  Location loc = FileLineColLoc::get(&context, "expr.zarn", 3, 9);
  {
    ErrorCollection collection(evaluator, loc);
    EXPECT_EQ(evaluator.getErrorLoc(), loc);
    EXPECT_FALSE(collection.hasError());
    evaluator.report("first");
    evaluator.report("second");
    evaluator.report("third");
    ASSERT_TRUE(collection.hasError());
    std::optional<ErrorTree> error = collection.take();
    ASSERT_TRUE(error);
    EXPECT_FALSE(collection.hasError());
    EXPECT_EQ(error->getMessage(), "first");
    EXPECT_EQ(error->getLocation(), loc);
    ASSERT_EQ(error->getChildren().size(), 2u);
    EXPECT_EQ(error->getChildren()[0].getMessage(), "second");
    EXPECT_EQ(error->getChildren()[1].getMessage(), "third");
    EXPECT_EQ(error->getChildren()[1].getLocation(), loc);
    // Nothing reached the handler in force before the collection.
    EXPECT_TRUE(evaluator.errors.empty());
  }
  // The handler and location of before are back.
  EXPECT_EQ(evaluator.getErrorLoc(), before);
  evaluator.report("after");
  EXPECT_EQ(evaluator.errors, std::vector<std::string>{"after"});
}

TEST_F(IREvaluatorContextTest, CollectionsNest) {
  Location outerLoc = FileLineColLoc::get(&context, "outer.zarn", 1, 1);
  Location innerLoc = FileLineColLoc::get(&context, "inner.zarn", 2, 2);
  ErrorCollection outer(evaluator, outerLoc);
  {
    ErrorCollection inner(evaluator, innerLoc);
    evaluator.report("inner");
    EXPECT_EQ(inner.take()->getLocation(), innerLoc);
  }
  EXPECT_FALSE(outer.hasError());
  EXPECT_EQ(evaluator.getErrorLoc(), outerLoc);
  evaluator.report("outer");
  EXPECT_EQ(outer.take()->getMessage(), "outer");
}

TEST_F(IREvaluatorContextTest, ContextAnswersOfEvaluationResults) {
  TypedAttr value = index(5);
  struct Case {
    FailureOr<TypedAttr> result;
    bool declines;
    TypedAttr answer;
  } cases[] = {
      // Failed: the folder sees the null value of a failed evaluation.
      {failure(), false, TypedAttr()},
      // Not available yet: the context declines.
      {TypedAttr(), true, TypedAttr()},
      {value, false, value},
  };
  for (const Case &c : cases) {
    std::optional<TypedAttr> answer = toContextAnswer(c.result);
    EXPECT_EQ(!answer.has_value(), c.declines);
    if (answer)
      EXPECT_EQ(*answer, c.answer);
  }
}

TEST_F(IREvaluatorContextTest, ConcretizedExpressionsAreFoldedAndChecked) {
  Type indexType = IndexType::get(&context);
  ParameterEvaluator bindings(
      {ParamDeclAttr::get("n", indexType), ParamDeclAttr::get("k", indexType)},
      {index(4), index(5)});
  bindings.setContext(&evaluator);
  Location loc = FileLineColLoc::get(&context, "use.zarn", 4, 2);
  struct Case {
    const char *expr;
    /// The concrete attribute, or null for a failure.
    const char *result;
    const char *error;
  } cases[] = {
      {"#brox.param.expr<add, #brox.param.decl.ref<\"n\"> : index, 1 : "
       "index> : index",
       "5 : index", nullptr},
      // A define the module lacks: the context's error, at the use.
      {"#brox.param.expr<get_env, \"MISSING\" : !brox.string> : index", nullptr,
       "define 'MISSING' does not exist, please provide it via -D"},
      // Every part is constant, yet the access stays: it is refused.
      {"#brox.param_list.get<:param_list<index> [1, 2], "
       "#brox.param.decl.ref<\"k\"> : index> : index",
       nullptr,
       "index 5 is out of range of a list of 2 element(s); use an index "
       "below the list's length"},
      // A part that is still open keeps the access from being checked ...
      {"#brox.param_list.get<:param_list<index> [1, 2], "
       "#brox.param.decl.ref<\"open\"> : index> : index",
       "#brox.param_list.get<:param_list<index> [1, 2], "
       "#brox.param.decl.ref<\"open\"> : index> : index",
       nullptr},
      // ... but not its constant parts.
      {"#brox.param.expr<add, #brox.param_list.get<:param_list<index> [1, "
       "2], #brox.param.decl.ref<\"k\"> : index> : index, "
       "#brox.param.decl.ref<\"open\"> : index> : index",
       nullptr,
       "index 5 is out of range of a list of 2 element(s); use an index "
       "below the list's length"},
  };
  // A second round finds each result's constancy remembered and must
  // still refuse what it refused the first time.
  for (int round = 0; round < 2; ++round)
    for (const Case &c : cases) {
      SCOPED_TRACE(c.expr);
      evaluator.errors.clear();
      ErrorTreeOr<Attribute> result =
          evaluator.concretizeWith(bindings, loc, parseAttr(c.expr));
      if (c.result) {
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, parseAttr(c.result));
      } else {
        ASSERT_FALSE(result);
        ErrorTree error = takeError(result);
        EXPECT_EQ(error.getMessage(), c.error);
        EXPECT_EQ(error.getLocation(), loc);
      }
      // Nothing reaches the handler in force outside the call.
      EXPECT_TRUE(evaluator.errors.empty());
    }
  // One answer per folded result, the error of the missing define having
  // none: the second round asked no new ones.
  EXPECT_EQ(evaluator.getNumKnownConstancies(), 4u);
  // Only the access with an open part was checked and passed; the refused
  // ones are checked again each time.
  EXPECT_EQ(evaluator.getNumAcceptedValues(), 1u);
  // The handler and location of before are back.
  EXPECT_EQ(evaluator.getErrorLoc(), Location(UnknownLoc::get(&context)));
}

TEST_F(IREvaluatorContextTest, ReportedErrorsCountAsEffects) {
  uint64_t before = evaluator.countEffects();
  evaluator.report("first");
  evaluator.report("second");
  EXPECT_EQ(evaluator.countEffects(), before + 2);
  // An error of a request counts too, though the handler outside never
  // sees it.
  ParameterEvaluator bindings(ArrayRef<TypedAttr>{});
  bindings.setContext(&evaluator);
  evaluator.errors.clear();
  EXPECT_FALSE(evaluator.concretizeWith(
      bindings, UnknownLoc::get(&context),
      parseAttr("#brox.param.expr<get_env, \"MISSING\" : !brox.string> : "
                "index")));
  EXPECT_EQ(evaluator.countEffects(), before + 3);
  EXPECT_TRUE(evaluator.errors.empty());
}

/// A context that keeps its answers about values in a table it shares, as
/// the evaluators of one elaboration on one thread do.
class SharingTestContext : public Testing::EvaluatorTestContext {
public:
  SharingTestContext(EnvAttr env, MLIRContext *context, InterpreterState *state,
                     ThreadValueAnswers &shared)
      : EvaluatorTestContext(env, context, state), shared(shared) {}
  ThreadValueAnswers *getThreadValueAnswers() override { return &shared; }

  ThreadValueAnswers &shared;
};

TEST_F(IREvaluatorContextTest, ContextsSharingAnswersWalkANestOnce) {
  ThreadValueAnswers shared;
  auto env = cast<EnvAttr>(parseAttr("#brox.env<{}>"));
  SharingTestContext first(env, &context, &state, shared);
  SharingTestContext second(env, &context, &state, shared);
  // Nested struct values, each level inside the next.
  auto nest = [&](unsigned depth) {
    TypedAttr value = index(1);
    for (unsigned k = 0; k < depth; ++k)
      value = StructAttr::get({value, index(k)});
    return value;
  };
  auto concretize = [&](IREvaluatorContext &ctx, TypedAttr value) {
    ParameterEvaluator bindings(ArrayRef<TypedAttr>{});
    bindings.setContext(&ctx);
    ErrorTreeOr<Attribute> result =
        ctx.concretizeWith(bindings, UnknownLoc::get(&context), value);
    EXPECT_TRUE(result && *result == value);
    // The table serves the request only.
    EXPECT_EQ(ctx.getInvariantValues(), nullptr);
  };
  concretize(first, nest(8));
  ASSERT_TRUE(shared.invariants);
  size_t known8 = shared.invariants->getNumKnownValues();
  EXPECT_GT(known8, 0u);
  // What one context learnt, the other takes: nothing is walked again.
  concretize(second, nest(8));
  EXPECT_EQ(shared.invariants->getNumKnownValues(), known8);
  // A deeper nest adds only its new levels, the same count for each.
  concretize(second, nest(16));
  size_t known16 = shared.invariants->getNumKnownValues();
  concretize(first, nest(24));
  EXPECT_GT(known16, known8);
  EXPECT_EQ(shared.invariants->getNumKnownValues() - known16, known16 - known8);
}

TEST_F(IREvaluatorContextTest, ConcretizedTypesAreReplacedOnly) {
  Type listType = ParamListType::get(IndexType::get(&context));
  ParameterEvaluator bindings(ArrayRef<TypedAttr>{});
  bindings.setContext(&evaluator);
  Location loc = FileLineColLoc::get(&context, "use.zarn", 5, 1);
  ErrorTreeOr<Type> result = evaluator.concretizeWith(bindings, loc, listType);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, listType);
  EXPECT_EQ(evaluator.getErrorLoc(), Location(UnknownLoc::get(&context)));
}

TEST_F(IREvaluatorContextTest, TheNodeKeepsTheFirstErrorOutsideRequests) {
  BROX::ImplNode node(nullptr);
  evaluator.setErrorHandler(makeNodeErrorHandler(&node));
  evaluator.report("first");
  evaluator.report("second");
  ASSERT_TRUE(node.error);
  EXPECT_TRUE(node.hasError.load());
  EXPECT_EQ(node.error->getMessage(), "first");
  EXPECT_TRUE(node.error->getChildren().empty());
}

} // namespace
