//===- LowerCallingConventions.cpp - Value forms the LLVM lowering takes --===//
//
// Variants become a struct of a union and a discriminator, packs become
// plain structs, results of the none type or of an empty struct disappear,
// loads of a struct of pointers are expanded and register stubs become
// closures, across a whole module in one pre-order traversal.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "IR/Support/OpAttributes.h"

#include "BROX/TransformUtils/Walkers.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERCALLINGCONVENTIONS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Lowers types and the operations on them together, using one lowering object per pass run. For
// each operation rewriteFn first lets the shared replacer swap attributes and types in place, then
// picks an expansion by kind or goes on into the regions through recursiveRewrite. The expansions
// therefore see lowered types and read the union and discriminator back with getVariantParts.
// Dropping a none-like result touches places that must agree: the function type, the operands of
// terminators, and the results of calls and of enclosing control-flow operations.
bool isNoneLike(Type type) { return StructType::isNoneOrEmpty(type); }

/// The types kept and whether any was dropped; each type is replaced first
/// when a replacer is given.
std::pair<bool, SmallVector<Type>> removeNoneTypes(TypeRange types,
                                                   AttrTypeReplacer *replacer) {
  std::pair<bool, SmallVector<Type>> result{false, {}};
  for (Type type : types) {
    // Replacing comes before the test, so a type that becomes empty only once it is replaced is
    // dropped too.
    if (replacer)
      type = replacer->replace(type);
    if (isNoneLike(type))
      result.first = true;
    else
      result.second.push_back(type);
  }
  return result;
}

// A width of 8 gives a one-element vector of `ui8`. Zero, widths that are not a power of two such
// as 24, widths above 256 and names the dtype parser does not know end in the fatal error.
SIMDType getDiscriminatorType(MLIRContext *context, unsigned bits) {
  std::optional<BROXDType> dtype =
      llvm::isPowerOf2_32(bits) && bits <= 256
          ? BROXDType::getFromString("ui" + std::to_string(bits))
          : std::nullopt;
  if (!dtype)
    llvm::report_fatal_error(
        "succeeded(discrType) && \"expected to get a discriminant dtype\"");
  return SIMDType::get(context, 1, *dtype);
}

// The order of the members is relied on elsewhere in the pass: element 0 is the union and element
// 1 the discriminator, and the expansions address them by these numbers.
StructType lowerVariantType(VariantType variant) {
  MLIRContext *context = variant.getContext();
  SmallVector<Type> alternatives = variant.getTypes();
  Type members[] = {
      POP::UnionType::get(context, alternatives),
      getDiscriminatorType(context, variant.getDiscrSizeInBits())};
  return StructType::get(context, members, /*isMemoryOnly=*/false, TypedAttr());
}

/// The union element and discriminator of a lowered variant.
std::pair<POP::UnionType, SIMDType> getVariantParts(Type lowered) {
  // Expects a type the replacer has already been over. A variant not yet lowered, or a struct of
  // another shape, is a fatal error rather than a wrong access later.
  auto structType = dyn_cast<StructType>(lowered);
  std::optional<SmallVector<Type>> elements =
      structType ? structType.getElementTypes() : std::nullopt;
  auto unionType = elements && elements->size() == 2
                       ? dyn_cast<POP::UnionType>((*elements)[0])
                       : POP::UnionType();
  auto discr = unionType ? dyn_cast<SIMDType>((*elements)[1]) : SIMDType();
  if (!discr)
    llvm::report_fatal_error(
        "lowered variant is not a struct of a union and a discriminator");
  return {unionType, discr};
}

// The constant form of the same layout: the value goes into the union and the index of its
// alternative into the discriminator, so constants and values built at run time agree.
TypedAttr lowerVariantAttr(VariantAttr attr) {
  StructType lowered = lowerVariantType(attr.getType());
  auto [unionType, discr] = getVariantParts(lowered);
  TypedAttr fields[] = {POP::UnionAttr::get(attr.getValue(), unionType),
                        SIMDAttr::get(uint64_t(attr.getIndex()), discr)};
  return StructAttr::get(fields, lowered);
}

// Only the pack flag is cleared. Elements, the memory-only property and the minimum alignment
// carry over, so the layout does not depend on whether the struct came from a pack.
Type lowerPackStructType(StructType type) {
  if (!type.getIsParamPack())
    return type;
  return StructType::get(type.getContext(), type.getElementTypesVariadic(),
                         type.getIsMemoryOnly(), type.getMinAlignment(),
                         /*isParamPack=*/false);
}

