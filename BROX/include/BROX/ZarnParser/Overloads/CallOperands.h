//===- CallOperands.h - The written operands of a call ----------*- C++ -*-===//
//
// Every call the front end emits gathers its written operands first; overload
// resolution then asks, per candidate, which operand goes to which entry of
// the candidate's argument or parameter list. The same assignment serves
// argument lists and explicit parameter bindings. While candidates are tried,
// their errors go to an `OptionalDiag`, which keeps at most one and reports
// or drops it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_CALLOPERANDS_H
#define BROX_ZARNPARSER_OVERLOADS_CALLOPERANDS_H

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/raw_ostream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Q::BROX::LIT {

class SharedState;

/// The syntactic form in which a call was written.
enum class CallSyntax : uint8_t {
  kParamBindings = 0,
  kDirectCall = 1,
  kIndirectCall = 2,
  kMethodCall = 3,
  kTypeCall = 4,
  kOperator = 5,
  kReversedOperator = 6,
  kSubscript = 7,
  kAttribute = 8,
  kImplicitConvert = 9,
  kImplicitCopy = 10,
  kImplicitMove = 11,
  kDestructor = 12,
  kTupleGetItem = 13,
  kMethodCallSynthetic = 14,
};

/// "direct_call" and so on; any other value is a broken invariant.
llvm::StringRef getCallSyntaxName(CallSyntax syntax);
llvm::raw_ostream &operator<<(llvm::raw_ostream &os, CallSyntax syntax);

/// Which operand fills each entry of an argument or parameter list.
struct PogAssignment {
  /// Slot sentinels; an operand index is never negative.
  static constexpr int64_t kNoOperand = -1;
  static constexpr int64_t kUseDefault = -2;
  static constexpr int64_t kVariadic = -3;

  /// One per entry of the list, in list order.
  llvm::SmallVector<int64_t, 6> slots;
  /// Gathered by a positional or pack variadic entry, in written order.
  llvm::SmallVector<size_t, 6> positionalVariadic;
  /// Gathered by a keyword variadic entry.
  llvm::SmallVector<size_t, 6> keywordVariadic;

  bool empty() const {
    return slots.empty() && positionalVariadic.empty() &&
           keywordVariadic.empty();
  }
};

/// What slot assignment reads of one written operand.
struct OperandSyntax {
  /// Null unless the style is `kKeyword`.
  mlir::StringAttr keyword;
  ArgUnpackStyle unpackStyle;
  /// Where reports about the operand point.
  const ExprNode *expr;
};

/// Starts an error at a location; the caller decides whether it is reported.
using EmitErrorFn = llvm::function_ref<ZarnInflightDiag &(llvm::SMLoc)>;

/// Assigns `numOperands` operands, read through `operandAt`, to the entries
/// of `pogs` and fills `out`, which must come in empty. With
/// `isParamBinding`, entries left without operand wait for inference and
/// messages say "parameter". On false exactly one error was started through
/// `emitError` (a missing entry at `callLoc`) and `out` holds nothing of use.
bool assignToPogs(size_t numOperands,
                  llvm::function_ref<OperandSyntax(size_t)> operandAt,
                  llvm::SMLoc callLoc, PogListAttr pogs, bool isParamBinding,
                  PogAssignment &out, EmitErrorFn emitError);

/// One written operand.
/// Memory that the code of the operands after one operand may write before
/// the call starts, each with the index of the operand whose code writes it.
struct LaterWrites {
  llvm::SmallVector<std::pair<mlir::TypedAttr, size_t>, 2> origins;
  /// An operand whose code may write memory no origin names.
  std::optional<size_t> unknownWriter;

  bool empty() const { return origins.empty() && !unknownWriter; }
};

/// Where an operand that reads a place was complete, when later operands'
/// code may write memory: a read there sees what the operand saw.
struct OperandReadPoint {
  mlir::Block *block = nullptr;
  /// The last operation of the operand's code; null at the block's start.
  mlir::Operation *after = nullptr;
  std::shared_ptr<const LaterWrites> writes;

  explicit operator bool() const { return static_cast<bool>(writes); }
};

struct OperandValue {
  /// Null unless the style is `kKeyword`.
  mlir::StringAttr keyword;
  ASTExprAnd<AnyValue> value;
  ArgUnpackStyle unpackStyle;
  OperandReadPoint readPoint = {};
  /// The place a `^` gives up, once resolution has given the operand a
  /// temporary of its own for the value: the call's argument moves the
  /// value there. Null otherwise.
  mlir::Value givenUpPlace = {};
};

/// How `readAsWritten` ends for an operand that later operands change and
/// that is passed by reference: the caller reports the aliasing.
struct ChangedLater {
  size_t writer;
};

/// Notes where each written operand's code ends, so that an operand that
/// reads a place can still be read before later operands change it.
class OperandOrderTracker {
public:
  explicit OperandOrderTracker(IREmitter &emitter) : emitter(emitter) {}

  /// After a method call's receiver is emitted, before its first operand.
  void noteReceiver();
  /// After each operand is emitted, in order.
  void noteEmitted();
  /// Gives each operand that reads a place the memory later operands may
  /// write, after the last operand was noted; with `receiver`, noted before
  /// them, the receiver too, its writers counted among `operands`.
  void apply(llvm::MutableArrayRef<OperandValue> operands,
             OperandValue *receiver = nullptr) const;
  /// Reads now, where each operand was written, the places that later
  /// operands may write, as an owned value of each place's own type.
  mlir::LogicalResult
  readChangedPlaces(llvm::MutableArrayRef<OperandValue> operands) const;
  /// Reads now, where each operand was written, what a borrow of it would
  /// not keep: a value that fits a register, a getter's result, and a copy
  /// of a place that a later operand's code may write (an explicit copy
  /// where its type has only that). Other places stay borrowed. The index
  /// of the first operand whose type cannot be copied comes back with its
  /// writer; nothing is reported for it.
  mlir::FailureOr<std::optional<std::pair<size_t, ChangedLater>>>
  readBorrowedPlaces(llvm::MutableArrayRef<OperandValue> operands) const;

private:
  using Mark = std::pair<mlir::Block *, mlir::Operation *>;
  Mark getMark() const;

  IREmitter &emitter;
  llvm::SmallVector<Mark, 4> marks;
  std::optional<Mark> receiverMark;
};

/// Whether `convention` takes a copy or a borrow of an operand rather than
/// the place itself.
bool readsOperandValue(ArgConvention convention);

/// `operand` read where it was written, when later operands' code may
/// write what it reads and `convention` takes its value: a value that fits
/// a register is loaded there, and with `owned` the copy is made there.
/// The operand is updated; a `ChangedLater` comes back for a borrowed
/// place that would need a copy, unless `copyBorrowed` has the copy made
/// there when the type allows one.
mlir::FailureOr<std::optional<ChangedLater>>
readAsWritten(OperandValue &operand, bool owned, IREmitter &emitter,
              bool copyBorrowed = false);

/// Whether `operand` gives up a place with `^`: an owned value that is
/// still in the place it names.
bool givesUpPlace(const ASTExprAnd<AnyValue> &operand);

/// Moves the value `operand` gives up out of its place into a temporary
/// of its own, where the place ends. Null after a report.
MLValue moveGivenUpPlace(const ASTExprAnd<AnyValue> &operand,
                         ExprContext context, IREmitter &emitter);

/// Gives `operand`, which gives up a place with `^` to an argument that
/// borrows it, a temporary of its own for the value, so that what the call
/// hands back or keeps borrowing names the temporary, which lives as long
/// as that does. The value moves there when the argument is emitted
/// (`settleGivenUpPlace`): a resolution that only asks moves nothing.
mlir::LogicalResult giveUpPlaceToTemporary(OperandValue &operand,
                                           IREmitter &emitter);

/// Moves the value of the place `operand` gives up into the temporary
/// `giveUpPlaceToTemporary` gave it, once, where the place then ends.
/// Nothing for any other operand.
mlir::LogicalResult settleGivenUpPlace(OperandValue &operand,
                                       IREmitter &emitter);

/// The written operands of one call with the destination of its result,
/// which must have been emitted into before the record dies.
class CallOperands {
public:
  using PogAssignment = LIT::PogAssignment;

  /// Every value of `positional` becomes a positional operand. `expr` is
  /// the node the call is emitted for: the whole call expression of a
  /// written call.
  CallOperands(CallSyntax syntax, const ExprNode *expr, ExprDest &&dest,
               llvm::ArrayRef<ASTExprAnd<AnyValue>> positional = {});
  /// The source keeps an unspecified destination and no operands.
  CallOperands(CallOperands &&other) noexcept;
  CallOperands &operator=(CallOperands &&) = delete;

  /// The keyword is present exactly when `style` is `kKeyword`.
  void add(mlir::StringAttr keyword, ASTExprAnd<AnyValue> value,
           ArgUnpackStyle style);
  /// Puts the receiver first; once.
  void addSelf(ASTExprAnd<AnyValue> value);
  /// Takes the receiver `addSelf` put first out again.
  ASTExprAnd<AnyValue> removeSelf();
  /// Where the receiver that `addSelf` will put first was written, when
  /// later operands may change what it reads.
  void setSelfReadPoint(OperandReadPoint point) {
    selfReadPoint = std::move(point);
  }
  /// The first operand passed under `keyword` (never null), or null.
  const OperandValue *findKwArg(mlir::StringAttr keyword) const;

  CallSyntax getSyntax() const { return syntax; }
  void setSyntax(CallSyntax newSyntax) { syntax = newSyntax; }
  const ExprNode *getExpr() const { return expr; }
  llvm::SMLoc getExprLoc() const { return expr->getLoc(); }
  ExprDest &getDest() { return dest; }
  const ExprDest &getDest() const { return dest; }
  llvm::ArrayRef<OperandValue> getOperands() const { return operands; }
  llvm::MutableArrayRef<OperandValue> getOperands() { return operands; }
  size_t size() const { return operands.size(); }
  bool hasSelfOperand() const { return hasSelf; }

  /// `assignToPogs` over these operands, with a missing entry reported at
  /// the call.
  bool assignToPogs(PogListAttr pogs, bool isParamBinding, PogAssignment &out,
                    EmitErrorFn emitError) const;

private:
  CallSyntax syntax;
  const ExprNode *expr;
  // Declared before the operands, so that it dies after them.
  ExprDest dest;
  llvm::SmallVector<OperandValue, 4> operands;
  bool hasSelf = false;
  OperandReadPoint selfReadPoint;
};

/// "CallOperands{ 2 pos args, 1 kw args", the operands one per line, "}".
llvm::raw_ostream &operator<<(llvm::raw_ostream &os,
                              const CallOperands &operands);

/// The one error that trying a candidate may produce: reported when the
/// slot dies unless `discard` was set, or taken by a caller that keeps it.
/// `getDiag` hands out a callable bound to this object, which therefore
/// stays where it was made.
class OptionalDiag {
public:
  using DiagFn =
      llvm::function_ref<ZarnInflightDiag &(std::optional<llvm::SMLoc>)>;

  OptionalDiag(SharedState &state, llvm::SMLoc defaultLoc, bool discard);
  OptionalDiag(const OptionalDiag &) = delete;
  OptionalDiag &operator=(const OptionalDiag &) = delete;
  ~OptionalDiag();

  /// Each call starts a fresh error with an empty message at the given
  /// location, or at the default one, dropping any held before.
  DiagFn getDiag() { return starter; }
  bool hasErrorEmitted() const { return diag.has_value(); }
  /// The held error, which this slot then no longer holds.
  std::optional<ZarnInflightDiag> takeDiag();
  /// The error held is a refuted constraint of a candidate whose arguments
  /// fit: a better reason than an argument that does not.
  void markRefutedConstraint() { refutedConstraint = true; }
  bool hasRefutedConstraint() const { return refutedConstraint; }

private:
  struct Starter {
    ZarnInflightDiag &operator()(std::optional<llvm::SMLoc> loc) const;
    OptionalDiag &owner;
  };

  SharedState &state;
  llvm::SMLoc defaultLoc;
  bool discard;
  bool refutedConstraint = false;
  std::optional<ZarnInflightDiag> diag;
  Starter starter{*this};
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_CALLOPERANDS_H
