//===- UncheckedCallEmission.h - Calls of a chosen callee -------*- C++ -*-===//
//
// The end of every call road: once overload resolution has chosen a callee
// and checked the operands, `CallEmitter` turns the operands into argument
// values in the callee's conventions, then into the IR values the call
// operation takes, checks that the arguments do not alias
// (`ExclusivityChecker`), emits the call or its compile-time application
// and delivers the result. Private to the front end; the tests include it
// to reach these classes directly.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_UNCHECKEDCALLEMISSION_H
#define BROX_ZARNPARSER_OVERLOADS_UNCHECKEDCALLEMISSION_H

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Value.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class ExprNode;
class SharedState;

/// `read_mem`, `owned_in_mem`, `deinit_mem`, `mut` and the result slots:
/// the signature gives a `RefType` for them.
bool isMemoryConvention(ArgConvention convention);
/// Every convention but `read` and `owned`.
bool isAddressConvention(ArgConvention convention);
/// `byref_result` and `byref_error`.
bool isResultSlotConvention(ArgConvention convention);

/// The origins the arguments of one call reach, and how: two accesses of
/// overlapping memory where one may write are reported. Captures come
/// first, then the arguments in order.
class ExclusivityChecker {
public:
  struct OriginInfo {
    /// The argument that first reached the origin; none for a capture.
    std::optional<unsigned> argIndex;
    /// Every access so far only reads.
    bool readOnly = true;
    /// Some access reached the whole origin, not only a part of it.
    bool wholeAccess = true;
    /// The access that first reached the origin: the members of one
    /// reference's origin never alias one another.
    unsigned access = 0;
  };

  /// `insertionBlock` (may be null) locates the function being emitted;
  /// `args` gives the source ranges of the messages.
  ExclusivityChecker(SharedState &shared, CValue callee,
                     const ExprNode *callExpr, CallSyntax syntax,
                     llvm::ArrayRef<ASTExprAnd<AnyValue>> args,
                     mlir::Block *insertionBlock, ASTDecl &decl,
                     bool nestedOriginsReadOnly);

  /// Records one access of `origin` through `val` by argument `argIdx`; a
  /// capture has neither value nor index.
  void checkOriginAccess(mlir::Value val, std::optional<unsigned> argIdx,
                         mlir::TypedAttr origin);
  /// Records every origin that argument `argIdx`, passed as `val`, reaches.
  void checkArgument(mlir::Value val, unsigned argIdx,
                     FnTypeGeneratorType calleeType);
  /// Whether the callee may reach memory of the caller's frame: through a
  /// capture, an unknown origin, or an origin that no enclosing
  /// declaration declares.
  bool mayAccessCallerStack() const;

  /// Reports the first argument, of `arguments` (each with its index), whose
  /// reference reaches a variable that one of `captures` names: a closure
  /// passed as a compile-time parameter captured it and may change it while
  /// the callee reads it through the argument.
  void checkParameterCaptures(
      llvm::ArrayRef<mlir::TypedAttr> captures,
      llvm::ArrayRef<std::pair<mlir::Value, unsigned>> arguments);

  /// The access recorded for `origin`, if any.
  const OriginInfo *lookup(mlir::TypedAttr origin) const;
  /// The earlier argument that borrows mutably, as a whole, a value inside
  /// an element of which `val` lies, `val` being a reference about to be
  /// passed as an immutable argument: a dictionary's value passed to a
  /// method that stores into the dictionary. None when there is none.
  std::optional<unsigned> getMutableArgumentAround(mlir::Value val) const;

private:
  /// `checkOriginAccess` as part of access number `access`.
  void checkOriginAccessIn(unsigned access, mlir::Value val,
                           std::optional<unsigned> argIdx,
                           mlir::TypedAttr origin);
  void diagViolation(mlir::Value val, unsigned argIdx, mlir::TypedAttr origin,
                     const OriginInfo &prior);
  /// Opens the report of a violation that the words appended to it then
  /// explain.
  using DiagOpener = llvm::function_ref<ZarnInflightDiag &()>;
  /// Explains a violation between two elements of one container, one
  /// changed and one read; false when it is not one.
  bool diagElementViolation(unsigned argIdx, mlir::TypedAttr origin,
                            const OriginInfo &prior, DiagOpener open);
  /// Explains a violation between two arguments as the program wrote them;
  /// false when either has no text of its own.
  bool diagWrittenViolation(unsigned argIdx, mlir::TypedAttr origin,
                            const OriginInfo &prior, DiagOpener open);
  /// Explains a violation between two captures of one closure, which its
  /// storage's initialiser takes; false when the call is no such one.
  bool diagCaptureViolation(unsigned argIdx, mlir::TypedAttr origin,
                            const OriginInfo &prior);
  /// Writes the aliasing message of a violation: which arguments, passed
  /// how, to which call.
  void writeAliasingMessage(ZarnInflightDiag &diag, unsigned argIdx,
                            mlir::TypedAttr origin, const OriginInfo &prior);
  /// Whether the aliasing message would name a method the program never
  /// wrote (`__setitem__` for `d[k] = v`, `__iadd__` for `x += y`): the
  /// call is then told in the program's own words alone.
  bool namesUnwrittenCallee() const;
  /// The function called, when the callee names one.
  FnOp getCalleeFn() const;
  /// The callee's name as the program wrote it; empty when it has none.
  /// `isInitializer`, when given, tells whether the callee initializes the
  /// type it makes, which the message names instead.
  llvm::StringRef getCalleeSourceName(bool *isInitializer = nullptr) const;
  /// Whether some declaration from `decl` outward declares a parameter
  /// named `name`.
  bool isDeclaredByEnclosingDecl(mlir::StringAttr name) const;

