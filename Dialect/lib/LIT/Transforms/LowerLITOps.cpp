//===- LowerLITOps.cpp - LIT value and reference operations to core -------===//
//
// Each LIT value or reference operation is rewritten on its own while its
// neighbours still carry LIT types: its operands are cast to their lowered
// types and its new result is cast back. Once every type is lowered, the
// casts between equal types vanish and those between two pointer types
// become pointer bitcasts.
//
//===----------------------------------------------------------------------===//

#include "LITTypeLowerer.h"

#include "Config/Version.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;

namespace Q::BROX::LIT {
namespace {

using CoreStructType = Q::BROX::StructType;

/// The operands of one operation at their lowered types.
using Operands = SmallVector<Value, 4>;

/// The lowering of one operation; the value that replaces its result, or
/// null for an operation without results (it has replaced the operation
/// itself) and on failure (then `failed` is set).
class OpLowering {
public:
  // Keeps a reference to the operand vector, not a copy, so the vector must outlive this object;
  // lowerOperation holds both on its stack.
  OpLowering(LITTypeLowerer &lowerer, Operation *op, const Operands &operands)
      : lowerer(lowerer), op(op), operands(operands), loc(op->getLoc()) {}

  // The answer need not be a new value: it is an operand when nothing but the type changes, and
  // the operation's own result when the operation stays.
  Value lower();
  bool failed = false;

private:
  // The lowerer serves as the builder, so the new operation lands at the insertion point that
  // lowerOperation set, just before op.
  template <typename OpTy, typename... Args> OpTy create(Args &&...args) {
    return OpTy::create(lowerer, loc, std::forward<Args>(args)...);
  }
  // Prints nothing itself; a message has to come from the caller or from the step that failed.
  Value fail() {
    failed = true;
    return {};
  }
  /// Replaces the operation by `replacement`, which has no results.
  Value replaceWith(Operation *replacement) {
    lowerer.replaceOp(op, replacement);
    return {};
  }
  std::optional<int64_t> fieldIndex(StructType type, StringAttr field);

  Value lowerStructInsert(StructInsertOp insert);
  Value lowerStructExtract(StructExtractOp extract);
  Value lowerStructGER(RefStructGEROp ger);
  Value lowerMemcpy();
  Value lowerRebind(RebindOp rebind);
  Value lowerPackCreate(RefPackCreateOp create);
  Value lowerPackExtract(RefPackExtractOp extract);
  Value lowerVarDecl(VarDeclOp decl);
  template <typename MarkerOp> Value lowerLifetimeMarker();
  Value lowerVersion(int64_t number);

