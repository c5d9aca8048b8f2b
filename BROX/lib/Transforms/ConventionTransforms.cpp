//===- ConventionTransforms.cpp - Argument conventions applied ------------===//
//
// The convention rules over one function type, and the three places they
// are carried out: a function body, a call, a bare function type.
//
//===----------------------------------------------------------------------===//

#include "ConventionTransforms.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::conv;

/// The lowering of `target`, whose hooks may pass arguments through memory.
static const TargetLowering *lookupLowering(TargetInfoAttr target) {
  // A null target gives a null lowering, so code that uses the result has to test it before
  // calling a hook.
  return target ? lookupTargetLowering(target.getTriple()) : nullptr;
}

// The lowering is derived from the target once, here, so that the rules need no lookup per
// argument. It stays null without a target, and the rules then skip the target's hooks.
Transform::Transform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
                     uint32_t sizeLimit)
    : target(target), lowering(lookupLowering(target)), scope(scope),
      sizeLimit(sizeLimit) {}

Transform::~Transform() = default;

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

static bool hasEffect(FuncType type, FnEffects effect) {
  return bitEnumContainsAll(type.getFnEffects(), effect);
}

// Builds an ordinary load: neither volatile nor invariant, not atomic, and with no alignment
// given.
static Value createLoad(OpBuilder &builder, Location loc, Value pointer) {
  return POP::LoadOp::create(builder, loc, pointer, std::nullopt,
                             /*isVolatile=*/false, /*isInvariant=*/false,
                             /*isNonTemporal=*/false,
                             POP::AtomicOrdering::not_atomic, StringAttr());
}

static void createStore(OpBuilder &builder, Location loc, Value value,
                        Value pointer) {
  POP::StoreOp::create(builder, loc, value, pointer, std::nullopt,
                       /*isVolatile=*/false, /*isNonTemporal=*/false,
                       POP::AtomicOrdering::not_atomic, StringAttr());
}

// The type passed in is that of the resulting pointer, not of the element it holds; the count of 1
// makes room for a single element.
static Value createSlot(OpBuilder &builder, Location loc, Type pointerType) {
  return POP::StackAllocationOp::create(builder, loc, pointerType, 1,
                                        TypedAttr(),
                                        /*markedLifetimes=*/false);
}

static Value createConstant(OpBuilder &builder, Location loc, TypedAttr attr) {
  return ParamConstantOp::create(builder, loc, attr);
}

// Accepts a null type and gives a null result for it, as it does for a type that is not a struct
// or a struct that is not a pack.
StructType conv::getIfParamPack(Type type) {
  auto structType = dyn_cast_if_present<StructType>(type);
  if (!structType || !structType.getIsParamPack())
    return {};
  return structType;
}

/// One type per element of a resolved pack: the representation of a type
/// value, else the element's own type.
static SmallVector<Type> getPackElementTypes(StructType pack) {
  // An unresolved pack has no known element count, so no argument list can be built from it and
  // compilation stops here.
  ParamListAttr list = pack.getVariadicIfResolved();
  if (!list)
    llvm::report_fatal_error("variadic && \"expected variadic pack type\"");
  SmallVector<Type> types;
  types.reserve(list.getValues().size());
  for (TypedAttr element : list.getValues()) {
    if (auto type = dyn_cast<TypeParamAttr>(element))
      types.push_back(type.getMlirType());
    else
      types.push_back(element.getType());
  }
  return types;
}

// The constant is created at the builder's insertion point, which must dominate the uses of the
// value. Without an attribute the uses read uninitialized memory of the value's own type. A value
// without uses leaves the IR untouched.
void conv::replaceUsesWithDummy(Value value, OpBuilder &builder,
                                TypedAttr attr) {
  if (value.use_empty())
    return;
  if (!attr)
    attr = UninitMemAttr::get(value.getType());
  value.replaceAllUsesWith(createConstant(builder, value.getLoc(), attr));
}

//===----------------------------------------------------------------------===//
// The rules
//===----------------------------------------------------------------------===//