  SharedState &shared;
  CValue callee;
  const ExprNode *callExpr;
  CallSyntax syntax;
  llvm::ArrayRef<ASTExprAnd<AnyValue>> args;
  mlir::Block *insertionBlock;
  ASTDecl &decl;
  bool nestedOriginsReadOnly;
  bool mayAccessCallerStackFlag = false;
  llvm::SmallDenseMap<mlir::TypedAttr, OriginInfo, 8> accesses;
  unsigned lastAccess = 0;
  /// The last access a violation was reported for: an origin that is a
  /// union meets the same earlier argument through each of its members,
  /// one mistake that is said once.
  unsigned reportedAccess = 0;
};

/// The emission of one call of a chosen callee; see
/// `IREmitter::emitCallUnchecked`. Whatever the exit, its destructor
/// leaves no destination unemitted.
class CallEmitter {
public:
  /// The argument values, one per signature argument, and which of them
  /// came from a default.
  struct ArgValues {
    llvm::SmallVector<ASTExprAnd<AnyValue>, 6> values;
    llvm::BitVector fromDefault;
  };

  /// Normalises `callee`: a function literal becomes its symbol constant,
  /// a sugared callee is re-emitted with its signature type.
  CallEmitter(RValue callee, const ExprNode *callExpr, IREmitter &emitter,
              ExprDest &dest);
  CallEmitter(const CallEmitter &) = delete;
  CallEmitter &operator=(const CallEmitter &) = delete;
  ~CallEmitter();

  /// The whole call; null after a report.
  CValue emit(CallOperands &&operands);

  FnTypeGeneratorType getCalleeSig() const { return calleeSig; }
  FuncType getCalleeType() const { return calleeSig.getBody(); }
  const RValue &getCallee() const { return callee; }

  //===--------------------------------------------------------------------===//
  // Argument emission (ArgumentEmission.cpp)
  //===--------------------------------------------------------------------===//

  /// Fills `result` with the operands assigned to the signature's
  /// arguments, each converted for its convention; failure after a report.
  mlir::LogicalResult emitArgValues(CallOperands &operands, ArgValues &result);
  /// One operand, or element `elementIndex` of a variadic, converted for
  /// argument `argIndex`; null after a report.
  AnyValue emitOneArgVal(ASTExprAnd<AnyValue> operand, unsigned argIndex,
                         ArgConvention convention, mlir::Type argType,
                         size_t elementIndex);
  /// `emitOneArgVal` of a written operand, read where it was written when
  /// later operands may change what it reads.
  AnyValue emitWrittenArgVal(OperandValue &operand, unsigned argIndex,
                             ArgConvention convention, mlir::Type argType,
                             size_t elementIndex);
  /// `operand`, or, when it gives up a place with `^` to be borrowed, the
  /// value moved out of that place into a temporary the callee borrows, so
  /// that the place is uninitialised from where the call reaches it; or,
  /// `keptInPlace` (an element of a variadic, whose type already names the
  /// place's origin), the place itself, ended after the call. A null value
  /// after a report.
  ASTExprAnd<AnyValue> takeTransferredPlace(ASTExprAnd<AnyValue> operand,
                                            bool keptInPlace);
  /// Another written operand passing the place, or a part of it or a
  /// value around it, that `transferred` gives up; null when none.
  const ExprNode *findOperandReaching(const ASTExprAnd<AnyValue> &transferred);
  /// Reports, and then is true, that another written operand passes the
  /// place `transferred` gives up (`findOperandReaching`).
  bool refuseOperandReaching(const ASTExprAnd<AnyValue> &transferred);
  /// Packs the operands a positional variadic or pack argument collected
  /// (not empty) and appends the one argument value to `out`.
  mlir::LogicalResult
  emitRemainingPosOperands(unsigned argIndex,
                           llvm::SmallVectorImpl<OperandValue> &operands,
                           ArgConvention convention, mlir::Type argType,
                           llvm::SmallVectorImpl<ASTExprAnd<AnyValue>> &out);

  //===--------------------------------------------------------------------===//
  // Dynamic argument values (ArgumentEmission.cpp)
  //===--------------------------------------------------------------------===//

  /// The IR value passed for `arg` in `convention` as `argType`;
  /// `callArgsSoFar` are the values passed before it. Null after a report.
  mlir::Value emitPreemittedArgumentAsDynamicValue(
      ASTExprAnd<AnyValue> arg, bool isDefault, ArgConvention convention,
      mlir::Type argType, llvm::ArrayRef<mlir::Value> callArgsSoFar);
  /// Whether a result may be built in memory `destRef` names directly:
  /// nothing passed so far, nor a capture, reaches it.
  bool isSafeToUseValueDestForDirectResult(
      RefType destRef, llvm::ArrayRef<mlir::Value> callArgsSoFar) const;

