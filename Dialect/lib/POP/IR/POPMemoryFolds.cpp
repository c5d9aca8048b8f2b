//===- POPMemoryFolds.cpp - Folds and hooks of loads, stores and copies ---===//
//
// A plain load of constant global storage folds to the constant; plain
// loads forward the store just before them (trivially dead ops between do
// not count), read struct fields through field addresses instead of a cast,
// a plain store drops the plain store just before it to the same address,
// and loads and stores of pointers move a pointer cast from the address to
// the value. At compile time loads, stores and copies work on interpreter
// memory.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Matchers.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;

namespace Q::BROX::POP {

namespace {

/// Neither atomic nor possibly volatile: the only accesses the folds and
/// patterns may remove or move. A symbolic volatile flag counts as set.
/// Callers pass the stored flag: the generated accessor would look up its
/// typed interface again on every visit.
bool isPlainAccess(Attribute isVolatile, AtomicOrdering ordering) {
  if (ordering != AtomicOrdering::not_atomic)
    return false;
  // Boolean attributes are uniqued: false is compared as such.
  return isVolatile &&
         isVolatile == BoolAttr::get(isVolatile.getContext(), false);
}

/// The constant element index of a fold, read unsigned at its own width;
/// none for a non-constant or negative index. An index beyond 64 bits reads
/// as the largest one, which no array holds.
std::optional<uint64_t> getConstantElementIndex(Value index) {
  APInt value;
  if (!matchPattern(index, m_ConstantInt(&value)) || value.isNegative())
    return std::nullopt;
  if (value.getActiveBits() > 64)
    return std::numeric_limits<uint64_t>::max();
  return value.getZExtValue();
}

/// Element `index` of the array held by `constant` when it has the type the
/// load reads.
TypedAttr selectElement(GlobalConstantOp constant,
                        std::optional<uint64_t> index, Type resultType) {
  if (!index)
    return {};
  auto array = dyn_cast<POP::ArrayAttr>(constant.getValue());
  if (!array || *index >= array.getValues().size() ||
      array.getType().getElementType() != resultType)
    return {};
  return array.getValues()[*index];
}

} // namespace

//===----------------------------------------------------------------------===//
// pop.load
//===----------------------------------------------------------------------===//

OpFoldResult LoadOp::fold(FoldAdaptor) {
  if (!isPlainAccess(getProperties().isVolatile, getOrdering()))
    return {};
  Operation *def = getPtr().getDefiningOp();
  if (!def)
    return {};
  if (auto constant = dyn_cast<GlobalConstantOp>(def))
    return constant.getValue();
  if (auto gep = dyn_cast<ArrayGEPOp>(def)) {
    auto constant = gep.getArray().getDefiningOp<GlobalConstantOp>();
    if (!constant)
      return {};
    return selectElement(constant, getConstantElementIndex(gep.getIndex()),
                         getType());
  }
  if (auto offset = dyn_cast<OffsetOp>(def)) {
    auto cast = offset.getPtr().getDefiningOp<PointerBitcastOp>();
    auto constant =
        cast ? cast.getInput().getDefiningOp<GlobalConstantOp>() : nullptr;
    if (!constant)
      return {};
    return selectElement(constant, getConstantElementIndex(offset.getIndex()),
                         getType());
  }
  if (auto cast = dyn_cast<PointerBitcastOp>(def))
    if (auto constant = cast.getInput().getDefiningOp<GlobalConstantOp>())
      return selectElement(constant, 0, getType());
  return {};
}

namespace {

/// How many first-field steps lead from the pointee of `from` to `target`;
/// none when a step meets no struct with a known, non-empty element list.
std::optional<unsigned> countFirstFieldSteps(PointerType from, Type target) {
  unsigned steps = 0;
  for (PointerType current = from; current.getElementType() != target;
       ++steps) {
    current = StructGEPOp::getFieldPointerType(current, 0);
    if (!current)
      return std::nullopt;
  }
  return steps;
}

/// The op before `op` once the trivially dead ops between are gone. The
/// driver erases those anyway, but only after the load's visit when they
/// became dead as it was rewritten; looking past them saves a sweep of the
/// whole function that would find the store then. Ops without results are
/// not looked past: they are never dead in practice and testing them costs
/// an interface lookup on every visit.
Operation *previousLiveOp(Operation *op) {
  Operation *prev = op->getPrevNode();
  while (prev && prev->getNumResults() != 0 && isOpTriviallyDead(prev))
    prev = prev->getPrevNode();
  return prev;
}

/// The op before `op` past the pure ops: they touch no memory and cannot
/// stop the program (a division by zero does), so nothing sees what memory
/// holds while they run. As above, ops without results are not looked past,
/// nor are ops with regions: one may leave the function or a loop.
Operation *previousOpPastPureOps(Operation *op) {
  Operation *prev = op->getPrevNode();
  while (prev && prev->getNumResults() != 0 && prev->getNumRegions() == 0 &&
         isPure(prev))
    prev = prev->getPrevNode();
  return prev;
}

} // namespace

LogicalResult LoadOp::canonicalize(LoadOp op, PatternRewriter &rewriter) {
  if (!isPlainAccess(op.getProperties().isVolatile, op.getOrdering()))
    return rewriter.notifyMatchFailure(op, "access is not plain");

  if (auto store = dyn_cast_if_present<StoreOp>(previousLiveOp(op));
      store && store.getPtr() == op.getPtr() &&
      store.getOrdering() == AtomicOrdering::not_atomic) {
    rewriter.replaceOp(op, store.getValue());
    return success();
  }

  auto cast = op.getPtr().getDefiningOp<PointerBitcastOp>();
  if (cast) {
    auto input = dyn_cast<PointerType>(cast.getInput().getType());
    auto result = dyn_cast<PointerType>(cast.getType());
    if (input && result && isa<StructType>(input.getElementType()) &&
        input.getAddressSpace() == result.getAddressSpace()) {
      std::optional<unsigned> steps =
          countFirstFieldSteps(input, result.getElementType());
      if (steps && *steps != 0) {
        Value address = cast.getInput();
        for (unsigned step = 0; step < *steps; ++step)
          address =
              StructGEPOp::create(rewriter, op.getLoc(), address, uint64_t(0));
        rewriter.modifyOpInPlace(op,
                                 [&] { op.getPtrMutable().assign(address); });
        return success();
      }
    }
  }

  if (!isa<PointerType>(op.getType()))
    return rewriter.notifyMatchFailure(op, "element type is not a pointer");
  if (!cast || !cast->hasOneUse())
    return rewriter.notifyMatchFailure(op, "pointer is not a bitcast");
  auto input = dyn_cast<PointerType>(cast.getInput().getType());
  if (!input || !isa<PointerType>(input.getElementType()))
    return rewriter.notifyMatchFailure(op, "bitcast input is not a pointer");
  Type oldType = op.getType();
  rewriter.setInsertionPointAfter(op);
  auto moved =
      PointerBitcastOp::create(rewriter, op.getLoc(), oldType, op.getResult());
  rewriter.modifyOpInPlace(op, [&] {
    op.getPtrMutable().assign(cast.getInput());
    op.getResult().setType(input.getElementType());
  });
  rewriter.replaceAllUsesExcept(op.getResult(), moved.getResult(), moved);
  return success();
}

namespace {

/// Index values and pointers are read as numbers and mapped unboxed, so a
/// loop over memory makes no attribute per value or address it reads.
ErrorTreeOrSuccess interpretLoad(Operation *op, ArrayRef<Attribute> operands,
                                 Type type, InterpreterState &state) {
  std::optional<InterpreterState::PointerValue> pointer =
      operands.empty() ? std::nullopt : state.getPointerValue(operands.front());
  if (!pointer)
    return ErrorTree(op->getLoc(), Error("not a pointer constant"));
  if (state.getTargetInfo()) {
    if (auto pointerType = dyn_cast<PointerType>(type)) {
      ErrorOr<int64_t> address =
          pointerType.readAddress(pointer->address, state);
      if (!address)
        return ErrorTree(op->getLoc(), address.takeError());
      state.mapPointerResult(*address, type);
      return SuccessType();
    }
    if (isa<IndexType>(type)) {
      ErrorOr<int64_t> value = state.readIndexFromMemory(pointer->address);
      if (!value)
        return ErrorTree(op->getLoc(), value.takeError());
      state.mapIndexResult(*value);
      return SuccessType();
    }
  }
  ErrorOr<TypedAttr> value =
      state.readAttributeFromMemory(pointer->address, type);
  if (!value)
    return ErrorTree(op->getLoc(), value.takeError());
  state.mapResults(Attribute(*value));
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess LoadOp::interpret(ArrayRef<Attribute> operands,
                                     InterpreterState &state) {
  return interpretLoad(*this, operands, getType(), state);
}

ErrorTreeOrSuccess
LoadOp::parametric_interpret(ArrayRef<Attribute> operands,
                             ParametricInterpreterState &state) {
  return interpretLoad(*this, operands, state.getReboundType(getType()), state);
}

//===----------------------------------------------------------------------===//
// pop.store
//===----------------------------------------------------------------------===//

LogicalResult StoreOp::canonicalize(StoreOp op, PatternRewriter &rewriter) {
  if (!isPlainAccess(op.getProperties().isVolatile, op.getOrdering()))
    return rewriter.notifyMatchFailure(op, "access is not plain");

  if (auto constant = op.getValue().getDefiningOp<ParamConstantOp>();
      constant && isa<UninitMemAttr>(constant.getProperties().value)) {
    rewriter.eraseOp(op);
    return success();
  }

  // The plain store just before, to the same address, is overwritten before
  // anything can read it. Only pure ops are looked past (a dead read still
  // reads), so a chain of updates of one variable keeps its last store alone
  // instead of carrying every step through the passes until the variable is
  // promoted.
  if (auto previous = dyn_cast_if_present<StoreOp>(previousOpPastPureOps(op));
      previous && previous.getPtr() == op.getPtr() &&
      isPlainAccess(previous.getProperties().isVolatile,
                    previous.getOrdering())) {
    rewriter.eraseOp(previous);
    return success();
  }

  if (!isa<PointerType>(op.getValue().getType()))
    return rewriter.notifyMatchFailure(op, "arg is not a pointer");
  auto cast = op.getPtr().getDefiningOp<PointerBitcastOp>();
  if (!cast)
    return rewriter.notifyMatchFailure(op, "ptr is not a bitcast");
  auto input = dyn_cast<PointerType>(cast.getInput().getType());
  if (!input || !isa<PointerType>(input.getElementType()))
    return rewriter.notifyMatchFailure(op, "bitcast input is not a pointer");
  auto moved = PointerBitcastOp::create(rewriter, op.getLoc(),
                                        input.getElementType(), op.getValue());
  rewriter.modifyOpInPlace(op, [&] {
    op.getPtrMutable().assign(cast.getInput());
    op.getValueMutable().assign(moved.getResult());
  });
  return success();
}

namespace {

/// Unboxed index values and pointers are written as numbers, as their
/// attributes would be.
ErrorTreeOrSuccess interpretStore(Operation *op, ArrayRef<Attribute> operands,
                                  InterpreterState &state) {
  std::optional<InterpreterState::PointerValue> pointer =
      operands.size() == 2 ? state.getPointerValue(operands[1]) : std::nullopt;
  if (!pointer)
    return ErrorTree(op->getLoc(), Error("non-constant inputs"));
  const Attribute &operand = operands[0];
  ErrorOrSuccess written = SuccessType();
  if (operand && operand == state.unboxedMarker && state.getTargetInfo()) {
    std::optional<InterpreterState::PointerValue> stored =
        state.getPointerValue(operand);
    auto storedType = stored ? dyn_cast<PointerType>(stored->type) : nullptr;
    if (storedType)
      written =
          storedType.writeAddress(stored->address, pointer->address, state);
    else if (!stored)
      written = state.writeIndexToMemory(pointer->address,
                                         *state.getIndexValue(operand));
    else
      written = state.writeAttributeToMemory(
          pointer->address, cast<TypedAttr>(state.box(operand)));
  } else {
    auto value = dyn_cast_if_present<TypedAttr>(state.box(operand));
    if (!value)
      return ErrorTree(op->getLoc(), Error("non-constant inputs"));
    written = state.writeAttributeToMemory(pointer->address, value);
  }
  if (!written)
    return ErrorTree(op->getLoc(), written.takeError());
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess StoreOp::interpret(ArrayRef<Attribute> operands,
                                      InterpreterState &state) {
  return interpretStore(*this, operands, state);
}

ErrorTreeOrSuccess
StoreOp::parametric_interpret(ArrayRef<Attribute> operands,
                              ParametricInterpreterState &state) {
  return interpretStore(*this, operands, state);
}

//===----------------------------------------------------------------------===//
// pop.memcpy
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess MemcpyOp::interpret(ArrayRef<Attribute> operands,
                                       InterpreterState &state) {
  return interpretMemcpy(operands[0], operands[1], operands[2], getLoc(),
                         state);
}

ErrorTreeOrSuccess
MemcpyOp::parametric_interpret(ArrayRef<Attribute> operands,
                               ParametricInterpreterState &state) {
  auto rebound = [&](Attribute value) {
    return value ? state.getReboundAttribute(value) : value;
  };
  return interpretMemcpy(rebound(operands[0]), rebound(operands[1]),
                         rebound(operands[2]), getLoc(), state);
}

} // namespace Q::BROX::POP