Type conv::lowerPointerType(Type type, TargetInfoAttr target,
                            uint32_t sizeLimit, bool isCABI, bool byValue) {
  // Answers which type a pointer argument or slot may be replaced with. A null result means that
  // the pointer has to stay, and it is also the answer for a type that is not a pointer. The tests
  // run from the type alone, to the target's own demand, to the size.
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer)
    return {};
  Type element = pointer.getElementType();
  // The C ABI and by-value cases get past this test and the size limit below, but not past the
  // target's memory hook between them.
  if (auto structType = dyn_cast<StructType>(element);
      !isCABI && !byValue && structType && structType.isDefinitelyMemoryOnly())
    return {};
  // Store sizes come from the target, so without one the size limit is not applied and the element
  // type is returned however large it is.
  if (!target)
    return element;
  // What the target passes through memory stays behind its pointer.
  if (const TargetLowering *lowering = lookupLowering(target);
      lowering && lowering->lowerKernelArgToMemory(element))
    return {};
  // A pack obeys the size limit too: one passed by value arrives as one
  // argument per element, and every read of it inside the callee would pass
  // all of them again.
  std::optional<uint64_t> size =
      DataLayoutInterface::getTypeStoreSize(target, element);
  // The limit is inclusive: with a sizeLimit of 16, an element of store size 16 loses its pointer
  // and one of size 17 keeps it. An element whose size is not known passes as well.
  if (size && !isCABI && !byValue && *size > sizeLimit)
    return {};
  return element;
}

static bool isInMemory(ArgConvention convention) {
  return convention == ArgConvention::read_mem ||
         convention == ArgConvention::owned_in_mem ||
         convention == ArgConvention::deinit_mem;
}

// Separates pointers to the none type, which stay plain read values when they come out of a pack
// that was itself behind a pointer.
static bool pointsToNone(Type type) {
  auto pointer = dyn_cast<PointerType>(type);
  return pointer && isa<BROX::NoneType>(pointer.getElementType());
}

// Rewrites one argument step by step, calling itself after a step because the new value may need
// another. `position` counts in the transform's values and `index` in the conventions; they differ
// by the argument offset. The conventions change here while the transform changes the values, so
// both must end with the same number of entries. `depth` is 0 for an argument as it was written
// and grows with each step.
static void transformNonResultValue(Transform &transform, unsigned position,
                                    SmallVectorImpl<ArgConvention> &conventions,
                                    unsigned index, bool isCABI,
                                    unsigned depth) {
  Type type = transform.typeOfValueAt(position);
  ArgConvention convention = conventions[index];
  // A target may pass the argument through memory of its own before any
  // other rule; that decides the argument.
  if (transform.lowering) {
    // Returning at once matters: the argument is now a pointer with read_mem, and a further step
    // could load it again and undo what the target asked for.
    if (Type pointer =
            transform.lowering->getKernelArgIndirectionType(type, convention)) {
      transform.applyValueTransform(position, pointer);
      conventions[index] = ArgConvention::read_mem;
      return;
    }
  }
  if (isa<PointerType>(type) && !isInMemory(convention))
    return;

  // Only one pointer level comes off. A pointer to a pointer with read_mem becomes the inner
  // pointer with read, and the next step then stops at the test above, because read is not an
  // in-memory convention.
  if (Type value = lowerPointerType(type, transform.target, transform.sizeLimit,
                                    isCABI, transform.byValue)) {
    // A pointer passed with another convention was refused above.
    transform.applyPointerTransform(position, value);
    conventions[index] = convention == ArgConvention::read_mem
                             ? ArgConvention::read
                             : ArgConvention::owned;
    // The value that was behind the pointer is examined afresh: it may be a pack to spread into
    // elements, or a type the target wants in memory.
    transformNonResultValue(transform, position, conventions, index, isCABI,
                            depth + 1);
    return;
  }

  // A pack is tested for before the target's memory hook, so its elements get their own decisions
  // once it is spread.
  StructType pack = getIfParamPack(type);
  if (!pack) {
    // Last, a value the target wants in memory goes there.
    if (transform.lowering) {
      if (Type pointer = transform.lowering->lowerKernelArgToMemory(type)) {
        transform.applyValueTransform(position, pointer);
        conventions[index] = ArgConvention::read_mem;
      }
    }
    return;
  }
  // A pack passed with another convention stays whole.
  if (convention != ArgConvention::read && convention != ArgConvention::owned)
    return;
  SmallVector<Type> elements = getPackElementTypes(pack);
  transform.applyPackTransform(position, elements, pack);
  // An empty pack still occupies one argument, since the transforms put a none value in its place.
  // The convention list therefore keeps its length, and `index` still names an existing entry.
  if (elements.empty()) {
    conventions[index] = ArgConvention::read;
  } else {
    SmallVector<ArgConvention, 6> flattened;
    flattened.reserve(elements.size());
    for (Type element : elements) {
      // A pointer element of a pack passed directly gets mut, which keeps it a pointer in the
      // steps that follow. In a pack that was loaded from memory it gets read_mem, so it may be
      // unwrapped in turn, unless it points to none.
      bool inMemory = depth == 0
                          ? isa<PointerType>(element)
                          : isa<PointerType>(element) && !pointsToNone(element);
      flattened.push_back(!inMemory    ? ArgConvention::read
                          : depth == 0 ? ArgConvention::mut
                                       : ArgConvention::read_mem);
    }
    // One entry becomes one per element: replacing a pack of three at index 1 moves the convention
    // that was at index 2 to index 4.
    conventions.erase(conventions.begin() + index);
    conventions.insert(conventions.begin() + index, flattened.begin(),
                       flattened.end());
  }
  // This continues with the first element alone. The others now sit at the following indices,
  // where the loop in lowerSignature reaches them.
  transformNonResultValue(transform, position, conventions, index, isCABI,
                          depth + 1);
}

