//===- SignaturesTest.cpp - Parsed parameter, argument and capture lists --===//

#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "FrontEndFixture.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

/// Which head a text is read as, in the callers' order.
enum class Head {
  /// '[...]' (ParamList), '(...)' with effects (ArgList), '{...}', '->',
  /// 'where'.
  Def,
  /// '[...]' (FnTypeParamList), '(...)' with effects (FnTypeArgList), '->',
  /// 'where'.
  FnType,
};

// Reads short texts as the head of a function and keeps both outcomes: the parsed lists in
// `params`, `args` and `captures`, and the diagnostics in `messages`. `parseHead` does this for a
// whole head, and `load` prepares a parser for a test that calls a list parser directly. One
// source manager serves all texts of a test, while state, lexer and parser are rebuilt for every
// text.
class SignaturesTest : public ::testing::Test {
protected:
  // The returned parser belongs to the fixture and is valid until the next `load`. The text is
  // copied, so the caller may pass a temporary string.
  ParserBase &load(llvm::StringRef text) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "t.zarn"), {});
    // Diagnostics are appended to `messages`, which this function does not empty. A test that
    // reads several texts and checks their messages has to clear the vector in between.
    Testing::recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
    ParserConfig config;
    config.context = &context;
    state = std::make_unique<SharedState>(sourceMgr, config);
    // The old parser was built on the old lexer, so it goes away before the lexer is replaced.
    parser.reset();
    lexer = std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id));
    parser = std::make_unique<ParserBase>(*state, *lexer);
    return *parser;
  }

  /// Reads `text` as a head of `head`; the result of the first failing step,
  /// else success.
  mlir::ParseResult parseHead(llvm::StringRef text, Head head) {
    ParserBase &p = load(text);
    // Starts from empty lists, so that nothing from an earlier text remains when this one stops
    // halfway or leaves out a part.
    params = ParsedParamList();
    args = ParsedArgumentList();
    captures = ParsedCaptureList();
    bool def = head == Head::Def;
    // The steps follow the order of the source text. The kind matters beyond the choice of
    // brackets: `[T: AnyType where True]` gets a different note in a definition than in a function
    // type.
    if (failed(params.parseParametersIfPresent(
            p, def ? ArgListKind::ParamList : ArgListKind::FnTypeParamList)))
      return mlir::failure();
    // `parseArgumentListAndEffects` reports an error when no '(' follows. Looking at the token
    // first lets a text with a parameter list alone, such as `[//, T: AnyType]`, be read without
    // that message.
    if (p.getToken().is(Token::l_paren) &&
        failed(args.parseArgumentListAndEffects(
            p, def ? ArgListKind::ArgList : ArgListKind::FnTypeArgList)))
      return mlir::failure();
    // Braces are read for definitions alone, after the effects and before the '->'.
    if (def && failed(captures.parseCaptureList(p)))
      return mlir::failure();
    // This step does not influence the returned result: `() -> ref Int` reports an error and the
    // head still counts as read.
    args.parseResultIfPresent(p, std::nullopt);
    // Trailing 'where' clauses end up in `params.constraints`, even if the text has no parameter
    // list.
    return params.parseTrailingConstraintsIfPresent(p);
  }

  // Members are destroyed in reverse order of declaration: the parser goes before its lexer, the
  // lexer before the state, and the state before the source manager and the context it was set up
  // with. Keep that order when adding fields.
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<SharedState> state;
  std::unique_ptr<Lexer> lexer;
  std::unique_ptr<ParserBase> parser;
  std::vector<std::string> messages;
  ParsedParamList params;
  ParsedArgumentList args;
  ParsedCaptureList captures;
};

// Messages have the form `line:column: kind: text`, with columns counted from 1. A fix-it follows
// as a range counted from 0 with an exclusive end: in `(read x: Int)` the word is at column 2, and
// `[fix 1-5 'imm']` replaces characters 1 to 4. An empty range such as `9-9` inserts.
struct MessageCase {
  const char *text;
  Head head;
  // Whether the whole head was read. It can be true although an error is expected, as for `(x:
  // Int, *)`, where the parser reports the marker and goes on.
  bool succeeds;
  std::vector<std::string> messages;
};

