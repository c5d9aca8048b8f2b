//===- ArgumentEmission.cpp - The argument values of a call ---------------===//
//
// The written operands of a call assigned to the callee's arguments and
// converted for each convention, then turned into the IR values the call
// operation takes: registers, references, temporaries, result and error
// slots, variadic storage and write-backs.
//
//===----------------------------------------------------------------------===//

#include "Overloads/UncheckedCallEmission.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The enumerator's numeric value picks a bit of the mask, so the answer depends on the numbering
// of ArgConvention. 0x33A is 11 0011 1010 in binary, which answers true for the values 1, 3, 4, 5,
// 8 and 9. Renumbering or inserting an enumerator changes the result without any compile error, so
// the mask has to be updated along with the enum.
bool Q::BROX::LIT::isMemoryConvention(ArgConvention convention) {
  return (0x33Au >> static_cast<unsigned>(convention)) & 1u;
}

// Defined by exclusion: everything but `read` and `owned` counts, result and error slots included.
// A convention added to the enum is therefore an address convention until it is named here.
bool Q::BROX::LIT::isAddressConvention(ArgConvention convention) {
  return convention != ArgConvention::read &&
         convention != ArgConvention::owned;
}

// Slots that the call fills rather than reads. No written operand is assigned to them, so
// emitArgValues records an empty value for them, and the alias check on the destination leaves
// them out.
bool Q::BROX::LIT::isResultSlotConvention(ArgConvention convention) {
  return convention == ArgConvention::byref_result ||
         convention == ArgConvention::byref_error;
}

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"

#include <deque>

//===----------------------------------------------------------------------===//
// Argument emission
//===----------------------------------------------------------------------===//

/// The constructor call of a `VariadicList` or `VariadicPack` over `raw`.
static CValue emitVariadicCtor(ASTType type, CValue raw, const ExprNode *node,
                               IREmitter &emitter) {
  ASTExprAnd<AnyValue> operand{raw, node};
  // `raw` is the sole operand, and the result goes to a fresh destination, so the wrapper never
  // lands in the destination of the surrounding call.
  return emitter.emitConstructorCall(
      type, CallOperands(CallSyntax::kTypeCall, node, ExprDest(EC_CallArgument),
                         {operand}));
}

// Works in two steps: assignToPogs maps written operands to callee arguments, then the loop
// converts one argument after another. On success `result.values` holds exactly one entry per
// callee argument, in the callee's order, because each path through the loop appends one entry or
// returns failure. After a failure the list may be partly filled and must not be used.
mlir::LogicalResult CallEmitter::emitArgValues(CallOperands &operands,
                                               ArgValues &result) {
  FuncType fnType = getCalleeType();
  PogListAttr pogs = fnType.getArgListAttrs();
  SharedState &state = emitter.getSharedState();
  PogAssignment assignment;
  {
    // At most one assignment error, reported when this scope ends.
    OptionalDiag report(state, callExpr->getLoc(), /*discard=*/false);
    // Creates the diagnostic on first use and hands back the same one afterwards. The inner scope
    // matters: the report is issued before any operand is converted, so it precedes errors from
    // the conversion.
    auto emitError = [&](llvm::SMLoc at) -> ZarnInflightDiag & {
      return report.getDiag()(at);
    };
    if (!operands.assignToPogs(pogs, /*isParamBinding=*/false, assignment,
                               emitError))
      return mlir::failure();
  }

  llvm::ArrayRef<mlir::Type> argTypes = fnType.getArguments();
  llvm::ArrayRef<ArgConvention> conventions = fnType.getArgConventions();
  assert(argTypes.size() == conventions.size() &&
         argTypes.size() == pogs.getPogs().size() &&
         assignment.slots.size() == argTypes.size() &&
         "one type, convention and entry per argument");
  result.values.clear();
  result.values.reserve(argTypes.size());
  // Clearing before resizing drops bits left from an earlier use of `result`; resizing alone would
  // keep them.
  result.fromDefault.clear();
  result.fromDefault.resize(argTypes.size());
  llvm::MutableArrayRef<OperandValue> written = operands.getOperands();
  mlir::MLIRContext *context = state.getContext();
  // The helpers below read these members to name operands in diagnostics and to find operands that
  // share a place. `assignment` is the address of a local, so the scope exit has to reset it on
  // each return path, early failures included. The place cache is dropped there as well, since it
  // describes the operands of this one call.
  this->assignment = &assignment;
  writtenOperands = written;
  receiverWritten = operands.hasSelfOperand();
  auto forget = llvm::scope_exit([&] {
    this->assignment = nullptr;
    writtenOperands = {};
    receiverWritten = false;
    operandPlaces.reset();
  });

  // Conversion follows the callee's argument order, not the order in which the operands were
  // written. With slots {1, 0, kUseDefault}, argument 0 converts the second written operand,
  // argument 1 the first, and argument 2 its default value. This difference is why
  // emitWrittenArgVal has to consider changes made by operands written later.
  for (unsigned i = 0, e = argTypes.size(); i != e; ++i) {
    mlir::Type type = argTypes[i];
    ArgConvention convention = conventions[i];
    int64_t slot = assignment.slots[i];
    if (slot >= 0) {
      // Taken by reference on purpose: emitWrittenArgVal clears `givenUpPlace` once it has settled
      // it, and that change has to reach the shared operand list.
      OperandValue &operand = written[slot];
      AnyValue value = emitWrittenArgVal(operand, i, convention, type, 0);
      if (!value)
        return mlir::failure();
      result.values.push_back({value, operand.value.expr});
      continue;
    }
    if (slot == PogAssignment::kNoOperand) {
      assert(isResultSlotConvention(convention) &&
             "only a result slot goes without operand");
      // The empty value is a marker, not an error. emitLValueArgument recognizes it later and
      // picks the call's destination or a temporary for the result.
      result.values.push_back({AnyValue(), callExpr});
      continue;
    }
    if (slot == PogAssignment::kUseDefault) {
      mlir::TypedAttr defaultValue = pogs.getPogs()[i].getDefaultValue();
      assert(defaultValue && "a defaulted argument has a default value");
      // A default has no written operand, so it skips emitWrittenArgVal and its checks on given-up
      // places and later changes. The call expression stands in as its source node, and the bit
      // set below keeps it distinguishable from a written argument.
      AnyValue value = emitOneArgVal({PValue(defaultValue), callExpr}, i,
                                     convention, type, 0);
      if (!value)
        return mlir::failure();
      result.fromDefault.set(i);
      result.values.push_back({value, callExpr});
      continue;
    }
    assert(slot == PogAssignment::kVariadic && "an unknown slot sentinel");

    if (fnType.isKwVarArg(i)) {
      // A lone `**` operand is already a whole dictionary and is passed on as the argument. In the
      // other cases a dictionary is built here, one insertion per collected keyword; with no
      // keywords the loop below does nothing and an empty dictionary is passed.
      llvm::ArrayRef<size_t> collected = assignment.keywordVariadic;
      if (collected.size() == 1 && written[collected.front()].unpackStyle ==
                                       ArgUnpackStyle::kKeywordUnpack) {
        OperandValue &operand = written[collected.front()];
        AnyValue value = emitWrittenArgVal(operand, i, convention, type, 0);
        if (!value)
          return mlir::failure();
        result.values.push_back({value, operand.value.expr});
        continue;
      }
      ASTType dictType = llvm::cast<RefType>(type).getElementType();
      CValue dict = emitter.emitConstructorCall(
          dictType, CallOperands(CallSyntax::kTypeCall, callExpr,
                                 ExprDest(EC_KwargsDict)));
      // The dictionary needs an address before the insertions, because `_insert` changes it in
      // place. The same memory is then used in two roles: as an l-value receiver for each
      // insertion, and at the end as the owned value that becomes the argument.
      MRValue dictMemory =
          emitter.emitMRValue({dict, callExpr}, EC_CallArgument);
      if (!dictMemory)
        return mlir::failure();
      for (size_t index : collected) {
        const OperandValue &operand = written[index];
        assert(operand.keyword && "a collected keyword operand has a keyword");
        // The key has no expression of its own in the call, so a synthetic node at the operand's
        // location carries it. Errors about the key then point at the keyword's operand instead of
        // the whole call.
        SyntheticNode keyNode(operand.value.expr->getLoc(), AnyValue());
        ExprDest keyDest(EC_KwargsDict);
        AnyValue key = StringLiteralNode::emitCtorCall(
            operand.keyword.getValue(), &keyNode, keyDest, emitter);
        if (!key)
          return mlir::failure();
        // Receiver, key and value, in the order the method takes them. For `f(a=1, b=2)` the loop
        // inserts "a" with 1 and then "b" with 2.
        ASTExprAnd<AnyValue> insertOperands[] = {
            {MLValue(dictMemory.get()), callExpr},
            {key, operand.value.expr},
            operand.value};
        CValue inserted = emitter.emitNamedMethodCall(
            "_insert", CallOperands(CallSyntax::kMethodCall, callExpr,
                                    ExprDest(EC_KwargsDict), insertOperands));
        if (!inserted)
          return mlir::failure();
      }
      result.values.push_back({dictMemory, callExpr});
      continue;
    }

    if (!assignment.positionalVariadic.empty()) {
      // The operands are copied, so addresses inside `collected` differ from those in `written`.
      // findWrittenOperand therefore falls back to comparing expressions when a diagnostic has to
      // name one of them.
      llvm::SmallVector<OperandValue, 6> collected;
      for (size_t index : assignment.positionalVariadic)
        collected.push_back(written[index]);
      if (mlir::failed(emitRemainingPosOperands(i, collected, convention, type,
                                                result.values)))
        return mlir::failure();
      continue;
    }

    // Reached by a positional variadic or pack that collected nothing. The wrapper object is still
    // constructed, over constants, so the callee gets a valid argument of length zero and no
    // storage is emitted.
    ASTType variadic = RefType::stripRefConvention(type, convention);
    CValue raw;
    if (fnType.isPosVarArg(i)) {
      // An empty list still needs a typed pointer: the constant 0, typed as a reference to an
      // array of zero elements. Its origin is a union with no members, since it refers to no
      // variable of the caller.
      mlir::Type elementRef =
          variadic.getVariadicListInfo().getElementRefType();
      auto emptyArray = POP::ArrayType::get(0, elementRef);
      mlir::TypedAttr noOrigin =
          OriginUnionAttr::get({}, OriginType::get(context, false));
      raw = PValue(
          Q::PointerAttr::get(0, RefType::get(emptyArray, noOrigin, 0u)));
    } else {
      assert(fnType.isPack(i) && "a variadic is positional, keyword or pack");
      auto packType =
          llvm::cast<RefPackType>(variadic.getVariadicPackInfo(state));
      raw = PValue(RefPackAttr::get({}, packType));
    }
    CValue value = emitVariadicCtor(variadic, raw, callExpr, emitter);
    if (!value)
      return mlir::failure();
    result.values.push_back({value, callExpr});
  }
  return mlir::success();
}