Type removeDINoneResults(DebugInfo::DISubroutineType type) {
  SmallVector<DebugInfo::DIType> kept;
  bool dropped = false;
  for (DebugInfo::DIType result : type.getResultTypes()) {
    // Debug types wrap the MLIR type they have not resolved, and only such a wrapper around a
    // none-like type is dropped; other debug types are kept as they are.
    auto unresolved = dyn_cast<DebugInfo::DIUnresolvedMLIRType>(result);
    if (unresolved && isNoneLike(unresolved.getType()))
      dropped = true;
    else
      kept.push_back(result);
  }
  if (!dropped)
    return type;
  return DebugInfo::DISubroutineType::get(type.getContext(),
                                          type.getCallingConvention(),
                                          type.getArgumentTypes(), kept);
}

// Uses the replacer on the results itself, because whether one disappears is known only after its
// replacement. Arguments are passed on unreplaced: the replacer goes on into the type returned
// here and handles them there.
FuncType lowerFuncType(FuncType type, AttrTypeReplacer &replacer) {
  auto [dropped, results] = removeNoneTypes(type.getResults(), &replacer);
  if (!dropped)
    return type;
  SmallVector<ArgConvention> conventions(type.getArgConventions());
  FnEffects effects = type.getFnEffects();
  // An asynchronous function keeps raising through its coroutine, whatever
  // its results.
  if (!bitEnumContainsAll(effects, FnEffects::async)) {
    // The convention and the effect go together. For a function that throws and returns none, the
    // result is dropped, the mask below removes `throws`, and the error argument becomes an
    // ordinary `read` one, so that no convention names an error slot the effects no longer
    // announce.
    for (ArgConvention &convention : conventions)
      if (convention == ArgConvention::byref_error)
        convention = ArgConvention::read;
    effects = effects & (FnEffects::async | FnEffects::capturing |
                         FnEffects::refresult | FnEffects::cabi);
  }
  return FuncType::get(
      FunctionType::get(type.getContext(), type.getArguments(), results),
      conventions, effects, Attribute(), Attribute());
}

class CallingConventionLowering {
public:
  explicit CallingConventionLowering(MLIRContext *context) : rewriter(context) {
    // The lambda holds `this` and calls back into the replacer, so the object must stay where it
    // was constructed as long as the replacer is used.
    replacer.addReplacement([this](FuncType type) -> std::optional<Type> {
      return lowerFuncType(type, replacer);
    });
    replacer.addReplacement(removeDINoneResults);
    replacer.addReplacement([](StructType type) -> std::optional<Type> {
      return lowerPackStructType(type);
    });
    replacer.addReplacement([](VariantType type) -> std::optional<Type> {
      return lowerVariantType(type);
    });
    replacer.addReplacement([](VariantAttr attr) -> std::optional<Attribute> {
      return lowerVariantAttr(attr);
    });
    replacer.addReplacement(
        [](LinkageNameAttr attr)
            -> std::optional<std::pair<Attribute, WalkResult>> {
          // Returning the attribute with a skip keeps the replacer out of it: a linkage name stays
          // as it is even where it holds types that are lowered elsewhere.
          return std::make_pair(attr, WalkResult::skip());
        });
  }

  void rewriteFn(Operation *op);

private:
  void recursiveRewrite(Operation *op);
  Operation *rebuildWithoutNoneResults(Operation *op);
  void lowerStructLoadIndirect(StructLoadIndirectOp op);
  void lowerCreateRegStubOp(CreateRegStubOp op);
  Value createConstant(Location loc, TypedAttr attr) {
    return ParamConstantOp::create(rewriter, loc, attr);
  }

  AttrTypeReplacer replacer;
  IRRewriter rewriter;
  /// The ops of the pass's one walk that the replacer left as they were.
  Q::UnchangedOps unchanged;
  /// What the replacer made of the ops that may be rebuilt: each call
  /// repeats the replacement of its callee's type.
  Q::ReplacedOps replaced;
};

// Visits the first block of each region in order, so definitions in a block are lowered before
// their uses there.
void CallingConventionLowering::recursiveRewrite(Operation *op) {
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    // `rewriteFn` may erase the operation it is given, so the iterator moves on first.
    // Replacements are inserted before the current operation and are not visited by this loop.
    for (Operation &nested : llvm::make_early_inc_range(region.front()))
      rewriteFn(&nested);
  }
}