// Walks the conventions once, letting the transform carry out each decision on its own values,
// then derives the result types from what became of the result and error slots. Since bodies,
// calls and bare types all go through this walk, a callee and its callers agree on the lowered
// signature as long as they are given the same type, target and size limit.
TransformResult conv::lowerSignature(FuncType type, unsigned argOffset,
                                     Transform &transform) {
  TransformResult result;
  // The walk edits a copy, because entries are replaced, inserted and erased while it runs.
  llvm::ArrayRef<ArgConvention> original = type.getArgConventions();
  result.conventions.assign(original.begin(), original.end());
  Type resultType, errorType;
  bool isCABI = hasEffect(type, FnEffects::cabi);
  bool isAsync = hasEffect(type, FnEffects::async);
  bool throws = hasEffect(type, FnEffects::throws);

  // The size is read again on each round, as packs lengthen the list and removed slots shorten it.
  // `index` advances only past an entry that stays; after an erase the next entry has already
  // moved into its place.
  for (unsigned index = 0; index < result.conventions.size();) {
    ArgConvention convention = result.conventions[index];
    unsigned position = argOffset + index;
    bool isResult = convention == ArgConvention::byref_result;
    bool isError = convention == ArgConvention::byref_error;
    if (!isResult && !isError) {
      // A coroutine takes its owned arguments into its frame when it is
      // created, whatever their size or kind: the caller's storage may end
      // first. The load at the call is their move: the call consumes the
      // caller's value, so nothing holds its address any more, and the
      // coroutine's body destroys it (or, dropped before it ran, releases
      // it on entering with the discarded test).
      transform.byValue =
          isAsync && (convention == ArgConvention::owned_in_mem ||
                      convention == ArgConvention::deinit_mem);
      transformNonResultValue(transform, position, result.conventions, index,
                              isCABI, 0);
      transform.byValue = false;
      ++index;
      continue;
    }
    // An asynchronous function hands its slots to the coroutine machinery.
    if (isAsync) {
      // The slot stays an argument and sets no flag, so an asynchronous function keeps its
      // original result types.
      ++index;
      continue;
    }
    Type slotType = transform.typeOfValueAt(position);
    if (isError) {
      auto pointer = dyn_cast<PointerType>(slotType);
      // An error of the never type cannot be raised, so its slot is dropped instead of turned into
      // a result. This comes before the C ABI test, which such a slot therefore does not trigger.
      if (pointer && isa<NeverType>(pointer.getElementType())) {
        result.conventions.erase(result.conventions.begin() + index);
        result.slotFlags |= ErrorSlotRemoved;
        transform.performThrowNeverElimination(position);
        continue;
      }
      if (isCABI)
        llvm::report_fatal_error(
            "invalid C-ABI function type: function must not have an error "
            "slot");
    }
    Type value = lowerPointerType(slotType, transform.target,
                                  transform.sizeLimit, isCABI);
    // The slot stays a pointer argument that the callee writes through, and no flag records it.
    if (!value) {
      ++index;
      continue;
    }
    // Arguments after the slot move down by one in both lists, since performResultTransform
    // removes the value at the same position.
    result.conventions.erase(result.conventions.begin() + index);
    (isResult ? resultType : errorType) = value;
    result.slotFlags |= isResult ? ResultSlotToResult : ErrorSlotToResult;
    transform.performResultTransform(position, value, convention);
  }

  // Looked up only for the slots that become results: most signatures keep
  // theirs.
  auto raiseFlag = [&] {
    return SIMDType::getScalarBoolType(type.getContext());
  };
  // The layout chosen here is what lowerCallOpImpl takes apart after the call, so the two must
  // change together. With no flag set, the slots are as they were and the original results stand.
  switch (result.slotFlags) {
  case 0:
    llvm::append_range(result.resultTypes, type.getResults());
    break;
  case ResultSlotToResult:
    // The error slot is still a pointer here, so the flag in front tells the caller whether the
    // callee wrote an error there or returned a result.
    if (throws)
      result.resultTypes.push_back(raiseFlag());
    result.resultTypes.push_back(resultType);
    break;
  case ErrorSlotToResult:
    result.resultTypes = {raiseFlag(), errorType};
    break;
  case ResultSlotToResult | ErrorSlotToResult:
    // The error is alternative 0 and the result is alternative 1. The variant tells them apart by
    // itself, so no separate raise flag is returned.
    result.resultTypes.push_back(VariantType::get({errorType, resultType}));
    break;
  // Nothing can be raised and no slot became a result, so the raise flag goes too and the function
  // returns nothing.
  case ErrorSlotRemoved:
    break;
  case ErrorSlotRemoved | ResultSlotToResult:
    result.resultTypes.push_back(resultType);
    break;
  default:
    // Reaching this would take both error flags at once, but a slot is either removed or turned
    // into a result.
    llvm_unreachable("a function type has one error slot");
  }
  return result;
}