/// The argument that operand `operand` was assigned to, or none.
static std::optional<unsigned> getArgOfOperand(const PogAssignment &assignment,
                                               FuncType fnType,
                                               size_t operand) {
  // Reverse lookup of the assignment. With slots {0, kVariadic} and positionalVariadic {1, 2},
  // operand 0 belongs to argument 0, and operands 1 and 2 both belong to argument 1. An operand
  // found in neither place yields no argument, which callers have to handle.
  for (auto [index, slot] : llvm::enumerate(assignment.slots)) {
    if (slot == static_cast<int64_t>(operand))
      return index;
    if (slot != PogAssignment::kVariadic)
      continue;
    llvm::ArrayRef<size_t> collected = fnType.isKwVarArg(index)
                                           ? assignment.keywordVariadic
                                           : assignment.positionalVariadic;
    if (llvm::is_contained(collected, operand))
      return index;
  }
  return std::nullopt;
}

static bool isVariadicArg(FuncType fnType, unsigned arg) {
  return fnType.isPosVarArg(arg) || fnType.isKwVarArg(arg) ||
         fnType.isPack(arg);
}

// Returns the index of `operand` in the written list. Identity is tried by address first and by
// source expression second; an operand without an expression can match by address alone.
std::optional<size_t>
CallEmitter::findWrittenOperand(const OperandValue &operand) const {
  // A variadic's operands are copies of the written ones.
  for (auto [index, written] : llvm::enumerate(writtenOperands))
    if (&written == &operand ||
        (operand.value.expr && written.value.expr == operand.value.expr))
      return index;
  return std::nullopt;
}

// Turns a zero-based operand index into wording for a diagnostic. Index 2 reads "argument 3" in a
// plain call but "argument 2" in a method call, where index 0 is the receiver and already shifts
// the rest by one.
std::string CallEmitter::describeWrittenOperand(size_t operand) const {
  // A method call's receiver is written before the arguments, which users
  // count from 1 after it.
  if (receiverWritten && operand == 0)
    return "the receiver";
  return "argument " + std::to_string(operand + (receiverWritten ? 0 : 1));
}

// Converts a writer index, counted over the arguments alone, into an index of `writtenOperands`.
// In a method call writer 0 is operand 1; without a receiver the two numberings agree.
size_t CallEmitter::getWriterOperand(size_t writer) const {
  // The order of the written arguments was taken before the receiver was
  // put in front of them.
  return writer + (receiverWritten ? 1 : 0);
}

// True for an owned value in memory whose source, parentheses removed, is a `^` transfer, so
// `(x^)` counts like `x^`. An owned temporary returned by a call is not a given-up place, as no
// variable is ended by using it.
bool Q::BROX::LIT::givesUpPlace(const ASTExprAnd<AnyValue> &operand) {
  return operand.ir.getIfMRValue() && operand.expr &&
         operand.expr->getWithoutParens()->getKind() == ExprNode::kTransfer;
}