  LITTypeLowerer &lowerer;
  Operation *op;
  const Operands &operands;
  Location loc;
};

// Looks the field up by the struct's name. The core struct type is built without a name, so
// callers must pass the type of the original operand, not of the lowered one.
std::optional<int64_t> OpLowering::fieldIndex(StructType type,
                                              StringAttr field) {
  if (std::optional<int32_t> index =
          lowerer.getDecls().getFieldIndex(type.getName(), field))
    return *index;
  op->emitError() << "struct '" << type.getName().getValue()
                  << "' has no field '" << field.getValue() << "'";
  return std::nullopt;
}

Value OpLowering::lowerStructInsert(StructInsertOp insert) {
  StructType type = insert.getContainer().getType();
  // A single-element struct lowers to the element itself, so there is no aggregate left to write
  // into and operand 0 is the whole result.
  if (lowerer.isSingleElement(type))
    return operands[0];
  std::optional<int64_t> index = fieldIndex(type, insert.getFieldAttr());
  if (!index)
    return fail();
  return create<Q::BROX::StructReplaceOp>(operands[0], operands[1],
                                          static_cast<uint64_t>(*index));
}

Value OpLowering::lowerStructExtract(StructExtractOp extract) {
  StructType type = extract.getContainer().getType();
  // The lowered container already is the field here, and an extraction would find no struct to
  // read from. The field name is not looked up on this path.
  if (lowerer.isSingleElement(type))
    return operands[0];
  std::optional<int64_t> index = fieldIndex(type, extract.getFieldAttr());
  if (!index)
    return fail();
  return create<Q::BROX::StructExtractOp>(
      operands[0], IntegerAttr::get(lowerer.getIndexType(), *index));
}

// Turns a struct reference and a field name or an index into a pointer to that element. The name
// is tried first and becomes a number through the declaration; the index is passed on as the
// attribute it is.
Value OpLowering::lowerStructGER(RefStructGEROp ger) {
  Value container = operands[0];
  Type element = ger.getContainer().getType().getElementType();
  auto structType = dyn_cast<StructType>(element);
  if (StringAttr field = ger.getFieldAttr()) {
    if (!structType) {
      ger.emitError() << "field of a reference to a non-struct type";
      return fail();
    }
    // A pointer to a single-element struct is also the pointer to its element, so the address
    // needs no step.
    if (lowerer.isSingleElement(structType))
      return container;
    std::optional<int64_t> index = fieldIndex(structType, field);
    if (!index)
      return fail();
    return create<Q::BROX::StructGEPOp>(container,
                                        static_cast<uint64_t>(*index));
  }
  if (structType && lowerer.isSingleElement(structType))
    return container;
  TypedAttr index = ger.getIndexAttr();
  if (!index) {
    ger.emitError() << "struct element reference without field or index";
    return fail();
  }
  // The index form gives the element pointer type explicitly, taken from the lowering of the
  // operation's result type.
  auto result = dyn_cast_if_present<PointerType>(
      lowerer.lowerType(ger.getResult().getType()));
  if (!result)
    return fail();
  Type pointee = cast<PointerType>(container.getType()).getElementType();
  auto pointeeStruct = dyn_cast<CoreStructType>(pointee);
  // A step is made into an ordinary core struct or into a pointee that is still a parameter.
  // Structs marked as parameter packs and other pointees fall through to the end.
  if ((pointeeStruct && !pointeeStruct.getIsParamPack()) ||
      isa<ParamType>(pointee)) {
    if (result == container.getType())
      return container;
    return create<Q::BROX::StructGEPOp>(result, container, index);
  }
  // The address is passed on as it is; lowerOperation casts it to the operation's result type
  // where the two differ.
  return container;
}

// Copies one element of the destination's pointee type. The LIT operation lists the source first
// and the core operation the destination first, so the two change places on the way.
Value OpLowering::lowerMemcpy() {
  Value src = operands[0], dst = operands[1];
  MLIRContext *context = lowerer.getContext();
  Type pointee = cast<PointerType>(dst.getType()).getElementType();
  // The pointee comes from an operand that is already lowered, so it serves both as the type value
  // and as its representation.
  TypedAttr typeValue =
      TypeParamAttr::get(context, pointee, pointee, TypeType::get(context));
  // The target is itself an expression, so the size is not worked out for one machine here but
  // stays a parameter constant.
  TypedAttr target = ParamOperatorAttr::get(context, POC::current_target, {},
                                            TargetType::get(context));
  TypedAttr size = ParamOperatorAttr::get(
      context, POC::get_sizeof, {typeValue, target}, lowerer.getIndexType());
  if (!size)
    return fail();
  Value length = create<Q::BROX::ParamConstantOp>(size);
  return replaceWith(create<Q::BROX::POP::MemcpyOp>(dst, src, length,
                                                    /*isVolatile=*/false));
}

// A rebind between types that lower to the same type has nothing left to do, and its operand takes
// its place. Otherwise it answers with its own result, which lowerOperation recognises and leaves
// alone.
Value OpLowering::lowerRebind(RebindOp rebind) {
  Type result = lowerer.lowerType(rebind.getType());
  if (result && result == operands[0].getType())
    return operands[0];
  // The rebind stays; the second walk lowers its types.
  return rebind.getResult();
}

Value OpLowering::lowerPackCreate(RefPackCreateOp pack) {
  Type result = lowerer.lowerType(pack.getType());
  if (!result)
    return fail();
  // The result type is given, not inferred, so that it is exactly what the lowering of the pack
  // type yields.
  return create<Q::BROX::StructCreateOp>(result, ValueRange(operands));
}

Value OpLowering::lowerPackExtract(RefPackExtractOp extract) {
  Type result = lowerer.lowerType(extract.getType());
  if (!result)
    return fail();
  Value element =
      create<Q::BROX::StructExtractOp>(operands[0], extract.getIndexAttr());
  // The extraction derives its type from the struct. Where that is not the very type the result
  // lowers to, a rebind bridges the two.
  if (element.getType() == result)
    return element;
  return create<RebindOp>(result, element);
}

// A variable becomes a stack allocation with a count of 1. Its alignment stays null unless the
// element is a struct whose declaration asks for a minimum.
Value OpLowering::lowerVarDecl(VarDeclOp decl) {
  auto ref = cast<RefType>(decl.getType());
  TypedAttr alignment;
  if (auto structType = dyn_cast<StructType>(ref.getElementType())) {
    // The alignment has to be read from the declaration, because a single-element struct lowers to
    // its bare element and its type then no longer carries one.
    StructDecl *record = lowerer.getDecls().lookup(structType.getName());
    if (!record) {
      decl.emitError() << "struct decl not found: '"
                       << structType.getName().getValue() << "'";
      return fail();
    }
    if (record->minAlignment) {
      ArrayRef<ParamDeclAttr> params;
      if (record->params)
        params = record->params.getValue();
      // The declared alignment may mention the struct's parameters, so they are bound to this
      // type's values first: with a parameter N and alignment N, a variable whose type has N = 16
      // gets 16.
      ParameterEvaluator evaluator(params, structType.getParamValues());
      evaluator.setContext(&lowerer.getEvaluationContext());
      alignment = evaluator.replace(record->minAlignment);
      if (!alignment)
        return fail();
    }
  }
  // The pointer type is taken from the reference type directly, without lowerType; LIT types
  // inside it are left to replaceElements. Marked lifetimes go with the start and end markers
  // lowered below.
  return create<Q::BROX::POP::StackAllocationOp>(ref.getAsPointerType(), 1,
                                                 alignment,
                                                 /*markedLifetimes=*/true);
}

template <typename MarkerOp> Value OpLowering::lowerLifetimeMarker() {
  // The marker names the allocation behind the cast the declaration left.
  Operation *definition = op->getOperand(0).getDefiningOp();
  // The original operand is inspected here, not the lowered one, since the cast is what leads to
  // the allocation. This needs the declaration to be lowered before its markers. A block argument
  // has no defining operation and ends in the error.
  if (!definition || definition->getNumOperands() == 0) {
    op->emitError() << "lifetime marker of a value that is no variable";
    return fail();
  }
  return replaceWith(create<MarkerOp>(ValueRange{definition->getOperand(0)}));
}

// Yields the number as a constant SIMD value of width 1 with the index element type.
Value OpLowering::lowerVersion(int64_t number) {
  MLIRContext *context = lowerer.getContext();
  auto type = SIMDType::get(context, 1, BROXDType(BROXDType::kIndex));
  auto value = SIMDAttr::get(DTypeValue(llvm::APInt(DTypeValue::kIndexWidth,
                                                    number, /*isSigned=*/true),
                                        BROXDType(BROXDType::kIndex)),
                             type);
  return create<Q::BROX::ParamConstantOp>(TypedAttr(value));
}

Value OpLowering::lower() {
  // Shared by the two operations that write through a reference: a plain store, neither volatile
  // nor atomic.
  auto store = [&](Value value, Value pointer) {
    return create<Q::BROX::POP::StoreOp>(
        value, pointer, std::nullopt, /*isVolatile=*/false,
        /*isNonTemporal=*/false, Q::BROX::POP::AtomicOrdering::not_atomic,
        StringAttr());
  };
  // There is no default case, so an operation without a case here must not get this far; isLowered
  // keeps such operations out.
  return llvm::TypeSwitch<Operation *, Value>(op)
      .Case([&](MaterializeIntoOp materialize) {
        // The attribute is first made a run-time value and then stored through the reference; the
        // operation itself has no result to replace.
        Value value =
            create<Q::BROX::ParamMaterializeOp>(materialize.getValueAttr());
        return replaceWith(store(value, operands[0]));
      })
      .Case([&](StructInsertOp insert) { return lowerStructInsert(insert); })
      .Case(
          [&](StructExtractOp extract) { return lowerStructExtract(extract); })
      .Case<RefImmutOp, RefUpcastOp, RefToPointerOp, RefFromPointerOp,
            RefFromPointerREPLOp, RefToBroxPtrOp, RefFromBroxPtrOp>(
          [&](Operation *) { return operands[0]; })
      .Case([&](RefStructGEROp ger) { return lowerStructGER(ger); })
      .Case([&](RefLoadOp) -> Value {
        return create<Q::BROX::POP::LoadOp>(
            operands[0], std::nullopt, /*isVolatile=*/false,
            /*isInvariant=*/false, /*isNonTemporal=*/false,
            Q::BROX::POP::AtomicOrdering::not_atomic, StringAttr());
      })
      .Case([&](RefStoreOp) {
        return replaceWith(store(operands[0], operands[1]));
      })
      .Case([&](LIT::MemcpyOp) { return lowerMemcpy(); })
      .Case([&](RebindOp rebind) { return lowerRebind(rebind); })
      .Case([&](RefPackCreateOp pack) { return lowerPackCreate(pack); })
      .Case([&](RefPackExtractOp extract) { return lowerPackExtract(extract); })
      .Case([&](RefPackFromPointerPackOp) { return operands[0]; })
      .Case([&](VarDeclOp decl) { return lowerVarDecl(decl); })
      .Case([&](VarLifetimeStartOp) {
        return lowerLifetimeMarker<Q::BROX::POP::StackAllocLifetimeStartOp>();
      })
      .Case([&](VarLifetimeEndOp) {
        return lowerLifetimeMarker<Q::BROX::POP::StackAllocLifetimeEndOp>();
      })
      .Case([&](ZarnVersionMajorOp) {
        return lowerVersion(getZarnVersion().major);
      })
      .Case([&](ZarnVersionMinorOp) {
        return lowerVersion(getZarnVersion().minor);
      })
      .Case([&](ZarnVersionPatchOp) {
        return lowerVersion(getZarnVersion().patch);
      });
}

// Has to name the same operations as the cases of OpLowering::lower. One listed here without a
// case there would run off the end of the type switch; one missing here would be walked past and
// keep its LIT form.
bool isLowered(Operation *op) {
  return isa<MaterializeIntoOp, StructInsertOp, StructExtractOp, RefImmutOp,
             RefUpcastOp, RefToPointerOp, RefFromPointerOp,
             RefFromPointerREPLOp, RefToBroxPtrOp, RefFromBroxPtrOp,
             RefStructGEROp, RefLoadOp, RefStoreOp, LIT::MemcpyOp, RebindOp,
             RefPackCreateOp, RefPackExtractOp, RefPackFromPointerPackOp,
             VarDeclOp, VarLifetimeStartOp, VarLifetimeEndOp,
             ZarnVersionMajorOp, ZarnVersionMinorOp, ZarnVersionPatchOp>(op);
}

} // namespace

// Looks back through a chain of casts for a value that already has the wanted type, and casts the
// chain's source only if there is none. For a pointer cast to a reference, asking for the pointer
// type again returns the first pointer and adds nothing.
Value LITTypeLowerer::getCastedToType(Location loc, Value value, Type type) {
  if (value.getType() == type)
    return value;
  if (auto cast = value.getDefiningOp<UnrealizedConversionCastOp>())
    return getCastedToType(loc, cast->getOperand(0), type);
  return UnrealizedConversionCastOp::create(*this, loc, type, value)
      .getResult(0);
}

// Lowers the operands, lets OpLowering build the replacement, then casts the new value back to the
// old result type. Operations outside isLowered are passed over, and an interrupt tells the walk
// of a failure.
WalkResult LITTypeLowerer::lowerOperation(Operation *op) {
  if (!isLowered(op))
    return WalkResult::advance();
  // Casts and new operations must come before op, whose users they have to dominate.
  setInsertionPoint(op);
  Operands operands;
  for (Value operand : op->getOperands()) {
    Type type = lowerType(operand.getType());
    if (!type)
      return WalkResult::interrupt();
    operands.push_back(getCastedToType(op->getLoc(), operand, type));
  }
  // OpLowering answers with a single value, so a second result would have nothing to replace it.
  if (op->getNumResults() > 1) {
    op->emitError() << "internal error: a lowered operation with "
                    << op->getNumResults() << " results";
    return WalkResult::interrupt();
  }
  // An operation without results is erased by its lowering: nothing of it
  // may be read afterwards.
  bool hasResult = op->getNumResults() == 1;
  OpLowering lowering(*this, op, operands);
  Value value = lowering.lower();
  if (lowering.failed)
    return WalkResult::interrupt();
  if (!hasResult)
    return WalkResult::advance();
  if (!value)
    return WalkResult::interrupt();
  Value result = op->getResult(0);
  // Users not yet visited still expect the LIT type, so the result keeps it through a cast, which
  // their own lowering looks through again.
  if (value.getType() != result.getType())
    value = getCastedToType(value.getLoc(), value, result.getType());
  // The values are equal for a rebind that stays; replacing it by itself would erase an operation
  // still in use.
  if (value != result)
    replaceOp(op, value);
  return WalkResult::advance();
}

// Answers true when the cast has been replaced, after which the caller must not touch it. A
// one-to-one cast that joins neither equal types nor two pointer types stays and gives false.
bool LITTypeLowerer::cleanCast(UnrealizedConversionCastOp cast) {
  if (cast->getNumOperands() != 1 || cast->getNumResults() != 1)
    return false;
  setInsertionPoint(cast);
  Value input = cast->getOperand(0);
  Type result = cast->getResult(0).getType();
  if (input.getType() == result) {
    replaceOp(cast, input);
    return true;
  }
  if (isa<PointerType>(input.getType()) && isa<PointerType>(result)) {
    replaceOp(cast, Q::BROX::POP::PointerBitcastOp::create(*this, cast.getLoc(),
                                                           result, input)
                        .getOperation());
    return true;
  }
  return false;
}

// Lowers the attributes, types and, where needed, locations of one operation in place. With a null
// replayed the work is done directly; otherwise the result for an earlier, like operation can be
// reused.
LogicalResult LITTypeLowerer::replaceElements(Operation *op,
                                              Q::ReplacedOps *replayed) {
  // A plain file position holds nothing to lower, so its rewrite is skipped. An operation with
  // regions is still visited, as its block arguments have locations of their own.
  bool locs = op->getNumRegions() || !isa<FileLineColRange>(op->getLoc());
  auto replace = [&](Operation *op) -> LogicalResult {
    if (failed(Q::replaceAttrs(op, [&](Attribute attr) {
          return replacer.lower(attr, LowerLITReplacer::kDefaultDomain);
        })))
      return failure();
    // Attributes were handled just above, so they are switched off here and only types and
    // locations remain.
    return replacer.replaceElementsIn(op, LowerLITReplacer::kDefaultDomain,
                                      /*replaceAttrs=*/false, locs,
                                      /*replaceTypes=*/true);
  };
  if (!replayed)
    return replace(op);
  // Every answer of the replacer is cached, failures and the debug types
  // that reported included: an op like one replaced before gets what that
  // one got and reports nothing, as its lookups would. The replay leaves the
  // location alone.
  LogicalResult result = success();
  // The result comes from the callback and stays success if that never ran. Only a replay of an
  // operation with a location worth rewriting goes on to the last step.
  if (!replayed->replace(op, [&](Operation *op) { result = replace(op); }) ||
      !locs)
    return result;
  return replacer.replaceElementsIn(op, LowerLITReplacer::kDefaultDomain,
                                    /*replaceAttrs=*/false, locs,
                                    /*replaceTypes=*/false);
}

WalkResult
LITTypeLowerer::replaceElementsAndCleanCasts(Operation *op,
                                             Q::ReplacedOps &replayed) {
  // Skipping leaves out the generator's whole body as well, not just the operation.
  if (isa<StructGeneratorOp>(op))
    return WalkResult::skip();
  // Has to precede the cast check: cleanCast compares types, and the cast's own result type is
  // lowered only here.
  if (failed(replaceElements(op, &replayed)))
    return WalkResult::interrupt();
  auto cast = dyn_cast<UnrealizedConversionCastOp>(op);
  // The cast no longer exists, so the walk must not go on into it.
  if (cast && cleanCast(cast))
    return WalkResult::skip();
  return WalkResult::advance();
}

// Takes no record of earlier replacements and leaves casts as they are, unlike the walk above.
WalkResult LITTypeLowerer::replaceElementsInGeneratorBody(Operation *op) {
  return failed(replaceElements(op)) ? WalkResult::interrupt()
                                     : WalkResult::advance();
}

} // namespace Q::BROX::LIT
