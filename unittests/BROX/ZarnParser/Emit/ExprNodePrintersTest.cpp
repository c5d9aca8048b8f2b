//===- ExprNodePrintersTest.cpp - Debug dumps of parsed trees -------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "mlir/Support/IndentedOstream.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Checks the text dump of expression trees against exact strings. The tests send a short source
// text through parse(), which runs Lexer and ParserBase over it, and compare what print() writes
// with the expected tree, down to spaces and newlines. The parsed text and its lexer outlive
// parse(), since the source manager and the fixture hold them, while the parser itself is gone
// when parse() returns. The last test also prints a single constraint, first without and then with
// an ExprDumpSourceScope, because that scope decides whether locations can be shown as line and
// column.
class ExprNodePrintersTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// Parses `text` as one expression; its buffer stays for the test.
  const ExprNode *parse(llvm::StringRef text) {
    // The source manager takes ownership of a copy, so the locations in the nodes point into
    // memory that stays valid even when `text` came from a temporary string.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "e.zarn"), {});
    // The vector holds pointers rather than lexers, so a lexer keeps its address when a later
    // parse() makes the vector grow.
    lexers.push_back(
        std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id)));
    ParserBase parser(*state, *lexers.back());
    ExprNode *node = nullptr;
    // A failed parse is recorded with the source text but doesn't end the test, so `node` is
    // returned as the parser left it, starting from null.
    EXPECT_TRUE(mlir::succeeded(parser.parseExpression(node, std::nullopt)))
        << text.str();
    return node;
  }
  // Dumps into a string, starting `indent` levels deep. A level is two columns, so indent 1 puts
  // the first line at column 2. It is static because it needs nothing but the node.
  static std::string printed(const ExprNode *node, unsigned indent = 0) {
    std::string text;
    llvm::raw_string_ostream stream(text);
    mlir::raw_indented_ostream os(stream);
    for (unsigned i = 0; i < indent; ++i)
      os.indent();
    node->print(os);
    // Nothing is flushed before the return, so this relies on both streams passing their output
    // straight on to `text`.
    return text;
  }

  std::vector<std::unique_ptr<Lexer>> lexers;
};

// One case: the source to parse and its whole dump. Comparison is by equality, so the final
// newline in `tree` counts too.
struct Row {
  const char *text;
  const char *tree;
};

// Without "->" the parser still records the result argument, untyped; the
// dump shows it as it is held.

TEST_F(ExprNodePrintersTest, CompactNodes) {
  // Literals are dumped as they were spelled, not as values: 0x_ff stays 0x_ff and isn't turned
  // into 255. A string keeps its own quotes inside the quotes of the dump, hence \"'a'\". None,
  // Self, _ and ... share the SimpleLiteral form and differ only in the kind written between the
  // braces.
  const Row rows[] = {
      {"0x_ff", "IntLiteral { 0x_ff }\n"},
      {"1.5e3", "FloatLiteral { 1.5e3 }\n"},
      {"False", "BoolLiteral { False }\n"},
      {"None", "SimpleLiteral { NoneLiteral }\n"},
      {"Self", "SimpleLiteral { SelfLiteral }\n"},
      {"_", "SimpleLiteral { DiscardLiteral }\n"},
      {"...", "SimpleLiteral { EllipsisLiteral }\n"},
      {"'a'", "StringLiteral { \"'a'\" }\n"},
      {"name", "DeclRef { name }\n"},
      {"`if`", "DeclRef { `if` }\n"},
  };
  // The rows share one EXPECT_EQ, so the source text is added to the message to tell which row
  // failed. A mismatch doesn't stop the rows after it.
  for (const Row &row : rows)
    EXPECT_EQ(printed(parse(row.text)), row.tree) << row.text;
}

