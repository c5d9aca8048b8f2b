//===- ExprNodes.cpp - Expression trees -----------------------------------===//
//
// Locations, ranges and the operations every node has by default.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprNodes.h"

#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/Support/IndentedOstream.h"
#include "llvm/Support/raw_ostream.h"

#include <cassert>

using namespace Q::BROX::LIT;
using llvm::cast;
using llvm::dyn_cast;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// Kinds, operands and shared members
//===----------------------------------------------------------------------===//

llvm::StringRef Q::BROX::LIT::stringifyExprKind(ExprNode::Kind kind) {
  // The names are generated from the .def file and indexed by kind, so that file's order must
  // match the enumerators' values. Kinds above kInvalid are mapped to it, which keeps the index
  // inside the table.
  static constexpr llvm::StringLiteral names[] = {
#define EXPR_KIND(name) #name,
#include "BROX/ZarnParser/Emit/ExprNodeKinds.def"
  };
  return names[kind <= ExprNode::kInvalid ? kind : ExprNode::kInvalid];
}

llvm::StringRef Q::BROX::LIT::stringifyArgUnpackStyle(ArgUnpackStyle style) {
  // With no default case, compilers can warn when an enumerator is added but not handled. The
  // return after the switch covers a value that matches no enumerator.
  switch (style) {
  case ArgUnpackStyle::kPositional:
    return "positional";
  case ArgUnpackStyle::kKeyword:
    return "keyword";
  case ArgUnpackStyle::kPositionalUnpack:
    return "star";
  case ArgUnpackStyle::kKeywordUnpack:
    return "starstar";
  }
  return "unknown";
}

Operand::Operand(ExprNode *expr, SMLoc loc, ArgUnpackStyle unpackStyle,
                 mlir::StringAttr name)
    : expr(expr), loc(loc), unpackStyle(unpackStyle), name(name) {
  // Later code, such as isPositionalStringLiteral, casts the expression without a null test and
  // relies on this. Both conditions are checked only in builds with assertions, so callers must
  // meet them on their own.
  assert(expr && "an operand has an expression");
  assert((unpackStyle != ArgUnpackStyle::kKeyword || name) &&
         "unpackStyle != ArgUnpackStyle::kKeyword || name");
}

// Tells whether the operand is a positional string literal whose decoded value equals the text.
// Adjacent pieces count as one string, so "ab" "c" matches abc.
bool Operand::isPositionalStringLiteral(llvm::StringRef text) const {
  if (unpackStyle != ArgUnpackStyle::kPositional)
    return false;
  const auto *literal = llvm::dyn_cast<StringLiteralNode>(expr);
  if (!literal)
    return false;
  // The spellings are decoded one by one so that no value longer than the
  // text is built.
  size_t offset = 0;
  for (llvm::StringRef spelling : literal->spellings) {
    std::string piece = Lexer::getStringLiteralValue(spelling);
    // StringRef::substr clamps to the end of the text, so a piece that runs past it compares
    // unequal instead of reading out of bounds. For the text ab and the pieces "ab" "c", the
    // second round compares an empty string with c and returns false.
    if (text.substr(offset, piece.size()) != piece)
      return false;
    offset += piece.size();
  }
  // The pieces may be only a prefix of the text: "ab" "c" against abcd stops at offset 3 while the
  // size is 4, so the result is false.
  return offset == text.size();
}

mlir::Location ExprNode::getLocation(IREmitter &emitter) const {
  return emitter.getSharedState().translateLocation(getLoc());
}

const ExprNode *ExprNode::getWithoutParens() const {
  const ExprNode *node = this;
  // Nested parentheses are peeled in a loop, so ((x)) yields x. A ParenNode must have a
  // subexpression, because dyn_cast does not accept null.
  while (const auto *paren = llvm::dyn_cast<ParenNode>(node))
    node = paren->subExpr;
  return node;
}

