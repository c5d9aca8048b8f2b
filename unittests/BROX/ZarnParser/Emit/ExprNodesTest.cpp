//===- ExprNodesTest.cpp - Kinds, locations, ranges and node defaults -----===//

#include "FrontEndFixture.h"
#include "MockParserListener.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "mlir/Support/IndentedOstream.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Parses short expressions and checks the nodes they give: kind, anchor location, source range,
// children and printed form. Positions are compared as byte offsets from `buffer`, which parse()
// moves to the newest text, so offset() and offsets() fit only nodes of the latest parse. Later
// tests hand nodes to an IREmitter over the file declaration, to check how patterns bind names and
// what nodes do when they are no pattern. Reports on that way are caught by the handler installed
// in SetUp() and read back from `diags`.
class ExprNodesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // The handler is a plain function pointer, so the lambda can't capture. The fixture travels as
    // the context pointer passed after it.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *self) {
          auto *test = static_cast<ExprNodesTest *>(self);
          // The location is kept as a raw pointer, so a test can compare it with a node's own
          // location. The message is copied into a string, because the diagnostic is only lent to
          // the handler.
          test->diags.push_back(
              {diag.getLoc().getPointer(), diag.getMessage().str()});
        },
        this);
  }

  /// Parses `text` as one expression; its buffer stays for the test.
  const ExprNode *parse(llvm::StringRef text) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "e.zarn"), {});
    // Overwritten on every call. A test that needs offsets of an earlier node must take them
    // before it parses again.
    buffer = sourceMgr.getMemoryBuffer(id)->getBufferStart();
    lexers.push_back(
        std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id)));
    ParserBase parser(*state, *lexers.back());
    ExprNode *node = nullptr;
    EXPECT_TRUE(mlir::succeeded(parser.parseExpression(node, std::nullopt)))
        << text.str();
    return node;
  }
  // Subtracting pointers has meaning only inside one buffer, so `loc` must lie in the text parsed
  // last.
  long offset(llvm::SMLoc loc) const { return loc.getPointer() - buffer; }
  // The second number is where the last token starts, unless the range is byte-level; then it is
  // one past the last byte.
  std::pair<long, long> offsets(const ExprNode *node) const {
    Q::SourceRange range = node->getRange();
    return {offset(range.getStart()), offset(range.getEnd())};
  }
  std::string printed(const ExprNode *node) {
    std::string text;
    llvm::raw_string_ostream stream(text);
    mlir::raw_indented_ostream os(stream);
    node->print(os);
    return text;
  }

  // A report reduced to what the tests compare: where it points and what it says.
  struct Diag {
    const char *loc;
    std::string message;
  };
  std::vector<Diag> diags;
  std::vector<std::unique_ptr<Lexer>> lexers;
  const char *buffer = nullptr;
};