/// A temporary to hold the value that `operand` gives up.
static VarDeclOp emitGivenUpTemporary(const ASTExprAnd<AnyValue> &operand,
                                      IREmitter &emitter) {
  // The variable gets the value's own type, not the type the argument wants, so filling it is a
  // plain move and any conversion happens later from the temporary.
  return emitter.emitVarDecl(
      "anonymous*", CValue(operand.ir.getIfMRValue()).getRValueType(),
      operand.expr->getLocation(emitter), VarDeclKind::synth);
}

/// Moves the value `operand` gives up out of its place into `temp`.
static mlir::LogicalResult moveGivenUpValue(const ASTExprAnd<AnyValue> &operand,
                                            mlir::Value temp,
                                            ExprContext context,
                                            IREmitter &emitter) {
  // Emits the value directly into `temp`. If that fails while the destination is still unused, it
  // has to be given up explicitly below, so that no pending destination is left behind.
  ExprDest tempDest(LValue(MLValue(temp)), context);
  if (emitter.emitRValue(operand, tempDest))
    return mlir::success();
  if (tempDest.isSpecified())
    tempDest.resetForError(emitter);
  return mlir::failure();
}

// Creates the temporary and moves the value in one go, so the place ends at the current insertion
// point. A null result means the variable or the move could not be emitted. giveUpPlaceToTemporary
// followed by settleGivenUpPlace is the form that delays the move.
MLValue Q::BROX::LIT::moveGivenUpPlace(const ASTExprAnd<AnyValue> &operand,
                                       ExprContext context,
                                       IREmitter &emitter) {
  assert(givesUpPlace(operand) && emitter.hasBuilder() &&
         "only a place given up in built code moves");
  VarDeclOp temp = emitGivenUpTemporary(operand, emitter);
  if (!temp || mlir::failed(moveGivenUpValue(operand, temp.getResult(), context,
                                             emitter)))
    return {};
  return MLValue(temp.getResult());
}

// First half of a delayed move. The operand is made to refer to a new temporary, while the
// original place is remembered in `givenUpPlace`. The temporary holds no value until
// settleGivenUpPlace runs, so nothing may read it in between. If the variable cannot be created,
// the operand is left as it was.
mlir::LogicalResult Q::BROX::LIT::giveUpPlaceToTemporary(OperandValue &operand,
                                                         IREmitter &emitter) {
  assert(givesUpPlace(operand.value) && emitter.hasBuilder() &&
         "only a place given up in built code gets a temporary");
  VarDeclOp temp = emitGivenUpTemporary(operand.value, emitter);
  if (!temp)
    return mlir::failure();
  // The place has to be saved before the next line overwrites `ir`, which is what refers to it.
  operand.givenUpPlace = operand.value.ir.getMValueReference();
  operand.value.ir = AnyValue(MBValue(temp.getResult()));
  return mlir::success();
}

// Second half of the delayed move. An operand with nothing pending succeeds at once, so calling
// this again does no harm. It relies on `operand.value.ir` still naming the temporary made by
// giveUpPlaceToTemporary, since that reference is the target of the move.
mlir::LogicalResult Q::BROX::LIT::settleGivenUpPlace(OperandValue &operand,
                                                     IREmitter &emitter) {
  mlir::Value place = operand.givenUpPlace;
  if (!place)
    return mlir::success();
  // Cleared before the move is emitted, so even a failed move is not attempted a second time.
  operand.givenUpPlace = {};
  return moveGivenUpValue({AnyValue(MRValue(place)), operand.value.expr},
                          operand.value.ir.getMValueReference(),
                          EC_CallArgument, emitter);
}

// Entry point for operands the user wrote; defaults go straight to emitOneArgVal. It completes a
// delayed move, makes sure a value is read as it was when written, and then converts. An empty
// result means the argument failed and the whole call has to be abandoned. `elementIndex` selects
// the element type when the argument is a pack and has no effect otherwise.
AnyValue CallEmitter::emitWrittenArgVal(OperandValue &operand,
                                        unsigned argIndex,
                                        ArgConvention convention,
                                        mlir::Type argType,
                                        size_t elementIndex) {
  FuncType fnType = getCalleeType();
  // For a list or pack, `convention` describes how the wrapper object is passed. Whether the
  // operand itself is read or consumed depends on the convention of the elements, so that one is
  // used for the check below.
  ArgConvention passed = convention;
  if (fnType.isPosVarArg(argIndex) || fnType.isPack(argIndex))
    passed = fnType.getVariadicConvention(argIndex);
  // The place given up ends here, as the value moves into the temporary
  // the argument borrows, unless the call would read it too.
  if (operand.givenUpPlace &&
      (refuseOperandReaching(
           {AnyValue(MRValue(operand.givenUpPlace)), operand.value.expr}) ||
       mlir::failed(settleGivenUpPlace(operand, emitter))))
    return {};
  // An operand with a read point may be converted after a later operand has already run.
  // Conventions that read the value need the earlier state, while those that pass the place itself
  // do not take this path.
  if (operand.readPoint && readsOperandValue(passed)) {
    bool owned = passed == ArgConvention::owned ||
                 passed == ArgConvention::owned_in_mem ||
                 passed == ArgConvention::deinit_mem;
    // There are three outcomes: failure, success without a record, and success with a record of
    // the later operand that changes the value. The last one is turned into the diagnostic below;
    // the middle one continues with the normal conversion.
    mlir::FailureOr<std::optional<ChangedLater>> read =
        readAsWritten(operand, owned, emitter);
    if (mlir::failed(read))
      return {};
    if (*read) {
      SharedState &state = emitter.getSharedState();
      ZarnInflightDiag diag =
          state.emitError(callExpr->getLoc(), "aliasing values passed ");
      size_t writer = getWriterOperand((*read)->writer);
      std::optional<unsigned> writerArg;
      // `assignment` is set only while emitArgValues runs, hence the test. Without it the message
      // falls back to describing operands by position.
      if (assignment)
        writerArg = getArgOfOperand(*assignment, fnType, writer);
      std::optional<size_t> readAt = findWrittenOperand(operand);
      // The comparison is false when no written operand was found, so an unknown operand is never
      // called the receiver.
      bool isReceiver = receiverWritten && readAt == 0;
      llvm::StringRef receiverNoun =
          llvm::isa<SubscriptNode>(callExpr) ? "subscripted value" : "receiver";
      // Two operands collected by one variadic parameter, or by parameters
      // of one name, are told apart by where they stand in the call.
      if (isReceiver) {
        diag << "immutably as the " << receiverNoun
             << " and changed by a later ";
        if (writerArg && !isVariadicArg(fnType, *writerArg))
          diag << "argument '" << fnType.getArgName(*writerArg) << "'";
        else
          diag << describeWrittenOperand(writer);
      } else if (writerArg && !isVariadicArg(fnType, argIndex) &&
                 !isVariadicArg(fnType, *writerArg) &&
                 fnType.getArgName(argIndex) != fnType.getArgName(*writerArg)) {
        // Parameter names are used only when both operands go to ordinary parameters with
        // different names. If either is collected by a variadic, the name would not single out an
        // operand, so the next branch counts positions instead, as in "argument 1 and changed by a
        // later argument 3".
        diag << "immutably to '" << fnType.getArgName(argIndex)
             << "' argument and changed by a later argument '"
             << fnType.getArgName(*writerArg) << "'";
      } else if (readAt) {
        diag << "immutably as " << describeWrittenOperand(*readAt)
             << " and changed by a later " << describeWrittenOperand(writer);
      } else {
        diag << "immutably to '" << fnType.getArgName(argIndex)
             << "' argument and changed by a later argument";
      }
      diag << " before the call; copy the "
           << (isReceiver ? receiverNoun : "first one")
           << " into a variable before the call";
      if (operand.value.expr)
        diag << operand.value.expr->getRange();
      if (writer < writtenOperands.size())
        if (const ExprNode *writerExpr = writtenOperands[writer].value.expr)
          diag << writerExpr->getRange();
      return {};
    }
  }
  return emitOneArgVal(operand.value, argIndex, convention, argType,
                       elementIndex);
}

