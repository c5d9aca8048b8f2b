//===- ExprNodes.h - Expression trees of the parser -------------*- C++ -*-===//
//
// The expression parser builds one small tree per expression. Nodes are
// plain, immutable records allocated in the shared state's allocator and
// never freed one by one; their arrays are copied there once a node is
// complete. Strings point into the source buffer. These classes hold the
// parse only; emitting a node as IR belongs to the emitter built over them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EXPRNODES_H
#define BROX_ZARNPARSER_EXPRNODES_H

#include "BROX/ZarnParser/Signatures.h"

#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Casting.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <utility>
#include <variant>

namespace Q::BROX::LIT {

class ExprNode {
public:
  enum Kind : uint32_t {
#define EXPR_KIND(name) name,
#include "BROX/ZarnParser/ExprNodeKinds.def"
  };

  Kind getKind() const { return kind; }
  /// The anchor location for diagnostics.
  llvm::SMLoc getLoc() const;
  /// The source range; token-level unless said otherwise.
  Q::SourceRange getRange() const;
  llvm::SMLoc getRangeStart() const { return getRange().getStart(); }
  /// The node inside any number of parentheses.
  const ExprNode *getWithoutParens() const;

  static llvm::StringRef getKindName(Kind kind);

  /// Whether a `VarPat` or `RefPat` node is the infix pattern operator, a
  /// `BinOpNode`, rather than the prefix one, a `UnaryOpNode`: the kind
  /// alone does not tell.
  bool isInfixPattern() const { return infixPattern; }

protected:
  explicit ExprNode(Kind kind, bool infixPattern = false)
      : kind(kind), infixPattern(infixPattern) {}

private:
  Kind kind;
  bool infixPattern;
};

/// A name as written; `isBacktick` when it was between backticks, which the
/// name leaves out.
struct Identifier {
  llvm::StringRef name;
  bool isBacktick = false;

  /// The start of the name, or its opening backtick.
  llvm::SMLoc getLoc() const {
    return llvm::SMLoc::getFromPointer(name.data() - (isBacktick ? 1 : 0));
  }
};

class IntLiteralNode : public ExprNode {
public:
  explicit IntLiteralNode(llvm::StringRef spelling)
      : ExprNode(IntLiteral), spelling(spelling) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == IntLiteral;
  }
  llvm::StringRef spelling;
};

class FloatLiteralNode : public ExprNode {
public:
  explicit FloatLiteralNode(llvm::StringRef spelling)
      : ExprNode(FloatLiteral), spelling(spelling) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == FloatLiteral;
  }
  llvm::StringRef spelling;
};

class BoolLiteralNode : public ExprNode {
public:
  BoolLiteralNode(llvm::SMLoc loc, bool value)
      : ExprNode(BoolLiteral), loc(loc), value(value) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == BoolLiteral;
  }
  llvm::SMLoc loc;
  bool value;
};

/// `Self`, `None`, `_` or `...`, by kind.
class SimpleLiteralNode : public ExprNode {
public:
  SimpleLiteralNode(Kind kind, llvm::SMLoc loc) : ExprNode(kind), loc(loc) {}
  static bool classof(const ExprNode *node) {
    Kind k = node->getKind();
    return k == SelfLiteral || k == NoneLiteral || k == DiscardLiteral ||
           k == EllipsisLiteral;
  }
  llvm::SMLoc loc;
};

/// Adjacent string tokens, joined into one value; never empty.
class StringLiteralNode : public ExprNode {
public:
  explicit StringLiteralNode(llvm::ArrayRef<llvm::StringRef> spellings)
      : ExprNode(StringLiteral), spellings(spellings) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == StringLiteral;
  }
  llvm::ArrayRef<llvm::StringRef> spellings;
};

class TStringExprNode : public ExprNode {
public:
  /// Text between interpolations, escapes and doubled braces as written.
  struct LiteralPart {
    llvm::StringRef text;
    bool raw;
  };
  struct InterpolationPart {
    ExprNode *expr;
  };
  using Part = std::variant<LiteralPart, InterpolationPart>;

