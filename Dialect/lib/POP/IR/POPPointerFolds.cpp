//===- POPPointerFolds.cpp - Address arithmetic of pop --------------------===//
//
// Offsets, array element addresses, variant discriminator addresses and the
// addresses of pointers as indices: their folds and patterns, and the
// interpreter hooks, which compute interpreter addresses with the target's
// allocation sizes in 64-bit two's-complement arithmetic, unchecked against
// the memory tables.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Matchers.h"
#include "llvm/ADT/APInt.h"

using namespace mlir;

namespace Q::BROX::POP {

namespace {

/// `address` advanced by `count` elements of `stride` bytes, wrapping.
int64_t advance(int64_t address, int64_t count, uint64_t stride) {
  // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++. A
  // negative count still works: address 4096, count -2 and stride 8 give 4096 + (2^64 - 16), which
  // wraps to 4080.
  return static_cast<int64_t>(static_cast<uint64_t>(address) +
                              static_cast<uint64_t>(count) * stride);
}

// The constant behind an SSA value as a signed 64-bit number, or nothing when it is not constant
// or does not fit. The test counts significant bits rather than the width of the type, since
// getSExtValue asserts beyond 64: a 128-bit constant 5 needs 4 bits and passes, while 2^63 held in
// 128 bits needs 65 and is refused.
std::optional<int64_t> getConstantCount(Value value) {
  APInt count;
  if (!matchPattern(value, m_ConstantInt(&count)) ||
      count.getSignificantBits() > 64)
    return std::nullopt;
  return count.getSExtValue();
}

/// An index operand, unboxed or as an integer attribute.
std::optional<int64_t> readCount(const Attribute &operand,
                                 const InterpreterState &state) {
  if (std::optional<int64_t> value = state.getIndexValue(operand))
    return value;
  if (auto count = dyn_cast_if_present<IntegerAttr>(operand))
    return count.getValue().getSExtValue();
  // An operand of another kind, such as a parameter not yet resolved, gives nothing, which the
  // hooks report as a non-constant input.
  return std::nullopt;
}

// The constant goes in at the rewriter's insertion point, which the greedy driver sets just before
// the matched operation, so it dominates the replacement built after it.
Value createIndexConstant(PatternRewriter &rewriter, Location loc,
                          int64_t value) {
  return ParamConstantOp::create(rewriter, loc, rewriter.getIndexAttr(value));
}

} // namespace

//===----------------------------------------------------------------------===//
// pop.offset
//===----------------------------------------------------------------------===//

OpFoldResult OffsetOp::fold(FoldAdaptor adaptor) {
  // The adaptor's attribute is null unless the index is constant. A fold may only return an
  // existing value or an attribute, so the rewrites that need a new operation are in canonicalize.
  auto count = dyn_cast_if_present<IntegerAttr>(adaptor.getIndex());
  if (count && count.getValue().isZero())
    return getPtr();
  return {};
}

namespace {

/// The pointer's own type, not the operand's, gives the element size.
ErrorTreeOrSuccess interpretOffset(Operation *op, ArrayRef<Attribute> operands,
                                   InterpreterState &state,
                                   ParametricInterpreterState *parametric) {
  // The target is needed for the element's allocation size, so its absence is reported before the
  // operands are looked at.
  TargetInfoAttr target = state.getTargetInfo();
  if (!target)
    return ErrorTree(op->getLoc(), Error("operation requires a target model"));
  std::optional<InterpreterState::PointerValue> pointer =
      state.getPointerValue(operands[0]);
  std::optional<int64_t> count = readCount(operands[1], state);
  if (!pointer || !count)
    return ErrorTree(op->getLoc(), Error("non-constant inputs"));
  // The type travels with the pointer value. When the parametric interpreter runs this, that type
  // may still mention parameters, so it is rebound before its element size is asked for, and the
  // rebound type is also the one given to the result.
  Type type = pointer->type;
  if (parametric)
    type = parametric->getReboundType(type);
  auto pointerType = dyn_cast<PointerType>(type);
  // One empty optional covers both a type that is not a pointer and an element whose size the
  // target cannot give, so both end in the same error below.
  std::optional<uint64_t> size = pointerType
                                     ? DataLayoutInterface::getTypeAllocSize(
                                           target, pointerType.getElementType())
                                     : std::nullopt;
  if (!size)
    return ErrorTree(op->getLoc(),
                     Error("could not query pointer element size"));
  // With 8-byte elements, a pointer at 256 and a count of 3 this maps the result to 280. The
  // result keeps the pointer's type, so a following offset steps by the same element size.
  state.mapPointerResult(advance(pointer->address, *count, *size), type);
  return SuccessType();
}

} // namespace

// A null parametric state tells the shared routine to leave the pointer's type as it is.
ErrorTreeOrSuccess OffsetOp::interpret(ArrayRef<Attribute> operands,
                                       InterpreterState &state) {
  return interpretOffset(*this, operands, state, nullptr);
}

ErrorTreeOrSuccess
OffsetOp::parametric_interpret(ArrayRef<Attribute> operands,
                               ParametricInterpreterState &state) {
  // The state is passed twice: once as the plain interpreter state and once as the parametric one
  // that can rebind types.
  return interpretOffset(*this, operands, state, &state);
}

// Merges an offset into the address computation that feeds it. Over an element address the
// offset's index takes the place of the zero index and need not be constant; over another offset
// both counts must be constant, so that 3 after -1 becomes one offset of 2. Longer chains shrink
// by one pair at each rewrite.
LogicalResult OffsetOp::canonicalize(OffsetOp op, PatternRewriter &rewriter) {
  // An offset from element 0 of an array is an element address.
  if (auto gep = op.getPtr().getDefiningOp<ArrayGEPOp>()) {
    // Only index 0 can be replaced outright. With any other index the two would have to be added,
    // which this rewrite does not do.
    std::optional<int64_t> index = getConstantCount(gep.getIndex());
    if (!index || *index != 0)
      return rewriter.notifyMatchFailure(op, "not a constant offset");
    rewriter.replaceOpWithNewOp<ArrayGEPOp>(op, op.getType(), gep.getArray(),
                                            op.getIndex());
    return success();
  }
  std::optional<int64_t> count = getConstantCount(op.getIndex());
  if (!count)
    return rewriter.notifyMatchFailure(op, "not a constant offset");
  auto parent = op.getPtr().getDefiningOp<OffsetOp>();
  if (!parent)
    return rewriter.notifyMatchFailure(op, "parent is not an offset");
  std::optional<int64_t> parentCount = getConstantCount(parent.getIndex());
  if (!parentCount)
    return rewriter.notifyMatchFailure(op, "parent is not a constant offset");
  int64_t sum;
  // The interpreter's addresses wrap, but here a count is being rewritten in the program, so a sum
  // outside 64 bits leaves both offsets in place.
  if (llvm::AddOverflow(*count, *parentCount, sum))
    return rewriter.notifyMatchFailure(op, "offset addition overflows");
  // Counts that cancel, such as 3 and -3, give an offset of 0, which the fold above can then drop.
  // The parent is not erased here, as it may have other users.
  Value total = createIndexConstant(rewriter, op.getLoc(), sum);
  rewriter.replaceOpWithNewOp<OffsetOp>(op, op.getType(), parent.getPtr(),
                                        total);
  return success();
}

//===----------------------------------------------------------------------===//
// pop.array.gep
//===----------------------------------------------------------------------===//

namespace {

// Shared by both hooks. A non-null `arrayPointerType` is the type the operation declares for its
// operand; a null one means that the type is read from the pointer value itself, as the parametric
// hook asks for.
ErrorTreeOrSuccess interpretArrayGEP(Operation *op,
                                     ArrayRef<Attribute> operands,
                                     Type arrayPointerType,
                                     InterpreterState &state) {
  TargetInfoAttr target = state.getTargetInfo();
  if (!target)
    return ErrorTree(op->getLoc(), Error("operation requires a target model"));
  std::optional<InterpreterState::PointerValue> pointer =
      state.getPointerValue(operands[0]);
  std::optional<int64_t> index = readCount(operands[1], state);
  if (!pointer || !index)
    return ErrorTree(op->getLoc(), Error("non-constant inputs"));
  if (!arrayPointerType)
    arrayPointerType = pointer->type;
  auto pointerType = dyn_cast<PointerType>(arrayPointerType);
  // Anything but a pointer to an array yields a null array type, which leaves the stride empty and
  // is reported together with an unknown element size.
  auto arrayType = pointerType
                       ? dyn_cast<ArrayType>(pointerType.getElementType())
                       : ArrayType();
  std::optional<uint64_t> stride = arrayType
                                       ? DataLayoutInterface::getTypeAllocSize(
                                             target, arrayType.getElementType())
                                       : std::nullopt;
  if (!stride)
    return ErrorTree(op->getLoc(), Error("failed to get array element stride"));
  // The result points to the element, not to the array. For 4-byte elements, an array at 256 and
  // index 3 give address 268. The array type is non-null here because the stride check has passed.
  auto resultType = PointerType::get(arrayType.getElementType(), 0);
  state.mapPointerResult(advance(pointer->address, *index, *stride),
                         resultType);
  return SuccessType();
}

/// Whether every use of `address` reads or writes through it: only then is
/// an index other than 0 into a one-element array never taken, while a
/// pointer one past the end may be compared or kept.
bool isOnlyDereferenced(Value address) {
  return llvm::all_of(address.getUses(), [&](OpOperand &use) {
    if (auto load = dyn_cast<LoadOp>(use.getOwner()))
      return load.getPtr() == address;
    // The address must be the place stored to, operand 1. Storing the address itself as the value
    // lets it escape, even when it is also the destination, so such a use is refused.
    if (auto store = dyn_cast<StoreOp>(use.getOwner()))
      return use.getOperandNumber() == 1 && store.getValue() != address;
    return false;
  });
}

} // namespace

ErrorTreeOrSuccess ArrayGEPOp::interpret(ArrayRef<Attribute> operands,
                                         InterpreterState &state) {
  return interpretArrayGEP(*this, operands, getArray().getType(), state);
}

ErrorTreeOrSuccess
ArrayGEPOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 ParametricInterpreterState &state) {
  // The null type selects the type carried by the pointer value, since the declared one may still
  // depend on parameters.
  return interpretArrayGEP(*this, operands, Type(), state);
}

