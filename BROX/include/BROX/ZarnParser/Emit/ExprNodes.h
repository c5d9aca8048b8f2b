//===- ExprNodes.h - Expression trees ---------------------------*- C++ -*-===//
//
// The expression parser builds one small tree per expression; the code that
// needs the value asks the root to emit itself into a destination. Parsed
// nodes are immutable records in the shared state's allocator, never freed
// one by one, so none owns anything; their arrays are copied there once a
// node is complete, and their strings point into the source buffer. Only a
// `SyntheticNode`, which wraps a value the emitter already holds, is also
// made on the stack and destroyed with its value. There is no run-time type
// information: classes test the kind.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_EXPRNODES_H
#define BROX_ZARNPARSER_EMIT_EXPRNODES_H

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Parse/Signatures.h"

#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Casting.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace mlir {
class OpBuilder;
class raw_indented_ostream;
} // namespace mlir

namespace Q::BROX::LIT {

class AliasDeclOp;
class ASTDecl;
class IREmitter;
class StructFieldOp;

class ExprNode {
public:
  enum Kind : uint32_t {
#define EXPR_KIND(name) k##name,
#include "BROX/ZarnParser/Emit/ExprNodeKinds.def"
  };

  /// What `emitLValueIfImplicitlyTyped` and `emitLCVIR` give: the value of
  /// an emitted expression; a node still to be emitted the ordinary way
  /// (null when nothing is left to do); or a target with its declared type.
  class ELVIITResult
      : public std::variant<AnyValue, const ExprNode *, LValueContextualType> {
  public:
    using variant::variant;
    ELVIITResult(CValue value) : variant(AnyValue(std::move(value))) {}
  };

  /// Parsed nodes are never destroyed; only a synthetic node owns anything.
  virtual ~ExprNode() = default;
  /// The anchor location for diagnostics.
  virtual llvm::SMLoc getLoc() const = 0;
  /// The source range; token-level unless said otherwise.
  virtual Q::SourceRange getRange() const = 0;
  virtual void print(mlir::raw_indented_ostream &os) const = 0;
  /// Binds the compile-time value `toBind` to the names of a pattern.
  virtual mlir::LogicalResult emitDestructuringPValue(PValue toBind,
                                                      IREmitter &emitter) const;
  /// Emits the node at the emitter's insertion point and delivers its value
  /// to `dest`; null after a reported failure. Callers go through
  /// `IREmitter::emitExpr`, which resets the destination after a failure.
  virtual AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const = 0;
  /// For a pattern that may declare a variable, the place it denotes;
  /// anything else gives itself back to be emitted normally.
  virtual ELVIITResult
  emitLValueIfImplicitlyTyped(IREmitter &emitter, PatternDeclKind patternKind,
                              bool isAssignmentTarget) const;

  Kind getKind() const { return kind; }
  llvm::SMLoc getRangeStart() const { return getRange().getStart(); }
  llvm::SMLoc getRangeEnd() const { return getRange().getEnd(); }
  mlir::Location getLocation(IREmitter &emitter) const;
  /// The node inside any number of parentheses.
  const ExprNode *getWithoutParens() const;
  bool isEmptyTuple() const;
  /// Prints the tree to the standard error stream.
  void dump() const;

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

/// The printed name of a kind, "Invalid" for a value past the table.
llvm::StringRef stringifyExprKind(ExprNode::Kind kind);

/// The source manager through which tree dumps on this thread give source
/// positions as line and column, for as long as the scope lives; without
/// one, positions print as unknown. Scopes nest.
class ExprDumpSourceScope {
public:
  explicit ExprDumpSourceScope(const llvm::SourceMgr &sourceMgr);
  ExprDumpSourceScope(const ExprDumpSourceScope &) = delete;
  ExprDumpSourceScope &operator=(const ExprDumpSourceScope &) = delete;
  ~ExprDumpSourceScope();