  //===--------------------------------------------------------------------===//
  // Compile-time form
  //===--------------------------------------------------------------------===//

  /// The call as a compile-time application of the callee to `args`; null
  /// after a report.
  mlir::TypedAttr
  emitCallInParamContext(llvm::ArrayRef<ASTExprAnd<AnyValue>> args,
                         ExprContext context);

private:
  /// The dynamic form, after the arguments.
  CValue emitDynamicCall(CallOperands &operands, ArgValues &args);
  /// An owned copy of `arg`, which `passed` gives as the argument, passed
  /// under `convention` instead; `passed` itself for a type that cannot be
  /// copied, or with `implicitOnly` one that cannot be copied implicitly,
  /// null after a report.
  mlir::Value
  emitCopyOfAliasedArgument(const ASTExprAnd<AnyValue> &arg,
                            ArgConvention convention, mlir::Type argType,
                            llvm::ArrayRef<mlir::Value> callArgsSoFar,
                            mlir::Value passed, bool implicitOnly);
  /// The shaping of a run-time result before its delivery.
  CValue shapeResult(CValue value);
  /// Whether the call is folded although a builder is present.
  bool isFoldableBuiltinCall(llvm::ArrayRef<ASTExprAnd<AnyValue>> args) const;
  /// The error-type adaptation through a try block; none when it does not
  /// apply.
  std::optional<CValue> tryEmitWithErrorAdaptation(CallOperands &operands);
  bool hasEffect(FnEffects effect) const;
  /// Whether a result of `resultType` may be built in the call's
  /// destination instead of a temporary.
  bool canBuildResultInDest(ASTType resultType, RefType slotType,
                            llvm::ArrayRef<mlir::Value> callArgsSoFar);
  /// The reference passed for a `mut` argument or a result slot.
  mlir::Value emitLValueArgument(ASTExprAnd<AnyValue> arg,
                                 ArgConvention convention, RefType slotType,
                                 ExprContext context,
                                 llvm::ArrayRef<mlir::Value> callArgsSoFar);
  /// The index of `operand` among `writtenOperands`, or none.
  std::optional<size_t> findWrittenOperand(const OperandValue &operand) const;
  /// "argument N", N counted from 1 as users count, or "the receiver".
  std::string describeWrittenOperand(size_t operand) const;
  /// The index among `writtenOperands` of the operand that the order of the
  /// written arguments names `writer`.
  size_t getWriterOperand(size_t writer) const;
  /// The error slot passed to a raising callee.
  mlir::Value emitErrorSlotArgument(ASTExprAnd<AnyValue> arg, RefType slotType);

  IREmitter &emitter;
  RValue callee;
  const ExprNode *callExpr;
  mlir::Location loc;
  ExprDest &dest;
  FnTypeGeneratorType calleeSig;
  /// Temporaries moved back into their l-values after the call.
  llvm::SmallVector<std::pair<ExprDest, MLValue>, 1> writeBacks;
  /// A place given up with `^` that the callee borrows where it is.
  struct TransferredPlace {
    mlir::Value place;
    /// Where the transfer is written.
    mlir::Location loc;
  };
  /// The places given up to the call, ended after it.
  llvm::SmallVector<TransferredPlace, 1> endedAfterCall;
  /// The operands' arguments while `emitArgValues` runs, for reports.
  const PogAssignment *assignment = nullptr;
  llvm::ArrayRef<OperandValue> writtenOperands;
  /// A place an operand passes: the fields it names inside its variable.
  struct OperandPlace {
    const ExprNode *expr;
    llvm::SmallVector<mlir::Attribute, 2> path;
  };
  /// The places `writtenOperands` pass, by variable, once a transfer to a
  /// variadic asks.
  std::optional<llvm::DenseMap<mlir::Value, llvm::SmallVector<OperandPlace, 1>>>
      operandPlaces;
  /// Whether `writtenOperands` starts with a method call's receiver.
  bool receiverWritten = false;
  /// Operand types spelled through sugar, in operand order; the result
  /// keeps such a spelling.
  llvm::SmallVector<mlir::Type, 2> sugaredOperandTypes;
};

/// The function symbol a compile-time callee names through rebinds and
/// sugar, or null.
SymbolConstantAttr getCalleeSymbol(mlir::TypedAttr callee);
/// The text of `expr` as the program wrote it; empty when it has none.
llvm::StringRef getWrittenText(SharedState &shared, const ExprNode *expr);
/// The `lit.fn` around `block`, searching outward; null when none.
FnOp getEnclosingFn(mlir::Block *block);

/// `type` with the witnesses of captured closures in `decl`'s scope named
/// by their captures.
mlir::Type externClosureCapturesInType(mlir::Type type, ASTDecl &decl);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_UNCHECKEDCALLEMISSION_H