/// Whether `operand` is a place given up with `^` in built code.
static bool isTransferredPlace(const ASTExprAnd<AnyValue> &operand,
                               IREmitter &emitter) {
  return emitter.hasBuilder() && givesUpPlace(operand);
}

// Looks for another written operand that names the same memory as `transferred`, and returns its
// expression or null. Each place is split into a root variable and a path of fields; two places
// overlap when one path is a prefix of the other.
const ExprNode *
CallEmitter::findOperandReaching(const ASTExprAnd<AnyValue> &transferred) {
  // The places the operands pass, by variable, found once per call.
  if (!operandPlaces) {
    operandPlaces.emplace();
    for (const OperandValue &operand : writtenOperands) {
      const AnyValue &value = operand.value.ir;
      // Values in registers and compile-time memory have no variable in the emitted code that a
      // transfer could end, so they are not recorded.
      if (!value.isMValue() || value.getIfPMBValue() || value.getIfPMRValue())
        continue;
      OperandPlace place{operand.value.expr, {}};
      mlir::Value root = OriginTrackable::stripFieldAccesses(
          value.getMValueReference(), place.path);
      (*operandPlaces)[root].push_back(std::move(place));
    }
  }
  llvm::SmallVector<mlir::Attribute, 2> path;
  mlir::Value root = OriginTrackable::stripFieldAccesses(
      transferred.ir.getMValueReference(), path);
  auto found = operandPlaces->find(root);
  if (found == operandPlaces->end())
    return nullptr;
  for (const OperandPlace &other : found->second) {
    // The transferred operand is in the list too and would always match itself; its expression
    // identifies it.
    if (other.expr == transferred.expr)
      continue;
    // Comparing over the shorter path finds overlap in both directions. `a.b` against `a` compares
    // zero fields and matches, as does `a.b` against `a.b.c` over one field. `a.b` against `a.c`
    // differs in the first field and does not.
    size_t common = std::min(path.size(), other.path.size());
    if (llvm::equal(llvm::ArrayRef(path).take_front(common),
                    llvm::ArrayRef(other.path).take_front(common)))
      return other.expr;
  }
  return nullptr;
}

// Returns true when an error was reported, and the caller then has to stop emitting this argument.
// The message quotes the source text of both operands and is placed at the one that still reads
// the value, not at the `^`.
bool CallEmitter::refuseOperandReaching(
    const ASTExprAnd<AnyValue> &transferred) {
  const ExprNode *reader = findOperandReaching(transferred);
  if (!reader)
    return false;
  SharedState &state = emitter.getSharedState();
  llvm::StringRef given = getWrittenText(state, transferred.expr);
  llvm::StringRef read = getWrittenText(state, reader);
  state.emitError(reader->getRange().getStart(), "'")
      << given << "' gives up the value that '" << read
      << "' passes to the same call; remove the '^' or pass a copy"
      << reader->getRange() << transferred.expr->getRange();
  return true;
}

// Operands that are not given-up places come back unchanged. Otherwise the value is moved to a
// temporary, or, with `keptInPlace`, left where it is and scheduled to end after the call. On
// failure the returned value is empty but the expression is kept for later diagnostics.
ASTExprAnd<AnyValue>
CallEmitter::takeTransferredPlace(ASTExprAnd<AnyValue> operand,
                                  bool keptInPlace) {
  if (!isTransferredPlace(operand, emitter))
    return operand;
  if (keptInPlace) {
    // The argument's type already names the place's origin, which a
    // temporary would not match: the place ends right after the call.
    const auto *transfer =
        llvm::cast<UnaryOpNode>(operand.expr->getWithoutParens());
    // A place that stays alive through the call could be read through another operand as well, so
    // this check has to pass before the place is scheduled to end.
    if (refuseOperandReaching(operand))
      return {AnyValue(), operand.expr};
    endedAfterCall.push_back({operand.ir.getMValueReference(),
                              emitter.getSharedState().translateLocation(
                                  transfer->subExpr->getRange().getStart())});
    return operand;
  }
  MLValue temp = moveGivenUpPlace(operand, EC_CallArgument, emitter);
  if (!temp)
    return {AnyValue(), operand.expr};
  return {AnyValue(MRValue(temp.get())), operand.expr};
}