/// Every message of the head parsers with its place, notes and fix-its, and
/// whether parsing went on after it.
const MessageCase kMessageCases[] = {
    // Conventions.
    {"(read x: Int)",
     Head::Def,
     true,
     {"1:2: warning: 'read' is deprecated; use 'imm' [fix 1-5 'imm']"}},
    {"(deinit Int)",
     Head::FnType,
     true,
     {"1:2: error: function types do not support 'deinit'; replace with "
      "'var' [fix 1-7 'var']"}},
    {"(var ref x: Int)",
     Head::Def,
     true,
     {"1:6: error: argument already has a convention specified"}},
    {"(out *xs: Int)",
     Head::Def,
     true,
     {"1:2: error: 'out' convention must not be variadic"}},
    // Names and types.
    {"(mut: Int)", Head::Def, false, {"1:5: error: expected argument name"}},
    {"[: Int]", Head::Def, false, {"1:2: error: expected parameter name"}},
    {"(x: *Int)",
     Head::Def,
     false,
     {"1:5: error: variadic unpacking with '*' requires a variadic argument",
      "1:2: note: 'x' is not a variadic argument"}},
    {"(*Int)", Head::FnType, true, {}},
    {"(*xs: *Ts)", Head::Def, true, {}},
    {"[*xs: *Ts]",
     Head::Def,
     false,
     {"1:7: error: parameters must not be variadic packs"}},
    // Constraints inside lists.
    {"(x: Int where True)",
     Head::Def,
     false,
     {"1:2: error: 'where' clauses must be used with parameters and cannot "
      "be used with arguments"}},
    {"[T: AnyType where True]",
     Head::Def,
     true,
     {"1:13: error: 'where' clauses inside parameter lists are no longer "
      "supported",
      "1:13: note: use a trailing 'where' clause after the signature "
      "instead"}},
    {"[T: AnyType where True]",
     Head::FnType,
     true,
     {"1:13: error: 'where' clauses inside parameter lists are no longer "
      "supported",
      "1:13: note: use a trailing 'where' clause after the result type of a "
      "'thin' function type instead"}},
    // Defaults.
    {"(mut x: Int = 1)",
     Head::Def,
     true,
     {"1:13: error: 'mut' arguments must not have defaults"}},
    {"(out x: Int = 1)",
     Head::Def,
     true,
     {"1:13: error: 'out' arguments must not have defaults"}},
    {"(mut *xs: Int = 1)",
     Head::Def,
     true,
     {"1:15: error: 'mut' arguments must not have defaults"}},
    {"(*xs: Int = 1)",
     Head::Def,
     true,
     {"1:11: error: variadic arguments must not have defaults"}},
    // Markers.
    {"(x: Int, **kw: Int, y: Int)",
     Head::Def,
     false,
     {"1:10: error: variadic keyword arguments only support the 'var' "
      "convention; add 'var' before '**' [fix 9-9 'var ']",
      "1:21: error: '**' marker must be at end of argument list"}},
    {"(x: Int, *)",
     Head::Def,
     true,
     {"1:10: error: '*' marker is not allowed at end of argument list"}},
    {"(*xs: Int, *)",
     Head::Def,
     false,
     {"1:12: error: cannot have two '*' markers in the same argument list"}},
    {"(/, x: Int)",
     Head::Def,
     true,
     {"1:2: error: '/' marker cannot be used at the start of the argument "
      "list"}},
    {"(x: Int, /, y: Int, /)",
     Head::Def,
     true,
     {"1:21: error: cannot have two '/' markers in the same argument list"}},
    {"(*, x: Int, /)",
     Head::Def,
     true,
     {"1:13: error: cannot specify '/' marker after '*' marker in argument "
      "list"}},
    {"[//, T: AnyType]",
     Head::Def,
     true,
     {"1:2: error: '//' marker cannot be used at the start of the parameter "
      "list"}},
    {"[A: AnyType, //, B: AnyType, //]",
     Head::Def,
     true,
     {"1:30: error: cannot have two '//' markers in the same parameter "
      "list"}},
    {"[A: AnyType, /, B: AnyType, //]",
     Head::Def,
     true,
     {"1:29: error: cannot specify '//' marker after '/' marker in parameter "
      "list"}},
    {"[*, A: AnyType, //]",
     Head::Def,
     true,
     {"1:17: error: cannot specify '//' marker after '*' marker in parameter "
      "list"}},
    {"(x: Int, //)",
     Head::Def,
     true,
     {"1:10: error: '//' is reserved for parameter lists; it marks the end "
      "of 'infer-only' parameter listings"}},
    {"(x: Int, Int)",
     Head::FnType,
     false,
     {"1:10: error: unnamed argument cannot follow named argument"}},
    {"(Int, *, Int)",
     Head::FnType,
     false,
     {"1:10: error: unnamed argument cannot follow '/' or '*'"}},
    {"(*, x: Int)", Head::FnType, true, {}},
    {"(Int, /, x: Int)", Head::FnType, true, {}},
    {"[**kw: Int]",
     Head::Def,
     false,
     {"1:4: error: variadic keyword parameters not supported yet"}},
    {"(mut **kw: Int)",
     Head::Def,
     false,
     {"1:8: error: non-owned variadic keyword arguments are not supported "
      "yet"}},
    {"(out x: Int, out y: Int)",
     Head::Def,
     false,
     {"1:18: error: function may not have multiple 'out' arguments"}},
    // Unnamed entries after the list.
    {"(Int, x: Int)",
     Head::FnType,
     false,
     {"1:2: error: unnamed argument must be positional-only"}},
    // Effects.
    {"() raises raises",
     Head::Def,
     true,
     {"1:11: error: function effect 'raises' was already specified; remove "
      "the duplicate"}},
    {"() capturing capturing",
     Head::Def,
     true,
     {"1:14: error: function effect 'capturing' was already specified; "
      "remove the duplicate"}},
    {"() thin thin",
     Head::FnType,
     true,
     {"1:9: error: function effect 'thin' was already specified; remove the "
      "duplicate"}},
    {"() thin",
     Head::Def,
     true,
     {"1:4: error: function effect 'thin' must only be used on function "
      "types"}},
    {"() abi", Head::Def, false, {"1:7: error: expected '(' after 'abi'"}},
    {"() abi(C)",
     Head::Def,
     false,
     {"1:8: error: expected calling convention string after 'abi('"}},
    {"() abi(\"Python\")",
     Head::Def,
     false,
     {"1:8: error: unsupported calling convention Python, expected \"C\" or "
      "\"Zarn\""}},
    {"() abi(\"C\" x",
     Head::Def,
     false,
     {"1:12: error: expected ')' after 'abi(\"C\"'"}},
    {"() abi(\"zarn\" x",
     Head::Def,
     false,
     {"1:15: error: expected ')' after 'abi(\"Zarn\"'"}},
    {"() abi(\"c\")", Head::Def, true, {}},
    {"() abi(\"C\") abi(\"Zarn\")",
     Head::Def,
     true,
     {"1:13: error: 'abi()' effect was already specified; remove the "
      "duplicate"}},
    {"() raises abi(\"C\")",
     Head::Def,
     false,
     {"1:11: error: 'abi(\"C\")' function may not be marked 'raises'; remove "
      "'raises' or use 'abi(\"Zarn\")'"}},
    {"() abi(\"C\") raises",
     Head::Def,
     false,
     {"1:13: error: 'abi(\"C\")' function may not be marked 'raises'; remove "
      "'raises' or use 'abi(\"Zarn\")'"}},
    {"() register_passable",
     Head::Def,
     true,
     {"1:4: warning: the 'register_passable' function effect is no longer "
      "supported; use trait constraints like 'RegisterPassable & def(...) -> "
      "...' instead"}},
    {"() escaping",
     Head::Def,
     false,
     {"1:4: error: the 'escaping' function effect is no longer supported"}},
    {"() pure -> Int",
     Head::Def,
     true,
     {"1:4: error: unknown function effect 'pure', expected 'raises', "
      "'capturing', or 'thin'"}},
    {"() -> Int\nbody", Head::Def, true, {}},
    {"()\nbody",
     Head::Def,
     false,
     {"1:3: error: missing ':' at end of function signature"}},
    // Results.
    {"() -> ref Int",
     Head::Def,
     true,
     {"1:7: error: 'ref' result requires an origin specifier"}},
    {"(out x: Int) -> Int",
     Head::Def,
     true,
     {"1:17: error: functions must not declare both an 'out' argument and a "
      "return type"}},
    {"(out x: Int) -> None",
     Head::Def,
     true,
     {"1:17: error: functions must not declare both an 'out' argument and a "
      "return type; remove the '-> None' to fix it [fix 13-20 '']"}},
    // Trailing constraints.
    {"() where a", Head::Def, true, {}},
    {"() where (a)", Head::Def, true, {}},
    {"() where (a, \"m\")", Head::Def, true, {}},
    {"() where (a, b)",
     Head::Def,
     false,
     {"1:14: error: the message in a 'where' clause must be a string "
      "literal"}},
    {"() where (a, \"m\", c)",
     Head::Def,
     false,
     {"1:12: error: a 'where' clause takes a condition and an optional "
      "message: 'where (condition, \"message\")'"}},
    // Captures.
    {"() {mut, var}",
     Head::Def,
     false,
     {"1:10: error: default capture convention was already specified; remove "
      "the duplicate",
      "1:10: note: a capture convention (like 'mut' or 'var') before the "
      "capture list sets the default for all captured variables"}},
    {"() {a, a}",
     Head::Def,
     false,
     {"1:8: error: duplicate capture of 'a'; remove the duplicate entry"}},
    {"() {mut a^}",
     Head::Def,
     false,
     {"1:5: error: '^' requires 'var' convention; write 'var x^' to move a "
      "capture"}},
    {"() {a b}",
     Head::Def,
     false,
     {"1:5: error: capture lists expect references to variables"}},
    {"() {1}",
     Head::Def,
     false,
     {"1:5: error: expected a capture convention (like 'mut' or 'var')"}},
    {"() {mut x}", Head::Def, true, {}},
    {"() {mut", Head::Def, false, {"1:8: error: expected '}' in capture list"}},
    {"() {read a}",
     Head::Def,
     true,
     {"1:5: warning: 'read' is deprecated; use 'imm' [fix 4-8 'imm']"}},
    // Required tokens.
    {"[T: AnyType",
     Head::Def,
     false,
     {"1:12: error: expected ']' for parameter list"}},
    {"(x: Int", Head::Def, false, {"1:1: error: '(' was never closed"}},
};