  /// The innermost scope's source manager, or null.
  static const llvm::SourceMgr *getCurrent();

private:
  const llvm::SourceMgr *previous;
};

/// A node that can denote a place: a name, an attribute, a subscript or a
/// tuple of those.
class LValueCapableExprNode : public ExprNode {
public:
  static bool classof(const ExprNode *node) {
    Kind k = node->getKind();
    return k == kDeclRef || k == kAttributeRef || k == kSubscript ||
           k == kTuple;
  }
  /// Emits the node not speculatively and gives its value.
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  /// Emits the node speculatively into an unspecified assignment
  /// destination of the given pattern kind.
  ELVIITResult
  emitLValueIfImplicitlyTyped(IREmitter &emitter, PatternDeclKind patternKind,
                              bool isAssignmentTarget) const override;
  /// Emits the node as a value or a place; a speculative emission may hand
  /// the node back when the caller is to emit it the ordinary way.
  virtual ELVIITResult emitLCVIR(ExprDest &dest, IREmitter &emitter,
                                 bool speculative) const = 0;

protected:
  using ExprNode::ExprNode;
};

/// An already computed value where an expression is expected.
class SyntheticNode : public ExprNode {
public:
  SyntheticNode(llvm::SMLoc loc, AnyValue value)
      : ExprNode(kSynthetic), loc(loc), value(std::move(value)) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kSynthetic;
  }
  llvm::SMLoc getLoc() const override { return loc; }
  Q::SourceRange getRange() const override { return {loc, loc}; }
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;

  llvm::SMLoc loc;
  AnyValue value;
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
      : ExprNode(kIntLiteral), spelling(spelling) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kIntLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::StringRef spelling;
};

class FloatLiteralNode : public ExprNode {
public:
  explicit FloatLiteralNode(llvm::StringRef spelling)
      : ExprNode(kFloatLiteral), spelling(spelling) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kFloatLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::StringRef spelling;
};

class BoolLiteralNode : public ExprNode {
public:
  BoolLiteralNode(llvm::SMLoc loc, bool value)
      : ExprNode(kBoolLiteral), loc(loc), value(value) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kBoolLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::SMLoc loc;
  bool value;
};

/// `Self`, `None`, `_` or `...`, by kind.
class SimpleLiteralNode : public ExprNode {
public:
  SimpleLiteralNode(Kind kind, llvm::SMLoc loc) : ExprNode(kind), loc(loc) {}
  static bool classof(const ExprNode *node) {
    Kind k = node->getKind();
    return k == kSelfLiteral || k == kNoneLiteral || k == kDiscardLiteral ||
           k == kEllipsisLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  mlir::LogicalResult
  emitDestructuringPValue(PValue toBind, IREmitter &emitter) const override;
  llvm::SMLoc loc;
};

/// Adjacent string tokens, joined into one value; never empty.
class StringLiteralNode : public ExprNode {
public:
  explicit StringLiteralNode(llvm::ArrayRef<llvm::StringRef> spellings)
      : ExprNode(kStringLiteral), spellings(spellings) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kStringLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;