TEST(ExprKindTest, NamesAndNumbers) {
  struct Row {
    ExprNode::Kind kind;
    unsigned value;
    llvm::StringRef name;
  };
  // The rows pin numbers along the whole enumeration, many at the edges of a group. If a new kind
  // were put between Add (49) and BoolAnd (57) and the later ones moved up, BoolAnd would become
  // 58 and its row would fail.
  const Row rows[] = {
      {ExprNode::kSynthetic, 0, "Synthetic"},
      {ExprNode::kBoolLiteral, 3, "BoolLiteral"},
      {ExprNode::kSelfLiteral, 4, "SelfLiteral"},
      {ExprNode::kTStringLiteral, 6, "TStringLiteral"},
      {ExprNode::kEllipsisLiteral, 9, "EllipsisLiteral"},
      {ExprNode::kTuple, 13, "Tuple"},
      {ExprNode::kSetInitLiteral, 17, "SetInitLiteral"},
      {ExprNode::kDictComprehension, 20, "DictComprehension"},
      {ExprNode::kSubscriptArrow, 23, "SubscriptArrow"},
      {ExprNode::kChainedCmp, 24, "ChainedCmp"},
      {ExprNode::kLambda, 27, "Lambda"},
      {ExprNode::kGetMValueAsLitRef, 28, "GetMValueAsLitRef"},
      {ExprNode::kIsRunInComptimeInterpreter, 38, "IsRunInComptimeInterpreter"},
      {ExprNode::kNeg, 39, "Neg"},
      {ExprNode::kTransfer, 45, "Transfer"},
      {ExprNode::kComptime, 48, "Comptime"},
      {ExprNode::kAdd, 49, "Add"},
      {ExprNode::kBoolAnd, 57, "BoolAnd"},
      {ExprNode::kCmpIn, 58, "CmpIn"},
      {ExprNode::kCmpEQ, 67, "CmpEQ"},
      {ExprNode::kOr, 68, "Or"},
      {ExprNode::kWalrus, 74, "Walrus"},
      {ExprNode::kTypePattern, 75, "TypePattern"},
      {ExprNode::kAssign, 76, "Assign"},
      {ExprNode::kIAdd, 77, "IAdd"},
      {ExprNode::kIPow, 89, "IPow"},
      {ExprNode::kIfElse, 90, "IfElse"},
      {ExprNode::kInvalid, 91, "Invalid"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(static_cast<unsigned>(row.kind), row.value) << row.name.str();
    EXPECT_EQ(stringifyExprKind(row.kind), row.name);
  }
  // A number outside the enumeration gets the same name as kInvalid, so the function has an answer
  // for values it doesn't know.
  EXPECT_EQ(stringifyExprKind(static_cast<ExprNode::Kind>(1000)), "Invalid");
  EXPECT_EQ(stringifyArgUnpackStyle(ArgUnpackStyle::kPositional), "positional");
  EXPECT_EQ(stringifyArgUnpackStyle(ArgUnpackStyle::kKeyword), "keyword");
  // The unpacking styles are named star and starstar in dumps, not after their enumerators.
  EXPECT_EQ(stringifyArgUnpackStyle(ArgUnpackStyle::kPositionalUnpack), "star");
  EXPECT_EQ(stringifyArgUnpackStyle(ArgUnpackStyle::kKeywordUnpack),
            "starstar");
}

TEST_F(ExprNodesTest, LocationsAndRanges) {
  struct Row {
    const char *text;
    ExprNode::Kind kind;
    long loc, start, end;
  };
  // Offsets into the text: the anchor, the range's start and its end (the
  // start of the last token).
  const Row rows[] = {
      {"42", ExprNode::kIntLiteral, 0, 0, 0},
      {"True", ExprNode::kBoolLiteral, 0, 0, 0},
      {"None", ExprNode::kNoneLiteral, 0, 0, 0},
      {"'a' 'b'", ExprNode::kStringLiteral, 0, 0, 4},
      {"abc", ExprNode::kDeclRef, 0, 0, 0},
      {"a.bc", ExprNode::kAttributeRef, 1, 0, 2},
      {"f(a, b)", ExprNode::kCall, 1, 0, 6},
      {"x[1]", ExprNode::kSubscript, 1, 0, 3},
      {"(x)", ExprNode::kParen, 0, 0, 2},
      {"[1, 2]", ExprNode::kListLiteral, 0, 0, 5},
      {"{1: 2}", ExprNode::kDictLiteral, 0, 0, 5},
      {"a < b", ExprNode::kChainedCmp, 2, 0, 4},
      {"-z", ExprNode::kNeg, 0, 0, 1},
      {"z^", ExprNode::kTransfer, 1, 0, 1},
      {"a + b * c", ExprNode::kAdd, 2, 0, 8},
      {"x if c else y", ExprNode::kIfElse, 2, 0, 12},
  };
  // Anchors sit on the token that makes the node: in a + b * c the root is the addition, anchored
  // on the + at 2, with a range from a at 0 to c at 8. A call is anchored on its opening
  // parenthesis and a postfix ^ on itself. For 'a' 'b' the range ends at 4, where the second piece
  // starts.
  for (const Row &row : rows) {
    const ExprNode *node = parse(row.text);
    // Fatal, since the checks below dereference the node; the text tells which row it was.
    ASSERT_TRUE(node) << row.text;
    EXPECT_EQ(node->getKind(), row.kind) << row.text;
    EXPECT_EQ(offset(node->getLoc()), row.loc) << row.text;
    EXPECT_EQ(offsets(node), std::make_pair(row.start, row.end)) << row.text;
    // Plain tokens give token-level ranges, whose end is the start of the last token. Backquoted
    // names are different, as BackquotedName shows.
    EXPECT_FALSE(node->getRange().isByteLevel()) << row.text;
    // The shortcuts for start and end must agree with the full range, however each node computes
    // them.
    EXPECT_EQ(node->getRangeStart(), node->getRange().getStart());
    EXPECT_EQ(node->getRangeEnd(), node->getRange().getEnd());
  }
}

TEST_F(ExprNodesTest, RangesOfDeepTrees) {
  // Operator chains nest as deep as they are long; their ranges are found
  // without a walk as deep.
  constexpr unsigned terms = 200000;
  std::string sum = "a";
  // Appends 199999 times, giving 200000 names joined by 199999 plus signs, 399999 characters in
  // all.
  for (unsigned i = 1; i < terms; ++i)
    sum += "+a";
  const ExprNode *node = parse(sum);
  ASSERT_TRUE(node);
  // The last token is a single character, so the range ends at the size minus one, 399998.
  EXPECT_EQ(offsets(node), std::make_pair(0L, long(sum.size() - 1)));
  // Addition groups to the left, so the root is the last plus sign, one character before the last
  // name.
  EXPECT_EQ(offset(node->getLoc()), long(sum.size() - 2));

  // Prefix operators nest only as deep as the parser allows.
  std::string negated(200, '-');
  negated += "`a b`";
  node = parse(negated);
  ASSERT_TRUE(node);
  // Here the end equals the size, 200 + 5 = 205, since a backquoted name ends one past its closing
  // quote. Were the range token-level, its end would be 200, the start of the name.
  EXPECT_EQ(offsets(node), std::make_pair(0L, long(negated.size())));
}

TEST_F(ExprNodesTest, EmptyTupleAndParentheses) {
  const ExprNode *empty = parse("()")->getWithoutParens();
  ASSERT_TRUE(llvm::isa<TupleNode>(empty));
  EXPECT_TRUE(empty->isEmptyTuple());
  // With no elements to span, both ends lie on the opening parenthesis; the closing one at 1 isn't
  // covered.
  EXPECT_EQ(offsets(empty), std::make_pair(0L, 0L));

  const ExprNode *twice = parse("((x))");
  EXPECT_TRUE(llvm::isa<ParenNode>(twice));
  EXPECT_FALSE(twice->isEmptyTuple());
  // Strips both pairs at once: the x found here is at offset 2, past two opening parentheses.
  const ExprNode *inner = twice->getWithoutParens();
  ASSERT_TRUE(llvm::isa<DeclRefNode>(inner));
  EXPECT_EQ(offset(inner->getLoc()), 2);

  const ExprNode *pair = parse("(1, 2)")->getWithoutParens();
  ASSERT_TRUE(llvm::isa<TupleNode>(pair));
  EXPECT_FALSE(pair->isEmptyTuple());
  // A tuple is anchored on its first comma, and its range runs from the first element at 1 to the
  // last at 4. The parentheses belong to the node around it.
  EXPECT_EQ(offset(pair->getLoc()), 2);
  EXPECT_EQ(offsets(pair), std::make_pair(1L, 4L));
}

TEST_F(ExprNodesTest, ComparisonsAreChains) {
  // Even one comparison is built as a chain, so code that looks for BinOpNode never meets a < b
  // there. A chain holds one more expression than operators: 2 and 1 here, 3 and 2 below.
  const auto *single = llvm::dyn_cast<ChainedCmpOpNode>(parse("a < b"));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->exprs.size(), 2u);
  EXPECT_THAT(single->ops, ElementsAre(ExprNode::kCmpLT));

  const ExprNode *chainNode = parse("a < b <= c");
  EXPECT_FALSE(llvm::isa<BinOpNode>(chainNode));
  const auto *chain = llvm::dyn_cast<ChainedCmpOpNode>(chainNode);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->exprs.size(), 3u);
  EXPECT_THAT(chain->ops, ElementsAre(ExprNode::kCmpLT, ExprNode::kCmpLE));
  // The range runs from a at 0 to c at 9, over both operators.
  EXPECT_EQ(offsets(chain), std::make_pair(0L, 9L));
}

