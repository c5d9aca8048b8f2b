//===- ZarnExprParserFuzzer.cpp - The Zarn expression parser --------------===//
//
// The input is source text read as simple statements, as a suite reads
// them: each at its line's column, with recovery to the next statement
// after a failure. Every node built must lie inside the buffer, and every
// literal the parser accepted, the text pieces of t-strings included, must
// decode.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "ZarnParser/SimpleStatements.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>
#include <variant>

using namespace Q::BROX::LIT;

namespace {

// Checks go through abort instead of assert, so they also hold in builds with NDEBUG, and the
// fuzzer records the abort as a crash. The message goes out first because abort itself gives no
// reason.
void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "zarn-expr-parser: " << message << "\n";
    std::abort();
  }
}

// Walks an expression tree depth first, with check calling itself for the children of the kinds it
// lists; any other kind gets only the location checks. The buffer is a view, so its owner must
// outlive the checker.
struct TreeChecker {
  llvm::StringRef buffer;

  // Both ends count as inside, since a range may end one past the last byte: in a 3-byte buffer,
  // offsets 0 to 3 pass and 4 fails.
  bool inside(llvm::SMLoc loc) const {
    return loc.getPointer() >= buffer.begin() &&
           loc.getPointer() <= buffer.end();
  }

  // Null is accepted, so callers hand over child pointers without testing them first.
  void check(const ExprNode *node) {
    if (!node)
      return;
    Q::SourceRange range = node->getRange();
    require(inside(node->getLoc()), "a node's location is outside the buffer");
    require(inside(range.getStart()) && inside(range.getEnd()),
            "a node's range is outside the buffer");
    using llvm::dyn_cast;
    // The decoded values are dropped; what matters is that decoding a spelling the parser accepted
    // runs through without crashing.
    if (const auto *literal = dyn_cast<IntLiteralNode>(node))
      (void)Lexer::getIntegerLiteralValue(literal->spelling);
    else if (const auto *literal = dyn_cast<FloatLiteralNode>(node))
      (void)Lexer::getFloatLiteralValue(literal->spelling);
    else if (const auto *literal = dyn_cast<StringLiteralNode>(node))
      for (llvm::StringRef piece : literal->spellings)
        (void)Lexer::getStringLiteralValue(piece);
    else if (const auto *tstring = dyn_cast<TStringExprNode>(node))
      for (const TStringExprNode::Part &part : tstring->parts) {
        // A part that is not literal text must be an interpolation, as std::get fails on any other
        // alternative. Expressions nested in the string thus get the same checks as the rest of
        // the tree.
        if (const auto *text = std::get_if<TStringExprNode::LiteralPart>(&part))
          (void)Lexer::getTStringLiteralValue(text->text, text->raw);
        else
          check(std::get<TStringExprNode::InterpolationPart>(part).expr);
      }
    else if (const auto *ref = dyn_cast<AttributeRefNode>(node))
      check(ref->base);
    else if (const auto *paren = dyn_cast<ParenNode>(node))
      check(paren->subExpr);
    else if (const auto *tuple = dyn_cast<TupleNode>(node))
      checkAll(tuple->exprs);
    else if (const auto *list = dyn_cast<ListLiteralNode>(node))
      checkAll(list->exprs);
    else if (const auto *slice = dyn_cast<SliceLiteralNode>(node)) {
      check(slice->lower);
      check(slice->upper);
      check(slice->stride);
    } else if (const auto *braces = dyn_cast<BraceLiteralNode>(node)) {
      for (const auto &[key, value] : braces->entries) {
        check(key);
        check(value);
      }
    } else if (const auto *comprehension = dyn_cast<ComprehensionNode>(node)) {
      check(comprehension->expr);
      check(comprehension->value);
      for (const ComprehensionClause &clause : comprehension->clauses) {
        check(clause.target);
        check(clause.expr);
      }
    } else if (const auto *call = dyn_cast<CallNode>(node)) {
      check(call->callee);
      for (const Operand &operand : call->operands)
        check(operand.expr);
    } else if (const auto *subscript = dyn_cast<SubscriptNode>(node)) {
      check(subscript->base);
      for (const Operand &operand : subscript->operands)
        check(operand.expr);
    } else if (const auto *chain = dyn_cast<ChainedCmpOpNode>(node)) {
      // With n operators there are n + 1 operands: a < b < c has three expressions and two kinds,
      // and 3 == 2 + 1.
      require(chain->exprs.size() == chain->ops.size() + 1,
              "a comparison chain's operands and kinds disagree");
      checkAll(chain->exprs);
    } else if (const auto *type = dyn_cast<FunctionTypeNode>(node)) {
      checkArguments(type->params);
      checkArguments(type->args);
      // The result is dereferenced here, so it must not be null itself; only its typeExpr may be.
      check(type->result->typeExpr);
      check(type->originExpr);
      for (const ParsedConstraint &constraint : type->constraints)
        check(constraint.propExpr);
    } else if (const auto *type = dyn_cast<GeneratorTypeNode>(node)) {
      checkArguments(type->params);
      check(type->body);
    } else if (const auto *lambda = dyn_cast<LambdaNode>(node)) {
      checkArguments(lambda->params);
      checkArguments(lambda->args);
      check(lambda->body);
    } else if (const auto *magic = dyn_cast<MagicFunctionNode>(node)) {
      checkAll(magic->subExprs);
    } else if (const auto *unary = dyn_cast<UnaryOpNode>(node)) {
      check(unary->subExpr);
    } else if (const auto *binary = dyn_cast<BinOpNode>(node)) {
      check(binary->lhs);
      check(binary->rhs);
    } else if (const auto *ifElse = dyn_cast<IfElseOpNode>(node)) {
      check(ifElse->trueExpr);
      check(ifElse->condExpr);
      check(ifElse->falseExpr);
    }
  }
  void checkAll(llvm::ArrayRef<ExprNode *> nodes) {
    for (const ExprNode *node : nodes)
      check(node);
  }
  void checkArguments(llvm::ArrayRef<ParsedArgument> arguments) {
    for (const ParsedArgument &argument : arguments) {
      check(argument.typeExpr);
      check(argument.initExpr);
      check(argument.refOriginExpr);
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Names and locations an input interns stay until the context dies.
  static Q::Fuzz::RecycledContext contexts([](mlir::MLIRContext &) {});
  mlir::MLIRContext &context = contexts.get();
  llvm::SourceMgr sourceMgr;
  // Most inputs are malformed, so diagnostics are swallowed; without a handler SourceMgr would
  // print each one to stderr.
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  // The copy ends in a null byte, which the fuzzer's own data does not promise.
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(Q::Fuzz::asText(data, size),
                                           "fuzz.zarn"),
      {});
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
  // The lexer and parser are built on the state, so they are declared after it and destroyed
  // before it.
  Lexer lexer(state, buffer);
  ParserBase parser(state, lexer);
  // The bounds come from the copied buffer, not from data: the nodes point into the copy.
  TreeChecker checker{buffer->getBuffer()};
  ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
    checker.check(node);
    // Testing after each statement, null nodes included, catches an imbalance at the statement
    // that caused it, before a later one can cancel it out.
    require(state.getNestingDepth() == 0, "the nesting depth is unbalanced");
  });
  // Text that does not parse is still a normal run; only an abort or a crash counts as a finding.
  return 0;
}