// Converts one operand to the kind of value its convention asks for. The result is still a parser
// value; emitPreemittedArgumentAsDynamicValue turns it into the register or reference the call
// operation takes. Splitting the work this way lets code without a builder use the same conversion
// for compile-time values.
AnyValue CallEmitter::emitOneArgVal(ASTExprAnd<AnyValue> operand,
                                    unsigned argIndex, ArgConvention convention,
                                    mlir::Type argType, size_t elementIndex) {
  FuncType fnType = getCalleeType();
  SharedState &state = emitter.getSharedState();
  bool keptInPlace = fnType.isPosVarArg(argIndex) || fnType.isPack(argIndex);
  if (fnType.isPosVarArg(argIndex)) {
    // For a variadic, the type and convention of the wrapper are replaced by those of one element,
    // so the switch below treats the operand like an ordinary argument of that element type.
    ASTType list = RefType::stripRefConvention(argType, convention);
    argType = list.getVariadicListInfo().getElementRefType();
    convention = fnType.getVariadicConvention(argIndex);
  } else if (fnType.isPack(argIndex)) {
    ASTType pack = RefType::stripRefConvention(argType, convention);
    auto packType = llvm::cast<RefPackType>(pack.getVariadicPackInfo(state));
    ParamListAttr elements = packType.getVariadicIfResolved();
    assert(elements && elementIndex < elements.getValues().size() &&
           "the elements of a pack passed one by one are known");
    // Elements of a pack can each have their own type. For a pack over {A, B}, `elementIndex` 1
    // makes `argType` a reference to B.
    argType = packType.getElementRefTypeFor(
        ASTType(elements.getValues()[elementIndex]).getMlirType());
    convention = fnType.getVariadicConvention(argIndex);
  }

  auto elementOf = [](mlir::Type type) {
    return ASTType(llvm::cast<RefType>(type).getElementType());
  };
  switch (convention) {
  case ArgConvention::read:
    // `read` takes its value in a register, so `argType` is the value type itself. The memory
    // conventions get a reference type, and the conversion has to aim at what it points to, hence
    // `elementOf` in those cases.
    return emitter.emitBValue(takeTransferredPlace(operand, keptInPlace),
                              EC_CallArgument, argType);
  case ArgConvention::read_mem:
    return emitter.emitBValue(takeTransferredPlace(operand, keptInPlace),
                              EC_CallArgument, elementOf(argType));
  // The parser's own signatures pass owned values in memory; a raw
  // function type may still take one in a register.
  case ArgConvention::owned:
    // Owned conventions do not go through takeTransferredPlace. They consume the value anyway, and
    // emitRValue moves it out of its place directly, without an extra temporary.
    return emitter.emitRValue(operand, EC_CallArgument, argType);
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return emitter.emitRValue(operand, EC_CallArgument, elementOf(argType));
  case ArgConvention::ref:
  case ArgConvention::mutref: {
    // Without a builder no operation can produce a reference, so compile-time constants and
    // compile-time memory pass through as they are. emitRemainingPosOperands accepts both forms
    // when it builds its attributes.
    if (!emitter.hasBuilder()) {
      if (PValue constant = operand.ir.getIfPValue())
        return constant;
      if (PMBValue memory = operand.ir.getIfPMBValue())
        return memory;
    }
    // Resolution moves a place given up here into a temporary of its own,
    // which the call's origins then name.
    operand = takeTransferredPlace(operand, /*keptInPlace=*/false);
    // An empty value here means that moving the place failed, and emitRefValue has to be kept from
    // seeing it.
    if (!operand.ir)
      return {};
    mlir::Value ref = emitter.emitRefValue(operand, EC_RefArgument);
    if (!ref)
      return {};
    auto expected = llvm::cast<RefType>(argType);
    // Mutability is dropped only when the callee expects a reference known to be immutable. The
    // opposite direction is not converted here. The rebind that follows covers differences in the
    // type that remain.
    if (!llvm::cast<RefType>(ref.getType()).isMutableKnown(false) &&
        expected.isMutableKnown(false))
      ref = RefImmutOp::create(emitter.getBuilder(),
                               operand.expr->getLocation(emitter), ref);
    ref = emitter.emitRebindOpIfNeeded(ref, expected, operand.expr->getLoc());
    return CValue::getMValueForRef(ref);
  }
  case ArgConvention::mut:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error: {
    // The place is kept in its original form, even if it cannot be passed by reference.
    // emitLValueArgument decides later whether it goes in directly or needs a temporary that is
    // written back.
    if (operand.ir.getIfLValue())
      return operand.ir;
    // Resolution passes places only; anything else is reported as a value
    // that cannot be written.
    ExprDest place(EC_CallArgument);
    return emitter.emitLValue(operand, place);
  }
  }
  llvm_unreachable("an unknown argument convention");
}