// Sets the index into an array of one element to 0 when it is not constant. An access through such
// an address can only mean element 0, so the computed index no longer matters.
LogicalResult ArrayGEPOp::canonicalize(ArrayGEPOp op,
                                       PatternRewriter &rewriter) {
  auto arrayType =
      cast<PointerType>(op.getArray().getType()).getElementAs<ArrayType>();
  // An unresolved size compares unequal to 1, so an array whose length is still a parameter is
  // left alone.
  if (arrayType.getResolvedSize() != 1)
    return rewriter.notifyMatchFailure(op, "Size is not known to be scalar");
  // This test also ends the rewriting: the replacement has a constant index, and without the test
  // the pattern would match its own result again.
  if (matchPattern(op.getIndex(), m_Constant()))
    return rewriter.notifyMatchFailure(op,
                                       "ArrayGEP index is already constant.");
  if (!isOnlyDereferenced(op.getResult()))
    return rewriter.notifyMatchFailure(op, "address is used without access");
  Value zero = createIndexConstant(rewriter, op.getLoc(), 0);
  rewriter.replaceOpWithNewOp<ArrayGEPOp>(op, op.getType(), op.getArray(),
                                          zero);
  return success();
}

//===----------------------------------------------------------------------===//
// pop.pointer_to_index
//===----------------------------------------------------------------------===//

