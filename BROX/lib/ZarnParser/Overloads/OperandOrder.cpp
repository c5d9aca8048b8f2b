//===- OperandOrder.cpp - Operands read in the order they are written -----===//
//
// The operands of a call are emitted left to right, but a place (a variable,
// a field, an element reached through a getter) is only read when the call
// takes its arguments. When the code of a later operand may write what an
// earlier operand reads, the earlier one is read where it was written: a
// value that fits a register is loaded there, and a copy the callee owns
// anyway is made there; a borrow that would need a copy is refused, except
// by a t-string, which only reads its values for their text, so a copy made
// where a brace stands shows what the brace saw.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

/// `origin` with sugar and mutability casts stripped.
mlir::TypedAttr stripOrigin(mlir::TypedAttr origin) {
  while (true) {
    mlir::TypedAttr stripped = OriginMutCastAttr::strip(
        mlir::cast<mlir::TypedAttr>(SugarAttr::strip(mlir::Attribute(origin))));
    if (stripped == origin)
      return origin;
    origin = stripped;
  }
}

/// The origin a part of memory is reached from, or null at the top.
mlir::TypedAttr getBaseOrigin(mlir::TypedAttr origin) {
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin))
    return field.getBase();
  if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(origin))
    return interior.getBase();
  if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(origin))
    return subtree.getBase();
  return {};
}

/// The members of `origin`, unions flattened, each stripped.
void collectMembers(mlir::TypedAttr origin,
                    llvm::SmallVectorImpl<mlir::TypedAttr> &out) {
  origin = stripOrigin(origin);
  if (auto unionAttr = llvm::dyn_cast<OriginUnionAttr>(origin)) {
    for (mlir::TypedAttr member : unionAttr.getOperands())
      collectMembers(member, out);
    return;
  }
  out.push_back(origin);
}

/// `origin` and the origins it lies within.
llvm::SmallVector<mlir::TypedAttr, 4> getChain(mlir::TypedAttr origin) {
  llvm::SmallVector<mlir::TypedAttr, 4> chain;
  for (mlir::TypedAttr level = origin; level;
       level = getBaseOrigin(stripOrigin(level)))
    chain.push_back(stripOrigin(level));
  return chain;
}

/// Whether memory of origin `a` and of origin `b` may overlap. With
/// `strict`, an unknown origin only overlaps another unknown one.
bool mayOverlap(mlir::TypedAttr a, mlir::TypedAttr b, bool strict) {
  llvm::SmallVector<mlir::TypedAttr, 2> left, right;
  collectMembers(a, left);
  collectMembers(b, right);
  for (mlir::TypedAttr x : left)
    for (mlir::TypedAttr y : right) {
      bool unknownX = llvm::isa<AnyOriginAttr>(x);
      bool unknownY = llvm::isa<AnyOriginAttr>(y);
      if (strict ? unknownX && unknownY : unknownX || unknownY)
        return true;
      if (llvm::is_contained(getChain(x), y) ||
          llvm::is_contained(getChain(y), x))
        return true;
    }
  return false;
}

/// Whether an argument of `convention` is passed as a reference.
bool isMemoryOrRefConvention(ArgConvention convention) {
  return convention != ArgConvention::read &&
         convention != ArgConvention::owned;
}

/// Whether the callee may write the memory an argument of `convention`
/// names.
bool isWritingConvention(ArgConvention convention) {
  switch (convention) {
  case ArgConvention::mut:
  case ArgConvention::mutref:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return true;
  default:
    return false;
  }
}

/// Whether `slot`, a call's result slot, is storage that the code starting at
/// `first` declared itself: no earlier operand can name it.
bool isFreshSlot(mlir::Value slot, mlir::Operation *first) {
  auto decl = RefImmutOp::stripRebinds(slot).getDefiningOp<VarDeclOp>();
  if (!decl)
    return false;
  mlir::Operation *top = first->getBlock()->findAncestorOpInBlock(*decl);
  return top && (top == first || first->isBeforeInBlock(top));
}