  TStringExprNode(llvm::SMLoc loc, llvm::SMLoc endLoc,
                  llvm::ArrayRef<Part> parts)
      : ExprNode(TStringLiteral), loc(loc), endLoc(endLoc), parts(parts) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == TStringLiteral;
  }
  llvm::SMLoc loc;
  llvm::SMLoc endLoc;
  llvm::ArrayRef<Part> parts;
};

class DeclRefNode : public ExprNode {
public:
  explicit DeclRefNode(Identifier name) : ExprNode(DeclRef), name(name) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == DeclRef;
  }
  Identifier name;
};

class AttributeRefNode : public ExprNode {
public:
  AttributeRefNode(Identifier attr, ExprNode *base, llvm::SMLoc dotLoc)
      : ExprNode(AttributeRef), attr(attr), base(base), dotLoc(dotLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == AttributeRef;
  }
  /// Empty when the name was missing.
  Identifier attr;
  ExprNode *base;
  llvm::SMLoc dotLoc;
};

/// How a call or subscript argument is passed.
enum class ArgUnpackStyle : uint32_t {
  kNone = 0,
  kKeyword = 1,
  kStar = 2,
  kDoubleStar = 3,
};

/// One argument of a call or subscript.
struct Operand {
  Operand(ExprNode *expr, llvm::SMLoc loc, ArgUnpackStyle unpackStyle,
          mlir::StringAttr name = {});

  ExprNode *expr;
  llvm::SMLoc loc;
  ArgUnpackStyle unpackStyle;
  mlir::StringAttr name;
};

class CallNode : public ExprNode {
public:
  CallNode(ExprNode *callee, llvm::SMLoc lParenLoc,
           llvm::ArrayRef<Operand> operands, llvm::SMLoc rParenLoc)
      : ExprNode(Call), callee(callee), lParenLoc(lParenLoc),
        operands(operands), rParenLoc(rParenLoc) {}
  static bool classof(const ExprNode *node) { return node->getKind() == Call; }
  ExprNode *callee;
  llvm::SMLoc lParenLoc;
  llvm::ArrayRef<Operand> operands;
  llvm::SMLoc rParenLoc;
};

class SubscriptNode : public ExprNode {
public:
  SubscriptNode(ExprNode *base, llvm::SMLoc lSquareLoc,
                llvm::ArrayRef<Operand> operands, llvm::SMLoc rSquareLoc)
      : ExprNode(Subscript), base(base), lSquareLoc(lSquareLoc),
        operands(operands), rSquareLoc(rSquareLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == Subscript;
  }
  ExprNode *base;
  llvm::SMLoc lSquareLoc;
  llvm::ArrayRef<Operand> operands;
  llvm::SMLoc rSquareLoc;
};

/// start:stop:step; absent parts are null.
class SliceLiteralNode : public ExprNode {
public:
  SliceLiteralNode(ExprNode *lower, llvm::SMLoc firstColonLoc, ExprNode *upper,
                   llvm::SMLoc secondColonLoc, ExprNode *stride)
      : ExprNode(SliceLiteral), lower(lower), firstColonLoc(firstColonLoc),
        upper(upper), secondColonLoc(secondColonLoc), stride(stride) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == SliceLiteral;
  }
  ExprNode *lower;
  llvm::SMLoc firstColonLoc;
  ExprNode *upper;
  llvm::SMLoc secondColonLoc;
  ExprNode *stride;
};

class ParenNode : public ExprNode {
public:
  ParenNode(llvm::SMLoc lParenLoc, ExprNode *subExpr, llvm::SMLoc rParenLoc)
      : ExprNode(Paren), lParenLoc(lParenLoc), subExpr(subExpr),
        rParenLoc(rParenLoc) {}
  static bool classof(const ExprNode *node) { return node->getKind() == Paren; }
  llvm::SMLoc lParenLoc;
  ExprNode *subExpr;
  llvm::SMLoc rParenLoc;
};

class TupleNode : public ExprNode {
public:
  TupleNode(llvm::SMLoc loc, llvm::ArrayRef<ExprNode *> exprs)
      : ExprNode(Tuple), loc(loc), exprs(exprs) {}
  static bool classof(const ExprNode *node) { return node->getKind() == Tuple; }
  bool isEmptyTuple() const { return exprs.empty(); }
  /// The first comma, or "(" of the empty tuple.
  llvm::SMLoc loc;
  llvm::ArrayRef<ExprNode *> exprs;
};