OpFoldResult PointerToIndexOp::fold(FoldAdaptor adaptor) {
  // Only a pointer that is already a constant attribute has an address to give; the result is that
  // address as an index.
  if (auto pointer = dyn_cast_if_present<PointerAttr>(adaptor.getValue()))
    return IntegerAttr::get(IndexType::get(getContext()), pointer.getAddr());
  return {};
}

// A pointer-to-pointer cast does not change the address, so the index can be taken from the cast's
// input. A cast from something that is not a pointer is kept, and a chain of casts is peeled one
// at a time.
LogicalResult PointerToIndexOp::canonicalize(PointerToIndexOp op,
                                             PatternRewriter &rewriter) {
  auto bitcast = op.getValue().getDefiningOp<PointerBitcastOp>();
  if (!bitcast || !isa<PointerType>(bitcast.getInput().getType()))
    return failure();
  // Operands changed directly would escape the driver's notice; modifyOpInPlace reports the change
  // so that the operation is visited again. The bitcast stays for any other users.
  rewriter.modifyOpInPlace(
      op, [&] { op.getValueMutable().assign(bitcast.getInput()); });
  return success();
}

ErrorTreeOrSuccess PointerToIndexOp::interpret(ArrayRef<Attribute> operands,
                                               InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
PointerToIndexOp::parametric_interpret(ArrayRef<Attribute> operands,
                                       ParametricInterpreterState &state) {
  // This hook reads the pointer attribute directly instead of going through the folder, and makes
  // its result with the state's own index form.
  auto pointer = dyn_cast_if_present<PointerAttr>(operands.front());
  if (!pointer)
    return ErrorTree(getLoc(), Error("input pointer is not an index"));
  state.mapResults(Attribute(state.getIndexAttr(pointer.getAddr())));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.variant.discr_gep
//===----------------------------------------------------------------------===//

namespace {

/// The discriminator lies where the variant's memory form and the struct
/// lowering put it, which need not be right after the largest alternative.
ErrorOrSuccess compileDiscrGEP(VariantDiscrGEPOp::Payload &payload,
                               TargetInfoAttr target, Type variantPointer) {
  if (!target)
    return Error("requires a target model");
  auto pointer = dyn_cast<PointerType>(variantPointer);
  auto variant =
      pointer ? dyn_cast<VariantType>(pointer.getElementType()) : VariantType();
  std::optional<uint64_t> offset =
      variant ? variant.getDiscrOffset(target) : std::nullopt;
  // The payload holds the offset in 32 signed bits, so a larger one is refused before the
  // narrowing cast. The payload is written only on success.
  if (!offset || *offset > uint64_t(std::numeric_limits<int32_t>::max()))
    return Error("failed to compute size");
  payload.discrOffset = static_cast<int32_t>(*offset);
  return SuccessType();
}

// Runs after the compile step, which has already put the byte offset into the payload, so no
// layout is computed here.
ErrorTreeOrSuccess interpretDiscrGEP(Operation *op,
                                     ArrayRef<Attribute> operands,
                                     const VariantDiscrGEPOp::Payload &payload,
                                     Type resultType, InterpreterState &state) {
  auto pointer = dyn_cast_if_present<PointerAttr>(operands.front());
  if (!pointer)
    return ErrorTree(op->getLoc(), Error("non-constant inputs"));
  // The offset is already in bytes, hence the stride of 1: a variant at 64 with its discriminator
  // at offset 16 gives address 80.
  state.mapPointerResult(advance(pointer.getAddr(), payload.discrOffset, 1),
                         resultType);
  return SuccessType();
}

} // namespace

ErrorOrSuccess VariantDiscrGEPOp::compile(Payload &payload,
                                          TargetInfoAttr target) {
  return compileDiscrGEP(payload, target, getVariant().getType());
}

ErrorOrSuccess
VariantDiscrGEPOp::parametric_compile(Payload &payload, TargetInfoAttr target,
                                      ArrayRef<Attribute>,
                                      ParametricInterpreterState &state) {
  // The variant's layout can depend on parameters, so the offset is computed from the rebound type
  // and not from the declared one.
  return compileDiscrGEP(payload, target,
                         state.getReboundTypeAlways(getVariant().getType()));
}

ErrorTreeOrSuccess VariantDiscrGEPOp::interpret(ArrayRef<Attribute> operands,
                                                const Payload &payload,
                                                InterpreterState &state) {
  return interpretDiscrGEP(*this, operands, payload, getType(), state);
}

ErrorTreeOrSuccess
VariantDiscrGEPOp::parametric_interpret(ArrayRef<Attribute> operands,
                                        const Payload &payload,
                                        ParametricInterpreterState &state) {
  // The result type is rebound as well, so that the mapped pointer carries no type left in terms
  // of parameters the state can resolve.
  return interpretDiscrGEP(*this, operands, payload,
                           state.getReboundType(getType()), state);
}

} // namespace Q::BROX::POP