bool ExprNode::isEmptyTuple() const {
  // Only the node itself is examined. A tuple wrapped in a ParenNode gives false unless the caller
  // strips it with getWithoutParens first.
  const auto *tuple = llvm::dyn_cast<TupleNode>(this);
  return tuple && tuple->exprs.empty();
}

void ExprNode::dump() const {
  mlir::raw_indented_ostream os(llvm::errs());
  print(os);
}

void Operand::dump() const {
  mlir::raw_indented_ostream os(llvm::errs());
  print(os);
}

//===----------------------------------------------------------------------===//
// Default operations
//===----------------------------------------------------------------------===//

mlir::LogicalResult
ExprNode::emitDestructuringPValue(PValue, IREmitter &emitter) const {
  // A node can't be a binding target unless its class overrides this, as DeclRefNode and
  // SimpleLiteralNode do. The error is reported here, so a caller that gets failure has a
  // diagnostic already.
  emitter.getSharedState().emitError(
      getLoc(), "invalid comptime declaration: expected an identifier or '_'");
  return mlir::failure();
}

ExprNode::ELVIITResult ExprNode::emitLValueIfImplicitlyTyped(IREmitter &,
                                                             PatternDeclKind,
                                                             bool) const {
  // By default nothing is emitted and the node hands itself back, which tells the caller that the
  // expression still has to be emitted.
  return ELVIITResult(static_cast<const ExprNode *>(this));
}

ExprNode::ELVIITResult LValueCapableExprNode::emitLValueIfImplicitlyTyped(
    IREmitter &emitter, PatternDeclKind patternKind, bool) const {
  // The destination lives only for this call, so emitLCVIR must have used it up by the time it
  // returns, even when it hands the node back. The assertion below checks that.
  ExprDest dest(EC_Assignment, patternKind);
  ELVIITResult result = emitLCVIR(dest, emitter, /*speculative=*/true);
  assert(!dest.isSpecified() &&
         "ExprDest destroyed without being emitted into");
  return result;
}

AnyValue LValueCapableExprNode::emitIR(ExprDest &dest,
                                       IREmitter &emitter) const {
  // This is the non-speculative counterpart of emitLValueIfImplicitlyTyped: the same emitLCVIR
  // does the work, but it may no longer decline by returning a node.
  ELVIITResult result = emitLCVIR(dest, emitter, /*speculative=*/false);
  if (auto *value = std::get_if<AnyValue>(&result))
    return std::move(*value);
  if (auto *node = std::get_if<const ExprNode *>(&result))
    assert(!*node && "Non-speculative emitIR should not return an ExprNode*");
  // A result that holds no AnyValue becomes an empty one, which is how callers of emitIR learn
  // that there is no value.
  return {};
}

mlir::LogicalResult
SimpleLiteralNode::emitDestructuringPValue(PValue toBind,
                                           IREmitter &emitter) const {
  // The discard literal accepts a value without declaring anything, so there is nothing to bind.
  // Other simple literals fall through to the base class, which reports the error.
  if (getKind() == kDiscardLiteral)
    return mlir::success();
  return ExprNode::emitDestructuringPValue(toBind, emitter);
}

mlir::LogicalResult
DeclRefNode::emitDestructuringPValue(PValue toBind, IREmitter &emitter) const {
  assert(toBind && "No PValue provided when binding a parameter?");
  SharedState &state = emitter.getSharedState();
  // Binding a name declares it inside the emitter's current declaration, with the parameter value
  // already resolved. The listener is told afterwards, since it needs the declaration created
  // here.
  ASTDecl *decl = state.getDeclResolver().addFullyResolvedDecl(
      toBind.get(), name.name, getLoc(), &emitter.getDecl());
  state.notifyListenerOnVariableDecl(*decl, getLoc());
  return mlir::success();
}

AnyValue SyntheticNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  // The value was computed before the node was made, so no code is generated for it here;
  // emitResult only delivers it to the destination.
  assert(value && "emitIR is undefined for synthetic nodes.");
  return emitter.emitResult(value, this, dest);
}

//===----------------------------------------------------------------------===//
// Locations and ranges
//===----------------------------------------------------------------------===//

