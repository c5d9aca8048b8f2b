//===- OverloadSet.h - The functions one name denotes at a use --*- C++ -*-===//
//
// An overload set records the candidates a name denotes at one use site,
// the compile-time parameters bound explicitly there, how the use was
// written and, for a method referenced through an instance, the receiver.
// A call resolves it: every candidate is tried against the operands, the
// ones that cannot be called are dropped, the rest ranked, and the winner
// called; when none or several fit, the user is told why with a note per
// candidate. The same resolution answers, without emitting anything,
// whether a type can be constructed from given operands.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_OVERLOADSET_H
#define BROX_ZARNPARSER_OVERLOADS_OVERLOADSET_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"

#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class DeferredTypingContext;
class ExprNode;
class IREmitter;
class OverloadFitness;
class SharedState;
struct OperandNeedingOrigin;
struct VerifiedParamBindings;

class OverloadSet {
public:
  /// A candidate with the outcome of trying it, in the order of the set's
  /// candidates.
  using CandidateRecord = std::pair<ASTDecl *, OverloadFitness>;

  /// A set with the explicit bindings of its use site; every candidate must
  /// have its signature resolved.
  OverloadSet(llvm::StringRef baseName, llvm::ArrayRef<ASTDecl *> fnDecls,
              ParamBindings &&bindings, CallSyntax syntax,
              bool isErroneous = false);
  /// A set made where no bindings were written; the use that consumes it
  /// supplies empty ones at its own site.
  OverloadSet(llvm::StringRef baseName, llvm::ArrayRef<ASTDecl *> fnDecls,
              CallSyntax syntax, bool isErroneous = false);
  OverloadSet(OverloadSet &&other);
  OverloadSet &operator=(OverloadSet &&other);
  OverloadSet(const OverloadSet &) = delete;
  OverloadSet &operator=(const OverloadSet &) = delete;
  ~OverloadSet();

  llvm::StringRef getBaseName() const { return baseName; }
  llvm::ArrayRef<ASTDecl *> getFnDecls() const { return fnDecls; }
  CallSyntax getSyntax() const { return syntax; }
  bool getIsErroneous() const { return isErroneous; }
  ASTType getSelfResultType() const { return selfResultType; }
  void setSelfResultType(ASTType type) { selfResultType = type; }

  /// Whether the use site's bindings are known; a set made without them has
  /// none until a use supplies them.
  bool hasParamBindings() const { return paramBindings.has_value(); }
  const ParamBindings &getParamBindings() const {
    assert(paramBindings && "the set has no bindings of its use site");
    return *paramBindings;
  }
  ParamBindings &getParamBindings() {
    assert(paramBindings && "the set has no bindings of its use site");
    return *paramBindings;
  }
  void setParamBindings(ParamBindings &&bindings);
  /// Whether the bindings hold at least one bound operand.
  bool hasBoundValues() const;

  /// The use expression, its location and the range reports highlight.
  const ExprNode *getUseExpr() const;
  llvm::SMLoc getLoc() const;
  Q::SourceRange getRange() const;

  //===--------------------------------------------------------------------===//
  // Lookup and emission
  //===--------------------------------------------------------------------===//

  /// The members named `name` of `baseType` visible from `scope`, for the
  /// use `useExpr` written as `syntax`. `onEmpty` reports a lookup that
  /// found nothing where finding nothing is the answer (not after an
  /// error, nor when a non-function ends the search).
  static OverloadSet lookup(ASTDecl &scope, ASTType baseType,
                            llvm::StringRef name, const ExprNode *useExpr,
                            CallSyntax syntax,
                            llvm::function_ref<void()> onEmpty = {});

  /// The callee the operands select among the members `name` of
  /// `baseType`, resolved in the emitter's declaration; null when there is
  /// none or after a report (when `emitErrors`).
  static PValue lookupAndResolve(ASTType baseType, llvm::StringRef name,
                                 CallOperands &operands,
                                 llvm::function_ref<void()> onEmpty,
                                 bool emitErrors, IREmitter &emitter);

  /// `lookupAndResolve` without reports. While no declaration changes, a
  /// resolution with the key of an earlier one that reported nothing and
  /// left the operands and the IR as they were finds the callee it found.
  static PValue lookupAndResolveSilently(ASTType baseType, llvm::StringRef name,
                                         CallOperands &operands,
                                         IREmitter &emitter);
  /// What the silent resolution of the members `name` of `baseType` for
  /// `operands` depends on besides the declarations: the scope and the
  /// emitter's mode, the name, how the call is written, what its result is
  /// expected to be and each operand's keyword, kind, type and value (its
  /// compile-time value, or the MLIR value that holds or refers to it).
  /// Nothing when an operand is of another kind or is read where it was
  /// written, the result has a place to go, the emitter defers typing or a
  /// listener follows the calls.
  static std::optional<llvm::SmallVector<uintptr_t, 16>>
  getSilentResolutionKey(ASTType baseType, llvm::StringRef name,
                         const CallOperands &operands, IREmitter &emitter);

  /// Resolves the set against `operands` and emits the call of the winner;
  /// the empty value after a report, with the destination reset for error.
  CValue emitCall(CallOperands operands, IREmitter &emitter) const;
  /// Calls the standard library's function `name` among `candidates`, the
  /// overloads a builtin lookup found, with `operands`: their signatures
  /// resolved first, the call as `emitCall` makes it.
  static CValue emitLibraryCall(llvm::StringRef name,
                                llvm::ArrayRef<ASTDecl *> candidates,
                                CallOperands operands, IREmitter &emitter);