FuncType conv::buildLoweredType(FuncType original, TypeRange arguments,
                                const TransformResult &result) {
  MLIRContext *context = original.getContext();
  // The argument list attributes hold one entry per argument. When spreading a pack or removing a
  // slot has changed the count, the entries no longer line up with the arguments, so the whole
  // list is dropped.
  PogListAttr argList = original.getArgListAttrs();
  if (argList && !argList.getPogs().empty() &&
      argList.getPogs().size() != arguments.size())
    argList = {};
  return FuncType::get(
      FunctionType::get(context, arguments, result.resultTypes),
      result.conventions, original.getFnEffects(), original.getMetadata(),
      argList);
}

FuncType conv::lowerFuncType(FuncType type, TargetInfoAttr target,
                             DebugInfo::DISubprogramAttr scope,
                             uint32_t sizeLimit) {
  // Applies the rules to a plain list of types and builds no operations, which gives the type that
  // a body or a call lowered with the same inputs ends up with.
  SignatureTransform transform(target, scope, sizeLimit, type);
  TransformResult result = lowerSignature(type, 0, transform);
  return buildLoweredType(type, transform.argumentTypes, result);
}

//===----------------------------------------------------------------------===//
// Argument metadata
//===----------------------------------------------------------------------===//

void conv::eraseArgMetadata(SmallVectorImpl<Attribute> &metadata,
                            unsigned position) {
  // The metadata list may be empty or shorter than the argument list; a position past its end has
  // nothing to erase.
  if (position < metadata.size())
    metadata.erase(metadata.begin() + position);
}

bool conv::expandArgMetadataForPack(SmallVectorImpl<Attribute> &metadata,
                                    unsigned position, size_t numElements,
                                    Operation *function) {
  // An empty or short list has no entry for this argument, so nothing needs to be lined up and the
  // call succeeds.
  if (metadata.empty())
    return true;
  if (position >= metadata.size())
    return true;
  auto entry = dyn_cast<DictionaryAttr>(metadata[position]);
  // Metadata written for the whole pack cannot be divided among its elements, so an entry with
  // content is an error, while an empty one is simply repeated.
  if (entry && !entry.empty()) {
    function->emitError() << "cannot unpack argument " << position
                          << " that has LLVMArgMetadata";
    return false;
  }
  // The entry already present serves the first element: three elements add two empty dictionaries.
  // With zero or one element the single entry remains, and the test also keeps the unsigned
  // subtraction from wrapping.
  if (numElements > 1)
    metadata.insert(metadata.begin() + position + 1, numElements - 1,
                    DictionaryAttr::get(function->getContext()));
  return true;
}

//===----------------------------------------------------------------------===//
// FuncTransform
//===----------------------------------------------------------------------===//

Location FuncTransform::getConversionLoc(Value argument) const {
  Location loc = argument.getLoc();
  // The debug scope is attached to the argument's location when there is one, so the operations
  // added at the entry belong to the function's subprogram.
  if (scope)
    return FusedLoc::get(loc.getContext(), {loc}, scope);
  return loc;
}

Type FuncTransform::typeOfValueAt(unsigned position) {
  return entry->getArgument(position).getType();
}

void FuncTransform::eraseArgument(unsigned position) {
  entry->eraseArgument(position);
  eraseArgMetadata(argMetadata, position);
}