// Packs the operands of one positional variadic into a single wrapper value and appends exactly
// one entry to `out`. A `*` operand forwards an existing list or pack. Otherwise the elements are
// converted first and then gathered, by emitted operations when there is a builder and as
// attributes when there is none.
mlir::LogicalResult CallEmitter::emitRemainingPosOperands(
    unsigned argIndex, llvm::SmallVectorImpl<OperandValue> &operands,
    ArgConvention convention, mlir::Type argType,
    llvm::SmallVectorImpl<ASTExprAnd<AnyValue>> &out) {
  assert(!operands.empty() && "a variadic packs at least one operand here");
  FuncType fnType = getCalleeType();
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  bool isPositional = fnType.isPosVarArg(argIndex);

  if (operands.front().unpackStyle == ArgUnpackStyle::kPositionalUnpack) {
    assert(operands.size() == 1 && "a '*' unpack is the only operand");
    ASTExprAnd<AnyValue> operand = operands.front().value;
    auto expectedRef = llvm::cast<RefType>(argType);
    // A forwarded list needs no change to its elements; the whole object is converted to the
    // expected list type, owned or borrowed according to how the wrapper itself is passed.
    if (isPositional) {
      ASTType element = expectedRef.getElementType();
      CValue value =
          convention == ArgConvention::owned_in_mem
              ? CValue(emitter.emitMRValue(operand, EC_CallArgument, element))
              : CValue(emitter.emitMBValue(operand, EC_CallArgument, element));
      if (!value)
        return mlir::failure();
      out.push_back({value, operand.expr});
      return mlir::success();
    }
    // Remembered up front because the reference made next does not say whether the pack was owned.
    // The end of this branch uses it to return an owned value again.
    bool wasRValue = static_cast<bool>(operand.ir.getIfRValue());
    mlir::Value ref = emitter.emitRefValue(operand, EC_RefArgument);
    if (!ref)
      return mlir::failure();
    auto actualRef = llvm::cast<RefType>(ref.getType());
    ASTType actualPack = actualRef.getElementType();
    ASTType expectedPack = expectedRef.getElementType();
    llvm::ArrayRef<mlir::TypedAttr> actualBindings =
        actualPack.getParamBindings();
    // The new type starts from the expected bindings, and the first three are replaced, so the
    // pack keeps the origin of the value that is forwarded while the rest follows the callee.
    llvm::SmallVector<mlir::TypedAttr, 7> bindings(
        expectedPack.getParamBindings());
    assert(actualBindings.size() > 2 && bindings.size() > 2 &&
           "a pack binds its mutability, origin and library origin first");
    mlir::TypedAttr expectedOrigin = bindings[1];
    // The actual origin is cast to the mutability of the expected one. The mutability flag and the
    // library origin below are derived from the same expected type and cast origin, so the three
    // bindings agree with each other; changing one requires changing the others.
    mlir::TypedAttr castOrigin =
        OriginMutCastAttr::get(actualBindings[1], expectedOrigin.getType());
    auto originType = llvm::cast<OriginType>(expectedOrigin.getType());
    SyntheticNode internals(callExpr->getLoc(), AnyValue());
    CValue mutability =
        emitter.emitBool({PValue(originType.getIsMutable()), &internals},
                         EC_VariadicPackArgument);
    PValue mutabilityValue = mutability.getIfPValue();
    PValue libraryOrigin = emitter.getStdlibOriginOf(castOrigin, loc);
    if (!mutabilityValue || !libraryOrigin)
      return mlir::failure();
    bindings[0] = mutabilityValue.get();
    bindings[1] = castOrigin;
    bindings[2] = libraryOrigin.get();
    ASTDecl *packDecl = expectedPack.getDecl(state);
    auto structDecl =
        packDecl ? packDecl->getOpAs<StructDeclOp>() : StructDeclOp();
    assert(structDecl && "a variadic pack is a struct");
    mlir::Type boundPack = structDecl.bindReference(bindings);
    ref = emitter.emitRebindOpIfNeeded(ref, actualRef.getWithElement(boundPack),
                                       operand.expr->getLoc());
    if (!ref)
      return mlir::failure();
    // Ownership is handed on only if the operand was owned and its reference is known to be
    // mutable. In other cases the value kind follows from the reference type.
    CValue value = wasRValue && actualRef.isMutableKnown(true)
                       ? CValue(MRValue(ref))
                       : CValue::getMValueForRef(ref);
    out.push_back({value, operand.expr});
    return mlir::success();
  }

  llvm::SmallVector<AnyValue, 6> elements;
  elements.reserve(operands.size());
  for (auto [index, operand] : llvm::enumerate(operands)) {
    AnyValue element =
        emitWrittenArgVal(operand, argIndex, convention, argType, index);
    if (!element)
      return mlir::failure();
    elements.push_back(element);
  }
  ASTType variadic = RefType::stripRefConvention(argType, convention);
  ArgConvention elementConvention = fnType.getVariadicConvention(argIndex);
  assert(isAddressConvention(elementConvention) &&
         "variadics always passed in memory");
  RefPackType packType;
  mlir::Type elementRefType;
  if (isPositional)
    elementRefType = variadic.getVariadicListInfo().getElementRefType();
  else
    packType = llvm::cast<RefPackType>(variadic.getVariadicPackInfo(state));
  int64_t count = elements.size();

  CValue raw;
  if (emitter.hasBuilder()) {
    // An array or pack has one origin for all its elements, while the operands usually come from
    // different variables. Every reference is therefore rebound to this common origin before being
    // gathered.
    mlir::TypedAttr commonOrigin = isPositional
                                       ? variadic.getVariadicListInfo().origin
                                       : packType.getOrigin();
    llvm::SmallVector<mlir::Value, 6> refs;
    refs.reserve(elements.size());
    for (auto [index, element] : llvm::enumerate(elements)) {
      mlir::Type elementType =
          isPositional
              ? elementRefType
              : mlir::Type(packType.getElementRefTypeFor(
                    ASTType(packType.getVariadicIfResolved().getValues()[index])
                        .getMlirType()));
      // The empty list of earlier arguments is enough here: it is consulted only for a result slot
      // without a value, and all elements were checked to be non-empty above.
      mlir::Value ref = emitPreemittedArgumentAsDynamicValue(
          {element, operands[index].value.expr}, false, elementConvention,
          elementType, {});
      if (!ref)
        return mlir::failure();
      auto refType = llvm::cast<RefType>(ref.getType());
      if (refType.getOrigin() != commonOrigin)
        ref = emitter.emitRebindOpIfNeeded(
            ref, refType.getWithOrigin(commonOrigin), callExpr->getLoc());
      if (!ref)
        return mlir::failure();
      refs.push_back(ref);
    }
    mlir::OpBuilder &builder = emitter.getBuilder();
    if (isPositional) {
      auto arrayType = POP::ArrayType::get(count, elementRefType);
      // The list refers to memory, so the array of references has to live in a variable. Three
      // operands give an array of three references, stored in this variable, and the constructor
      // receives a reference to it. A pack is a value of its own and needs no such storage.
      VarDeclOp storage = emitter.emitVarDecl("__passed_varargs__", arrayType,
                                              loc, VarDeclKind::synth);
      if (!storage)
        return mlir::failure();
      // The loop above aligned only the origins. The array demands exactly one element type, so
      // any difference that remains is rebound here.
      for (mlir::Value &ref : refs)
        ref = emitter.emitRebindOpIfNeeded(ref, elementRefType,
                                           callExpr->getLoc());
      mlir::Value array =
          POP::ArrayCreateOp::create(builder, loc, arrayType, refs);
      RefStoreOp::create(builder, loc, array, storage.getResult());
      raw = SRValue(storage.getResult());
    } else {
      raw = SRValue(
          RefPackCreateOp::create(builder, loc, packType, refs).getResult());
    }
  } else {
    llvm::SmallVector<mlir::TypedAttr, 6> attrs;
    attrs.reserve(elements.size());
    for (const AnyValue &element : elements) {
      mlir::TypedAttr attr;
      // A plain constant is wrapped as compile-time memory, owned or borrowed to match the element
      // convention, because the elements are references. Values already in compile-time memory are
      // used unchanged. Anything else exists only at run time, leaves `attr` null and is reported
      // below.
      if (PValue constant = element.getIfPValue())
        attr = elementConvention == ArgConvention::owned_in_mem
                   ? PMRValue::getFromPValue(constant).get()
                   : PMBValue::getFromPValue(constant).get();
      else if (PMBValue memory = element.getIfPMBValue())
        attr = memory.get();
      else if (PMRValue memory = element.getIfPMRValue())
        attr = memory.get();
      if (!attr) {
        emitter.emitErrorForDynamicValueInParameter(callExpr,
                                                    "cannot use dynamic value");
        return mlir::failure();
      }
      attrs.push_back(attr);
    }
    if (isPositional) {
      auto arrayType = POP::ArrayType::get(count, elementRefType);
      // Compile-time counterpart of the storage variable: the array of references is placed in
      // constant memory, and the list points to that.
      raw = PValue(Q::StoreToMemAttr::get(
          POP::ArrayAttr::get(attrs, arrayType),
          RefType::get(arrayType, ComptimeOriginAttr::get(context, false),
                       0u)));
    } else {
      raw = PValue(RefPackAttr::get(attrs, packType));
    }
  }
  CValue value = emitVariadicCtor(variadic, raw, callExpr, emitter);
  if (!value)
    return mlir::failure();
  out.push_back({value, operands.front().value.expr});
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Dynamic argument values
//===----------------------------------------------------------------------===//

bool CallEmitter::isSafeToUseValueDestForDirectResult(
    RefType destRef, llvm::ArrayRef<mlir::Value> callArgsSoFar) const {
  // Decides whether the callee may write its result straight into the destination while its
  // arguments are live. For a destination `a.b`, `destination` holds `a.b` and `containing` holds
  // `a`. An argument reaching `a` or `a.b.c` overlaps and gives false; one reaching only `a.c`
  // does not.
  llvm::SmallPtrSet<mlir::Attribute, 4> destination, containing;
  mlir::TypedAttr destOrigin = getCanonicalAttr(destRef.getOrigin());
  llvm::SmallVector<mlir::TypedAttr, 2> destOrigins;
  // A reference may point into one of several places. Each member of the union is treated as a
  // possible destination, so overlap with a single one is enough to refuse.
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(destOrigin))
    llvm::append_range(destOrigins, originUnion.getOperands());
  else
    destOrigins.push_back(destOrigin);
  for (mlir::TypedAttr origin : destOrigins) {
    if (llvm::isa<AnyOriginAttr>(origin))
      continue;
    destination.insert(origin);
    for (auto field = llvm::dyn_cast<OriginFieldAttr>(origin); field;
         field = llvm::dyn_cast<OriginFieldAttr>(field.getBase()))
      containing.insert(field.getBase());
  }

  FuncType fnType = getCalleeType();
  llvm::ArrayRef<ArgConvention> conventions = fnType.getArgConventions();
  llvm::SmallVector<mlir::Type, 6> passedTypes;
  // Result and error slots are left out because they are written by the call, not read by it.
  // Values past the last convention count as passed. Origins captured by the callee are added
  // below, as it can reach those without any argument.
  for (auto [index, value] : llvm::enumerate(callArgsSoFar))
    if (index >= conventions.size() ||
        !isResultSlotConvention(conventions[index]))
      passedTypes.push_back(value.getType());
  CachedOriginFinder &finder = emitter.getSharedState().getOriginFinder();
  for (mlir::TypedAttr found :
       finder.findOriginsIn(passedTypes, {fnType.getCaptureOrigins()})) {
    // Casts and rebinds are removed so that an origin matches the destination even if the argument
    // sees it with another mutability.
    mlir::TypedAttr origin = OriginType::stripMutCastAndRebind(found);
    if (containing.contains(origin))
      return false;
    // Walks outward from the argument's origin to its root, which finds arguments that lie inside
    // the destination. The `containing` test above covers the opposite case, an argument that
    // encloses it.
    for (mlir::TypedAttr level = origin; level;) {
      if (destination.contains(level))
        return false;
      auto field = llvm::dyn_cast<OriginFieldAttr>(level);
      level = field ? field.getBase() : mlir::TypedAttr();
    }
  }
  return true;
}