TEST_F(SignaturesTest, EveryMessage) {
  for (const MessageCase &c : kMessageCases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    EXPECT_EQ(succeeded(parseHead(c.text, c.head)), c.succeeds);
    // Compares number and order as well as wording, so a row with an empty list demands that the
    // text is read without a diagnostic.
    EXPECT_THAT(messages, ElementsAreArray(c.messages));
  }
}

// Goes around `parseHead`, which skips the argument list when no '(' follows and so would not
// produce this message.
TEST_F(SignaturesTest, ArgumentListRequiresParen) {
  ParserBase &p = load("x");
  ParsedArgumentList list;
  EXPECT_TRUE(
      failed(list.parseArgumentListAndEffects(p, ArgListKind::ArgList)));
  EXPECT_THAT(messages,
              ElementsAre("1:1: error: expected '(' for argument list"));
}

TEST_F(SignaturesTest, ParameterListsOutIsAName) {
  // In a parameter list a convention word is the parameter's name.
  for (const char *word : {"mut", "out", "imm", "read", "deinit"}) {
    SCOPED_TRACE(word);
    messages.clear();
    // In an argument list `(mut: Int)` fails for want of a name, since `mut` is taken as the
    // convention there. Here the word lands in `name` and the convention stays unspecified.
    ASSERT_TRUE(succeeded(
        parseHead(("[" + llvm::Twine(word) + ": Int]").str(), Head::Def)));
    EXPECT_THAT(messages, IsEmpty());
    ASSERT_EQ(params.params.size(), 1u);
    EXPECT_EQ(params.params[0].name.getValue(), word);
    EXPECT_EQ(params.params[0].convention, ParsedArgument::Unspec);
  }
}