// Covers nodes that spread over several lines, where the layout of nested fields and lists matters
// as much as their content.
TEST_F(ExprNodePrintersTest, BlockNodes) {
  // An absent child is written as <NULL> and an absent name as <<NULL ATTRIBUTE>>, so x[1:] still
  // shows its upper and stride fields. Operand lists open their first brace on the line of the
  // bracket, while other lists start on a new line. Set and dictionary entries look alike, except
  // that a set entry has no name field. In ~a * b the prefix operator binds tighter, so the
  // UnaryOp is the lhs of Mul.
  const Row rows[] = {
      // A call without operands closes its list on the same line.
      {"f()", "Call {\n"
              "  callee: DeclRef { f }\n"
              "  operands: []\n"
              "}\n"},
      {"a.`b c`", "AttributeRef {\n"
                  "  base: DeclRef { a }\n"
                  "  attr: `b c`\n"
                  "}\n"},
      {"x[1:]", "Subscript {\n"
                "  base: DeclRef { x }\n"
                "  operands: [{\n"
                "      expr: SliceLiteral {\n"
                "        lower: IntLiteral { 1 }\n"
                "        upper: <NULL>\n"
                "        stride: <NULL>\n"
                "      }\n"
                "      passKind: positional\n"
                "      name: <<NULL ATTRIBUTE>>\n"
                "    }\n"
                "  ]\n"
                "}\n"},
      {"[a, b]", "List {\n"
                 "  exprs: [\n"
                 "    DeclRef { a }\n"
                 "    DeclRef { b }\n"
                 "  ]\n"
                 "}\n"},
      {"{1: a}", "Dictionary {\n"
                 "  values: [\n"
                 "    {\n"
                 "      name: IntLiteral { 1 }\n"
                 "      value: DeclRef { a }\n"
                 "    }\n"
                 "  ]\n"
                 "}\n"},
      {"{a}", "SetInit {\n"
              "  values: [\n"
              "    {\n"
              "      value: DeclRef { a }\n"
              "    }\n"
              "  ]\n"
              "}\n"},
      {"a if c else b", "IfElseOp {\n"
                        "  trueExpr: DeclRef { a }\n"
                        "  condExpr: DeclRef { c }\n"
                        "  falseExpr: DeclRef { b }\n"
                        "}\n"},
      {"~a * b", "BinOp {\n"
                 "  kind: Mul\n"
                 "  lhs: UnaryOp {\n"
                 "    kind: Invert\n"
                 "    subExpr: DeclRef { a }\n"
                 "  }\n"
                 "  rhs: DeclRef { b }\n"
                 "}\n"},
      {"t'x{y}'", "TStringLiteral {\n"
                  "  Literal: \"x\"\n"
                  "  Interpolation:\n"
                  "    DeclRef { y }\n"
                  "}\n"},
      {"origin_of(a, b)", "MagicFunction {\n"
                          "  kind: OriginOf\n"
                          "  subExprs: [\n"
                          "    DeclRef { a }\n"
                          "    DeclRef { b }\n"
                          "  ]\n"
                          "}\n"},
      {"__is_run_in_comptime_interpreter",
       "MagicFunction {\n"
       "  kind: IsRunInComptimeInterpreter\n"
       "  subExprs: [\n"
       "  ]\n"
       "}\n"},
  };
  // Each row is parsed into a buffer and lexer of its own, so rows can't influence each other's
  // source positions.
  for (const Row &row : rows)
    EXPECT_EQ(printed(parse(row.text)), row.tree) << row.text;
}

// After a nested tree the outer block's fields return to its indentation,
// also when the whole tree starts indented.
TEST_F(ExprNodePrintersTest, NestingKeepsIndentation) {
  // The comma after g() makes a tuple of one element, so the tree is four blocks deep: Paren,
  // Tuple, its exprs list and Call.
  const ExprNode *node = parse("(g(),)");
  // With one starting level the opening lines stand at columns 2, 4, 6 and 8 and the callee at 10,
  // then the closing lines go back through 8, 6, 4 and 2. A nested print that didn't restore its
  // level would shift the closing lines after it.
  EXPECT_EQ(printed(node, /*indent=*/1), "  Paren {\n"
                                         "    subExpr: Tuple {\n"
                                         "      exprs: [\n"
                                         "        Call {\n"
                                         "          callee: DeclRef { g }\n"
                                         "          operands: []\n"
                                         "        }\n"
                                         "      ]\n"
                                         "    }\n"
                                         "  }\n");
}