// Second stage after emitOneArgVal: yields the IR value for the call operation, or null after a
// failure. `callArgsSoFar` matters for a result slot alone, where it decides whether the
// destination may be used, so arguments have to be processed in order with the earlier values
// passed in.
mlir::Value CallEmitter::emitPreemittedArgumentAsDynamicValue(
    ASTExprAnd<AnyValue> arg, bool isDefault, ArgConvention convention,
    mlir::Type argType, llvm::ArrayRef<mlir::Value> callArgsSoFar) {
  assert(emitter.hasBuilder() && "dynamic arguments need an insertion point");
  SharedState &state = emitter.getSharedState();
  ExprContext context = isDefault ? EC_DefaultCallArgument : EC_CallArgument;
  mlir::OpBuilder &builder = emitter.getBuilder();

  // Memory of another address space is copied into a fresh temporary.
  auto inDefaultAddressSpace = [&](CValue memory) -> mlir::Value {
    if (!memory)
      return {};
    mlir::Value ref = memory.getMValueReference();
    auto refType = llvm::cast<RefType>(ref.getType());
    if (refType.isDefaultAddrSpace())
      return ref;
    // The copy below loads the whole value into a register and stores it again, without running
    // any copy constructor. That is correct only for types that are trivially copyable, so other
    // types are refused.
    if (!ASTType(refType.getElementType())
             .isProvablyImplicitlyTriviallyCopyable(arg.expr->getLoc(), state,
                                                    &emitter.getDecl())) {
      state.emitError(arg.expr->getLoc(),
                      "non-implicitly trivially copyable value cannot be "
                      "copied from a non-default address space")
          << arg.expr->getRange();
      return {};
    }
    SRValue loaded = emitter.emitSRValue({memory, arg.expr}, context);
    if (!loaded)
      return {};
    MRValue copy = emitter.emitMRValue({loaded, arg.expr}, context);
    return copy ? copy.get() : mlir::Value();
  };

  switch (convention) {
  case ArgConvention::read:
    // A value already in a register is used as it is, owned or borrowed, since the callee only
    // reads it. The `owned` case below accepts just the owned kind and sends a borrowed one
    // through emitSRValue.
    if (arg.ir.getIfSRValue() || arg.ir.getIfSBValue())
      return arg.ir.getSValueRegister();
    if (SRValue reg = emitter.emitSRValue(arg, context))
      return reg.get();
    return {};
  case ArgConvention::read_mem: {
    mlir::Value ref = inDefaultAddressSpace(emitter.emitMBValue(arg, context));
    // The callee's parameter is an immutable reference, so anything not already known to be
    // immutable is converted. This includes references whose mutability is still a parameter.
    if (ref && !llvm::cast<RefType>(ref.getType()).isMutableKnown(false))
      ref = RefImmutOp::create(builder, arg.expr->getLocation(emitter), ref);
    return ref;
  }
  // The parser's own signatures pass owned values in memory; a raw
  // function type may still take one in a register.
  case ArgConvention::owned:
    if (arg.ir.getIfSRValue())
      return arg.ir.getSValueRegister();
    if (SRValue reg = emitter.emitSRValue(arg, context))
      return reg.get();
    return {};
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return inDefaultAddressSpace(emitter.emitMRValue(arg, context));
  case ArgConvention::ref:
  case ArgConvention::mutref:
    assert(arg.ir.isMValue() && "a reference argument is already in memory");
    return arg.ir.getMValueReference();
  case ArgConvention::mut:
  case ArgConvention::byref_result:
    return emitLValueArgument(arg, convention, llvm::cast<RefType>(argType),
                              context, callArgsSoFar);
  case ArgConvention::byref_error:
    return emitErrorSlotArgument(arg, llvm::cast<RefType>(argType));
  }
  llvm_unreachable("an unknown argument convention");
}

bool CallEmitter::canBuildResultInDest(
    ASTType resultType, RefType slotType,
    llvm::ArrayRef<mlir::Value> callArgsSoFar) {
  SharedState &state = emitter.getSharedState();
  // A function that returns a reference does not produce the value in the destination's memory, so
  // it qualifies only when the destination is a variable still waiting for its definition.
  if (hasEffect(FnEffects::refresult) && !dest.getPendingVar())
    return false;
  MLValue place = dest.getDefinedMLValueIfExists(resultType, emitter);
  if (!place)
    return false;
  auto placeRef = llvm::cast<RefType>(place.get().getType());
  // The callee writes through a reference of the slot's type, so a destination in another address
  // space needs a temporary.
  if (!isEqualCanon(placeRef.getAddressSpace(), slotType.getAddressSpace()))
    return false;

  if (hasEffect(FnEffects::throws)) {
    // A raise must leave what the destination held intact, or nobody may
    // see it afterwards.
    mlir::Value ref = place.get();
    mlir::FailureOr<mlir::Value> underlying =
        OriginTrackable::findUnderlyingValueFromField(ref);
    if (mlir::failed(underlying) || !*underlying)
      return false;
    mlir::FailureOr<OriginTrackable> record =
        OriginTrackable::classify(*underlying);
    if (mlir::failed(record))
      return false;
    bool byRefArgument =
        record->isIndirect && record->endInitState == OriginTrackable::EndsInit;
    bool resultSlot = record->endInitState == OriginTrackable::EndsInitOnReturn;
    // The first test applies when the destination is a whole variable: a by-reference argument
    // that must still be initialized at the end is refused. The second applies to a field inside
    // one: it is accepted only within a result slot that is an out argument of an initializer.
    if (*underlying == ref ? byRefArgument
                           : !(resultSlot && record->isInitOutArg))
      return false;
    // Writing directly is accepted for a type that cannot be moved, because a temporary could not
    // be moved into the destination afterwards.
    bool harmless =
        !resultType.isMovable(callExpr->getLoc(), state, &emitter.getDecl());
    mlir::Operation *handler =
        findOpProcessingRaise(emitter.getBuilder().getBlock());
    // The raise leaves the enclosing function itself, so no code in this function runs after it
    // that could look at the half-written destination.
    if (!harmless && handler && llvm::isa<FnOp>(handler) &&
        handler == getEnclosingFn(emitter.getBuilder().getBlock()))
      harmless = true;
    if (!harmless && handler)
      if (auto var = underlying->getDefiningOp<VarDeclOp>())
        harmless = var->use_empty() || handler->isProperAncestor(var);
    // Accepts a variable that has no uses yet, or one declared inside the handling operation and
    // so out of reach for code after it. With no handler found, only the type test above can have
    // made the case harmless.
    if (!harmless)
      return false;
  }
  // Placed last because it searches the origins of all earlier arguments, while the tests above
  // are cheap by comparison.
  return isSafeToUseValueDestForDirectResult(placeRef, callArgsSoFar);
}