TEST_F(ExprNodesTest, BackquotedName) {
  const auto *ref = llvm::dyn_cast<DeclRefNode>(parse("`x y`"));
  ASSERT_TRUE(ref);
  // The name is stored without its backquotes, although location and range include them.
  EXPECT_EQ(ref->name.name, "x y");
  EXPECT_EQ(offset(ref->getLoc()), 0);
  Q::SourceRange range = ref->getRange();
  // The name is five bytes long with its quotes, so the byte-level end is 5, one past the closing
  // quote at 4.
  EXPECT_TRUE(range.isByteLevel());
  EXPECT_EQ(offset(range.getStart()), 0);
  EXPECT_EQ(offset(range.getEnd()), 5);
}

TEST_F(ExprNodesTest, SliceRanges) {
  struct Row {
    const char *text;
    bool lower, upper, stride;
    long loc, start, end;
  };
  const Row rows[] = {
      {"x[::2]", false, false, true, 2, 2, 4},
      {"x[1:]", true, false, false, 3, 2, 3},
      {"x[1:5]", true, true, false, 3, 2, 4},
      {"x[:5:]", false, true, false, 2, 2, 4},
      {"x[:]", false, false, false, 2, 2, 2},
  };
  // A slice is anchored on its first colon and starts at the lower bound or, without one, at that
  // colon. Its end is the last piece written, which may be a colon: x[:5:] has no stride but ends
  // at 4, on the second colon. In x[:] all three positions fall on the single colon at 2.
  for (const Row &row : rows) {
    const auto *subscript = llvm::dyn_cast<SubscriptNode>(parse(row.text));
    ASSERT_TRUE(subscript) << row.text;
    // Guards the access to operands[0] below.
    ASSERT_EQ(subscript->operands.size(), 1u);
    const auto *slice =
        llvm::dyn_cast<SliceLiteralNode>(subscript->operands[0].expr);
    ASSERT_TRUE(slice) << row.text;
    EXPECT_EQ(slice->lower != nullptr, row.lower) << row.text;
    EXPECT_EQ(slice->upper != nullptr, row.upper) << row.text;
    EXPECT_EQ(slice->stride != nullptr, row.stride) << row.text;
    EXPECT_EQ(offset(slice->getLoc()), row.loc) << row.text;
    EXPECT_EQ(offsets(slice), std::make_pair(row.start, row.end)) << row.text;
  }
}