/// The calls among the ops `rewriteFn` may rebuild: each repeats the
/// replacement of its callee's type.
static bool isRebuiltCall(Operation *op) {
  return isa<CallOp, CallIndirectOp, CO::GetResultsOp, CO::AwaitOp,
             CO::InvokeOp, CO::HotInvokeOp>(op);
}

/// Whether `rewriteFn` may put another op in the place of `op`, one of the
/// kinds it rebuilds or expands below.
static bool mayBeReplaced(Operation *op) {
  return isRebuiltCall(op) ||
         isa<StructLoadIndirectOp, VariantCreateOp, VariantIsOp, VariantGetOp,
             POP::VariantBitcastOp, POP::VariantDiscrGEPOp, CreateRegStubOp>(
             op);
}

void CallingConventionLowering::rewriteFn(Operation *op) {
  // Every replacement depends on the value alone, so an op holding what one
  // left unchanged holds nothing to lower, and an op holding what another
  // held before it was lowered is lowered alike. An op that may be erased
  // below must not stand for its kind in the first memo; the second keeps
  // copies of its own.
  auto replace = [&](Operation *target, Q::UnchangedOps *memo) {
    Q::replaceElementsIn(replacer, target, /*replaceAttrs=*/true,
                         /*replaceLocs=*/false,
                         /*replaceTypes=*/true, memo);
  };
  if (isRebuiltCall(op))
    (void)replaced.replace(
        op, [&](Operation *target) { replace(target, nullptr); });
  else
    replace(op, mayBeReplaced(op) ? nullptr : &unchanged);
  // Locations were switched off in the call above and are replaced in this separate step.
  Q::replaceNonSourceLocationsIn(replacer, op);
  // Set anew for each operation, since the previous insertion point may have been at one that is
  // now erased.
  rewriter.setInsertionPoint(op);
  Location loc = op->getLoc();

  // Drops the operands whose matching results disappear from the function type or the enclosing
  // operation. Their definitions are left alone and may still have other uses.
  if (isa<ReturnOp, HLCF::YieldOp, HLCF::BreakOp>(op)) {
    SmallVector<Value> kept;
    for (Value operand : op->getOperands())
      if (!isNoneLike(operand.getType()))
        kept.push_back(operand);
    if (kept.size() != op->getNumOperands())
      rewriter.modifyOpInPlace(op, [&] { op->setOperands(kept); });
    return;
  }

  if (isa<HLCF::IfOp, HLCF::LoopOp, CallOp, CallIndirectOp, CO::GetResultsOp,
          CO::AwaitOp, CO::InvokeOp, CO::HotInvokeOp>(op)) {
    // The rebuild comes before the recursion and `op` is reassigned: the old operation is erased
    // and its regions have moved to the new one, which is where the nested operations must be
    // visited.
    if (llvm::any_of(op->getResultTypes(), isNoneLike))
      op = rebuildWithoutNoneResults(op);
    recursiveRewrite(op);
    return;
  }

  if (auto load = dyn_cast<StructLoadIndirectOp>(op)) {
    lowerStructLoadIndirect(load);
    return;
  }

  // The typed accessors of the variant operations would see the variant
  // types already replaced: operands and results are read untyped.
  if (auto create = dyn_cast<VariantCreateOp>(op)) {
    // Builds the value from the inside out: the payload is wrapped as a union, the index becomes a
    // constant of the discriminator's type, and both go into a struct in the order set by
    // lowerVariantType.
    auto [unionType, discr] = getVariantParts(op->getResult(0).getType());
    Value wrapped =
        POP::UnionWrapOp::create(rewriter, loc, unionType, op->getOperand(0));
    Value index = createConstant(loc, SIMDAttr::get(create.getIndex(), discr));
    rewriter.replaceOpWithNewOp<StructCreateOp>(op, op->getResult(0).getType(),
                                                ValueRange{wrapped, index});
    return;
  }

  if (auto is = dyn_cast<VariantIsOp>(op)) {
    // Becomes a comparison of element 1 with the index asked for; the payload is not read. The
    // constant takes the type of the stored discriminator so that both sides of the comparison
    // match.
    auto [unionType, discr] = getVariantParts(op->getOperand(0).getType());
    Value stored = StructExtractOp::create(
        rewriter, loc, discr, op->getOperand(0), rewriter.getIndexAttr(1));
    Value index = createConstant(loc, SIMDAttr::get(is.getIndex(), discr));
    rewriter.replaceOpWithNewOp<POP::CmpOp>(op, CmpPredicate::eq, stored,
                                            index);
    return;
  }

  if (auto get = dyn_cast<VariantGetOp>(op)) {
    // Takes element 0 and unwraps it as the result type. The discriminator is not compared, so the
    // operation has a meaning only where the variant holds that alternative.
    auto [unionType, discr] = getVariantParts(op->getOperand(0).getType());
    Value payload = StructExtractOp::create(
        rewriter, loc, unionType, op->getOperand(0), rewriter.getIndexAttr(0));
    rewriter.replaceOpWithNewOp<POP::UnionUnwrapOp>(op, get.getType(), payload);
    return;
  }

  if (auto bitcast = dyn_cast<POP::VariantBitcastOp>(op)) {
    // Works on a pointer to the variant, not on its value: the address of element 0 is taken and
    // then viewed as a pointer to one alternative.
    Value payload = StructGEPOp::create(rewriter, loc, op->getOperand(0), 0);
    rewriter.replaceOpWithNewOp<POP::UnionBitcastOp>(op, bitcast.getType(),
                                                     payload);
    return;
  }

  if (auto discr = dyn_cast<POP::VariantDiscrGEPOp>(op)) {
    rewriter.replaceOp(
        op, StructGEPOp::create(rewriter, loc, op->getOperand(0), 1));
    return;
  }

  if (auto stub = dyn_cast<CreateRegStubOp>(op)) {
    lowerCreateRegStubOp(stub);
    return;
  }

  // Everything else, the root operation and the functions included, needs no more than the
  // replacement above, so the traversal just goes on into its regions.
  recursiveRewrite(op);
}