using KW = ParsedArgument::KWArgHandling;

struct HandlingCase {
  const char *text;
  Head head;
  // Picks the list whose entries are compared: `params` when true, `args` when false.
  bool paramsList;
  std::vector<KW> handling;
};

// Markers act in both directions: '/' and '//' change the entries that stand before them, while
// '*' and a variadic `*xs` make the entries after them keyword-only.
TEST_F(SignaturesTest, KeywordHandlingOfMarkers) {
  // In the fourth case '//' marks A as inferred, and the '/' after B then makes B positional-only
  // without touching A; C keeps the default. Unnamed entries of a function type are
  // positional-only with no marker at all.
  const HandlingCase cases[] = {
      {"(*, x: Int, y: Int)",
       Head::Def,
       false,
       {KW::KeywordOnly, KW::KeywordOnly}},
      {"(x: Int, /, y: Int)",
       Head::Def,
       false,
       {KW::PositionalOnly, KW::PositionalOrKeyword}},
      {"[A: AnyType, //, B: AnyType]",
       Head::Def,
       true,
       {KW::Inferred, KW::PositionalOrKeyword}},
      {"[A: AnyType, //, B: AnyType, /, C: AnyType]",
       Head::Def,
       true,
       {KW::Inferred, KW::PositionalOnly, KW::PositionalOrKeyword}},
      {"(Int, Int)",
       Head::FnType,
       false,
       {KW::PositionalOnly, KW::PositionalOnly}},
      {"(x: Int, *xs: Int, y: Int)",
       Head::Def,
       false,
       {KW::PositionalOrKeyword, KW::PositionalOrKeyword, KW::KeywordOnly}},
      {"(x: Int, var **kw: Int)",
       Head::Def,
       false,
       {KW::PositionalOrKeyword, KW::KeywordOnly}},
      {"(x: Int, //, y: Int)",
       Head::Def,
       false,
       {KW::Inferred, KW::PositionalOrKeyword}},
  };
  // The outcome of parsing is dropped because this test looks at the entries alone. In the last
  // text '//' is reported as an error, being reserved for parameter lists, and still marks `x` as
  // inferred.
  for (const HandlingCase &c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    (void)parseHead(c.text, c.head);
    std::vector<KW> got;
    for (const ParsedArgument &arg : c.paramsList ? params.params : args.args)
      got.push_back(arg.kwArgHandling);
    EXPECT_THAT(got, ElementsAreArray(c.handling));
  }
}

