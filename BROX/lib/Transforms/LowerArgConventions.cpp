//===- LowerArgConventions.cpp - Arguments by their lowered conventions ---===//
//
// Small arguments passed through memory become values, result and error
// slots become direct results, packs are flattened and error slots that
// nothing can write disappear, consistently in a function's signature, its
// body, its calls and every function type inside it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "ConventionTransforms.h"

#include "IR/Support/OpAttributes.h"

#include "BROX/TransformUtils/Walkers.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Matchers.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERARGCONVENTIONS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::conv;

namespace {

/// A declaration has no body: its signature is lowered as a bare type, and
/// its argument metadata follows the arguments.
class DeclarationTransform : public SignatureTransform {
public:
  DeclarationTransform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
                       uint32_t sizeLimit, FuncOp function)
      : SignatureTransform(target, scope, sizeLimit,
                           function.getFuncTypeGenerator().getBody()),
        function(function) {
    llvm::append_range(argMetadata, function.getLLVMArgMetadata().getValue());
  }

  void performResultTransform(unsigned position, Type type,
                              ArgConvention convention) override {
    SignatureTransform::performResultTransform(position, type, convention);
    eraseArgMetadata(argMetadata, position);
  }
  void performThrowNeverElimination(unsigned position) override {
    SignatureTransform::performThrowNeverElimination(position);
    eraseArgMetadata(argMetadata, position);
  }
  void applyPackTransform(unsigned position, ArrayRef<Type> types,
                          StructType pack) override {
    SignatureTransform::applyPackTransform(position, types, pack);
    if (!expandArgMetadataForPack(argMetadata, position, types.size(),
                                  function))
      failed = true;
  }

  FuncOp function;
  SmallVector<Attribute, 6> argMetadata;
  bool failed = false;
};

Value loadFrom(OpBuilder &builder, Location loc, Value slot) {
  return POP::LoadOp::create(builder, loc, slot, std::nullopt,
                             /*isVolatile=*/false, /*isInvariant=*/false,
                             /*isNonTemporal=*/false,
                             POP::AtomicOrdering::not_atomic, StringAttr());
}

/// The raise flag as a constant, when it is one.
std::optional<bool> getConstantFlag(Value flag) {
  Attribute value;
  if (!matchPattern(flag, m_Constant(&value)))
    return std::nullopt;
  auto simd = dyn_cast<SIMDAttr>(value);
  if (!simd)
    return std::nullopt;
  return simd.getAsBool();
}

/// The variant of the error (index 0) or the result (index 1) slot.
Value createVariantFromSlot(OpBuilder &builder, Location loc, VariantType type,
                            Value slot, unsigned index) {
  return VariantCreateOp::create(builder, loc, type,
                                 loadFrom(builder, loc, slot), index);
}