// Swaps one block argument for another of a new type and gives the body whatever `conversion`
// builds from it. The replacement goes in behind the old argument, whose uses must be gone before
// it is erased; the erase then moves the replacement to `position`. The argument count is
// unchanged, so the metadata needs no update.
void FuncTransform::applyOneToOneTransform(
    unsigned position, Type newType, function_ref<Value(Value)> conversion) {
  OpBuilder::InsertionGuard guard(builder);
  // Each step builds at the very start of the block, ahead of what earlier steps built. For a
  // pointer to a pack, the store into the slot comes first and uses the pack argument; the pack
  // step then has to create its struct above that store.
  builder.setInsertionPointToStart(entry);
  BlockArgument old = entry->getArgument(position);
  BlockArgument replacement =
      entry->insertArgument(position + 1, newType, old.getLoc());
  old.replaceAllUsesWith(conversion(replacement));
  entry->eraseArgument(position);
}

// The argument now arrives as a value, while the body still expects an address, so the value is
// stored in a stack slot whose pointer takes the argument's place.
void FuncTransform::applyPointerTransform(unsigned position, Type valueType) {
  Type oldType = typeOfValueAt(position);
  Location loc = getConversionLoc(entry->getArgument(position));
  applyOneToOneTransform(position, valueType, [&](Value value) -> Value {
    Type slotType = PointerType::get(valueType, 0);
    Value slot = createSlot(builder, loc, slotType);
    createStore(builder, loc, value, slot);
    // The body keeps the pointer type it was written against.
    if (slotType != oldType)
      slot = POP::PointerBitcastOp::create(builder, loc, oldType, slot);
    return slot;
  });
}

// The reverse case: the argument becomes a pointer, and one load at the entry gives the body the
// value it used before.
void FuncTransform::applyValueTransform(unsigned position, Type pointerType) {
  Location loc = getConversionLoc(entry->getArgument(position));
  applyOneToOneTransform(position, pointerType, [&](Value pointer) {
    return createLoad(builder, loc, pointer);
  });
}

// Spreads the pack into one block argument per element and rebuilds the struct at the entry for
// the body, if the body uses it. The new arguments go in behind the old one, so erasing it leaves
// the first element at `position`.
void FuncTransform::applyPackTransform(unsigned position, ArrayRef<Type> types,
                                       StructType pack) {
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToStart(entry);
  BlockArgument old = entry->getArgument(position);
  Location loc = getConversionLoc(old);
  SmallVector<Value> elements;
  elements.reserve(types.size());
  for (auto [offset, type] : llvm::enumerate(types))
    elements.push_back(
        entry->insertArgument(position + 1 + offset, type, old.getLoc()));
  if (types.empty())
    entry->insertArgument(position + 1, BROX::NoneType::get(pack.getContext()),
                          old.getLoc());
  if (!old.use_empty())
    old.replaceAllUsesWith(
        StructCreateOp::create(builder, loc, pack, elements).getResult());
  entry->eraseArgument(position);
  // A failure is only recorded, because the transform interface has no way to stop the walk and
  // the block has already been changed.
  if (!expandArgMetadataForPack(argMetadata, position, types.size(), function))
    failed = true;
}

// The caller no longer passes an address to write to, so the body writes into a stack slot of the
// same pointer type. The slot is kept in resultSlot or errorSlot, from which the value to return
// can be read.
void FuncTransform::performResultTransform(unsigned position, Type,
                                           ArgConvention convention) {
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToStart(entry);
  BlockArgument old = entry->getArgument(position);
  Value slot = createSlot(builder, getConversionLoc(old), old.getType());
  old.replaceAllUsesWith(slot);
  eraseArgument(position);
  (convention == ArgConvention::byref_result ? resultSlot : errorSlot) = slot;
}

// Code that still mentions the error slot must stay valid IR, so its uses get an uninitialized
// value before the argument goes.
void FuncTransform::performThrowNeverElimination(unsigned position) {
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToStart(entry);
  replaceUsesWithDummy(entry->getArgument(position), builder, TypedAttr());
  eraseArgument(position);
}

//===----------------------------------------------------------------------===//
// CallsiteTransform
//===----------------------------------------------------------------------===//

Type CallsiteTransform::typeOfValueAt(unsigned position) {
  return operands[position].getType();
}

// The pointer is remembered before the operand is removed: the call no longer takes it, but
// lowerCallOpImpl stores the returned value through it afterwards.
void CallsiteTransform::performResultTransform(unsigned position, Type,
                                               ArgConvention convention) {
  (convention == ArgConvention::byref_result ? resultPointer : errorPointer) =
      operands[position];
  operands.erase(operands.begin() + position);
}

void CallsiteTransform::performThrowNeverElimination(unsigned position) {
  operands.erase(operands.begin() + position);
}