TEST_F(ExprNodesTest, AdjacentStringsAreOneLiteral) {
  const auto *literal = llvm::dyn_cast<StringLiteralNode>(parse("'ab' \"c\""));
  ASSERT_TRUE(literal);
  // The pieces stay apart, each with the quotes it was written in. Joining and decoding is left to
  // whoever needs the value.
  EXPECT_THAT(literal->spellings, ElementsAre("'ab'", "\"c\""));
  EXPECT_EQ(offset(literal->getLoc()), 0);
}

TEST_F(ExprNodesTest, PositionalStringLiteralOperands) {
  struct Row {
    const char *text;
    const char *value;
    bool expected;
  };
  // The comparison is on the decoded and joined value: 'no' 'debug' matches nodebug, and the
  // source a\x41 matches aA. The whole value must match, so a shorter or longer one gives false.
  // In the last three rows the letters agree, but a keyword operand, an unpacked operand and a
  // bare name don't count as positional string literals.
  const Row rows[] = {
      {"f('nodebug')", "nodebug", true},
      {"f('no' 'debug')", "nodebug", true},
      {"f('nodebug')", "nodebu", false},
      {"f('nodebu')", "nodebug", false},
      {"f('')", "", true},
      {"f('a\\x41')", "aA", true},
      {"f(k='nodebug')", "nodebug", false},
      {"f(*'nodebug')", "nodebug", false},
      {"f(nodebug)", "nodebug", false},
  };
  for (const Row &row : rows) {
    const auto *call = llvm::dyn_cast<CallNode>(parse(row.text));
    ASSERT_TRUE(call) << row.text;
    // Fatal, so that operands[0] exists in the check below.
    ASSERT_EQ(call->operands.size(), 1u) << row.text;
    EXPECT_EQ(call->operands[0].isPositionalStringLiteral(row.value),
              row.expected)
        << row.text << " against " << row.value;
  }
}