/// Returns hand the slots' contents back as results, since the slots are
/// now the function's own stack memory.
void rewriteReturns(FuncOp function, const TransformResult &result,
                    const FuncTransform &transform, bool throws) {
  uint32_t flags = result.slotFlags;
  SmallVector<ReturnOp> returns;
  function.walk([&](ReturnOp ret) {
    // Returns of closures and other bodies nested in the function are
    // theirs.
    if (ret->getParentOfType<FunctionLike>() == function.getOperation())
      returns.push_back(ret);
  });
  for (ReturnOp ret : returns) {
    OpBuilder builder(ret);
    Location loc = ret.getLoc();
    SmallVector<Value> operands(ret.getOperands());
    if (flags == ErrorSlotRemoved) {
      if (!operands.empty())
        operands.erase(operands.begin());
    } else if (throws && flags == (ResultSlotToResult | ErrorSlotToResult)) {
      auto type = cast<VariantType>(result.resultTypes.front());
      Value flag = operands.front();
      Value variant;
      if (std::optional<bool> raised = getConstantFlag(flag)) {
        variant = *raised ? createVariantFromSlot(builder, loc, type,
                                                  transform.errorSlot, 0)
                          : createVariantFromSlot(builder, loc, type,
                                                  transform.resultSlot, 1);
      } else {
        auto ifOp = HLCF::IfOp::create(builder, loc, TypeRange(type), flag);
        for (auto [region, slot, index] :
             {std::tuple(&ifOp.getThenRegion(), transform.errorSlot, 0u),
              std::tuple(&ifOp.getElseRegion(), transform.resultSlot, 1u)}) {
          OpBuilder inner(builder.getContext());
          inner.createBlock(region);
          HLCF::YieldOp::create(
              inner, loc,
              ValueRange(createVariantFromSlot(inner, loc, type, slot, index)));
        }
        variant = ifOp.getResult(0);
      }
      operands.front() = variant;
    } else if (throws &&
               (flags == ResultSlotToResult || flags == ErrorSlotToResult)) {
      Value slot = flags == ErrorSlotToResult ? transform.errorSlot
                                              : transform.resultSlot;
      operands.insert(operands.begin() + std::min<size_t>(1, operands.size()),
                      loadFrom(builder, loc, slot));
    } else {
      // A result slot alone, of a function that cannot raise or whose error
      // slot went away: the result takes the flag's place.
      Value value = loadFrom(builder, loc, transform.resultSlot);
      if (operands.empty())
        operands.push_back(value);
      else
        operands.front() = value;
    }
    ret->setOperands(operands);
  }
}

/// Reads the elements of a pack that stays behind its pointer one by one:
/// a load of the whole pack copies every element wherever one is read, which
/// for a pack of n elements read n times is n * n copies.
void splitPackLoads(FuncOp function, TargetInfoAttr target,
                    uint32_t sizeLimit) {
  SmallVector<POP::LoadOp> loads;
  function.walk([&](POP::LoadOp load) {
    auto pointer = cast<PointerType>(load.getPtr().getType());
    if (!getIfParamPack(pointer.getElementType()) ||
        lowerPointerType(pointer, target, sizeLimit, /*isCABI=*/false))
      return;
    auto plain = [](Attribute flag) {
      auto value = dyn_cast_if_present<BoolAttr>(flag);
      return value && !value.getValue();
    };
    if (!plain(load.getIsVolatileAttr()) ||
        !plain(load.getIsNonTemporalAttr()) || load.getAlignmentAttr() ||
        load.getOrdering() != POP::AtomicOrdering::not_atomic ||
        load.getResult().use_empty())
      return;
    bool onlyElements = llvm::all_of(load->getUsers(), [](Operation *user) {
      auto extract = dyn_cast<StructExtractOp>(user);
      return extract && isa<IntegerAttr>(extract.getIndexAttr());
    });
    if (onlyElements)
      loads.push_back(load);
  });
  for (POP::LoadOp load : loads) {
    OpBuilder builder(load);
    Location loc = load.getLoc();
    // One read per element read, at the place of the load, so that no
    // store between the load and the extraction changes what is read.
    llvm::SmallDenseMap<uint64_t, Value> elements;
    for (Operation *user : llvm::make_early_inc_range(load->getUsers())) {
      auto extract = cast<StructExtractOp>(user);
      uint64_t index = cast<IntegerAttr>(extract.getIndexAttr()).getInt();
      Value &element = elements[index];
      if (!element) {
        Value address = StructGEPOp::create(builder, loc, load.getPtr(), index);
        element = loadFrom(builder, loc, address);
      }
      extract.getResult().replaceAllUsesWith(element);
      extract->erase();
    }
    load->erase();
  }
}

struct LowerArgConventionsPass
    : BROX::impl::LowerArgConventionsBase<LowerArgConventionsPass> {
  using LowerArgConventionsBase::LowerArgConventionsBase;

  void runOnOperation() override {
    if (failed(lowerFuncOp(getOperation(), memToRegSizeLimit)))
      signalPassFailure();
  }

  static LogicalResult lowerFuncOp(FuncOp function, uint32_t sizeLimit);
};