// Matches the body's side, where the value goes back into a slot: the caller loads it and passes
// it directly.
void CallsiteTransform::applyPointerTransform(unsigned position, Type) {
  operands[position] = createLoad(builder, call->getLoc(), operands[position]);
}

// The callee expects an address, so the operand is first stored in a stack slot of the caller and
// the slot's pointer is passed.
void CallsiteTransform::applyValueTransform(unsigned position,
                                            Type pointerType) {
  Location loc = call->getLoc();
  Value slot = createSlot(builder, loc, pointerType);
  createStore(builder, loc, operands[position], slot);
  operands[position] = slot;
}

// The extracts read the current operand, which may be a value loaded by an earlier step. An empty
// pack passes a none constant to match the none argument that the function body receives.
void CallsiteTransform::applyPackTransform(unsigned position,
                                           ArrayRef<Type> types, StructType) {
  Location loc = call->getLoc();
  Value pack = operands[position];
  SmallVector<Value> elements;
  elements.reserve(std::max<size_t>(types.size(), 1));
  for (auto [index, type] : llvm::enumerate(types))
    elements.push_back(StructExtractOp::create(builder, loc, type, pack,
                                               builder.getIndexAttr(index)));
  if (types.empty())
    elements.push_back(
        createConstant(builder, loc, NoneAttr::get(builder.getContext())));
  operands.erase(operands.begin() + position);
  operands.insert(operands.begin() + position, elements.begin(),
                  elements.end());
}

//===----------------------------------------------------------------------===//
// SignatureTransform
//===----------------------------------------------------------------------===//

Type SignatureTransform::typeOfValueAt(unsigned position) {
  return argumentTypes[position];
}

void SignatureTransform::performResultTransform(unsigned position, Type,
                                                ArgConvention) {
  argumentTypes.erase(argumentTypes.begin() + position);
}

// These methods must lengthen and shorten the list exactly as their counterparts for bodies and
// calls do, or the bare type would no longer match them.
void SignatureTransform::performThrowNeverElimination(unsigned position) {
  argumentTypes.erase(argumentTypes.begin() + position);
}

void SignatureTransform::applyPointerTransform(unsigned position,
                                               Type valueType) {
  argumentTypes[position] = valueType;
}

void SignatureTransform::applyValueTransform(unsigned position,
                                             Type pointerType) {
  argumentTypes[position] = pointerType;
}

