//===- SignatureModelTest.cpp - Signature records and their renderers ----===//

#include "BROX/ZarnParser/AST/SignatureModel.h"

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTType.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Checks how signature records become text, and how such records are filled from function types.
// The first half builds `ParameterInfo` and `ArgumentInfo` values by hand and compares the printed
// result exactly, passing a null module state because the types are already strings. The second
// half, on `SignatureModelStateTest`, parses function types from IR text, runs them through
// `populateArgumentInfos` and prints the resulting records with the same signature printer. A
// change to spacing, markers or offsets in the printers therefore shows up in both halves.
ParameterInfo param(llvm::StringRef name, llvm::StringRef type,
                    PassingKind kind = PassingKind::pos_or_kw,
                    VariadicKind variadic = VariadicKind::not_vararg) {
  ParameterInfo info;
  info.name = name;
  info.type = type.str();
  info.passingKind = kind;
  info.variadicKind = variadic;
  return info;
}

// The default convention `imm` prints no keyword, so a row that leaves it out expects just `name:
// type`. There is no parameter for variadics; a test that needs one sets `variadicKind` on the
// returned record.
ArgumentInfo arg(llvm::StringRef name, llvm::StringRef type,
                 ArgumentConvention convention = ArgumentConvention::imm,
                 PassingKind kind = PassingKind::pos_or_kw,
                 bool isSelf = false) {
  ArgumentInfo info;
  info.name = name;
  info.type = type.str();
  info.convention = convention;
  info.passingKind = kind;
  info.isSelf = isSelf;
  return info;
}

// `raw_string_ostream` appends straight to `text`, which is why the helpers here return or compare
// the string without a flush.
std::string renderArg(const ArgumentInfo &info) {
  std::string text;
  llvm::raw_string_ostream os(text);
  renderArgumentInfo(info, nullptr, os);
  return text;
}

// Empty `result` and `where` texts print nothing. A `where` text must bring its own leading space,
// as in " where N > 0", because it is appended as it stands. The trailing `{}` passed to the
// printer requests no offsets.
std::string function(llvm::StringRef name, llvm::SmallVector<ArgumentInfo> args,
                     llvm::ArrayRef<ParameterInfo> params = {},
                     llvm::StringRef result = "", bool isInitializer = false,
                     bool isMethod = false, llvm::StringRef where = "") {
  std::string text;
  llvm::raw_string_ostream os(text);
  printFunctionSignatureFromInfos(name, args, params, result, where,
                                  isInitializer, isMethod, nullptr, os, {});
  return text;
}

// Removes bracket entries that are a dotted path starting at the given argument. From "List[x.T,
// Int]" the entry `x.T` goes and "List[Int]" remains; when no entry is left, as in "List[x.T]",
// the brackets go too. The row "S]x.T[" has as many closing as opening brackets, so comparing the
// two counts would not be enough to detect imbalance.
TEST(SignatureModelTest, StripImplicitArgParams) {
  struct Case {
    const char *text, *argument, *expected;
  } cases[] = {
      {"List[x.T]", "x", "List"},
      {"List[x.T, Int]", "x", "List[Int]"},
      {"Dict[x.K.inner, x.V]", "x", "Dict"},
      {"Pair[ x.T ,\tInt ]", "x", "Pair[Int]"},
      // The bare name, an empty or malformed segment, another argument's
      // parameter: all stay.
      {"List[x]", "x", "List[x]"},
      {"List[x.]", "x", "List[x.]"},
      {"List[x..T]", "x", "List[x..T]"},
      {"List[x.1T]", "x", "List[x.1T]"},
      {"List[y.T]", "x", "List[y.T]"},
      {"List[xs.T]", "x", "List[xs.T]"},
      // Entries are processed again inside.
      {"Outer[Inner[x.T], Inner[x.T, Int]]", "x", "Outer[Inner, Inner[Int]]"},
      {"A[x.T][x.U]", "x", "A"},
      {"List[x.T]", "", "List[x.T]"},
      {"Int", "x", "Int"},
      // Unbalanced brackets (a printed string value) leave the text as is.
      {"S[\"[\", x.T]", "x", "S[\"[\", x.T]"},
      {"S[x.T]]", "x", "S[x.T]]"},
      {"S]x.T[", "x", "S]x.T["},
  };
  for (const Case &c : cases)
    EXPECT_EQ(stripImplicitArgParams(c.text, c.argument), c.expected) << c.text;
}