// A range that starts or ends at a child's is found by walking down to the
// node that has its own: long operator chains make deep trees, which a
// recursive walk would overflow the stack on.

static SMLoc locOf(llvm::StringRef spelling) {
  // The pointer itself is the location, so the spelling must be a view into the source buffer. A
  // copied string would give a location that no source manager can find.
  return SMLoc::getFromPointer(spelling.data());
}

/// The child whose range start is `node`'s, or null when the start is the
/// node's own location.
static const ExprNode *getStartChild(const ExprNode *node) {
  // Returning a null child is meaningful: a slice without a lower bound, as in ":2", has no start
  // child, so its range begins at its own location, the first colon.
  switch (node->getKind()) {
  case ExprNode::kAttributeRef:
    return cast<AttributeRefNode>(node)->base;
  case ExprNode::kCall:
    return cast<CallNode>(node)->callee;
  case ExprNode::kSubscript:
    return cast<SubscriptNode>(node)->base;
  case ExprNode::kSliceLiteral:
    return cast<SliceLiteralNode>(node)->lower;
  // An empty tuple has no elements to borrow a position from, so it uses its own location. A tuple
  // with elements starts at the first and ends at the last; enclosing parentheses belong to a
  // ParenNode.
  case ExprNode::kTuple: {
    auto exprs = cast<TupleNode>(node)->exprs;
    return exprs.empty() ? nullptr : exprs.front();
  }
  case ExprNode::kChainedCmp:
    // The first operand is taken without a test for emptiness, so a chained comparison must have
    // at least one.
    return cast<ChainedCmpOpNode>(node)->exprs.front();
  case ExprNode::kIfElse:
    return cast<IfElseOpNode>(node)->trueExpr;
  default:
    break;
  }
  // Binary and unary operators have many kinds each, so they are matched by class after the switch
  // instead of being listed in it.
  if (const auto *binary = dyn_cast<BinOpNode>(node))
    return binary->lhs;
  // A transfer is written after its operand, so its range starts at the operand. The other unary
  // operators come first and start their own range. getEndChild makes the opposite choice.
  if (const auto *unary = dyn_cast<UnaryOpNode>(node))
    return node->getKind() == ExprNode::kTransfer ? unary->subExpr : nullptr;
  return nullptr;
}