class ListLiteralNode : public ExprNode {
public:
  ListLiteralNode(llvm::SMLoc lSquareLoc, llvm::ArrayRef<ExprNode *> exprs,
                  llvm::SMLoc rSquareLoc)
      : ExprNode(ListLiteral), lSquareLoc(lSquareLoc), exprs(exprs),
        rSquareLoc(rSquareLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == ListLiteral;
  }
  llvm::SMLoc lSquareLoc;
  llvm::ArrayRef<ExprNode *> exprs;
  llvm::SMLoc rSquareLoc;
};

/// A dictionary (kind `DictLiteral`) or set initializer (`SetInitLiteral`);
/// an entry's key is null for a plain and a "**" entry.
class BraceLiteralNode : public ExprNode {
public:
  using Entry = std::pair<ExprNode *, ExprNode *>;
  BraceLiteralNode(Kind kind, llvm::SMLoc lBraceLoc,
                   llvm::ArrayRef<Entry> entries, llvm::SMLoc rBraceLoc)
      : ExprNode(kind), lBraceLoc(lBraceLoc), entries(entries),
        rBraceLoc(rBraceLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == DictLiteral || node->getKind() == SetInitLiteral;
  }
  llvm::SMLoc lBraceLoc;
  llvm::ArrayRef<Entry> entries;
  llvm::SMLoc rBraceLoc;
};

class DictLiteralNode : public BraceLiteralNode {
public:
  DictLiteralNode(llvm::SMLoc lBraceLoc, llvm::ArrayRef<Entry> entries,
                  llvm::SMLoc rBraceLoc)
      : BraceLiteralNode(DictLiteral, lBraceLoc, entries, rBraceLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == DictLiteral;
  }
};

class SetInitLiteralNode : public BraceLiteralNode {
public:
  SetInitLiteralNode(llvm::SMLoc lBraceLoc, llvm::ArrayRef<Entry> entries,
                     llvm::SMLoc rBraceLoc)
      : BraceLiteralNode(SetInitLiteral, lBraceLoc, entries, rBraceLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == SetInitLiteral;
  }
};

/// One "for" or "if" clause of a comprehension.
struct ComprehensionClause {
  llvm::SMLoc loc;
  bool isIf;
  /// The "for" target; null for "if".
  ExprNode *target;
  /// The iterable of a "for", the condition of an "if".
  ExprNode *expr;
};

class ComprehensionNode : public ExprNode {
public:
  ComprehensionNode(Kind kind, llvm::SMLoc openLoc, ExprNode *expr,
                    ExprNode *value,
                    llvm::ArrayRef<ComprehensionClause> clauses,
                    llvm::SMLoc closeLoc)
      : ExprNode(kind), openLoc(openLoc), expr(expr), value(value),
        clauses(clauses), closeLoc(closeLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() >= ListComprehension &&
           node->getKind() <= DictComprehension;
  }
  llvm::SMLoc openLoc;
  /// The element, or the key of a dictionary comprehension.
  ExprNode *expr;
  /// The value of a dictionary comprehension, else null.
  ExprNode *value;
  llvm::ArrayRef<ComprehensionClause> clauses;
  llvm::SMLoc closeLoc;
};

/// Every comparison, even a single one: n+1 operands and n kinds.
class ChainedCmpOpNode : public ExprNode {
public:
  ChainedCmpOpNode(llvm::ArrayRef<ExprNode *> exprs, llvm::ArrayRef<Kind> ops,
                   llvm::SMLoc loc)
      : ExprNode(ChainedCmp), exprs(exprs), ops(ops), loc(loc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == ChainedCmp;
  }
  llvm::ArrayRef<ExprNode *> exprs;
  llvm::ArrayRef<Kind> ops;
  llvm::SMLoc loc;
};