TEST_F(ExprNodesTest, DiscardPatternBindsNothing) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // Taken before the pattern is emitted. The same size afterwards shows that the value was
  // accepted without a name being added for it.
  size_t names = file->getOrCreateNameTable().size();
  const ExprNode *discard = parse("_");
  ASSERT_EQ(discard->getKind(), ExprNode::kDiscardLiteral);
  EXPECT_TRUE(mlir::succeeded(
      discard->emitDestructuringPValue(PValue(intValue(1)), emitter)));
  EXPECT_EQ(file->getOrCreateNameTable().size(), names);
  EXPECT_TRUE(diags.empty());
}

TEST_F(ExprNodesTest, PatternsThatCannotBindReport) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // Literals, a call and an operator: none of them names a place, so all must fail with the same
  // report.
  for (const char *text : {"1", "None", "f(x)", "a + b"}) {
    // Reports from the row before would upset the count of exactly one.
    diags.clear();
    const ExprNode *pattern = parse(text);
    EXPECT_TRUE(mlir::failed(
        pattern->emitDestructuringPValue(PValue(intValue(1)), emitter)));
    ASSERT_EQ(diags.size(), 1u) << text;
    EXPECT_EQ(diags[0].message,
              "invalid comptime declaration: expected an identifier or '_'");
    // The report points at the anchor of the pattern, which for a + b is the plus sign and not the
    // start of the expression.
    EXPECT_EQ(diags[0].loc, pattern->getLoc().getPointer()) << text;
  }
}

TEST_F(ExprNodesTest, NameBindsTheValueInTheEmittersScope) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // The two pairs of parentheses must be looked through, since it is the name inside that binds.
  const ExprNode *pattern = parse("((n))");
  ::testing::StrictMock<MockListener> listener;
  // The mock is strict, so a listener call without an expectation fails the test. The expectations
  // below are set before the emission that triggers them.
  state->setListener(&listener);
  const ExprNode *ref = pattern->getWithoutParens();
  // Answering true lets the notification go ahead; how often the question is asked isn't fixed.
  EXPECT_CALL(listener, isInterestedInLoc(ref->getLoc()))
      .WillRepeatedly(::testing::Return(true));
  ASTDecl *notified = nullptr;
  // Exactly one notification at the location of the name is accepted. Its declaration is saved, to
  // be compared with the one found in the name table.
  EXPECT_CALL(listener, onVariableDecl(::testing::_, ref->getLoc()))
      .WillOnce(::testing::SaveArg<0>(&notified));
  ASSERT_TRUE(mlir::succeeded(
      pattern->emitDestructuringPValue(PValue(intValue(7)), emitter)));
  EXPECT_TRUE(diags.empty());
  // The emitter was made over `file`, so the new name has to turn up in that declaration's table.
  auto found = file->getOrCreateNameTable().find(name("n"));
  ASSERT_NE(found, file->getOrCreateNameTable().end());
  ASSERT_EQ(found->second.size(), 1u);
  ASTDecl *decl = found->second.front();
  EXPECT_EQ(decl->getParent(), file);
  // The declaration counts as fully resolved at once, because its value is already known.
  EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
  // get_if gives null when the declaration holds another kind of value, which the assertion below
  // catches before the read.
  const auto *value = std::get_if<mlir::TypedAttr>(&decl->getValue());
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, intValue(7));
  EXPECT_EQ(notified, decl);
  // The listener is a local of this test, so the parser state must let go of it before it is
  // destroyed.
  state->setListener(nullptr);
}

TEST_F(ExprNodesTest, NameWithoutValueIsABrokenInvariant) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  const ExprNode *pattern = parse("n");
  // The statement runs in a child process that is expected to die, so the parent's state stays as
  // it was. The expected text is a regular expression, hence the escaped question mark.
  EXPECT_DEATH((void)pattern->emitDestructuringPValue(PValue(), emitter),
               "No PValue provided when binding a parameter\\?");
}

TEST_F(ExprNodesTest, SyntheticNodeDeliversItsValue) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // Wraps a value that already exists, so there is no source text behind it. The given location
  // serves as both the anchor and the end of the range.
  SyntheticNode node(at(3), AnyValue(PValue(intValue(5))));
  EXPECT_EQ(node.getLoc(), at(3));
  EXPECT_EQ(node.getRange().getEnd(), at(3));

  ExprDest dest(EC_CallArgument);
  AnyValue value = emitter.emitExpr(&node, dest);
  EXPECT_EQ(value.getIfPValue().get(), intValue(5));
  // Emission has used up the destination, so it no longer asks for anything.
  EXPECT_FALSE(dest.isSpecified());
  // The node keeps its value: it may be emitted again.
  EXPECT_EQ(node.value.getIfPValue().get(), intValue(5));
  EXPECT_EQ(printed(&node), "Synthetic { 5 : i64 }\n");

  SyntheticNode empty(at(3), AnyValue());
  // Without a value there is nothing to deliver, and emission ends in the failure meant for nodes
  // that can't produce IR themselves.
  EXPECT_DEATH((void)emitter.emitExpr(&empty, dest),
               "emitIR is undefined for synthetic nodes\\.");
}