  /// The decoded spellings, joined without separator.
  std::string getValue() const;
  /// A string literal of `value` emitted on behalf of `node`, also for
  /// strings no one wrote; null after a report.
  static AnyValue emitCtorCall(llvm::StringRef value, const ExprNode *node,
                               ExprDest &dest, IREmitter &emitter);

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
      : ExprNode(kTStringLiteral), loc(loc), endLoc(endLoc), parts(parts) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kTStringLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::SMLoc loc;
  llvm::SMLoc endLoc;
  llvm::ArrayRef<Part> parts;
};

class DeclRefNode : public LValueCapableExprNode {
public:
  explicit DeclRefNode(Identifier name)
      : LValueCapableExprNode(kDeclRef), name(name) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kDeclRef;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  ELVIITResult emitLCVIR(ExprDest &dest, IREmitter &emitter,
                         bool speculative) const override;
  mlir::LogicalResult
  emitDestructuringPValue(PValue toBind, IREmitter &emitter) const override;
  /// Looks `name` up from `scope` outward on behalf of `node` and emits what
  /// it finds; member access uses it for names in modules and packages.
  static ELVIITResult emitUnqualLookup(llvm::StringRef name,
                                       const ExprNode *node, ASTDecl &scope,
                                       ExprDest &dest, IREmitter &emitter,
                                       bool speculative);
  Identifier name;
};

class AttributeRefNode : public LValueCapableExprNode {
public:
  AttributeRefNode(Identifier attr, ExprNode *base, llvm::SMLoc dotLoc)
      : LValueCapableExprNode(kAttributeRef), attr(attr), base(base),
        dotLoc(dotLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kAttributeRef;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  /// Never hands the node back: the speculative flag is ignored.
  ELVIITResult emitLCVIR(ExprDest &dest, IREmitter &emitter,
                         bool speculative) const override;
  /// The stored field `field` of `base` for `expr`: a compile-time
  /// extraction, a register extraction or a place; null after a report.
  static CValue emitStoredFieldRef(ASTExprAnd<CValue> base, StructFieldOp field,
                                   const ExprNode *expr, ExprDest &dest,
                                   IREmitter &emitter);
  /// Empty when the name was missing.
  Identifier attr;
  ExprNode *base;
  llvm::SMLoc dotLoc;
};

/// The value a reference to `alias` denotes, with `values` bound to the
/// parameters of the struct it belongs to (none for a bare name); null
/// after a report.
PValue resolveAliasReference(AliasDeclOp alias, llvm::StringRef name,
                             llvm::ArrayRef<mlir::TypedAttr> values,
                             llvm::SMLoc loc, IREmitter &emitter);
/// `type` refined by the assumptions of `scope` and its parents: a type
/// parameter they make conform to more traits is seen as a downcast to all
/// of them. The type itself when nothing changes.
mlir::Type maybeRefineTypeWithAssumptions(mlir::Type type, ASTDecl &scope);
/// `value` rebound at `loc` to its type refined by the assumptions of
/// `scope`; the value itself when nothing changes.
mlir::Value maybeEmitRefinementRebind(mlir::Value value, ASTDecl &scope,
                                      mlir::OpBuilder &builder,
                                      mlir::Location loc);
/// `value` rebound, in its own category, to its type refined by the
/// assumptions of the emitter's declaration; unchanged without an insertion
/// point, for a compile-time value or when nothing changes.
CValue maybeEmitRefinementRebind(ASTExprAnd<CValue> value, IREmitter &emitter);

/// How a call or subscript argument is passed.
enum class ArgUnpackStyle : uint32_t {
  kPositional = 0,
  /// name = value
  kKeyword = 1,
  /// *value
  kPositionalUnpack = 2,
  /// **value
  kKeywordUnpack = 3,
};

/// "positional", "keyword", "star" or "starstar".
llvm::StringRef stringifyArgUnpackStyle(ArgUnpackStyle style);

/// One argument of a call or subscript.
struct Operand {
  Operand(ExprNode *expr, llvm::SMLoc loc, ArgUnpackStyle unpackStyle,
          mlir::StringAttr name = {});

  /// Whether the operand is positional and a string literal whose value is
  /// `text`, byte for byte.
  bool isPositionalStringLiteral(llvm::StringRef text) const;
  void print(mlir::raw_indented_ostream &os) const;
  void dump() const;