LogicalResult LowerArgConventionsPass::lowerFuncOp(FuncOp function,
                                                   uint32_t sizeLimit) {
  MLIRContext *context = function.getContext();
  FuncType oldType = function.getFuncTypeGenerator().getBody();
  TargetInfoAttr target = lookupTargetInfo(function);
  DebugInfo::DISubprogramAttr scope = DebugInfo::extractScope(function);
  auto setSignature = [&](FuncType type, ArrayRef<Attribute> metadata) {
    function.setFuncTypeGenerator(
        FuncTypeGeneratorType::get({}, type, Attribute()));
    function.setLLVMArgMetadataAttr(ArrayAttr::get(context, metadata));
  };

  if (function.getBodyRegion().empty()) {
    DeclarationTransform transform(target, scope, sizeLimit, function);
    TransformResult result = lowerSignature(oldType, 0, transform);
    setSignature(buildLoweredType(oldType, transform.argumentTypes, result),
                 transform.argMetadata);
    return failure(transform.failed);
  }

  Block *entry = &function.getBodyRegion().front();
  FuncTransform transform(target, scope, sizeLimit, function, entry,
                          function.getLLVMArgMetadata().getValue());
  TransformResult result = lowerSignature(oldType, 0, transform);
  setSignature(buildLoweredType(oldType, entry->getArgumentTypes(), result),
               transform.argMetadata);
  if (result.slotFlags != 0)
    rewriteReturns(
        function, result, transform,
        bitEnumContainsAll(oldType.getFnEffects(), FnEffects::throws));
  if (transform.failed)
    return failure();

  SmallVector<Operation *> calls;
  function.walk([&](Operation *op) {
    if (isa<CallOp, CallIndirectOp, POP::ExternalCallOp, CO::InvokeOp,
            CO::HotInvokeOp>(op))
      calls.push_back(op);
  });
  // The calls' target is the function's.
  LoweredCallees lowered(target);
  for (Operation *call : calls) {
    if (auto direct = dyn_cast<CallOp>(call))
      lowerCallOpImpl(call, direct.getCalleeType().getInstantiatedBody(), scope,
                      sizeLimit, &lowered);
    // A coroutine is started with the arguments its callee now takes; the
    // callee's own type follows with the replacement below.
    else if (isa<CO::InvokeOp, CO::HotInvokeOp>(call))
      lowerCallOpImpl(call,
                      cast<FuncTypeGeneratorType>(
                          cast<TypedAttr>(call->getAttr("callee")).getType())
                          .getInstantiatedBody(),
                      scope, sizeLimit);
    else if (auto indirect = dyn_cast<CallIndirectOp>(call))
      lowerCallOpImpl(
          call,
          cast<FuncTypeGeneratorType>(indirect.getCallee().getType()).getBody(),
          scope, sizeLimit);
    else
      flattenExternalCallPacks(call);
  }

  splitPackLoads(function, target, sizeLimit);

  AttrTypeReplacer replacer;
  replacer.addReplacement([&](FuncType type) -> std::optional<Type> {
    return lowerFuncType(type, target, scope, sizeLimit);
  });
  replacer.addReplacement([&](TypeParamAttr attr) -> std::optional<Attribute> {
    Type representation = attr.getMlirType();
    return TypeParamAttr::get(context, representation, representation,
                              TypeType::get(context));
  });
  // Both replacements depend on the value alone (the target, scope and size
  // limit are the function's), and this walk erases nothing: an op holding
  // what one left unchanged holds nothing to lower.
  Q::UnchangedOps unchanged;
  function->walk([&](Operation *op) {
    Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/true,
                         /*replaceLocs=*/false, /*replaceTypes=*/true,
                         &unchanged);
    Q::replaceNonSourceLocationsIn(replacer, op);
  });
  return success();
}

} // namespace

std::unique_ptr<Pass> BROX::createLowerArgConventions() {
  return std::make_unique<LowerArgConventionsPass>();
}