// The accepted form is strict: a plain parameter name, a comma with exactly one space, a non-empty
// trait list without another comma, and the closing parenthesis. A compound list such as "Copyable
// & Movable" is returned whole, not split.
TEST(SignatureModelTest, ParseConformsToString) {
  struct Case {
    const char *text;
    bool matches;
    const char *param, *traits;
  } cases[] = {
      {"conforms_to(T, Copyable)", true, "T", "Copyable"},
      {"conforms_to(T, Copyable & Movable)", true, "T", "Copyable & Movable"},
      {"conforms_to(T,Copyable)", false, "", ""},
      {"conforms_to(T, )", false, "", ""},
      {"conforms_to(a.T, Copyable)", false, "", ""},
      {"conforms_to(T, A, B)", false, "", ""},
      {"conforms_to(T, Copyable", false, "", ""},
      {"T == Int", false, "", ""},
  };
  for (const Case &c : cases) {
    // Declared inside the loop so that a row cannot see the views left by the row before it.
    llvm::StringRef param, traits;
    // An assertion, not an expectation, since comparing the outputs makes sense only if the match
    // itself went as the row says.
    ASSERT_EQ(parseConformsToString(c.text, param, traits), c.matches)
        << c.text;
    // What the outputs hold after a failed parse is deliberately left open, so callers should look
    // at them only when the function returns true.
    if (c.matches) {
      EXPECT_EQ(param, c.param);
      EXPECT_EQ(traits, c.traits);
    }
  }
}