// The number of results of an operation is fixed when it is created, so dropping one takes a new
// operation. Results `(a, none, b)` become `(a, b)`: uses of the first go to new result 0, uses of
// the third to new result 1, and uses of the second to a constant.
Operation *CallingConventionLowering::rebuildWithoutNoneResults(Operation *op) {
  SmallVector<Type> kept =
      removeNoneTypes(op->getResultTypes(), nullptr).second;
  // Made from the op's own attribute dictionary and properties, copied as
  // they are: going through a list of attributes or an attribute for the
  // properties would build and unique a dictionary for every rebuilt call.
  Operation *newOp = Operation::create(
      op->getLoc(), op->getName(), kept, op->getOperands(),
      op->getDiscardableAttrDictionary(), op->getPropertiesStorage(),
      BlockRange(), op->getNumRegions());
  rewriter.insert(newOp);
  // The bodies are moved, not cloned, before the old operation is erased; otherwise they would be
  // destroyed with it.
  for (auto [from, to] : llvm::zip(op->getRegions(), newOp->getRegions()))
    to.takeBody(from);

  unsigned newResultIdx = 0;
  Value lastConstant;
  for (OpResult result : op->getResults()) {
    Type type = result.getType();
    if (!isNoneLike(type)) {
      rewriter.replaceAllUsesWith(result, newOp->getResult(newResultIdx++));
      continue;
    }
    // A constant is made only for a dropped result that still has uses. It is inserted after the
    // new operation and before the old one, so it comes ahead of those uses.
    if (result.use_empty())
      continue;
    // One constant serves consecutive dropped results of the same type; a change of type makes a
    // new one.
    if (!lastConstant || lastConstant.getType() != type) {
      TypedAttr none =
          isa<BROX::NoneType>(type)
              ? TypedAttr(NoneAttr::get(type.getContext()))
              : TypedAttr(StructAttr::get({}, cast<StructType>(type)));
      lastConstant = createConstant(op->getLoc(), none);
    }
    rewriter.replaceAllUsesWith(result, lastConstant);
  }
  // Ties this loop to removeNoneTypes: both must judge the same results none-like, or uses would
  // be moved to the wrong result.
  if (newResultIdx != newOp->getNumResults())
    llvm::report_fatal_error("newResultIdx == newOp->getNumResults()");
  rewriter.eraseOp(op);
  return newOp;
}

void CallingConventionLowering::lowerStructLoadIndirect(
    StructLoadIndirectOp op) {
  Location loc = op.getLoc();
  Value pointers = op.getStructValue();
  std::optional<SmallVector<Type>> elements =
      cast<StructType>(pointers.getType()).getElementTypes();
  // The expansion needs one load per element, which is impossible while the element list is still
  // parametric. A struct without elements is fine and gives an empty struct.
  if (!elements)
    llvm::report_fatal_error(
        "struct.load_indirect of a struct whose elements are not resolved");
  SmallVector<Value> loaded;
  loaded.reserve(elements->size());
  // Each field is a pointer: it is extracted, loaded through with a plain non-atomic load, and the
  // loaded values are put together again in field order.
  for (auto [index, type] : llvm::enumerate(*elements)) {
    Value pointer = StructExtractOp::create(rewriter, loc, type, pointers,
                                            rewriter.getIndexAttr(index));
    loaded.push_back(POP::LoadOp::create(
        rewriter, loc, pointer, std::nullopt, /*isVolatile=*/false,
        /*isInvariant=*/false, /*isNonTemporal=*/false,
        POP::AtomicOrdering::not_atomic, StringAttr()));
  }
  rewriter.replaceOpWithNewOp<StructCreateOp>(op, op.getType(), loaded);
}