TEST_F(SignaturesTest, EntryFields) {
  ASSERT_TRUE(succeeded(parseHead(
      "(ref [o] a: Int, var b: Int = 1, *d: *Ts, deinit e: Int, imm f: Int, "
      "out [p] g: Int)",
      Head::Def)));
  EXPECT_THAT(messages, IsEmpty());
  // Six entries are written but five are stored here, because the `out` entry goes to
  // `args.result`.
  ASSERT_EQ(args.args.size(), 5u);
  const ParsedArgument &a = args.args[0];
  EXPECT_EQ(a.convention, ParsedArgument::Ref);
  EXPECT_NE(a.refOriginExpr, nullptr);
  EXPECT_EQ(a.name.getValue(), "a");
  EXPECT_EQ(a.resolvedConvention, ParsedArgument::kUnresolved);
  EXPECT_EQ(a.resolvedElementConvention, ParsedArgument::kUnresolved);
  // The location is the name's, the cursor the entry's first token.
  EXPECT_EQ(a.loc.getPointer() - sourceMgr.getMemoryBuffer(1)->getBufferStart(),
            9);
  // In `(ref [o] a` the word `ref` starts at offset 1 and `a` at 9, so location and cursor differ
  // for an entry with a convention. Buffer 1 is the first and, in this test, the only one loaded.
  EXPECT_TRUE(a.cursor.token.is(Token::kw_ref));
  EXPECT_EQ(args.args[1].convention, ParsedArgument::Var);
  EXPECT_NE(args.args[1].initExpr, nullptr);
  // `*d: *Ts` has a star on the name and one on the type, which makes it a pack; `*xs: Int`, with
  // the first star alone, is a positional variadic.
  EXPECT_EQ(args.args[2].getVariadicKind(), Q::BROX::VariadicKind::pack_vararg);
  EXPECT_EQ(args.args[3].convention, ParsedArgument::Deinit);
  EXPECT_EQ(args.args[4].convention, ParsedArgument::Imm);
  // The `out` argument is the result.
  EXPECT_EQ(args.result.convention, ParsedArgument::Out);
  EXPECT_EQ(args.result.name.getValue(), "g");
  EXPECT_NE(args.result.refOriginExpr, nullptr);
}