// Covers nodes whose dumps list parameters or arguments in full, with the defaults of whatever the
// source leaves out.
TEST_F(ExprNodePrintersTest, FunctionTypesGeneratorTypesAndLambdas) {
  // An argument's name is quoted when present, and convention, vararg and kwArgHandling are
  // written even when the source says nothing of them. Empty lists here take two lines, unlike the
  // [] of a call without operands. The effects field reads capturing for the first row and none
  // for the lambda. The braces in lambda {a}: a are a capture list, so the dump counts one
  // explicit capture.
  const Row rows[] = {
      {"def(x: Int) capturing", "FunctionType {\n"
                                "  params: [\n"
                                "  ]\n"
                                "  args: [\n"
                                "    {\n"
                                "      convention: Unspec\n"
                                "      vararg: not_vararg\n"
                                "      name: \"x\"\n"
                                "      typeExpr: DeclRef { Int }\n"
                                "      initExpr: <NULL>\n"
                                "      refOriginExpr: <NULL>\n"
                                "      kwArgHandling: PositionalOrKeyword\n"
                                "    }\n"
                                "  ]\n"
                                "  result: [\n"
                                "    {\n"
                                "      convention: Unspec\n"
                                "      vararg: not_vararg\n"
                                "      name: <<NULL ATTRIBUTE>>\n"
                                "      typeExpr: <NULL>\n"
                                "      initExpr: <NULL>\n"
                                "      refOriginExpr: <NULL>\n"
                                "      kwArgHandling: PositionalOrKeyword\n"
                                "    }\n"
                                "  ]\n"
                                "  effects: capturing\n"
                                "  originExpr: <none>\n"
                                "  constraints: [\n"
                                "  ]\n"
                                "}\n"},
      {"__generator_type[T: AnyType] T", "GeneratorType {\n"
                                         "  params: [\n"
                                         "    {\n"
                                         "      convention: Unspec\n"
                                         "      vararg: not_vararg\n"
                                         "      name: \"T\"\n"
                                         "      typeExpr: DeclRef { AnyType }\n"
                                         "      initExpr: <NULL>\n"
                                         "      refOriginExpr: <NULL>\n"
                                         "      kwArgHandling: "
                                         "PositionalOrKeyword\n"
                                         "    }\n"
                                         "  ]\n"
                                         "  body: DeclRef { T }\n"
                                         "}\n"},
      {"lambda {a}: a", "Lambda {\n"
                        "  params: [\n"
                        "  ]\n"
                        "  args: [\n"
                        "  ]\n"
                        "  result: [\n"
                        "    {\n"
                        "      convention: Unspec\n"
                        "      vararg: not_vararg\n"
                        "      name: <<NULL ATTRIBUTE>>\n"
                        "      typeExpr: <NULL>\n"
                        "      initExpr: <NULL>\n"
                        "      refOriginExpr: <NULL>\n"
                        "      kwArgHandling: PositionalOrKeyword\n"
                        "    }\n"
                        "  ]\n"
                        "  effects: none\n"
                        "  captures: 1 (explicit)\n"
                        "  body: DeclRef { a }\n"
                        "}\n"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(printed(parse(row.text)), row.tree) << row.text;
}

// A constraint's location is its line and column, never the source text
// after it; without a source manager for the dump it is unknown.
TEST_F(ExprNodePrintersTest, ConstraintLocations) {
  const ExprNode *node = parse("def[T: AnyType](x: T) thin -> T where True");
  const auto *fnType = llvm::dyn_cast<FunctionTypeNode>(node);
  // Fatal, because the lines below read through the pointer. The size check after it guards
  // front() in the same way, since front() needs a non-empty list.
  ASSERT_TRUE(fnType);
  ASSERT_EQ(fnType->constraints.size(), 1u);
  const ParsedConstraint &constraint = fnType->constraints.front();

  // Builds new streams for each call, so the same constraint can be printed twice and only the
  // active source scope differs between the two results.
  auto print = [&] {
    std::string text;
    llvm::raw_string_ostream stream(text);
    mlir::raw_indented_ostream os(stream);
    constraint.print(os);
    return text;
  };
  // No scope is active yet, so the location can't be turned into a line and column.
  EXPECT_EQ(print(), "ParsedConstraint {\n"
                     "  loc: <unknown>\n"
                     "  propExpr: BoolLiteral { True }\n"
                     "}\n");
  {
    // Makes sourceMgr current for dumps until the closing brace. The inner block is there to end
    // the scope before the last check of the test.
    ExprDumpSourceScope scope(sourceMgr);
    EXPECT_EQ(ExprDumpSourceScope::getCurrent(), &sourceMgr);
    // Column 39 is the T of True, counted from 1. The where keyword starts at column 33, so the
    // location belongs to the condition and not to the clause.
    EXPECT_EQ(print(), "ParsedConstraint {\n"
                       "  loc: 1:39\n"
                       "  propExpr: BoolLiteral { True }\n"
                       "}\n");
    // The function type lists it among its fields.
    std::string tree = printed(node);
    // Searches for a part of the dump instead of comparing all of it. The indentation is in the
    // searched text, so the constraint must sit one level below the list, and the closing brace
    // right after the list makes constraints the last field.
    EXPECT_NE(tree.find("  constraints: [\n"
                        "    ParsedConstraint {\n"
                        "      loc: 1:39\n"
                        "      propExpr: BoolLiteral { True }\n"
                        "    }\n"
                        "  ]\n"
                        "}\n"),
              std::string::npos)
        << tree;
    // `thin` adds no effect to the dump, in contrast to `capturing`, which the dump of a function
    // type names.
    EXPECT_NE(tree.find("  effects: none\n"), std::string::npos) << tree;
    // A result written with -> has the convention Out, whereas the untyped result recorded without
    // an arrow shows Unspec.
    EXPECT_NE(tree.find("  result: [\n"
                        "    {\n"
                        "      convention: Out\n"),
              std::string::npos)
        << tree;
  }
  // Leaving the block must clear the current source manager, or later dumps would go on using it.
  EXPECT_EQ(ExprDumpSourceScope::getCurrent(), nullptr);
}

} // namespace