void SignatureTransform::applyPackTransform(unsigned position,
                                            ArrayRef<Type> types,
                                            StructType pack) {
  if (types.empty()) {
    argumentTypes[position] = BROX::NoneType::get(pack.getContext());
    return;
  }
  argumentTypes.erase(argumentTypes.begin() + position);
  argumentTypes.insert(argumentTypes.begin() + position, types.begin(),
                       types.end());
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

/// A copy of `call` before it with `resultTypes`, holding its operands and
/// attributes.
static Operation *cloneWithResults(OpBuilder &builder, Operation *call,
                                   TypeRange resultTypes) {
  // An operation's number of results is fixed when it is created, so changing it takes a new
  // operation. The operands are read from `call`, which must already hold the lowered ones.
  OperationState state(call->getLoc(), call->getName());
  state.addOperands(call->getOperands());
  state.addTypes(resultTypes);
  state.propertiesAttr = call->getPropertiesAsAttribute();
  state.addAttributes(llvm::to_vector(call->getDiscardableAttrs()));
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPoint(call);
  return builder.create(state);
}

/// An `hlcf.if` on `condition` whose two branches fall through.
static HLCF::IfOp createStoreIf(OpBuilder &builder, Location loc,
                                Value condition) {
  // Both branches get a block that ends in a yield, so that a caller can insert its store before
  // the terminator of either one. Creating the blocks moves the builder into them; it is left
  // after the `if`.
  auto ifOp = HLCF::IfOp::create(builder, loc, TypeRange(), condition);
  for (Region *region : {&ifOp.getThenRegion(), &ifOp.getElseRegion()}) {
    Block *block = builder.createBlock(region);
    builder.setInsertionPointToEnd(block);
    HLCF::YieldOp::create(builder, loc);
  }
  builder.setInsertionPointAfter(ifOp);
  return ifOp;
}

LoweredCallees::LoweredCallees(TargetInfoAttr target)
    : target(target), lowering(lookupLowering(target)) {}

const LoweredCallees::Lowered *
LoweredCallees::lookup(Attribute callee, TypeRange operandTypes) const {
  auto found = callees.find(callee);
  if (found == callees.end())
    return nullptr;
  // One callee can have several entries, told apart by the exact operand types. The returned
  // pointer refers into the stored list, which a later record may reallocate, so a caller that
  // keeps the answer should copy it.
  for (const Entry &entry : found->second)
    if (llvm::equal(entry.operandTypes, operandTypes))
      return &entry.lowered;
  return nullptr;
}

void LoweredCallees::record(Attribute callee, TypeRange operandTypes,
                            Lowered lowered) {
  // No check for duplicates is made; lowerCallOpImpl records an entry only after a lookup has
  // found none.
  callees[callee].push_back(
      {llvm::SmallVector<Type, 4>(operandTypes), lowered});
}

// Lowers one call to match its lowered callee: first the operands, then the results, then the
// callee attribute. Where the number of results changes, the call is replaced by a new operation
// and erased, so `call` must not be used after this returns. `lowered` may be null, in which case
// nothing is remembered between calls.
void conv::lowerCallOpImpl(Operation *call, FuncType callee,
                           DebugInfo::DISubprogramAttr scope,
                           uint32_t sizeLimit, LoweredCallees *lowered) {
  TargetInfoAttr target = lowered ? lowered->target : lookupTargetInfo(call);
  // Taken before the operands change.
  Attribute calleeKey;
  llvm::SmallVector<Type, 4> operandTypesKey;
  std::optional<LoweredCallees::Lowered> known;
  if (auto direct = dyn_cast<CallOp>(call); direct && lowered) {
    // The key uses the operand types from before the lowering, because those are what the next
    // similar call will be looked up with.
    calleeKey = direct.getCalleeAttr();
    operandTypesKey.assign(call->operand_type_begin(),
                           call->operand_type_end());
    if (const LoweredCallees::Lowered *found =
            lowered->lookup(calleeKey, operandTypesKey))
      known = *found;
    // The decisions depend on the callee's type, the operand types and what
    // the function's calls share alone: a call like one they left as it was
    // only takes the lowered callee. Its operands are set again as below, so
    // their uses keep the same order.
    if (known && known->keptCall) {
      call->setOperands(llvm::SmallVector<Value>(call->getOperands()));
      direct.setCalleeAttr(cast<SymbolConstantAttr>(known->callee));
      return;
    }
  }
  // Operand 0 of an indirect call is not one of the callee's arguments, so the first convention
  // belongs to operand 1.
  bool indirect = isa<CallIndirectOp>(call);
  CallsiteTransform transform(
      target, lowered ? lowered->lowering : lookupLowering(target), scope,
      sizeLimit, call);
  TransformResult result = lowerSignature(callee, indirect ? 1 : 0, transform);
  // Every decision that changes how a value is passed replaces or removes
  // its operand, or turns a slot into a result.
  bool keptCall = result.slotFlags == 0 &&
                  llvm::equal(transform.operands, call->getOperands());
  // This has to come before the result handling, since a replacement call copies its operands from
  // this one.
  call->setOperands(transform.operands);

  Location loc = call->getLoc();
  OpBuilder builder(call->getContext());
  // The insertion point is tied to the operation after the call, so it remains valid when the call
  // itself is erased below.
  builder.setInsertionPointAfter(call);
  MLIRContext *context = call->getContext();
  bool throws = hasEffect(callee, FnEffects::throws);
  // A raise flag that no longer comes from the callee reads as false.
  auto replaceWithFalse = [&](Value flag) {
    replaceUsesWithDummy(flag, builder,
                         SIMDAttr::getScalarBool(context, false));
  };
  // `op` follows the call that remains, as the original may be erased on the way to the callee
  // update at the end.
  Operation *op = call;
  uint32_t flags = result.slotFlags;
  // Both cases return a flag and a value. The flag is true when the callee raised, so an error is
  // stored in the `then` branch and a result in the `else` branch; in the other branch the value
  // carries nothing and the caller's slot is left alone.
  if ((flags == ResultSlotToResult && throws) || flags == ErrorSlotToResult) {
    op = cloneWithResults(builder, call, result.resultTypes);
    if (call->getNumResults() > 0)
      call->getResult(0).replaceAllUsesWith(op->getResult(0));
    HLCF::IfOp ifOp = createStoreIf(builder, loc, op->getResult(0));
    Block *block =
        flags == ErrorSlotToResult ? ifOp.getThenBlock() : ifOp.getElseBlock();
    OpBuilder inner = OpBuilder::atBlockTerminator(block);
    createStore(inner, loc, op->getResult(1),
                flags == ErrorSlotToResult ? transform.errorPointer
                                           : transform.resultPointer);
    call->erase();
  } else if (flags == (ResultSlotToResult | ErrorSlotToResult)) {
    // The throwing call already has one result, its raise flag, so that result is reused with the
    // variant's type and no new call is needed.
    Value variant = call->getResult(0);
    variant.setType(result.resultTypes.front());
    // Alternative 0 is the error, so this test yields the raise flag that former users of the
    // result expect.
    auto raised = VariantIsOp::create(builder, loc, variant, 0);
    // The test itself must go on reading the variant. The reads in the branches below are created
    // after this replacement, otherwise they would be handed the flag as well.
    variant.replaceAllUsesExcept(raised.getResult(), raised);
    HLCF::IfOp ifOp = createStoreIf(builder, loc, raised);
    OpBuilder thenBuilder = OpBuilder::atBlockTerminator(ifOp.getThenBlock());
    createStore(thenBuilder, loc,
                VariantGetOp::create(thenBuilder, loc, variant, 0),
                transform.errorPointer);
    OpBuilder elseBuilder = OpBuilder::atBlockTerminator(ifOp.getElseBlock());
    createStore(elseBuilder, loc,
                VariantGetOp::create(elseBuilder, loc, variant, 1),
                transform.resultPointer);
  } else if (flags == ErrorSlotRemoved) {
    if (call->getNumResults() > 0)
      replaceWithFalse(call->getResult(0));
    op = cloneWithResults(builder, call, TypeRange());
    call->erase();
  } else if (flags == (ErrorSlotRemoved | ResultSlotToResult) ||
             flags == ResultSlotToResult) {
    if (call->getNumResults() == 1) {
      // The old flag's uses are redirected before the result takes on its new type, and before the
      // store below adds a use that must keep the real value.
      replaceWithFalse(call->getResult(0));
      call->getResult(0).setType(result.resultTypes.front());
    } else {
      // A callee without a raise flag to stand in for gets its result as
      // the one result of a new call.
      op = cloneWithResults(builder, call, result.resultTypes);
      for (Value old : call->getResults())
        replaceWithFalse(old);
      call->erase();
    }
    // Built after the call and ahead of the code that followed it, so later reads of the caller's
    // slot see the returned value.
    createStore(builder, loc, op->getResult(0), transform.resultPointer);
  }

  if (auto direct = dyn_cast<CallOp>(op)) {
    // A remembered callee is used again even when the operands had to be rewritten, which saves
    // building the type a second time.
    if (!known) {
      FuncType type =
          buildLoweredType(callee, direct.getOperandTypes(), result);
      SymbolConstantAttr old = direct.getCallee();
      known = {SymbolConstantAttr::get(
                   old.getSymbol(),
                   FuncTypeGeneratorType::get({}, type, Attribute()), {}),
               keptCall};
      if (calleeKey)
        lowered->record(calleeKey, operandTypesKey, *known);
    }
    direct.setCalleeAttr(cast<SymbolConstantAttr>(known->callee));
  }
}

//===----------------------------------------------------------------------===//
// External calls
//===----------------------------------------------------------------------===//

void conv::flattenPackOperand(OpBuilder &builder, Location loc, Value value,
                              StructType pack, SmallVectorImpl<Value> &out) {
  // Spreads a pack depth first, keeping the order: a pack of A and an inner pack of B and C adds
  // three operands, A, B, C. An empty pack adds none, unlike in the calls above, where a none
  // value holds its place. Each element must be a type value, as the cast requires.
  ParamListAttr list = pack.getVariadicIfResolved();
  if (!list)
    llvm::report_fatal_error(
        "variadic && \"unresolved variadic pack on pop.external_call\"");
  for (auto [index, element] : llvm::enumerate(list.getValues())) {
    Type type = cast<TypeParamAttr>(element).getMlirType();
    Value extracted = StructExtractOp::create(builder, loc, type, value,
                                              builder.getIndexAttr(index));
    if (StructType inner = getIfParamPack(type))
      flattenPackOperand(builder, loc, extracted, inner, out);
    else
      out.push_back(extracted);
  }
}

void conv::flattenExternalCallPacks(Operation *call) {
  auto external = cast<POP::ExternalCallOp>(call);
  // The extracts are inserted before the call, so their results are available as its operands.
  OpBuilder builder(call);
  SmallVector<Value> operands;
  bool sawPack = false;
  for (Value operand : external.getOperands()) {
    if (StructType pack = getIfParamPack(operand.getType())) {
      flattenPackOperand(builder, call->getLoc(), operand, pack, operands);
      sawPack = true;
    } else {
      operands.push_back(operand);
    }
  }
  // The operands are replaced only after the loop, which is still reading them, and a call without
  // packs is left unchanged.
  if (sawPack)
    external.getOperandsMutable().assign(operands);
}