/// Adds to `writes` what `op` and the operations nested in it may write;
/// `first` is where the code of the operand that `op` belongs to begins.
void collectWrites(mlir::Operation *op, mlir::Operation *first, size_t writer,
                   LaterWrites &writes, CachedOriginFinder &finder) {
  op->walk([&](mlir::Operation *nested) {
    auto addRef = [&](mlir::Value ref) {
      auto type = llvm::dyn_cast<RefType>(ref.getType());
      if (!type)
        return;
      if (!type.isMutableKnown(false))
        writes.origins.push_back({type.getOrigin(), writer});
    };
    if (llvm::isa<CallIndirectOp>(nested)) {
      // A closure may write whatever it captured.
      if (!writes.unknownWriter)
        writes.unknownWriter = writer;
      return;
    }
    if (llvm::isa<CallOp, AsyncCallOp>(nested)) {
      FnTypeGeneratorType signature = getFnTypeFromCall(*nested);
      FuncType body = signature ? signature.getBody() : FuncType();
      llvm::ArrayRef<ArgConvention> conventions;
      if (body)
        conventions = body.getArgConventions();
      // What a value holds a mutable reference to may be written through
      // it, unless the callee only reads through such references.
      bool nestedReadOnly = body && body.getIsNestedOriginsReadOnly();
      auto addHeld = [&](llvm::ArrayRef<mlir::Type> types,
                         llvm::ArrayRef<mlir::TypedAttr> attrs) {
        for (mlir::TypedAttr origin : finder.findOriginsIn(types, attrs))
          if (!OriginType::isMutableKnown(origin, false))
            writes.origins.push_back({origin, writer});
      };
      if (body && !nestedReadOnly)
        addHeld({}, {body.getCaptureOrigins()});
      for (auto [index, operand] : llvm::enumerate(nested->getOperands())) {
        bool known = conventions.size() == nested->getNumOperands();
        // What a result or error slot will hold is built by the call, from
        // what the other arguments give it (a raising getter returns its
        // reference this way), so nothing is written through it. The slot
        // itself is written: a temporary of this operand's own is no named
        // place, but a variable's storage (a walrus target) is.
        if (known && conventions[index] == ArgConvention::byref_error)
          continue;
        if (known && conventions[index] == ArgConvention::byref_result) {
          if (!isFreshSlot(operand, first))
            addRef(operand);
          continue;
        }
        if (known && isMemoryOrRefConvention(conventions[index])) {
          // A borrow does not write the memory it names, but a closure
          // borrowed for its call writes what it captured mutably.
          if (isWritingConvention(conventions[index]))
            addRef(operand);
          if (!nestedReadOnly)
            addHeld({RefType::stripRefConvention(operand.getType(),
                                                 conventions[index])},
                    {});
          continue;
        }
        addHeld({operand.getType()}, {});
      }
      return;
    }
    if (auto store = llvm::dyn_cast<RefStoreOp>(nested))
      addRef(store.getDest());
    else if (auto consume = llvm::dyn_cast<LoadConsumeOp>(nested))
      addRef(consume.getRef());
  });
}

/// Whether `value` reads memory that stays in place until it is read: a
/// variable, a field, a reference binding or a deferred access.
bool readsPlace(const AnyValue &value) {
  if (value.getIfMLValue() || value.getIfRLValue() || value.getIfDLValue())
    return true;
  if (value.getIfMBValue() || value.getIfMBPValue())
    return !value.getMValueType().isMutableKnown(false);
  return false;
}

/// The operand of `writes` whose code may write memory of `origin`. With
/// `strict` only a write that names memory which may be the same counts.
std::optional<size_t> findWriter(const LaterWrites &writes,
                                 mlir::TypedAttr origin, bool strict) {
  if (writes.unknownWriter && !strict)
    return writes.unknownWriter;
  for (const auto &[written, writer] : writes.origins)
    if (!origin || mayOverlap(origin, written, strict))
      return writer;
  return std::nullopt;
}

} // namespace

OperandOrderTracker::Mark OperandOrderTracker::getMark() const {
  if (!emitter.hasBuilder())
    return {nullptr, nullptr};
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Block *block = builder.getInsertionBlock();
  mlir::Operation *last = nullptr;
  // The insertion point may stand before the block's terminator.
  if (block && builder.getInsertionPoint() != block->begin())
    last = &*std::prev(builder.getInsertionPoint());
  return {block, last};
}

void OperandOrderTracker::noteReceiver() { receiverMark = getMark(); }

void OperandOrderTracker::noteEmitted() { marks.push_back(getMark()); }

void OperandOrderTracker::apply(llvm::MutableArrayRef<OperandValue> operands,
                                OperandValue *receiver) const {
  if (receiver && !receiverMark)
    receiver = nullptr;
  if (!emitter.hasBuilder() || operands.size() != marks.size() ||
      operands.size() + (receiver ? 1 : 0) < 2)
    return;
  mlir::Block *block = emitter.getBuilder().getInsertionBlock();
  // Code that ended in another block cannot be told apart by position.
  if (!block ||
      llvm::any_of(marks,
                   [&](const Mark &mark) { return mark.first != block; }) ||
      (receiver && receiverMark->first != block))
    return;
  // Only a place can be changed by later code; values need no scan.
  if (llvm::none_of(operands.drop_back(),
                    [](const OperandValue &operand) {
                      return readsPlace(operand.value.ir);
                    }) &&
      !(receiver && readsPlace(receiver->value.ir)))
    return;
  // Each operand's code lies between the mark before it and its own; the
  // writes after an operand gather from the last operand backwards.
  CachedOriginFinder &finder = emitter.getSharedState().getOriginFinder();
  auto later = std::make_shared<LaterWrites>();
  auto collectCode = [&](const Mark &before, size_t index) {
    if (!marks[index].second)
      return;
    mlir::Operation *first =
        before.second ? before.second->getNextNode() : &block->front();
    mlir::Operation *end = marks[index].second->getNextNode();
    for (mlir::Operation *op = first; op && op != end; op = op->getNextNode())
      collectWrites(op, first, index, *later, finder);
  };
  for (size_t index = operands.size() - 1; index > 0; --index) {
    collectCode(marks[index - 1], index);
    OperandValue &earlier = operands[index - 1];
    if (later->empty() || !readsPlace(earlier.value.ir))
      continue;
    earlier.readPoint = {block, marks[index - 1].second,
                         std::make_shared<LaterWrites>(*later)};
  }
  // The receiver is written before every operand, so all of them count.
  if (!receiver || operands.empty())
    return;
  collectCode(*receiverMark, 0);
  if (!later->empty() && readsPlace(receiver->value.ir))
    receiver->readPoint = {block, receiverMark->second, std::move(later)};
}