/// The child whose range end is `node`'s, or null with the node's own end
/// in `ownEnd`.
static const ExprNode *getEndChild(const ExprNode *node, SMLoc &ownEnd) {
  // Set first, so a kind that needs no special end can return null and finish at its own location.
  // When a child is returned, this value is overwritten on the next step of the walk.
  ownEnd = node->getLoc();
  switch (node->getKind()) {
  case ExprNode::kStringLiteral:
    // An end is the start of the last token, not the position after it. With several adjacent
    // pieces, that is where the last piece begins.
    ownEnd = locOf(cast<StringLiteralNode>(node)->spellings.back());
    return nullptr;
  case ExprNode::kTStringLiteral:
    ownEnd = cast<TStringExprNode>(node)->endLoc;
    return nullptr;
  case ExprNode::kDeclRef: {
    const Identifier &name = cast<DeclRefNode>(node)->name;
    // The name excludes its backticks, so its end points at the closing one, and adding 1 gives
    // the position just past it. This end is a byte position rather than a token start, which is
    // why DeclRefNode::getRange treats it differently.
    if (name.isBacktick)
      ownEnd = SMLoc::getFromPointer(name.name.end() + 1);
    return nullptr;
  }
  case ExprNode::kAttributeRef:
    ownEnd = cast<AttributeRefNode>(node)->attr.getLoc();
    return nullptr;
  case ExprNode::kCall:
    ownEnd = cast<CallNode>(node)->rParenLoc;
    return nullptr;
  case ExprNode::kSubscript:
    ownEnd = cast<SubscriptNode>(node)->rSquareLoc;
    return nullptr;
  case ExprNode::kSliceLiteral: {
    const auto *slice = cast<SliceLiteralNode>(node);
    // The last part present decides, so the order of the tests matters. "1:2:3" ends at 3, "1:2:"
    // at the second colon although an upper bound exists, "1:2" at 2, and "1:" has a null upper
    // bound and ends at the first colon.
    if (slice->stride)
      return slice->stride;
    if (slice->secondColonLoc.isValid()) {
      ownEnd = slice->secondColonLoc;
      return nullptr;
    }
    return slice->upper;
  }
  case ExprNode::kParen:
    ownEnd = cast<ParenNode>(node)->rParenLoc;
    return nullptr;
  case ExprNode::kTuple: {
    auto exprs = cast<TupleNode>(node)->exprs;
    return exprs.empty() ? nullptr : exprs.back();
  }
  case ExprNode::kListLiteral:
    ownEnd = cast<ListLiteralNode>(node)->rSquareLoc;
    return nullptr;
  case ExprNode::kDictLiteral:
  case ExprNode::kSetInitLiteral:
    ownEnd = cast<BraceLiteralNode>(node)->rBraceLoc;
    return nullptr;
  case ExprNode::kListComprehension:
  case ExprNode::kSetComprehension:
  case ExprNode::kDictComprehension:
    ownEnd = cast<ComprehensionNode>(node)->closeLoc;
    return nullptr;
  case ExprNode::kChainedCmp:
    return cast<ChainedCmpOpNode>(node)->exprs.back();
  case ExprNode::kFunctionType:
    ownEnd = cast<FunctionTypeNode>(node)->endLoc;
    return nullptr;
  case ExprNode::kGeneratorType:
    ownEnd = cast<GeneratorTypeNode>(node)->endLoc;
    return nullptr;
  case ExprNode::kLambda:
    ownEnd = cast<LambdaNode>(node)->endLoc;
    return nullptr;
  case ExprNode::kIfElse:
    return cast<IfElseOpNode>(node)->falseExpr;
  default:
    break;
  }
  if (const auto *magic = dyn_cast<MagicFunctionNode>(node)) {
    ownEnd = magic->endLoc;
    return nullptr;
  }
  if (const auto *binary = dyn_cast<BinOpNode>(node))
    return binary->rhs;
  // A prefix operator ends where its operand ends, whereas a transfer ends at the operator itself,
  // whose location is already in ownEnd.
  if (const auto *unary = dyn_cast<UnaryOpNode>(node))
    return node->getKind() == ExprNode::kTransfer ? nullptr : unary->subExpr;
  return nullptr;
}

static SMLoc startOf(const ExprNode *node) {
  // For a + b + c, parsed as (a + b) + c, the walk goes from the outer operator to the inner one
  // and then to a, whose own location is the start. The loop must call getLoc only on the last
  // node.
  while (const ExprNode *child = getStartChild(node))
    node = child;
  return node->getLoc();
}

static SMLoc endOf(const ExprNode *node) {
  SMLoc ownEnd;
  // The final call, the one that returns null, leaves its node's end in ownEnd. For a + f(b), the
  // walk moves from the operator to the call and stops at the closing parenthesis.
  while (const ExprNode *child = getEndChild(node, ownEnd))
    node = child;
  return ownEnd;
}

// The getRange methods share this walk instead of asking a child for its range, which would bring
// back the recursion. A new node type with children at its edges needs a case in getStartChild, in
// getEndChild, or in both.
static Q::SourceRange rangeOf(const ExprNode *node) {
  return {startOf(node), endOf(node)};
}

SMLoc IntLiteralNode::getLoc() const { return locOf(spelling); }
Q::SourceRange IntLiteralNode::getRange() const { return rangeOf(this); }

SMLoc FloatLiteralNode::getLoc() const { return locOf(spelling); }
Q::SourceRange FloatLiteralNode::getRange() const { return rangeOf(this); }

SMLoc BoolLiteralNode::getLoc() const { return loc; }
Q::SourceRange BoolLiteralNode::getRange() const { return rangeOf(this); }

SMLoc SimpleLiteralNode::getLoc() const { return loc; }
Q::SourceRange SimpleLiteralNode::getRange() const { return rangeOf(this); }