class FunctionTypeNode : public ExprNode {
public:
  FunctionTypeNode() : ExprNode(FunctionType) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == FunctionType;
  }
  llvm::SMLoc loc;
  llvm::ArrayRef<ParsedArgument> params;
  llvm::ArrayRef<ParsedArgument> args;
  const ParsedArgument *result = nullptr;
  uint16_t effects = 0;
  bool thin = false;
  ExprNode *raisesType = nullptr;
  ExprNode *originExpr = nullptr;
  llvm::ArrayRef<ParsedConstraint> constraints;
  llvm::SMLoc endLoc;
};

class GeneratorTypeNode : public ExprNode {
public:
  GeneratorTypeNode(llvm::SMLoc loc, llvm::ArrayRef<ParsedArgument> params,
                    ExprNode *body, llvm::SMLoc endLoc)
      : ExprNode(GeneratorType), loc(loc), params(params), body(body),
        endLoc(endLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == GeneratorType;
  }
  llvm::SMLoc loc;
  llvm::ArrayRef<ParsedArgument> params;
  ExprNode *body;
  llvm::SMLoc endLoc;
};

class LambdaNode : public ExprNode {
public:
  LambdaNode() : ExprNode(Lambda) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == Lambda;
  }
  llvm::SMLoc loc;
  llvm::ArrayRef<ParsedArgument> params;
  llvm::ArrayRef<ParsedArgument> args;
  const ParsedArgument *result = nullptr;
  uint16_t effects = 0;
  ExprNode *raisesType = nullptr;
  llvm::ArrayRef<ParsedCaptureList::Capture> captures;
  bool hasExplicitCaptures = false;
  std::optional<CaptureConvention> defaultCapture;
  ExprNode *body = nullptr;
  /// The end of the ":" before the body.
  llvm::SMLoc endLoc;
};

/// The built-in calls written as keywords.
class MagicFunctionNode : public ExprNode {
public:
  MagicFunctionNode(Kind kind, llvm::SMLoc loc, llvm::StringRef spelling,
                    llvm::ArrayRef<ExprNode *> subExprs, llvm::SMLoc endLoc)
      : ExprNode(kind), loc(loc), spelling(spelling), subExprs(subExprs),
        endLoc(endLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() >= GetMValueAsLitRef &&
           node->getKind() <= IsRunInComptimeInterpreter;
  }
  llvm::SMLoc loc;
  llvm::StringRef spelling;
  llvm::ArrayRef<ExprNode *> subExprs;
  /// The ")", or the name when there are no parentheses.
  llvm::SMLoc endLoc;
};

class UnaryOpNode : public ExprNode {
public:
  UnaryOpNode(Kind kind, llvm::SMLoc opLoc, ExprNode *subExpr)
      : ExprNode(kind), opLoc(opLoc), subExpr(subExpr) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() >= Neg && node->getKind() <= Comptime &&
           !node->isInfixPattern();
  }
  llvm::SMLoc opLoc;
  ExprNode *subExpr;
};

class BinOpNode : public ExprNode {
public:
  BinOpNode(Kind kind, ExprNode *lhs, llvm::SMLoc opLoc, ExprNode *rhs)
      : ExprNode(kind, kind == VarPat || kind == RefPat), lhs(lhs),
        opLoc(opLoc), rhs(rhs) {}
  static bool classof(const ExprNode *node) {
    Kind k = node->getKind();
    return (k >= Add && k <= BoolAnd) || (k >= Or && k <= IPow) ||
           node->isInfixPattern();
  }
  ExprNode *lhs;
  llvm::SMLoc opLoc;
  ExprNode *rhs;
};

class IfElseOpNode : public ExprNode {
public:
  IfElseOpNode(ExprNode *trueExpr, llvm::SMLoc ifLoc, ExprNode *condExpr,
               llvm::SMLoc elseLoc, ExprNode *falseExpr)
      : ExprNode(IfElse), trueExpr(trueExpr), ifLoc(ifLoc), condExpr(condExpr),
        elseLoc(elseLoc), falseExpr(falseExpr) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == IfElse;
  }
  ExprNode *trueExpr;
  llvm::SMLoc ifLoc;
  ExprNode *condExpr;
  llvm::SMLoc elseLoc;
  ExprNode *falseExpr;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EXPRNODES_H