mlir::Value CallEmitter::emitLValueArgument(
    ASTExprAnd<AnyValue> arg, ArgConvention convention, RefType slotType,
    ExprContext context, llvm::ArrayRef<mlir::Value> callArgsSoFar) {
  AnyValue value = arg.ir;
  // An empty value marks the result slot recorded by emitArgValues. The result is built in the
  // call's destination if canBuildResultInDest agrees. Otherwise a temporary takes it, and this
  // branch leaves `dest` untouched.
  if (!value) {
    assert(convention == ArgConvention::byref_result &&
           "only a result slot comes without a value");
    ASTType resultType = slotType.getElementType();
    if (canBuildResultInDest(resultType, slotType, callArgsSoFar)) {
      value = dest.getMLValueForResult(callExpr->getLoc(), resultType, emitter);
    } else {
      VarDeclOp temporary = emitter.emitVarDecl(
          "__call_result_tmp__", resultType, arg.expr->getLocation(emitter),
          VarDeclKind::synth);
      if (temporary)
        value = MLValue(temporary.getResult());
    }
    if (!value)
      return {};
  }
  LValue place = value.getIfLValue();
  assert(place && "an l-value argument is a place");
  if (MLValue memory = place.getIfMLValue()) {
    auto ref = llvm::cast<RefType>(memory.get().getType());
    // Memory in the expected address space is passed as it is, so the callee changes the place
    // directly and no write-back is needed.
    if (isEqualCanon(ref.getAddressSpace(), slotType.getAddressSpace()))
      return memory.get();
  }

  // A place that cannot be passed by reference is read into a temporary,
  // which is written back after the call.
  ExprDest readDest(EC_CallArgument);
  CValue current;
  // A deferred place has no address and is read through its own load; a place in another address
  // space is read as an ordinary value.
  if (DLValue deferred = place.getIfDLValue())
    current = deferred.get()->emitLoad(readDest, emitter);
  else
    current = emitter.emitRValue({place, arg.expr}, readDest);
  if (readDest.isSpecified())
    readDest.resetForError(emitter);
  if (!current)
    return {};
  // The load itself may yield writable memory in the default address space. A `mut` argument can
  // then use that memory, and neither a temporary nor a write-back is recorded.
  if (MLValue memory = current.getIfMLValue())
    if (convention == ArgConvention::mut &&
        llvm::cast<RefType>(memory.get().getType()).isDefaultAddrSpace())
      return memory.get();
  MRValue temporary = emitter.emitMRValue({current, arg.expr}, EC_CallArgument);
  if (!temporary)
    return {};
  // Pairs the original place with the temporary the callee works on. Returning the temporary
  // without this entry would lose whatever the callee wrote.
  writeBacks.emplace_back(ExprDest(place, context), MLValue(temporary.get()));
  return temporary.get();
}

// Finds the place where the callee stores its error, which belongs to the nearest enclosing `try`
// or raising function rather than to this call. `arg` carries no value here and supplies only a
// source location.
mlir::Value CallEmitter::emitErrorSlotArgument(ASTExprAnd<AnyValue> arg,
                                               RefType slotType) {
  SharedState &state = emitter.getSharedState();
  ASTType error = slotType.getElementType();
  // A callee whose error type is Never still has a slot in its signature but cannot raise. It gets
  // an unused variable, so such a call is accepted even where raising is not allowed.
  if (llvm::isa<NeverType>(SugarAttr::strip(error.getMlirType()))) {
    VarDeclOp slot =
        emitter.emitVarDecl("__never_error__", error,
                            arg.expr->getLocation(emitter), VarDeclKind::synth);
    return slot ? slot.getResult() : mlir::Value();
  }
  MLValue slot = emitter.findNearestErrorSlot();
  if (!slot) {
    ZarnInflightDiag diag = state.emitError(
        callExpr->getLoc(),
        "cannot call function that may raise in a context that cannot raise");
    diag << callExpr->getRange();
    // A `try` around the call that has no `except` passes the error on.
    bool inTry = static_cast<bool>(emitter.findTryWithoutExcept());
    diag.attachNote(callExpr->getLoc())
        << "try surrounding the call in a 'try' block"
        << (inTry ? "; the 'try' around the call has no 'except' to catch "
                    "its error, so add one"
                  : "");
    if (FnOp fn = getEnclosingFn(emitter.getBuilder().getBlock()))
      diag.attachNote(fn.getLoc())
          << "or mark surrounding function as 'raises'";
    return {};
  }
  auto slotRef = llvm::cast<RefType>(slot.get().getType());
  ASTType slotError = slotRef.getElementType();
  // A `try` whose error type is not known yet takes it from the first raising call inside it. If
  // that call raises A, the variable becomes an A, and a later call raising B is compared with A
  // below and refused.
  if (llvm::isa<UnresolvedType>(SugarAttr::strip(slotError.getMlirType()))) {
    auto var = slot.get().getDefiningOp<VarDeclOp>();
    assert(var && "an unresolved error slot is a try's variable");
    var.changeElementType(error);
    emitter.checkInferredErrorType(error, callExpr->getLoc());
    return slot.get();
  }
  // The types must be equal after canonicalization. The callee writes its error directly into the
  // slot, so there is no point at which a conversion could take place.
  if (slotError.isEqualCanon(error))
    return slot.get();
  ZarnInflightDiag diag = state.emitError(
      callExpr->getLoc(), "cannot call function that may raise ");
  diag << error << " in context that supports an error type of " << slotError
       << callExpr->getRange();
  // The slot's type may have been inferred from an earlier call instead of being written, so the
  // helper gets the chance to add that context to the error.
  emitter.noteInferredErrorType(diag, slot, error, callExpr);
  return {};
}