void CallingConventionLowering::lowerCreateRegStubOp(CreateRegStubOp op) {
  auto callee = dyn_cast_if_present<SymbolConstantAttr>(op.getCallee());
  auto stubType = dyn_cast<FuncTypeGeneratorType>(op.getType());
  auto calleeType =
      callee ? dyn_cast<FuncTypeGeneratorType>(callee.getType()) : nullptr;
  if (!callee || !stubType || !calleeType)
    llvm::report_fatal_error("register stub needs a symbol constant callee "
                             "and function-type generators");
  // With equal types there is nothing to adapt, so the callee itself becomes a closure without
  // captures.
  if (stubType == calleeType) {
    rewriter.replaceOpWithNewOp<CreateClosureOp>(op, stubType, callee,
                                                 ValueRange());
    return;
  }

  // The new body is a function of its own, so its operations get a location without the scopes of
  // the surrounding one; the full location is kept as the call location of the closure.
  Location loc = DebugInfo::stripDebugScopesRecursively(op.getLoc());
  auto staged = StageClosureOp::create(rewriter, loc, stubType);
  DebugInfo::Impl::setCallLocAttr(staged, op.getLoc());
  FuncType stub = stubType.getBody(), target = calleeType.getBody();
  // True when the stub is handed pointers for its results while the callee returns them as values.
  // Only then are those pointers held back from the call and stored to afterwards.
  bool passesResultSlots =
      stub.hasMemoryOnlyResult() && !target.hasMemoryOnlyResult();

  // createBlock moves the insertion point into the new body; the guard puts it back on return.
  OpBuilder::InsertionGuard guard(rewriter);
  Block *body = rewriter.createBlock(&staged.getBodyRegion());
  SmallVector<Value> operands, resultPointers;
  for (auto [index, type] : llvm::enumerate(stub.getArguments())) {
    Value value = body->addArgument(type, loc);
    Type original = op.getOriginalArgType(index);
    // An argument may arrive under another pointer type than it was declared with. It is cast
    // first, so that the load or store through it uses the original type.
    if (original && original != type)
      value = POP::PointerBitcastOp::create(rewriter, loc, original, value);
    if (stub.getArgConvention(index) == ArgConvention::byref_result &&
        passesResultSlots) {
      resultPointers.push_back(value);
      continue;
    }
    // A differing type means that the stub has a pointer where the callee takes the value, so it
    // is loaded. For a stub taking a pointer to A and a result pointer to R, and a callee from A
    // to R, the body loads A, calls, stores R and returns nothing.
    if (Type expected = op.getCalleeArgType(index);
        expected && expected != value.getType())
      value =
          POP::LoadOp::create(rewriter, loc, value, std::nullopt,
                              /*isVolatile=*/false, /*isInvariant=*/false,
                              /*isNonTemporal=*/false,
                              POP::AtomicOrdering::not_atomic, StringAttr());
    operands.push_back(value);
  }
  auto call = CallOp::create(rewriter, loc, callee, operands);
  // Results and held-back pointers pair up by position. The list is empty when no result slots
  // were held back, and then nothing is stored.
  for (auto [result, pointer] : llvm::zip(call.getResults(), resultPointers))
    POP::StoreOp::create(rewriter, loc, result, pointer, std::nullopt,
                         /*isVolatile=*/false, /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic, StringAttr());
  ReturnOp::create(rewriter, loc, ValueRange());
  rewriter.replaceOp(op, staged);
}

struct LowerCallingConventionsPass
    : BROX::impl::LowerCallingConventionsBase<LowerCallingConventionsPass> {
  void runOnOperation() override {
    // Made afresh for each run, so the memos do not outlive the operations they were filled from.
    CallingConventionLowering lowering(&getContext());
    lowering.rewriteFn(getOperation());
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createLowerCallingConventions() {
  return std::make_unique<LowerCallingConventionsPass>();
}