// After a reported error the parser still leaves an entry behind, and these checks pin down its
// shape. Return values and messages are ignored here; `EveryMessage` deals with those.
TEST_F(SignaturesTest, RepairsAfterErrors) {
  // A variadic `out` entry stays, not variadic and erroneous.
  (void)parseHead("(out *xs: Int)", Head::Def);
  // The entry goes to the result like a correct `out` argument. The flag marks it as faulty, and
  // the star is dropped.
  EXPECT_EQ(args.result.convention, ParsedArgument::Out);
  EXPECT_TRUE(args.result.erroneous);
  EXPECT_FALSE(args.result.isVariadic());
  // A rejected default is dropped.
  (void)parseHead("(mut x: Int = 1)", Head::Def);
  ASSERT_EQ(args.args.size(), 1u);
  EXPECT_EQ(args.args[0].initExpr, nullptr);
  // '**' without convention becomes `var`.
  (void)parseHead("(**kw: Int)", Head::Def);
  ASSERT_EQ(args.args.size(), 1u);
  EXPECT_EQ(args.args[0].convention, ParsedArgument::Var);
  // `deinit` in a function type becomes `var`.
  (void)parseHead("(deinit Int)", Head::FnType);
  ASSERT_EQ(args.args.size(), 1u);
  EXPECT_EQ(args.args[0].convention, ParsedArgument::Var);
  // Duplicate effects are recorded once; a misplaced `thin` still sets the
  // flag; an unknown word is skipped.
  (void)parseHead("() raises raises thin pure capturing", Head::Def);
  // `capturing` comes after both the repeated `raises` and the unknown `pure`, so its flag shows
  // that reading went on past them. `thin` has a field of its own and is not part of the effect
  // set.
  EXPECT_EQ(args.getFnEffects(),
            Q::BROX::FnEffects::throws | Q::BROX::FnEffects::capturing);
  EXPECT_TRUE(args.thin);
  // A `ref` result without origins is an `out` result.
  (void)parseHead("() -> ref Int", Head::Def);
  EXPECT_EQ(args.result.convention, ParsedArgument::Out);
  EXPECT_NE(args.result.typeExpr, nullptr);
  // A result beside an `out` argument replaces it, unless it is `None`.
  (void)parseHead("(out [o] x: Int) -> Float", Head::Def);
  // The convention cannot tell the two results apart, since a plain result after '->' is stored as
  // `out` too. The missing name and origin show that `x` with its `[o]` was replaced.
  EXPECT_EQ(args.result.convention, ParsedArgument::Out);
  EXPECT_FALSE(args.result.hasName());
  EXPECT_EQ(args.result.refOriginExpr, nullptr);
  (void)parseHead("(*xs: Int)", Head::Def);
  EXPECT_EQ(args.args[0].getVariadicKind(), Q::BROX::VariadicKind::pos_vararg);
  (void)parseHead("(out x: Int) -> None", Head::Def);
  // `-> None` changes nothing here, so the argument's name and type stay in place.
  EXPECT_EQ(args.result.name.getValue(), "x");
  EXPECT_EQ(args.result.typeExpr->getKind(), ExprNode::kDeclRef);
}

TEST_F(SignaturesTest, EffectsAndResults) {
  ASSERT_TRUE(succeeded(
      parseHead("() raises E abi(\"Zarn\") -> ref [a] Int", Head::Def)));
  EXPECT_THAT(messages, IsEmpty());
  // `abi("Zarn")` sets `args.abi` but adds no effect flag, unlike `abi("C")` further down, which
  // yields `cabi`.
  EXPECT_EQ(args.getFnEffects(), Q::BROX::FnEffects::throws);
  EXPECT_TRUE(args.abi);
  ASSERT_NE(args.raisesType, nullptr);
  EXPECT_EQ(args.raisesType->getKind(), ExprNode::kDeclRef);
  EXPECT_EQ(args.result.convention, ParsedArgument::Ref);
  EXPECT_NE(args.result.refOriginExpr, nullptr);

  // The raises type is a single operand, and no effect word or "where".
  ASSERT_TRUE(succeeded(parseHead("() raises E + 1", Head::Def)));
  ASSERT_NE(args.raisesType, nullptr);
  // Had the whole expression been taken, it would not be a plain reference. Reading stops after
  // `E`, and `parseHead` does not ask for the end of the text, so the leftover `+ 1` causes no
  // failure.
  EXPECT_EQ(args.raisesType->getKind(), ExprNode::kDeclRef);
  ASSERT_TRUE(succeeded(parseHead("() raises capturing", Head::Def)));
  // `capturing` is read as the next effect, so `raises` has no type and both flags are set.
  EXPECT_EQ(args.raisesType, nullptr);
  EXPECT_EQ(args.getFnEffects(),
            Q::BROX::FnEffects::throws | Q::BROX::FnEffects::capturing);
  ASSERT_TRUE(succeeded(parseHead("() raises where a", Head::Def)));
  EXPECT_EQ(args.raisesType, nullptr);
  EXPECT_EQ(params.constraints.size(), 1u);
  ASSERT_TRUE(succeeded(parseHead("() abi(\"C\")", Head::Def)));
  EXPECT_EQ(args.getFnEffects(), Q::BROX::FnEffects::cabi);

  // Without '->' the result takes the current token's place.
  ASSERT_TRUE(succeeded(parseHead("() x", Head::FnType)));
  // `x` is not taken as a result type. The convention stays unspecified, in contrast to the `out`
  // of a result written after '->', which is how the two can be told apart.
  EXPECT_EQ(args.result.convention, ParsedArgument::Unspec);
  EXPECT_TRUE(args.result.loc.isValid());
}