// Terms on the same parameter are joined with " & " in order of first appearance, and a repeated
// trait is dropped: A, B, A becomes "A & B". It is all or nothing, so one term of another form or
// about another parameter leaves the whole text as it was.
TEST(SignatureModelTest, CombineConformsToTerms) {
  struct Case {
    const char *text, *expected;
  } cases[] = {
      {"conforms_to(T, A) and conforms_to(T, B)", "conforms_to(T, A & B)"},
      {"conforms_to(T, A) and conforms_to(T, B) and conforms_to(T, A)",
       "conforms_to(T, A & B)"},
      // Different parameters, or a term of another form: unchanged.
      {"conforms_to(T, A) and conforms_to(U, B)",
       "conforms_to(T, A) and conforms_to(U, B)"},
      {"conforms_to(T, A) and N > 0", "conforms_to(T, A) and N > 0"},
      // " and " inside parentheses does not split.
      {"f(a and b)", "f(a and b)"},
      {"conforms_to(T, A)", "conforms_to(T, A)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(combineConformsToTerms(c.text), c.expected) << c.text;
}

// Moves conformance conditions from the `where` texts into the types of the parameters they speak
// about. For `T` the incoming `AnyType` is already present, so only `Copyable` is added; for `U`
// the empty piece between the two ampersands is skipped.
TEST(SignatureModelTest, MergeConformsToTexts) {
  // Changed in place by the merge, so the types must be read after the call.
  llvm::SmallVector<ParameterInfo> params = {param("T", "AnyType"),
                                             param("U", "AnyType")};
  std::string where =
      mergeConformsToTexts({"conforms_to(T, AnyType & Copyable)", "N > 0",
                            "conforms_to(U, Movable &  & Hashable)",
                            "conforms_to(V, Copyable)", "M < 4"},
                           params);
  EXPECT_EQ(params[0].type, "AnyType & Copyable");
  EXPECT_EQ(params[1].type, "AnyType & Movable & Hashable");
  // What could not be merged is returned in input order, each text behind its own " where ". `V`
  // is not in the parameter list, so its condition stays here. The leading space lets the result
  // be appended directly to a signature.
  EXPECT_EQ(where, " where N > 0 where conforms_to(V, Copyable) where M < 4");
}

TEST(SignatureModelTest, RenderArgumentInfo) {
  ArgumentInfo refArg = arg("x", "Int", ArgumentConvention::ref);
  // The prefix carries its own brackets and trailing space, and is written directly after the
  // keyword: "ref" + "[o] " + "x: Int".
  refArg.refPrefix = "[o] ";
  // The self rows follow two rules. An empty name is printed as "self" while a given one such as
  // "this" is kept, and the type is dropped only when its text is "Self", so a self of type
  // "Other" still shows it. An empty type on an ordinary argument also drops the colon.
  struct Case {
    ArgumentInfo info;
    const char *expected;
  } cases[] = {
      {arg("x", "Int"), "x: Int"},
      {arg("x", "Int", ArgumentConvention::mut), "mut x: Int"},
      {arg("x", "Int", ArgumentConvention::var), "var x: Int"},
      {arg("x", "Int", ArgumentConvention::deinit), "deinit x: Int"},
      {refArg, "ref[o] x: Int"},
      {arg("", "Self", ArgumentConvention::imm, PassingKind::pos, true),
       "self"},
      {arg("this", "Self", ArgumentConvention::mut, PassingKind::pos, true),
       "mut this"},
      {arg("self", "Other", ArgumentConvention::imm, PassingKind::pos, true),
       "self: Other"},
      {arg("", "Self", ArgumentConvention::out, PassingKind::pos, true),
       "out self"},
      {arg("x", ""), "x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(renderArg(c.info), c.expected) << c.expected;

  // The same record is printed twice with only the variadic kind changed: one star for positional,
  // two for keyword.
  ArgumentInfo variadic = arg("xs", "Int");
  variadic.variadicKind = VariadicKind::pos_vararg;
  EXPECT_EQ(renderArg(variadic), "*xs: Int");
  variadic.variadicKind = VariadicKind::kw_vararg;
  EXPECT_EQ(renderArg(variadic), "**xs: Int");
}

// Markers separate the passing kinds: "/" after positional-only entries, "*" before keyword-only
// ones and "//" after inferred parameters. They are derived from the kinds of the entries and are
// not entries themselves.
TEST(SignatureModelTest, ListsWithMarkersAndRanges) {
  std::string text;
  llvm::raw_string_ostream os(text);
  llvm::SmallVector<std::pair<uint32_t, uint32_t>> ranges;
  // One entry of each kind, so both the "/" and the "*" have to appear between their neighbours.
  printParameterList({param("a", "Int", PassingKind::pos),
                      param("b", "Int", PassingKind::pos_or_kw),
                      param("c", "Int", PassingKind::kw)},
                     nullptr, os, &ranges);
  EXPECT_EQ(text, "[a: Int, /, b: Int, *, c: Int]");
  // Ranges are half-open offsets into the printed text. "a: Int" starts after the bracket at 1 and
  // ends before 7; the marker ", /, " fills 7 to 11, so `b` begins at 12. Markers and separators
  // belong to no range.
  EXPECT_THAT(ranges, ElementsAre(Pair(1, 7), Pair(12, 18), Pair(23, 29)));

  text.clear();
  printParameterList(
      {param("T", "AnyType", PassingKind::inferred), param("n", "Int")},
      nullptr, os, nullptr);
  EXPECT_EQ(text, "[T: AnyType, //, n: Int]");

  text.clear();
  // The slash is printed even when nothing follows it, since otherwise `a` would read as an entry
  // that may also be passed by keyword.
  printParameterList({param("a", "Int", PassingKind::pos)}, nullptr, os,
                     nullptr);
  EXPECT_EQ(text, "[a: Int, /]");

  // A method's single positional self gets no marker.
  text.clear();
  printArgumentList(
      {arg("", "Self", ArgumentConvention::imm, PassingKind::pos, true)},
      nullptr, os, /*isMethod=*/true, nullptr);
  EXPECT_EQ(text, "(self)");

  text.clear();
  // An empty argument list keeps its parentheses, unlike an empty parameter list in a signature,
  // where the brackets vanish as well.
  printArgumentList({}, nullptr, os, false, nullptr);
  EXPECT_EQ(text, "()");
}

// A keyword-only argument ahead of a positional-only one has no valid marker placement, because
// "/" has to come before "*". The printer then keeps the given order and leaves out the markers
// instead of writing a misleading list.
TEST(SignatureModelTest, UnprintableOrderPrintsWithoutMarkers) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printArgumentList(
      {arg("a", "Int", ArgumentConvention::imm, PassingKind::kw),
       arg("b", "Int", ArgumentConvention::imm, PassingKind::pos)},
      nullptr, os, false, nullptr);
  EXPECT_EQ(text, "(a: Int, b: Int)");
}

// Whole signatures, put together from the name, parameters, arguments, result and `where` text. In
// the first `__init__` case self is stored last and printed first, and the slash still comes after
// `other`, although self itself is `pos_or_kw` and now stands before it.
TEST(SignatureModelTest, FunctionSignatures) {
  EXPECT_EQ(function("f", {}), "def f()");
  EXPECT_EQ(function("f", {arg("x", "Int")}, {}, "Int"),
            "def f(x: Int) -> Int");
  EXPECT_EQ(function("f", {arg("x", "T")}, {param("T", "AnyType")}, "T", false,
                     false, " where N > 0"),
            "def f[T: AnyType](x: T) -> T where N > 0");
  // An out result shows no arrow; an initializer's self moves to the front.
  EXPECT_EQ(
      function("__init__",
               {arg("other", "Self", ArgumentConvention::imm, PassingKind::pos),
                arg("", "Self", ArgumentConvention::out, PassingKind::pos_or_kw,
                    true)},
               {}, "Self", /*isInitializer=*/true, /*isMethod=*/true),
      "def __init__(out self, other: Self, /)");
  // Here the other argument may be passed by keyword, so moving self to the front leaves no marker
  // behind.
  EXPECT_EQ(function("__init__",
                     {arg("x", "Int"), arg("", "Self", ArgumentConvention::out,
                                           PassingKind::pos_or_kw, true)},
                     {}, "", true, true),
            "def __init__(out self, x: Int)");
  // The result type "Int" is passed in, yet no arrow is printed, because the `out` argument
  // already shows it. As this is no initializer, `r` keeps its place at the end.
  EXPECT_EQ(
      function("make",
               {arg("x", "Int"), arg("r", "Int", ArgumentConvention::out)}, {},
               "Int"),
      "def make(x: Int, out r: Int)");
}

// Traces one signature by position: `T` begins at 6, after "def g[", and its ten characters end at
// 16. Then "](" takes 16 and 17, so `x` begins at 18.
TEST(SignatureModelTest, FunctionOffsets) {
  std::string text;
  llvm::raw_string_ostream os(text);
  llvm::SmallVector<std::pair<uint32_t, uint32_t>> paramRanges, argRanges;
  uint32_t argumentsEnd = 0;
  llvm::SmallVector<ArgumentInfo> args = {arg("x", "T"), arg("y", "Int")};
  printFunctionSignatureFromInfos("g", args, {param("T", "AnyType")}, "T", "",
                                  false, false, nullptr, os,
                                  {&paramRanges, &argRanges, &argumentsEnd});
  // The offsets below are meaningful only for exactly this text, hence the assertion.
  ASSERT_EQ(text, "def g[T: AnyType](x: T, y: Int) -> T");
  EXPECT_THAT(paramRanges, ElementsAre(Pair(6, 16)));
  EXPECT_THAT(argRanges, ElementsAre(Pair(18, 22), Pair(24, 30)));
  // Points just past the closing parenthesis, which sits at 30, so it marks where the " -> T" part
  // begins.
  EXPECT_EQ(argumentsEnd, 31u);
  // Cutting the text at the ranges must give the bare arguments; a comma in a slice would mean
  // that a separator had slipped into a range.
  for (auto [start, end] : argRanges)
    EXPECT_EQ(text.substr(start, end - start).find(','), std::string::npos);
}

// Structs print their keyword while aliases begin directly with the name. Empty pieces disappear
// together with their punctuation: no brackets without parameters, and no colon for an alias
// without a type.
TEST(SignatureModelTest, StructAndAliasSignatures) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printStructSignatureFromInfos("S", {}, "", nullptr, os, {});
  EXPECT_EQ(text, "struct S");
  text.clear();
  printStructSignatureFromInfos("S", {param("T", "AnyType & Copyable")},
                                " where N > 0", nullptr, os, {});
  EXPECT_EQ(text, "struct S[T: AnyType & Copyable] where N > 0");
  text.clear();
  printAliasSignatureFromInfos("A", "", {param("n", "Int")}, "", nullptr, os,
                               {});
  EXPECT_EQ(text, "A[n: Int]");
  text.clear();
  printAliasSignatureFromInfos("A", "Int", {}, "", nullptr, os, {});
  EXPECT_EQ(text, "A: Int");
}

//===----------------------------------------------------------------------===//
// The argument side, over the types of a front-end run
//===----------------------------------------------------------------------===//

class SignatureModelStateTest : public FrontEndTest {
protected:
  // The tests below dereference `state` to resolve and print types, so the run has to be started
  // before each of them.
  void SetUp() override { start(); }

  // Parses a function type from IR text. The cast accepts null, so a text that fails to parse is
  // reported along with its content instead of stopping inside the cast; the null type is still
  // returned to the caller.
  FuncTypeGeneratorType generator(llvm::StringRef text) {
    auto type = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
        mlir::parseType(text, &context));
    EXPECT_TRUE(type) << text.str();
    return type;
  }

  /// The argument list of `generator` as a signature prints it.
  std::string arguments(FuncTypeGeneratorType generator,
                        mlir::Type selfType = {}, bool resultSlotIsSelf = false,
                        bool isInitializer = false, bool isMethod = false) {
    // Built over an empty list of parameter values, so there is nothing to substitute into the
    // argument types.
    ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
    llvm::SmallVector<ArgumentInfo> args;
    // The last callback tells whether a result slot stands for self. The test supplies that fact
    // because it cannot be read from the slot's type alone: the same reference type serves as an
    // ordinary result in `ResultSlots`.
    populateArgumentInfos(
        *state, generator, generator.getBody().getArguments(), selfType,
        evaluator, [&] { return resultSlotIsSelf; }, args);
    std::string text;
    llvm::raw_string_ostream os(text);
    // Parameters, result and `where` stay empty, so whatever lies between "def f(" and ")" comes
    // from the argument records alone.
    printFunctionSignatureFromInfos("f", args, {}, "", "", isInitializer,
                                    isMethod, state.get(), os, {});
    return text;
  }

  // Expected texts take type names from the type printer itself, so these tests fix the layout of
  // a signature and not the spelling of `i64`.
  std::string typeText(llvm::StringRef type) {
    return LIT::ASTType(mlir::parseType(type, &context))
        .getAsString({state.get(), {}});
  }
};

// Several IR conventions share one printed form: a plain value and `read_mem` show no keyword, and
// `owned` and `owned_in_mem` both show `var`. The types of `b`, `d`, `e` and `g` are references in
// the IR but print as the `i64` behind them.
TEST_F(SignatureModelStateTest, ConventionsOfArguments) {
  std::string i64 = typeText("i64");
  // The error slot is the compiler's; references show what they refer to.
  EXPECT_EQ(
      arguments(generator(
          "!brox.generator<<>!lit.fn<(\"a\": i64, \"b\": !lit.ref<i64, mut "
          "#lit.any.origin> mut, \"c\": i64 owned, \"d\": !lit.ref<i64, imm "
          "#lit.any.origin> read_mem, \"e\": !lit.ref<i64, mut "
          "#lit.any.origin> owned_in_mem, \"g\": !lit.ref<i64, mut "
          "#lit.any.origin> deinit_mem, \"__error__\": !lit.ref<i64, mut "
          "#lit.any.origin> byref_error) throws -> ()> metadata "
          "#brox.pog_list<[]>>")),
      "def f(a: " + i64 + ", mut b: " + i64 + ", var c: " + i64 +
          ", d: " + i64 + ", var e: " + i64 + ", deinit g: " + i64 + ")");
}

// The first two cases have the same convention and type for the slot and differ only in its name:
// `__result__` is hidden, while `r` is printed as `out r`.
TEST_F(SignatureModelStateTest, ResultSlots) {
  std::string i64 = typeText("i64");
  // The compiler's own result slot is left out; any other is `out`.
  EXPECT_EQ(arguments(generator(
                "!brox.generator<<>!lit.fn<(\"a\": i64, \"__result__\": "
                "!lit.ref<i64, mut #lit.any.origin> byref_result) -> ()> "
                "metadata #brox.pog_list<[]>>")),
            "def f(a: " + i64 + ")");
  EXPECT_EQ(arguments(generator(
                "!brox.generator<<>!lit.fn<(\"a\": i64, \"r\": "
                "!lit.ref<i64, mut #lit.any.origin> byref_result) -> ()> "
                "metadata #brox.pog_list<[]>>")),
            "def f(a: " + i64 + ", out r: " + i64 + ")");
  // An initializer's result slot is its self, printed first.
  mlir::Type self = mlir::parseType("i64", &context);
  // `isMethod` is false here, so moving self to the front depends on the initializer flag alone.
  // The slot refers to `i64`, the same as the self type, so no type is printed after "out self".
  EXPECT_EQ(arguments(generator("!brox.generator<<>!lit.fn<(\"x\": i32, "
                                "\"self\": !lit.ref<i64, mut "
                                "#lit.any.origin> byref_result) -> ()> "
                                "metadata #brox.pog_list<[]>>"),
                      self, /*resultSlotIsSelf=*/true,
                      /*isInitializer=*/true, /*isMethod=*/false),
            "def f(out self, x: " + typeText("i32") + ")");
}

// The self type is matched against each argument. `other` has the type of self and prints as
// `Self`, and the first argument of the method drops its type altogether; `n` has a different type
// and is printed in full.
TEST_F(SignatureModelStateTest, SelfArgumentAndSelfType) {
  mlir::Type self = mlir::parseType("i64", &context);
  FuncTypeGeneratorType method =
      generator("!brox.generator<<>!lit.fn<(\"self\": i64, \"other\": "
                "i64, \"n\": i32) -> ()> metadata #brox.pog_list<[]>>");
  std::string i32 = typeText("i32");
  EXPECT_EQ(arguments(method, self, false, false, /*isMethod=*/true),
            "def f(self, other: Self, n: " + i32 + ")");
  // Without a self type nothing is self, and the type prints as itself.
  std::string i64 = typeText("i64");
  // The same function type is used again, so the difference comes only from leaving out the self
  // type and the method flag. The name "self" by itself does not make an argument self.
  EXPECT_EQ(arguments(method),
            "def f(self: " + i64 + ", other: " + i64 + ", n: " + i32 + ")");
}

TEST_F(SignatureModelStateTest, ReferencePrefixes) {
  // An origin named by a parameter shows; an implicit origin of the
  // function itself does not, unless asked for.
  FuncTypeGeneratorType fn = generator(
      "!brox.generator<<!lit.origin<mut>>!lit.fn<(\"x\": !lit.ref<i64, mut "
      "*(0,0)> ref) -> ()> metadata #brox.pog_list<[<\"o\", implicit, "
      "not_vararg>]>>");
  // `*(0,0)` refers to the generator's single parameter by position. The metadata names that
  // parameter "o" and marks it implicit, which is what hides it.
  auto ref = llvm::cast<LIT::RefType>(fn.getBody().getArguments()[0]);
  EXPECT_EQ(getRefPrefixAsString(*state, ref, fn, false), "");
  // Only the presence of some text is checked, because the spelling of an implicit origin asked
  // for explicitly is not fixed by this test.
  EXPECT_NE(getRefPrefixAsString(*state, ref, fn, true), "");
  EXPECT_EQ(arguments(fn), "def f(ref x: " + typeText("i64") + ")");

  // The function's own type names the implicit origin by name.
  auto implicitByName = llvm::cast<LIT::RefType>(
      mlir::parseType("!lit.ref<i64, mut *\"o\">", &context));
  EXPECT_EQ(getRefPrefixAsString(*state, implicitByName, fn, false), "");

  // `p` is not among the parameters of `fn`, so unlike `o` it is not hidden and appears even with
  // the flag off.
  auto named = llvm::cast<LIT::RefType>(
      mlir::parseType("!lit.ref<i64, mut *\"p\">", &context));
  std::string origin = getSignatureOrigin(*state, named.getOrigin(), fn, false);
  EXPECT_EQ(origin, "p");
  // The prefix is the origin in brackets plus one space, the form that `refPrefix` has in
  // `RenderArgumentInfo`.
  EXPECT_EQ(getRefPrefixAsString(*state, named, fn, false),
            "[" + origin + "] ");
  // A mutability cast says nothing the signature shows.
  mlir::TypedAttr cast =
      LIT::OriginMutCastAttr::get(named.getOrigin(), /*isMutable=*/false);
  EXPECT_EQ(getSignatureOrigin(*state, cast, fn, false), origin);
}

// The function type and the list of argument types can disagree in length. Positions can then no
// longer be matched, so every record falls back to the defaults, not just the surplus one.
TEST_F(SignatureModelStateTest, UnexpectedShapesPrintWithoutConventions) {
  FuncTypeGeneratorType fn =
      generator("!brox.generator<<>!lit.fn<(\"a\": i64, \"b\": i64 owned) "
                "-> ()> metadata #brox.pog_list<[]>>");
  // One more argument type than the function type has: no conventions and
  // no names rather than a stop.
  mlir::Type i64 = mlir::parseType("i64", &context);
  ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  llvm::SmallVector<ArgumentInfo> args;
  // Three types are given for a function type with two arguments. The callback may be null here,
  // as no result slot is involved.
  populateArgumentInfos(*state, fn, {i64, i64, i64}, {}, evaluator, nullptr,
                        args);
  ASSERT_EQ(args.size(), 3u);
  // `b` is declared `owned` and would otherwise become `var`; finding `imm` on it shows that the
  // conventions were dropped for the whole list.
  for (const ArgumentInfo &info : args) {
    EXPECT_EQ(info.convention, ArgumentConvention::imm);
    EXPECT_EQ(info.name, "");
  }
}

// A logical "and" or "or" is recorded as sugar over a select. The printer has to recover the word
// from that form, and must leave a value without sugar alone.
TEST_F(SignatureModelStateTest, PropositionsWriteAndAndOr) {
  mlir::Type i1 = mlir::IntegerType::get(&context, 1);
  mlir::TypedAttr a = ParamDeclRefAttr::get(name("a"), i1);
  mlir::TypedAttr b = ParamDeclRefAttr::get(name("b"), i1);
  mlir::TypedAttr no = mlir::IntegerAttr::get(i1, 0);
  mlir::TypedAttr yes = mlir::IntegerAttr::get(i1, 1);
  // Builds both views of one proposition: `expanded` is the logical operator over `a` and `b`,
  // `sugared` the equivalent select. For "and" the select reads: if `a` then `b`, else false. For
  // "or" it reads: if `a` then true, else `b`. The order of the three operands is thus what tells
  // the two apart in the sugared form.
  auto sugarOf = [&](POC logical, llvm::ArrayRef<mlir::TypedAttr> select) {
    mlir::TypedAttr expanded =
        ParamOperatorAttr::getUniqued(&context, logical, {a, b}, i1);
    mlir::TypedAttr sugared =
        ParamOperatorAttr::getUniqued(&context, POC::cond, select, i1);
    return SugarAttr::get(&context, SugarKind::preserved, {}, sugared, expanded,
                          expanded);
  };
  auto print = [&](mlir::TypedAttr value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printProposition(os, value, *state);
    return text;
  };
  // The operands are printed separately first, so the checks below fix only the joining word and
  // the order, not how a parameter reference is spelled.
  std::string aText = generatePValueString(*state, a);
  std::string bText = generatePValueString(*state, b);
  EXPECT_EQ(print(sugarOf(POC::and_, {a, b, no})), aText + " and " + bText);
  EXPECT_EQ(print(sugarOf(POC::or_, {a, yes, b})), aText + " or " + bText);
  // Anything else prints as the value it is.
  EXPECT_EQ(print(a), aText);
}

} // namespace