  /// The constructor of `type` that `operands` would call in `scope`, and
  /// whether the question could be answered (false after an error); a null
  /// constructor when none fits. Nothing is emitted or reported. Operands
  /// that must go to memory first are appended to `needingOrigins`.
  static std::pair<mlir::TypedAttr, bool> canConstructType(
      ASTType type, CallOperands &operands, ASTDecl &scope,
      llvm::SmallVectorImpl<OperandNeedingOrigin> *needingOrigins = nullptr);

  /// Prints the set to the error stream.
  void dump() const;

  //===--------------------------------------------------------------------===//
  // Filtering and ranking
  //===--------------------------------------------------------------------===//

  /// The callee of the candidate the operands select, or null. Reports only
  /// with `emitErrors` on a set that is not erroneous. With `deferOrigins`
  /// operands needing origins are left to the caller (copied to
  /// `needingOrigins` when given); without it they are placed in memory
  /// and resolution runs once more.
  PValue filterOverloadSet(CallOperands &operands, bool emitErrors,
                           IREmitter &emitter, bool deferOrigins = false,
                           llvm::SmallVectorImpl<OperandNeedingOrigin>
                               *needingOrigins = nullptr) const;

  /// Keeps only the best of `records`, at least one of which must be
  /// viable; whether a kept one is inconclusive.
  static bool
  filterForBestCandidates(llvm::SmallVectorImpl<CandidateRecord> &records);

  /// Reports that `records` cannot be told apart, or the single one proved,
  /// without more evidence; `name` is empty for an indirect call.
  static void emitInconclusiveCandidatesError(
      SharedState &state, const ExprNode *useExpr, llvm::StringRef name,
      llvm::MutableArrayRef<CandidateRecord> records, bool canDefer);

  /// The callee constant of `decl` bound to `verified` (or, when nothing
  /// was inferred, to `bindings`). Without `emitErrors` nothing is
  /// reported: usage warnings come when the winner is emitted.
  static PValue getCallee(ASTDecl &decl, const ParamBindings &bindings,
                          CallSyntax syntax,
                          const VerifiedParamBindings &verified,
                          bool emitErrors = true);

  /// A synthesized member whose constraints can never hold; never offered
  /// as a reason in reports.
  static bool isNeverCallableSynthesizedCandidate(ASTDecl &decl);

  /// Places the listed operands (or the result destination) in memory, so
  /// that their origins are known; each operand index once.
  static mlir::LogicalResult
  emitOperandsNeedingOriginsToMemory(llvm::ArrayRef<OperandNeedingOrigin> list,
                                     CallOperands &operands,
                                     IREmitter &emitter);

  /// The receiver of a method referenced through an instance and not called
  /// yet; null when there is none.
  ASTExprAnd<AnyValue> selfValue;

  // Calls and function values

  /// The function the set denotes when it has no receiver and one
  /// candidate, bound to the set's bindings, as a compile-time value; null
  /// otherwise or when the bindings do not fit, without a report.
  PValue getIfPValue() const;
  /// The set used as a value in `dest`: the function the type `dest`
  /// implies selects, else the one the bindings fill, else the only
  /// candidate; the empty value after a report, `dest` reset for error.
  CValue emitAsCValue(IREmitter &emitter, ExprDest &dest) const;
  /// The callee constant of the only candidate; null after a report when
  /// there are several or none.
  mlir::TypedAttr getBoundConstantAttr() const;
  /// The candidate the explicit bindings alone fill, as its callee; null
  /// after a report. Constraints that cannot be proven yet are deferred to
  /// `deferredTyping` when it is given.
  PValue filterOverloadSetForParamBindings(
      DeferredTypingContext *deferredTyping) const;
  /// The one candidate whose function type converts to `expected`,
  /// converted, with its declaration; two nulls otherwise. Reports only
  /// through `emitDiag`, which starts the error at a location.
  std::pair<PValue, ASTDecl *>
  filterOverloadSetForValueType(ASTType expected,
                                EmitErrorFn emitDiag = {}) const;
  /// The function the set denotes where a value of `expected` (may be null)
  /// is wanted; null after a report.
  PValue getDirectSymbol(ASTType expected,
                         DeferredTypingContext *deferredTyping) const;

private:
  /// The set as given, with the bindings of `expr` in `scope` when it has
  /// none of its own.
  OverloadSet withBindingsFor(ASTDecl &scope, const ExprNode *expr) const;
  /// `filterOverloadSet` once the set has its bindings; `originsPlaced`
  /// after the operands needing origins went to memory.
  PValue resolve(CallOperands &operands, bool emitErrors, IREmitter &emitter,
                 bool deferOrigins,
                 llvm::SmallVectorImpl<OperandNeedingOrigin> *needingOrigins,
                 bool originsPlaced) const;
  /// The failure of a call no candidate fits, with a reason per candidate.
  void
  reportNoViableCandidate(const CallOperands &operands,
                          llvm::MutableArrayRef<CandidateRecord> records) const;
  /// For a struct constructed without the keyword 'copy' or 'move': drops
  /// the generated copy and move initializers from `viable`, or, when they
  /// are all it holds, reports that the struct has no constructor for the
  /// arguments and returns true.
  bool reportOnlyGeneratedConstructors(
      const CallOperands &operands,
      llvm::SmallVectorImpl<CandidateRecord *> &viable) const;
  void reportDeprecatedConversion(const CallOperands &operands,
                                  ASTDecl &winner) const;

  llvm::StringRef baseName;
  llvm::SmallVector<ASTDecl *, 1> fnDecls;
  std::optional<ParamBindings> paramBindings;
  CallSyntax syntax;
  ASTType selfResultType;
  bool isErroneous;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_OVERLOADSET_H