TEST_F(ExprNodesTest, OnlyPatternsEmitAsImplicitlyTypedPlaces) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  for (const char *text : {"1", "(f(x))", "a + b"}) {
    const ExprNode *node = parse(text);
    // An expression that isn't a pattern hands itself back instead of a place, without its
    // parentheses: (f(x)) returns the inner call. No place has been made for it by then.
    ExprNode::ELVIITResult result = node->emitLValueIfImplicitlyTyped(
        emitter, PatternDeclKind::kNone, true);
    const auto *back = std::get_if<const ExprNode *>(&result);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, node->getWithoutParens()) << text;
  }
}

TEST_F(ExprNodesTest, PrintedTrees) {
  struct Row {
    const char *text;
    const char *tree;
  };
  // The longest row nests a call in a tuple in a call in an attribute, to show that fields after a
  // nested tree return to the right column. There k=3 prints its passKind as keyword and its name
  // in quotes, while the positional operand has a null name. In -a < b the negation is an element
  // of the chain, not the root.
  const Row rows[] = {
      {"True", "BoolLiteral { True }\n"},
      {"`a b`", "DeclRef { `a b` }\n"},
      {"f()", "Call {\n  callee: DeclRef { f }\n  operands: []\n}\n"},
      {"x[::2]", "Subscript {\n"
                 "  base: DeclRef { x }\n"
                 "  operands: [{\n"
                 "      expr: SliceLiteral {\n"
                 "        lower: <NULL>\n"
                 "        upper: <NULL>\n"
                 "        stride: IntLiteral { 2 }\n"
                 "      }\n"
                 "      passKind: positional\n"
                 "      name: <<NULL ATTRIBUTE>>\n"
                 "    }\n"
                 "  ]\n"
                 "}\n"},
      {"g((h(1), 2), k=3).`m n`",
       "AttributeRef {\n"
       "  base: Call {\n"
       "    callee: DeclRef { g }\n"
       "    operands: [{\n"
       "        expr: Paren {\n"
       "          subExpr: Tuple {\n"
       "            exprs: [\n"
       "              Call {\n"
       "                callee: DeclRef { h }\n"
       "                operands: [{\n"
       "                    expr: IntLiteral { 1 }\n"
       "                    passKind: positional\n"
       "                    name: <<NULL ATTRIBUTE>>\n"
       "                  }\n"
       "                ]\n"
       "              }\n"
       "              IntLiteral { 2 }\n"
       "            ]\n"
       "          }\n"
       "        }\n"
       "        passKind: positional\n"
       "        name: <<NULL ATTRIBUTE>>\n"
       "      }\n"
       "      {\n"
       "        expr: IntLiteral { 3 }\n"
       "        passKind: keyword\n"
       "        name: \"k\"\n"
       "      }\n"
       "    ]\n"
       "  }\n"
       "  attr: `m n`\n"
       "}\n"},
      {"-a < b", "ChainedCmpOp {\n"
                 "  exprs: [\n"
                 "    UnaryOp {\n"
                 "      kind: Neg\n"
                 "      subExpr: DeclRef { a }\n"
                 "    }\n"
                 "    DeclRef { b }\n"
                 "  ]\n"
                 "  ops: [\n"
                 "    CmpLT\n"
                 "  ]\n"
                 "}\n"},
      {"'a' 'b'", "StringLiteral {  \"'a'\"\n  \"'b'\"\n}\n"},
      {"[x for x in y]", "ListComprehension {\n"
                         "  expr: DeclRef { x }\n"
                         "  clauses: [\n"
                         "  TODO\n"
                         "  ]\n"
                         "}\n"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(printed(parse(row.text)), row.tree) << row.text;
}

} // namespace
