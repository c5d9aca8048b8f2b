//===- POPGlobalFolds.cpp - Globals and strings at compile time -----------===//
//
// Every execution of a global allocation takes new zero-filled persistent
// memory, and of a global constant a new read-only block; compiler globals
// keep values in the interpreter state under their names; the bytes of a
// string are mapped once per state, with a terminating zero, into read-only
// memory. String sizes fold.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPInterpretSupport.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"

#include <algorithm>

using namespace mlir;

namespace Q::BROX::POP {

namespace {

// Renders a type as text, because the mismatch error of the compiler global load is joined from
// strings and has to name both types.
std::string printed(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

} // namespace

//===----------------------------------------------------------------------===//
// pop.global_alloc
//===----------------------------------------------------------------------===//

namespace {

/// An explicit constant alignment is taken as given, even below the ABI
/// alignment; a symbolic one gives way to the ABI alignment.
ErrorOrSuccess compileGlobalAlloc(GlobalAllocOp::Payload &payload,
                                  TargetInfoAttr target, Attribute count,
                                  Attribute alignment, Type resultType) {
  // The element's size and its ABI alignment are both answered for a particular target, so without
  // one nothing below can be computed.
  if (!target)
    return Error("global alloc requires a target");
  // A count that is still a parameter expression is not an IntegerAttr and ends here. The
  // parametric path rebinds the count before the call, so an expression over bound parameters can
  // arrive as a constant.
  auto countValue = dyn_cast_if_present<IntegerAttr>(count);
  if (!countValue)
    return Error("count is not concrete");
  auto pointer = dyn_cast<PointerType>(resultType);
  if (!pointer)
    return Error("could not query type size");
  Type element = pointer.getElementType();
  // The count is read as signed, and the payload keeps the size in 32 bits, so the helper returns
  // either an int32_t or an error that is passed on unchanged.
  ErrorOr<int32_t> size =
      getPayloadSize(target, element, countValue.getValue().getSExtValue());
  if (!size)
    return size.takeError();

  int64_t effective;
  // For an element with ABI alignment 8, a constant 4 gives 4 and a constant 0 is an error, while
  // a missing attribute takes the else branch just as a symbolic one does and gives 8.
  if (auto alignmentValue = dyn_cast_if_present<IntegerAttr>(alignment)) {
    effective = alignmentValue.getValue().getSExtValue();
    // The allocator takes positive alignments only.
    if (effective <= 0)
      return Error("invalid alignment value: " + Twine(effective));
  } else {
    std::optional<uint64_t> abiAlignment =
        DataLayoutInterface::getTypeABIAlign(target, element);
    if (!abiAlignment || *abiAlignment == 0)
      return Error("could not query type alignment");
    effective = static_cast<int64_t>(*abiAlignment);
  }
  // Explicit and ABI alignments both pass through this check, since either is held in 64 bits here
  // and has to fit the 32-bit payload field.
  ErrorOr<int32_t> checkedAlignment = getPayloadAlignment(effective);
  if (!checkedAlignment)
    return checkedAlignment.takeError();

  // The payload is filled only after the last check, so a failed compile leaves it as it was. A
  // pointer type that resolves to no address space counts as address space 0.
  payload.size = *size;
  payload.alignment = *checkedAlignment;
  payload.addressSpace = pointer.getAddrSpace().value_or(0);
  return SuccessType();
}

// Runs once per execution with the payload that compile worked out, so a global allocation
// executed three times makes three allocations of the same size and alignment, each initialized on
// its own.
ErrorTreeOrSuccess interpretGlobalAlloc(Operation *op,
                                        const GlobalAllocOp::Payload &payload,
                                        TypedAttr initializer, Type resultType,
                                        InterpreterState &state) {
  ErrorOr<int64_t> address = state.allocatePersistentMemory(
      static_cast<uint64_t>(int64_t(payload.size)),
      static_cast<uint64_t>(int64_t(payload.alignment)), payload.addressSpace);
  if (!address)
    return ErrorTree(op->getLoc(), address.takeError());
  // The initializer goes in before the address becomes the result, so no later operation can see
  // the block without it. With no initializer the memory stays as the allocator returned it.
  if (initializer)
    if (ErrorOrSuccess written =
            state.writeAttributeToMemory(*address, initializer);
        !written)
      return ErrorTree(op->getLoc(), written.takeError());
  state.mapResults(Attribute(PointerAttr::get(*address, resultType)));
  return SuccessType();
}

} // namespace

// Does the work that is the same for every execution: the attributes and the type are used as they
// stand, so a symbolic count fails here and not in interpret.
ErrorOrSuccess GlobalAllocOp::compile(Payload &payload, TargetInfoAttr target) {
  return compileGlobalAlloc(payload, target, getCountAttr(), getAlignmentAttr(),
                            getType());
}

ErrorOrSuccess
GlobalAllocOp::parametric_compile(Payload &payload, TargetInfoAttr target,
                                  ArrayRef<Attribute>,
                                  ParametricInterpreterState &state) {
  // The alignment is optional, and a null attribute is kept away from the rebinding;
  // compileGlobalAlloc reads null as "use the ABI alignment".
  Attribute alignment = getAlignmentAttr();
  return compileGlobalAlloc(
      payload, target, state.getReboundAttribute(Attribute(getCountAttr())),
      alignment ? state.getReboundAttribute(alignment) : alignment,
      state.getReboundType(getType()));
}

ErrorTreeOrSuccess GlobalAllocOp::interpret(ArrayRef<Attribute>,
                                            const Payload &payload,
                                            InterpreterState &state) {
  return interpretGlobalAlloc(*this, payload, getInitializerAttr(), getType(),
                              state);
}

// Only the initializer and the result type are rebound here. Count and alignment were rebound in
// parametric_compile and reach this step as the payload's numbers, so the payload must come from a
// compile under the same parameter values.
ErrorTreeOrSuccess
GlobalAllocOp::parametric_interpret(ArrayRef<Attribute>, const Payload &payload,
                                    ParametricInterpreterState &state) {
  TypedAttr initializer = getInitializerAttr();
  return interpretGlobalAlloc(
      *this, payload,
      initializer ? state.getReboundAttribute(initializer) : initializer,
      state.getReboundType(getType()), state);
}

//===----------------------------------------------------------------------===//
// pop.global_constant
//===----------------------------------------------------------------------===//

namespace {

/// The alignment is never below the value type's ABI alignment, as at run
/// time.
ErrorTreeOrSuccess interpretGlobalConstant(Operation *op, TypedAttr value,
                                           Attribute alignment, Type resultType,
                                           InterpreterState &state) {
  // A missing target gives an empty size and so returns at the check below, which means the
  // alignment query after it always has a target.
  TargetInfoAttr target = state.getTargetInfo();
  std::optional<uint64_t> size =
      target ? DataLayoutInterface::getTypeAllocSize(target, value.getType())
             : std::nullopt;
  if (!size)
    return ErrorTree(op->getLoc(),
                     Error("cannot get pop.global_constant value size"));
  std::optional<uint64_t> abiAlignment =
      DataLayoutInterface::getTypeABIAlign(target, value.getType());
  if (!abiAlignment || *abiAlignment == 0)
    return ErrorTree(op->getLoc(),
                     Error("cannot get pop.global_constant value alignment"));
  // With an ABI alignment of 8, a requested 4 gives 8 and a requested 64 gives 64. A missing,
  // symbolic or negative request leaves 8. The sign test has to come before getZExtValue, which
  // would turn a 64-bit -1 into the largest unsigned value and win the maximum.
  uint64_t effective = *abiAlignment;
  if (auto alignmentValue = dyn_cast_if_present<IntegerAttr>(alignment);
      alignmentValue && !alignmentValue.getValue().isNegative())
    effective = std::max(effective, alignmentValue.getValue().getZExtValue());
  // Allocation and writing are one call here, unlike for a global allocation, because the block is
  // read-only once it exists.
  ErrorOr<int64_t> address =
      state.writeAttributeToConstantGlobalMemory(value, *size, effective);
  if (!address)
    return ErrorTree(op->getLoc(), address.takeError());
  state.mapResults(Attribute(PointerAttr::get(*address, resultType)));
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess GlobalConstantOp::interpret(ArrayRef<Attribute>,
                                               InterpreterState &state) {
  return interpretGlobalConstant(*this, getValue(), getAlignmentAttr(),
                                 getType(), state);
}

// The value is rebound before the shared function sees it, so size and ABI alignment are taken
// from the type of the rebound value.
ErrorTreeOrSuccess
GlobalConstantOp::parametric_interpret(ArrayRef<Attribute>,
                                       ParametricInterpreterState &state) {
  Attribute alignment = getAlignmentAttr();
  return interpretGlobalConstant(
      *this, state.getReboundAttribute(getValue()),
      alignment ? state.getReboundAttribute(alignment) : alignment,
      state.getReboundType(getType()), state);
}

//===----------------------------------------------------------------------===//
// Compiler globals
//===----------------------------------------------------------------------===//

namespace {

ErrorTreeOrSuccess interpretCompilerGlobalStore(CompilerGlobalStoreOp op,
                                                ArrayRef<Attribute> operands,
                                                InterpreterState &state) {
  // A second store under the same name replaces the first value. The type is not looked at here;
  // the load compares it with the type it has to yield.
  state.compilerGlobals[op.getNameAttr()] = operands.front();
  return SuccessType();
}

/// The stored value is returned as it is, but it must be of the type the
/// load yields: later operations read it as that type.
ErrorTreeOrSuccess interpretCompilerGlobalLoad(CompilerGlobalLoadOp op,
                                               Type resultType,
                                               InterpreterState &state) {
  // Looking up with find leaves the map unchanged when the name is absent. An absent name and an
  // entry holding a null attribute are treated alike, as no value.
  auto found = state.compilerGlobals.find(op.getNameAttr());
  if (found == state.compilerGlobals.end() || !found->second)
    return ErrorTree(
        op.getLoc(),
        Error("cannot evaluate standalone capturing closure at compile time"));
  // MLIR types are uniqued, so this comparison is exact: a value stored as i32 and loaded as i64
  // is refused, not converted. An attribute that carries no type has nothing to compare and is
  // passed on.
  auto typed = dyn_cast<TypedAttr>(found->second);
  if (typed && typed.getType() != resultType)
    return ErrorTree(op.getLoc(),
                     Error("compiler global '" + op.getName() +
                           "' holds a value of type " +
                           printed(typed.getType()) + ", not of type " +
                           printed(resultType)));
  state.mapResults(found->second);
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess
CompilerGlobalStoreOp::interpret(ArrayRef<Attribute> operands,
                                 InterpreterState &state) {
  return interpretCompilerGlobalStore(*this, operands, state);
}

ErrorTreeOrSuccess
CompilerGlobalStoreOp::parametric_interpret(ArrayRef<Attribute> operands,
                                            ParametricInterpreterState &state) {
  return interpretCompilerGlobalStore(*this, operands, state);
}

ErrorTreeOrSuccess CompilerGlobalLoadOp::interpret(ArrayRef<Attribute>,
                                                   InterpreterState &state) {
  return interpretCompilerGlobalLoad(*this, getType(), state);
}

// The result type is rebound first, so that a load whose type names a parameter is compared by the
// type it has under the current binding.
ErrorTreeOrSuccess
CompilerGlobalLoadOp::parametric_interpret(ArrayRef<Attribute>,
                                           ParametricInterpreterState &state) {
  return interpretCompilerGlobalLoad(*this, state.getReboundType(getType()),
                                     state);
}

//===----------------------------------------------------------------------===//
// Strings
//===----------------------------------------------------------------------===//

namespace {

/// The empty string gets its terminator too: a block of no bytes would
/// share its address with the block after it.
ErrorTreeOrSuccess interpretStringAddress(Operation *op,
                                          ArrayRef<Attribute> operands,
                                          Type resultType,
                                          InterpreterState &state) {
  auto string = dyn_cast_if_present<StringAttr>(operands.front());
  if (!string)
    return ErrorTree(op->getLoc(), Error("argument is not a concrete string"));
  StringRef text = string.getValue();
  // The text is copied by length, so zero bytes inside it are kept. "ab" becomes the three bytes
  // 'a', 'b', 0, and the empty string the single byte 0.
  SmallVector<uint8_t> bytes(text.bytes_begin(), text.bytes_end());
  bytes.push_back(0);
  // MLIR uniques attributes, so equal bytes give the same handle, which lets the state recognize a
  // string it has already mapped and return one address for it.
  auto handle = MemoryHandleAttr::get(op->getContext(), 1, bytes);
  ErrorOr<int64_t> address = state.mapConstGlobalMemory(handle);
  if (!address)
    return ErrorTree(op->getLoc(), address.takeError());
  state.mapResults(Attribute(PointerAttr::get(*address, resultType)));
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess StringAddressOp::interpret(ArrayRef<Attribute> operands,
                                              InterpreterState &state) {
  return interpretStringAddress(*this, operands, getType(), state);
}

// The operands arrive as values, so the result type is the only part of the operation left to
// rebind.
ErrorTreeOrSuccess
StringAddressOp::parametric_interpret(ArrayRef<Attribute> operands,
                                      ParametricInterpreterState &state) {
  return interpretStringAddress(*this, operands,
                                state.getReboundType(getType()), state);
}

// Any typed constant is accepted, not just a StringAttr: the size is expressed as an attribute
// over the string, so a string that is still symbolic folds as well. When the operand is not
// constant the adaptor holds null, and the empty result leaves the operation in place.
OpFoldResult StringSizeOp::fold(FoldAdaptor adaptor) {
  auto string = dyn_cast_if_present<TypedAttr>(adaptor.getStr());
  if (!string)
    return {};
  return StringSizeAttr::get(getContext(), string);
}

} // namespace Q::BROX::POP