// The first piece gives the location and the last gives the end, so a string literal must have at
// least one spelling.
SMLoc StringLiteralNode::getLoc() const { return locOf(spellings.front()); }
Q::SourceRange StringLiteralNode::getRange() const { return rangeOf(this); }

SMLoc TStringExprNode::getLoc() const { return loc; }
Q::SourceRange TStringExprNode::getRange() const { return rangeOf(this); }

SMLoc DeclRefNode::getLoc() const { return name.getLoc(); }
Q::SourceRange DeclRefNode::getRange() const {
  // Plain names use the usual range, whose end is the start of a token. A backtick name has an end
  // already past its last character, so it needs a byte-level range, or the end would be taken for
  // the start of another token.
  if (!name.isBacktick)
    return rangeOf(this);
  return Q::SourceRange::getByteLevel(getLoc(), endOf(this));
}

SMLoc AttributeRefNode::getLoc() const { return dotLoc; }
Q::SourceRange AttributeRefNode::getRange() const { return rangeOf(this); }

// The location is the parenthesis, not the start of the expression: for f(x) it points at "(",
// while the range runs from f to ")". Diagnostics that need the whole call should use the range.
SMLoc CallNode::getLoc() const { return lParenLoc; }
Q::SourceRange CallNode::getRange() const { return rangeOf(this); }

SMLoc SubscriptNode::getLoc() const { return lSquareLoc; }
Q::SourceRange SubscriptNode::getRange() const { return rangeOf(this); }

// The first colon is the one token a slice must have, so it serves as the location even when all
// the bounds are missing.
SMLoc SliceLiteralNode::getLoc() const { return firstColonLoc; }
Q::SourceRange SliceLiteralNode::getRange() const { return rangeOf(this); }

SMLoc ParenNode::getLoc() const { return lParenLoc; }
Q::SourceRange ParenNode::getRange() const { return rangeOf(this); }

SMLoc TupleNode::getLoc() const { return loc; }
Q::SourceRange TupleNode::getRange() const { return rangeOf(this); }

SMLoc ListLiteralNode::getLoc() const { return lSquareLoc; }
Q::SourceRange ListLiteralNode::getRange() const { return rangeOf(this); }

SMLoc BraceLiteralNode::getLoc() const { return lBraceLoc; }
Q::SourceRange BraceLiteralNode::getRange() const { return rangeOf(this); }

SMLoc ComprehensionNode::getLoc() const { return openLoc; }
Q::SourceRange ComprehensionNode::getRange() const { return rangeOf(this); }

SMLoc ChainedCmpOpNode::getLoc() const { return loc; }
Q::SourceRange ChainedCmpOpNode::getRange() const { return rangeOf(this); }

SMLoc FunctionTypeNode::getLoc() const { return loc; }
Q::SourceRange FunctionTypeNode::getRange() const { return rangeOf(this); }

SMLoc GeneratorTypeNode::getLoc() const { return loc; }
Q::SourceRange GeneratorTypeNode::getRange() const { return rangeOf(this); }

SMLoc LambdaNode::getLoc() const { return loc; }
Q::SourceRange LambdaNode::getRange() const { return rangeOf(this); }

SMLoc MagicFunctionNode::getLoc() const { return loc; }
Q::SourceRange MagicFunctionNode::getRange() const { return rangeOf(this); }

// The operator's location is the start of the range for a prefix operator and the end for a
// transfer.
SMLoc UnaryOpNode::getLoc() const { return opLoc; }
Q::SourceRange UnaryOpNode::getRange() const { return rangeOf(this); }

SMLoc BinOpNode::getLoc() const { return opLoc; }
Q::SourceRange BinOpNode::getRange() const { return rangeOf(this); }

// The location is the "if" in the middle of the expression; the range spans from the true value to
// the false value.
SMLoc IfElseOpNode::getLoc() const { return ifLoc; }
Q::SourceRange IfElseOpNode::getRange() const { return rangeOf(this); }