bool Q::BROX::LIT::readsOperandValue(ArgConvention convention) {
  switch (convention) {
  case ArgConvention::read:
  case ArgConvention::read_mem:
  case ArgConvention::owned:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return true;
  default:
    return false;
  }
}

mlir::FailureOr<std::optional<ChangedLater>>
Q::BROX::LIT::readAsWritten(OperandValue &operand, bool owned,
                            IREmitter &emitter, bool copyBorrowed) {
  OperandReadPoint &point = operand.readPoint;
  if (!point || !emitter.hasBuilder() || !readsPlace(operand.value.ir))
    return std::optional<ChangedLater>();
  SharedState &state = emitter.getSharedState();
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Operation *next =
      point.after ? point.after->getNextNode() : &point.block->front();
  if (!next)
    return std::optional<ChangedLater>();

  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPoint(next);
  // Whatever is emitted here runs before the later operands; the next read
  // of this operand goes after it.
  auto settle = [&] { point.after = next->getPrevNode(); };

  ASTExprAnd<AnyValue> value = operand.value;
  mlir::TypedAttr origin;
  if (DLValue deferred = value.ir.getIfDLValue()) {
    // The getter runs where the access is written.
    ExprDest loadDest(EC_CallArgument);
    CValue loaded = deferred->emitLoad(loadDest, emitter);
    settle();
    if (!loaded)
      return mlir::failure();
    value.ir = AnyValue(loaded);
    operand.value = value;
    if (!readsPlace(value.ir))
      return std::optional<ChangedLater>();
  }
  if (value.ir.isMValue() && !value.ir.getIfRLValue())
    origin = value.ir.getMValueType().getOrigin();
  // Reading early costs nothing more for a register or an owned copy; a
  // borrow is refused only for a write that names memory it may share.
  std::optional<size_t> writer =
      findWriter(*point.writes, origin, /*strict=*/false);
  if (!writer)
    return std::optional<ChangedLater>();

  llvm::SMLoc loc = value.expr ? value.expr->getLoc() : llvm::SMLoc();
  ASTType type = value.ir.getRValueTypeIfResolvable();
  if (!type)
    return std::optional<ChangedLater>();
  AnyValue read;
  if (type.isTrivialRegisterType(loc, state))
    read = AnyValue(emitter.emitSRValue(value, EC_CallArgument));
  else if (owned)
    read = AnyValue(emitter.emitRValue(value, EC_CallArgument));
  else if (std::optional<size_t> sharing =
               findWriter(*point.writes, origin, /*strict=*/true)) {
    if (!copyBorrowed)
      return std::optional<ChangedLater>(ChangedLater{*sharing});
    const ASTDecl *scope = &emitter.getDecl();
    if (type.isImplicitlyCopyable(loc, state, scope)) {
      read = AnyValue(emitter.emitRValue(value, EC_CallArgument));
    } else if (type.isExplicitlyCopyable(loc, state, scope)) {
      CallOperands copy(CallSyntax::kImplicitCopy, value.expr,
                        ExprDest(EC_CallArgument));
      copy.add(mlir::StringAttr::get(state.getContext(), "copy"), value,
               ArgUnpackStyle::kKeyword);
      if (CValue made = emitter.emitConstructorCall(type, std::move(copy)))
        read = AnyValue(
            emitter.emitMRValue({AnyValue(made), value.expr}, EC_CallArgument));
    } else {
      return std::optional<ChangedLater>(ChangedLater{*sharing});
    }
  } else
    return std::optional<ChangedLater>();
  settle();
  if (!read)
    return mlir::failure();
  operand.value.ir = read;
  return std::optional<ChangedLater>();
}

mlir::LogicalResult OperandOrderTracker::readChangedPlaces(
    llvm::MutableArrayRef<OperandValue> operands) const {
  for (OperandValue &operand : operands)
    if (mlir::failed(readAsWritten(operand, /*owned=*/true, emitter)))
      return mlir::failure();
  return mlir::success();
}

mlir::FailureOr<std::optional<std::pair<size_t, ChangedLater>>>
OperandOrderTracker::readBorrowedPlaces(
    llvm::MutableArrayRef<OperandValue> operands) const {
  for (auto [index, operand] : llvm::enumerate(operands)) {
    mlir::FailureOr<std::optional<ChangedLater>> read =
        readAsWritten(operand, /*owned=*/false, emitter,
                      /*copyBorrowed=*/true);
    if (mlir::failed(read))
      return mlir::failure();
    if (*read)
      return std::optional<std::pair<size_t, ChangedLater>>(
          std::make_pair(index, **read));
  }
  return std::optional<std::pair<size_t, ChangedLater>>();
}
