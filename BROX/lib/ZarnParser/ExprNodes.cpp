//===- ExprNodes.cpp - Expression trees of the parser ---------------------===//

#include "BROX/ZarnParser/ExprNodes.h"

#include <cassert>

using namespace Q::BROX::LIT;
using llvm::cast;
using llvm::SMLoc;

Operand::Operand(ExprNode *expr, SMLoc loc, ArgUnpackStyle unpackStyle,
                 mlir::StringAttr name)
    : expr(expr), loc(loc), unpackStyle(unpackStyle), name(name) {
  assert(expr && "an operand has an expression");
  assert((unpackStyle != ArgUnpackStyle::kKeyword || name) &&
         "unpackStyle != ArgUnpackStyle::kKeyword || name");
}

llvm::StringRef ExprNode::getKindName(Kind kind) {
  static constexpr llvm::StringLiteral names[] = {
#define EXPR_KIND(name) #name,
#include "BROX/ZarnParser/ExprNodeKinds.def"
  };
  return kind <= Invalid ? llvm::StringRef(names[kind]) : "";
}

const ExprNode *ExprNode::getWithoutParens() const {
  const ExprNode *node = this;
  while (const auto *paren = llvm::dyn_cast<ParenNode>(node))
    node = paren->subExpr;
  return node;
}

SMLoc ExprNode::getLoc() const {
  switch (kind) {
  case IntLiteral:
    return SMLoc::getFromPointer(cast<IntLiteralNode>(this)->spelling.data());
  case FloatLiteral:
    return SMLoc::getFromPointer(cast<FloatLiteralNode>(this)->spelling.data());
  case BoolLiteral:
    return cast<BoolLiteralNode>(this)->loc;
  case SelfLiteral:
  case NoneLiteral:
  case DiscardLiteral:
  case EllipsisLiteral:
    return cast<SimpleLiteralNode>(this)->loc;
  case StringLiteral:
    return SMLoc::getFromPointer(
        cast<StringLiteralNode>(this)->spellings.front().data());
  case TStringLiteral:
    return cast<TStringExprNode>(this)->loc;
  case DeclRef:
    return cast<DeclRefNode>(this)->name.getLoc();
  case AttributeRef:
    return cast<AttributeRefNode>(this)->dotLoc;
  case Paren:
    return cast<ParenNode>(this)->lParenLoc;
  case Tuple:
    return cast<TupleNode>(this)->loc;
  case SliceLiteral:
    return cast<SliceLiteralNode>(this)->firstColonLoc;
  case ListLiteral:
    return cast<ListLiteralNode>(this)->lSquareLoc;
  case DictLiteral:
  case SetInitLiteral:
    return cast<BraceLiteralNode>(this)->lBraceLoc;
  case ListComprehension:
  case SetComprehension:
  case DictComprehension:
    return cast<ComprehensionNode>(this)->openLoc;
  case Call:
    return cast<CallNode>(this)->lParenLoc;
  case Subscript:
    return cast<SubscriptNode>(this)->lSquareLoc;
  case ChainedCmp:
    return cast<ChainedCmpOpNode>(this)->loc;
  case FunctionType:
    return cast<FunctionTypeNode>(this)->loc;
  case GeneratorType:
    return cast<GeneratorTypeNode>(this)->loc;
  case Lambda:
    return cast<LambdaNode>(this)->loc;
  case IfElse:
    return cast<IfElseOpNode>(this)->ifLoc;
  default:
    break;
  }
  if (const auto *magic = llvm::dyn_cast<MagicFunctionNode>(this))
    return magic->loc;
  if (const auto *unary = llvm::dyn_cast<UnaryOpNode>(this))
    return unary->opLoc;
  if (const auto *binary = llvm::dyn_cast<BinOpNode>(this))
    return binary->opLoc;
  llvm_unreachable("expression node without a location");
}

static SMLoc startOf(const ExprNode *node) {
  return node->getRange().getStart();
}
static SMLoc endOf(const ExprNode *node) { return node->getRange().getEnd(); }

Q::SourceRange ExprNode::getRange() const {
  SMLoc loc = getLoc();
  switch (kind) {
  case StringLiteral: {
    auto spellings = cast<StringLiteralNode>(this)->spellings;
    return {loc, SMLoc::getFromPointer(spellings.back().data())};
  }
  case TStringLiteral:
    return {loc, cast<TStringExprNode>(this)->endLoc};
  case DeclRef: {
    const Identifier &name = cast<DeclRefNode>(this)->name;
    if (!name.isBacktick)
      return {loc, loc};
    return Q::SourceRange::getByteLevel(
        loc, SMLoc::getFromPointer(name.name.end() + 1));
  }
  case AttributeRef: {
    const auto *node = cast<AttributeRefNode>(this);
    return {startOf(node->base), node->attr.getLoc()};
  }
  case Paren:
    return {loc, cast<ParenNode>(this)->rParenLoc};
  case Tuple: {
    auto exprs = cast<TupleNode>(this)->exprs;
    if (exprs.empty())
      return {loc, loc};
    return {startOf(exprs.front()), endOf(exprs.back())};
  }
  case SliceLiteral: {
    const auto *node = cast<SliceLiteralNode>(this);
    SMLoc start = node->lower ? startOf(node->lower) : loc;
    SMLoc end = node->stride                     ? endOf(node->stride)
                : node->secondColonLoc.isValid() ? node->secondColonLoc
                : node->upper                    ? endOf(node->upper)
                                                 : loc;
    return {start, end};
  }
  case ListLiteral:
    return {loc, cast<ListLiteralNode>(this)->rSquareLoc};
  case DictLiteral:
  case SetInitLiteral:
    return {loc, cast<BraceLiteralNode>(this)->rBraceLoc};
  case ListComprehension:
  case SetComprehension:
  case DictComprehension:
    return {loc, cast<ComprehensionNode>(this)->closeLoc};
  case Call: {
    const auto *node = cast<CallNode>(this);
    return {startOf(node->callee), node->rParenLoc};
  }
  case Subscript: {
    const auto *node = cast<SubscriptNode>(this);
    return {startOf(node->base), node->rSquareLoc};
  }
  case ChainedCmp: {
    auto exprs = cast<ChainedCmpOpNode>(this)->exprs;
    return {startOf(exprs.front()), endOf(exprs.back())};
  }
  case FunctionType:
    return {loc, cast<FunctionTypeNode>(this)->endLoc};
  case GeneratorType:
    return {loc, cast<GeneratorTypeNode>(this)->endLoc};
  case Lambda:
    return {loc, cast<LambdaNode>(this)->endLoc};
  case IfElse: {
    const auto *node = cast<IfElseOpNode>(this);
    return {startOf(node->trueExpr), endOf(node->falseExpr)};
  }
  default:
    break;
  }
  if (const auto *magic = llvm::dyn_cast<MagicFunctionNode>(this))
    return {loc, magic->endLoc};
  if (const auto *unary = llvm::dyn_cast<UnaryOpNode>(this)) {
    if (kind == Transfer)
      return {startOf(unary->subExpr), loc};
    return {loc, endOf(unary->subExpr)};
  }
  if (const auto *binary = llvm::dyn_cast<BinOpNode>(this))
    return {startOf(binary->lhs), endOf(binary->rhs)};
  return {loc, loc};
}