  ExprNode *expr;
  llvm::SMLoc loc;
  ArgUnpackStyle unpackStyle;
  mlir::StringAttr name;
};

class CallNode : public ExprNode {
public:
  CallNode(ExprNode *callee, llvm::SMLoc lParenLoc,
           llvm::ArrayRef<Operand> operands, llvm::SMLoc rParenLoc)
      : ExprNode(kCall), callee(callee), lParenLoc(lParenLoc),
        operands(operands), rParenLoc(rParenLoc) {}
  static bool classof(const ExprNode *node) { return node->getKind() == kCall; }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  ExprNode *callee;
  llvm::SMLoc lParenLoc;
  llvm::ArrayRef<Operand> operands;
  llvm::SMLoc rParenLoc;
};

class SubscriptNode : public LValueCapableExprNode {
public:
  SubscriptNode(ExprNode *base, llvm::SMLoc lSquareLoc,
                llvm::ArrayRef<Operand> operands, llvm::SMLoc rSquareLoc)
      : LValueCapableExprNode(kSubscript), base(base), lSquareLoc(lSquareLoc),
        operands(operands), rSquareLoc(rSquareLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kSubscript;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  ELVIITResult emitLCVIR(ExprDest &dest, IREmitter &emitter,
                         bool speculative) const override;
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
      : ExprNode(kSliceLiteral), lower(lower), firstColonLoc(firstColonLoc),
        upper(upper), secondColonLoc(secondColonLoc), stride(stride) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kSliceLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  ExprNode *lower;
  llvm::SMLoc firstColonLoc;
  ExprNode *upper;
  llvm::SMLoc secondColonLoc;
  ExprNode *stride;
};

class ParenNode : public ExprNode {
public:
  ParenNode(llvm::SMLoc lParenLoc, ExprNode *subExpr, llvm::SMLoc rParenLoc)
      : ExprNode(kParen), lParenLoc(lParenLoc), subExpr(subExpr),
        rParenLoc(rParenLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kParen;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  mlir::LogicalResult
  emitDestructuringPValue(PValue toBind, IREmitter &emitter) const override;
  ELVIITResult
  emitLValueIfImplicitlyTyped(IREmitter &emitter, PatternDeclKind patternKind,
                              bool isAssignmentTarget) const override;
  llvm::SMLoc lParenLoc;
  ExprNode *subExpr;
  llvm::SMLoc rParenLoc;
};

class TupleNode : public LValueCapableExprNode {
public:
  TupleNode(llvm::SMLoc loc, llvm::ArrayRef<ExprNode *> exprs)
      : LValueCapableExprNode(kTuple), loc(loc), exprs(exprs) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kTuple;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  ELVIITResult emitLCVIR(ExprDest &dest, IREmitter &emitter,
                         bool speculative) const override;
  mlir::LogicalResult
  emitDestructuringPValue(PValue toBind, IREmitter &emitter) const override;
  /// The first comma, or "(" of the empty tuple.
  llvm::SMLoc loc;
  llvm::ArrayRef<ExprNode *> exprs;
};

class ListLiteralNode : public ExprNode {
public:
  ListLiteralNode(llvm::SMLoc lSquareLoc, llvm::ArrayRef<ExprNode *> exprs,
                  llvm::SMLoc rSquareLoc)
      : ExprNode(kListLiteral), lSquareLoc(lSquareLoc), exprs(exprs),
        rSquareLoc(rSquareLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kListLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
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
    return node->getKind() == kDictLiteral ||
           node->getKind() == kSetInitLiteral;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc lBraceLoc;
  llvm::ArrayRef<Entry> entries;
  llvm::SMLoc rBraceLoc;
};

class DictLiteralNode : public BraceLiteralNode {
public:
  DictLiteralNode(llvm::SMLoc lBraceLoc, llvm::ArrayRef<Entry> entries,
                  llvm::SMLoc rBraceLoc)
      : BraceLiteralNode(kDictLiteral, lBraceLoc, entries, rBraceLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kDictLiteral;
  }
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
};

class SetInitLiteralNode : public BraceLiteralNode {
public:
  SetInitLiteralNode(llvm::SMLoc lBraceLoc, llvm::ArrayRef<Entry> entries,
                     llvm::SMLoc rBraceLoc)
      : BraceLiteralNode(kSetInitLiteral, lBraceLoc, entries, rBraceLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kSetInitLiteral;
  }
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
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
    return node->getKind() >= kListComprehension &&
           node->getKind() <= kDictComprehension;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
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
      : ExprNode(kChainedCmp), exprs(exprs), ops(ops), loc(loc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kChainedCmp;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::ArrayRef<ExprNode *> exprs;
  llvm::ArrayRef<Kind> ops;
  llvm::SMLoc loc;

private:
  /// Comparison `index` (from 1) of operand `current` with the next one,
  /// run only when comparison `index - 1`, which gave `previous`, holds.
  /// With `yieldToParent` the result also ends the enclosing then-region.
  AnyValue emitNextCmp(IREmitter &emitter, uint64_t index, RValue previous,
                       AnyValue current, bool yieldToParent,
                       ExprDest &dest) const;
};

class FunctionTypeNode : public ExprNode {
public:
  FunctionTypeNode() : ExprNode(kFunctionType) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kFunctionType;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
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
      : ExprNode(kGeneratorType), loc(loc), params(params), body(body),
        endLoc(endLoc) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kGeneratorType;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::SMLoc loc;
  llvm::ArrayRef<ParsedArgument> params;
  ExprNode *body;
  llvm::SMLoc endLoc;
};

class LambdaNode : public ExprNode {
public:
  LambdaNode() : ExprNode(kLambda) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kLambda;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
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
    return node->getKind() >= kGetMValueAsLitRef &&
           node->getKind() <= kIsRunInComptimeInterpreter;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  llvm::SMLoc loc;
  llvm::StringRef spelling;
  llvm::ArrayRef<ExprNode *> subExprs;
  /// The ")", or the name when there are no parentheses.
  llvm::SMLoc endLoc;

private:
  AnyValue emitOriginOf(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitTypeOf(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitConformsTo(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitFunctionsInModule(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitGetCurrentFunctionName(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitStructFieldRef(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitIsRunInComptimeInterpreter(ExprDest &dest,
                                          IREmitter &emitter) const;
  /// The reference of the operand as a register value, the memory behind a
  /// `!lit.ref`, or a place or owned value over a pointer.
  AnyValue emitGetMValueAsLitRef(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitGetLitRefAsMValue(ExprDest &dest, IREmitter &emitter) const;
  AnyValue emitAddressAsReference(ExprDest &dest, IREmitter &emitter) const;
};

class UnaryOpNode : public ExprNode {
public:
  UnaryOpNode(Kind kind, llvm::SMLoc opLoc, ExprNode *subExpr)
      : ExprNode(kind), opLoc(opLoc), subExpr(subExpr) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() >= kNeg && node->getKind() <= kComptime &&
           !node->isInfixPattern();
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  ELVIITResult
  emitLValueIfImplicitlyTyped(IREmitter &emitter, PatternDeclKind patternKind,
                              bool isAssignmentTarget) const override;

  /// Operator `kind` (`Neg`, `Pos`, `Invert`, `BoolNot` or `Await`) applied
  /// to `operand` through its special method; `node` is where the call and
  /// its diagnostics are. Null after a report.
  static AnyValue emitArith(Kind kind, const ExprNode *node,
                            ASTExprAnd<AnyValue> operand, ExprDest &dest,
                            IREmitter &emitter);
  /// The postfix transfer of `value`.
  AnyValue emitTransfer(AnyValue value, ExprDest &dest,
                        IREmitter &emitter) const;
  /// `comptime(...)`.
  AnyValue emitComptime(ExprDest &dest, IREmitter &emitter) const;

  llvm::SMLoc opLoc;
  ExprNode *subExpr;
};

class BinOpNode : public ExprNode {
public:
  BinOpNode(Kind kind, ExprNode *lhs, llvm::SMLoc opLoc, ExprNode *rhs)
      : ExprNode(kind, kind == kVarPat || kind == kRefPat), lhs(lhs),
        opLoc(opLoc), rhs(rhs) {}
  static bool classof(const ExprNode *node) {
    Kind k = node->getKind();
    return (k >= kAdd && k <= kBoolAnd) || (k >= kOr && k <= kIPow) ||
           node->isInfixPattern();
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  ELVIITResult
  emitLValueIfImplicitlyTyped(IREmitter &emitter, PatternDeclKind patternKind,
                              bool isAssignmentTarget) const override;
  ExprNode *lhs;
  llvm::SMLoc opLoc;
  ExprNode *rhs;

private:
  /// `=` and `:=`.
  AnyValue emitAssign(ExprDest &dest, IREmitter &emitter) const;
  /// `+=` and its kin.
  AnyValue emitInplace(ExprDest &dest, IREmitter &emitter) const;
  /// `and` and `or`.
  AnyValue emitAndOr(ExprDest &dest, IREmitter &emitter) const;
};

class IfElseOpNode : public ExprNode {
public:
  IfElseOpNode(ExprNode *trueExpr, llvm::SMLoc ifLoc, ExprNode *condExpr,
               llvm::SMLoc elseLoc, ExprNode *falseExpr)
      : ExprNode(kIfElse), trueExpr(trueExpr), ifLoc(ifLoc), condExpr(condExpr),
        elseLoc(elseLoc), falseExpr(falseExpr) {}
  static bool classof(const ExprNode *node) {
    return node->getKind() == kIfElse;
  }
  llvm::SMLoc getLoc() const override;
  Q::SourceRange getRange() const override;
  void print(mlir::raw_indented_ostream &os) const override;
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override;
  ExprNode *trueExpr;
  llvm::SMLoc ifLoc;
  ExprNode *condExpr;
  llvm::SMLoc elseLoc;
  ExprNode *falseExpr;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_EXPRNODES_H