// 'where' clauses may repeat and are stored in the order written. Parentheses can belong to the
// clause or to the condition, and here the comma decides which.
TEST_F(SignaturesTest, TrailingConstraints) {
  ASSERT_TRUE(succeeded(
      parseHead("() where a where (b) where (c, \"why\")", Head::Def)));
  ASSERT_EQ(params.constraints.size(), 3u);
  EXPECT_EQ(params.constraints[0].propExpr->getKind(), ExprNode::kDeclRef);
  EXPECT_FALSE(params.constraints[0].message);
  // A parenthesised single condition stays parenthesised.
  EXPECT_EQ(params.constraints[1].propExpr->getKind(), ExprNode::kParen);
  // With a comma the parentheses enclose condition and message, so the condition is the bare `c`.
  // In `(b)` they are part of the expression.
  EXPECT_EQ(params.constraints[2].propExpr->getKind(), ExprNode::kDeclRef);
  EXPECT_EQ(params.constraints[2].message.getValue(), "why");
}

TEST_F(SignaturesTest, CaptureLists) {
  using CC = CaptureConvention;
  struct Case {
    const char *text;
    std::vector<std::pair<std::string, CC>> captures;
    // Set by a convention word that stands alone in an entry. Empty means that no such word was
    // written.
    std::optional<CC> defaultConvention;
  };
  // `mut` alone sets the default, while `mut b` concerns `b`. A name without a convention is
  // captured as `imm`, and stays so in `{x, var}`, where the default is recorded but not applied
  // to `x`. A '^' after the name or after `var` gives `MovedVar`. The trailing comma adds no
  // entry.
  const Case cases[] = {
      {"() {}", {}, std::nullopt},
      {"() {mut}", {}, CC::Mut},
      {"() {a, mut b, var c, imm d, ref e,}",
       {{"a", CC::Imm},
        {"b", CC::Mut},
        {"c", CC::Var},
        {"d", CC::Imm},
        {"e", CC::Ref}},
       std::nullopt},
      {"() {a^, var b^, var^ c}",
       {{"a", CC::MovedVar}, {"b", CC::MovedVar}, {"c", CC::MovedVar}},
       std::nullopt},
      {"() {x, var}", {{"x", CC::Imm}}, CC::Var},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    ASSERT_TRUE(succeeded(parseHead(c.text, Head::Def)));
    EXPECT_THAT(messages, IsEmpty());
    // True for `{}` as well, so an empty capture list can be told from a missing one.
    EXPECT_TRUE(captures.present);
    std::vector<std::pair<std::string, CC>> got;
    for (const ParsedCaptureList::Capture &capture : captures.captures)
      got.emplace_back(capture.name.getValue().str(), capture.convention);
    EXPECT_EQ(got, c.captures);
    EXPECT_EQ(captures.defaultConvention, c.defaultConvention);
  }
  // No braces: nothing is read and no list is present.
  ASSERT_TRUE(succeeded(parseHead("() -> Int", Head::Def)));
  EXPECT_FALSE(captures.present);
}

TEST_F(SignaturesTest, EmptyLists) {
  ASSERT_TRUE(succeeded(parseHead("[]() {}", Head::Def)));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_TRUE(params.params.empty());
  EXPECT_TRUE(args.args.empty());
  EXPECT_TRUE(captures.present);
  // A comma before the closing bracket ends the last entry and does not start another, so both
  // lists have one entry.
  ASSERT_TRUE(succeeded(parseHead("[T: AnyType,](x: T,)", Head::Def)));
  EXPECT_EQ(params.params.size(), 1u);
  EXPECT_EQ(args.args.size(), 1u);
}

} // namespace
