//===- LowerPOPToLLVM.cpp - pop operations of one function to LLVM --------===//
//
// The function-level pop lowering: it runs while control flow is still
// structured, so it refuses functions with CFG regions, and leaves the
// operations that make module-level symbols to the module-level lowering,
// which has run before it.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Conversion/IndexToLLVM/IndexToLLVM.h"
#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Conversion/UBToLLVM/UBToLLVM.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Iterators.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Transforms/DialectConversion.h"

#include <memory>
#include <utility>

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERPOPTOLLVM
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

void Q::BROX::addTargetClaimedPOPLegality(mlir::ConversionTarget &target,
                                          const TargetLowering *lowering,
                                          bool globalPass) {
  target.addDynamicallyLegalOp<POP::MaxOp, POP::MinOp, POP::AtomicRMWOp,
                               POP::AtomicCmpXchgOp, POP::CastOp,
                               POP::CallLLVMIntrinsicOp>(
      [lowering, globalPass](mlir::Operation *op) {
        bool claimed = lowering && lowering->isLoweredInGlobalPOPPass(op);
        return globalPass ? !claimed : claimed;
      });
}

std::optional<BROXDType> Q::BROX::getElementDType(mlir::Type type) {
  auto simd = mlir::dyn_cast<SIMDType>(type);
  if (!simd)
    return std::nullopt;
  return simd.getResolvedDType();
}

bool Q::BROX::conversionFoldsAnyOperation(
    mlir::Operation *root, const mlir::ConversionTarget &target) {
  // The legality action and the constant trait depend on the name alone:
  // most operations share a few names, so they are looked up once per name.
  struct NameFacts {
    bool legal = false;
    bool dynamic = false;
    bool constantLike = false;
  };
  llvm::SmallDenseMap<mlir::OperationName, NameFacts, 16> facts;
  auto factsOf = [&](mlir::OperationName name) -> const NameFacts & {
    auto [entry, added] = facts.try_emplace(name);
    if (added) {
      std::optional<mlir::ConversionTarget::LegalizationAction> action =
          target.getOpAction(name);
      entry->second.legal =
          action == mlir::ConversionTarget::LegalizationAction::Legal;
      entry->second.dynamic =
          action == mlir::ConversionTarget::LegalizationAction::Dynamic;
      entry->second.constantLike = name.hasTrait<mlir::OpTrait::ConstantLike>();
    }
    return entry->second;
  };
  // Operations come in runs of one name, and so do those that make their
  // operands: the last answer for each is kept at hand.
  struct LastFacts {
    mlir::OperationName name =
        mlir::OperationName::getFromOpaquePointer(nullptr);
    NameFacts facts;
  } lastOp, lastDef;
  auto factsVia = [&](LastFacts &last, mlir::OperationName name) {
    if (last.name != name) {
      last.facts = factsOf(name);
      last.name = name;
    }
    return last.facts;
  };
  llvm::SmallVector<mlir::OpFoldResult, 4> results;
  llvm::SmallVector<mlir::OpFoldResult, 1> ownValue;
  llvm::SmallVector<mlir::Attribute, 4> constants;
  return root
      ->walk([&](mlir::Operation *op) {
        NameFacts known = factsVia(lastOp, op->getName());
        if (known.legal || (known.dynamic && target.isLegal(op)))
          return mlir::WalkResult::advance();
        // What `m_Constant` accepts: a constant folds to its own value.
        if (known.constantLike && op->getNumOperands() == 0 &&
            op->getNumResults() == 1)
          return mlir::WalkResult::advance();
        // The constant operands, found as `m_Constant` finds them for a
        // fold, but with the constant trait looked up once per name.
        constants.assign(op->getNumOperands(), mlir::Attribute());
        for (auto [index, operand] : llvm::enumerate(op->getOperands())) {
          mlir::Operation *def = operand.getDefiningOp();
          if (!def || !factsVia(lastDef, def->getName()).constantLike)
            continue;
          ownValue.clear();
          (void)def->fold(/*operands=*/{}, ownValue);
          if (!ownValue.empty())
            constants[index] =
                llvm::dyn_cast_if_present<mlir::Attribute>(ownValue.front());
        }
        results.clear();
        if (mlir::succeeded(op->fold(constants, results)))
          return mlir::WalkResult::interrupt();
        return mlir::WalkResult::advance();
      })
      .wasInterrupted();
}

std::optional<llvm::SmallVector<mlir::Operation *>>
Q::BROX::findConvertedOperations(
    mlir::Operation *root, const mlir::ConversionTarget &target,
    const mlir::FrozenRewritePatternSet &patterns) {
  if (!patterns.getMatchAnyOpNativePatterns().empty() ||
      patterns.getPDLByteCode())
    return std::nullopt;
  const auto &byRoot = patterns.getOpSpecificNativePatterns();
  // Whether an operation is of interest depends on its name, but for
  // dynamic legality: the name's answer is found once.
  enum class Interest : uint8_t { None, Some, AskTarget };
  llvm::SmallDenseMap<mlir::OperationName, Interest, 16> interests;
  auto interestOf = [&](mlir::OperationName name) {
    auto [entry, added] = interests.try_emplace(name, Interest::None);
    if (!added)
      return entry->second;
    using Action = mlir::ConversionTarget::LegalizationAction;
    std::optional<Action> action = target.getOpAction(name);
    if (action == Action::Dynamic)
      entry->second = Interest::AskTarget;
    else if (action == Action::Illegal ||
             (action != Action::Legal && byRoot.contains(name)))
      entry->second = Interest::Some;
    return entry->second;
  };
  llvm::SmallVector<mlir::Operation *> roots;
  bool holdsOthers = false;
  root->walk<mlir::WalkOrder::PreOrder, mlir::ForwardDominanceIterator<>>(
      [&](mlir::Operation *op) {
        if (op == root)
          return mlir::WalkResult::advance();
        switch (interestOf(op->getName())) {
        case Interest::None:
          return mlir::WalkResult::advance();
        case Interest::AskTarget:
          if (target.isLegal(op) ||
              (!target.isIllegal(op) && !byRoot.contains(op->getName())))
            return mlir::WalkResult::advance();
          break;
        case Interest::Some:
          break;
        }
        if (op->getNumRegions() != 0) {
          holdsOthers = true;
          return mlir::WalkResult::interrupt();
        }
        roots.push_back(op);
        return mlir::WalkResult::advance();
      });
  if (holdsOthers)
    return std::nullopt;
  return roots;
}

mlir::LogicalResult Q::BROX::applyPartialConversionWithoutFolds(
    mlir::Operation *root, const mlir::ConversionTarget &target,
    const mlir::FrozenRewritePatternSet &patterns,
    const mlir::ConversionConfig &config) {
  // Without folds, the conversion changes only the operations that are
  // illegal or have a pattern: given just those, it need not pass over the
  // others.
  std::optional<llvm::SmallVector<mlir::Operation *>> roots =
      findConvertedOperations(root, target, patterns);
  if (!roots)
    return mlir::applyPartialConversion(root, target, patterns, config);
  if (roots->empty())
    return mlir::success();
  return mlir::applyPartialConversion(*roots, target, patterns, config);
}

void Q::BROX::setActionOfEveryOperation(
    mlir::ConversionTarget &target, mlir::MLIRContext *context,
    llvm::StringRef dialect,
    mlir::ConversionTarget::LegalizationAction action) {
  for (mlir::RegisteredOperationName name :
       context->getRegisteredOperationsByDialect(dialect))
    target.setOpAction(name, action);
}

namespace {

/// The innermost operation, in post-order, with a region of two or more
/// blocks; null when there is none.
mlir::Operation *findCFGRegion(mlir::Operation *root) {
  mlir::Operation *found = nullptr;
  root->walk<mlir::WalkOrder::PostOrder>([&](mlir::Operation *op) {
    for (mlir::Region &region : op->getRegions()) {
      if (!region.empty() && !region.hasOneBlock()) {
        found = op;
        return mlir::WalkResult::interrupt();
      }
    }
    return mlir::WalkResult::advance();
  });
  return found;
}

bool holdsLoweredOperation(mlir::Operation *root) {
  mlir::MLIRContext *context = root->getContext();
  mlir::Dialect *pop = context->getLoadedDialect<POP::POPDialect>();
  mlir::Dialect *index = context->getLoadedDialect<mlir::index::IndexDialect>();
  mlir::Dialect *ub = context->getLoadedDialect<mlir::ub::UBDialect>();
  return root
      ->walk([&](mlir::Operation *op) {
        mlir::Dialect *dialect = op->getDialect();
        if (dialect && (dialect == pop || dialect == index || dialect == ub))
          return mlir::WalkResult::interrupt();
        return mlir::WalkResult::advance();
      })
      .wasInterrupted();
}

/// The LLVM constant of the index width, `type`, that `constant` becomes,
/// as the index lowering's own pattern makes it, but by the operation's
/// name kept at hand rather than found by its text for every constant.
mlir::Operation *makeIndexConstant(mlir::OpBuilder &builder,
                                   mlir::OperationName constantName,
                                   mlir::IntegerType type,
                                   mlir::index::ConstantOp constant) {
  llvm::APInt value = constant.getValue().trunc(type.getWidth());
  mlir::OperationState state(constant.getLoc(), constantName);
  mlir::LLVM::ConstantOp::build(builder, state, type,
                                mlir::IntegerAttr::get(type, value));
  return builder.create(state);
}

class ConvertIndexConstant
    : public mlir::ConvertOpToLLVMPattern<mlir::index::ConstantOp> {
public:
  explicit ConvertIndexConstant(const mlir::LLVMTypeConverter &converter)
      : ConvertOpToLLVMPattern(converter, /*benefit=*/2),
        constantName(mlir::LLVM::ConstantOp::getOperationName(),
                     &converter.getContext()) {}

  mlir::LogicalResult
  matchAndRewrite(mlir::index::ConstantOp op, OpAdaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    auto type =
        mlir::dyn_cast<mlir::IntegerType>(getTypeConverter()->getIndexType());
    if (!type)
      return mlir::failure();
    rewriter.replaceOp(op, makeIndexConstant(rewriter, constantName, type, op));
    return mlir::success();
  }

private:
  mlir::OperationName constantName;
};

/// Makes the LLVM constants of the index constants of `root` whose every
/// use is the value of a store, and hands them to the stores. A store's
/// lowering reads the value only as converted, so it takes the LLVM
/// constant as it is; the conversion, replacing such a constant itself,
/// would stand a cast in for it until the stores are converted.
void lowerStoredIndexConstants(mlir::Operation *root,
                               const mlir::LLVMTypeConverter &converter) {
  auto type = mlir::dyn_cast<mlir::IntegerType>(converter.getIndexType());
  if (!type)
    return;
  llvm::SmallVector<mlir::index::ConstantOp> stored;
  root->walk([&](mlir::index::ConstantOp constant) {
    if (constant->use_empty())
      return;
    if (llvm::all_of(constant->getUses(), [](mlir::OpOperand &use) {
          auto store = mlir::dyn_cast<POP::StoreOp>(use.getOwner());
          return store && &use == &store.getValueMutable();
        }))
      stored.push_back(constant);
  });
  if (stored.empty())
    return;
  mlir::MLIRContext *context = root->getContext();
  mlir::OperationName constantName(mlir::LLVM::ConstantOp::getOperationName(),
                                   context);
  mlir::OpBuilder builder(context);
  for (mlir::index::ConstantOp constant : stored) {
    builder.setInsertionPoint(constant);
    mlir::Operation *made =
        makeIndexConstant(builder, constantName, type, constant);
    constant.getResult().replaceAllUsesWith(made->getResult(0));
    constant.erase();
  }
}

/// What a pass instance makes for the first function it lowers and keeps
/// while `Key` stays the same. A copy of the pass, for another thread,
/// makes its own.
template <typename T, typename Key> class KeptForPassInstance {
public:
  KeptForPassInstance() = default;
  KeptForPassInstance(const KeptForPassInstance &) {}
  KeptForPassInstance &operator=(const KeptForPassInstance &) {
    value.reset();
    madeFor = Key();
    return *this;
  }

  template <typename Make> T &get(Key key, Make &&make) {
    if (!value || madeFor != key) {
      value = make();
      madeFor = key;
    }
    return *value;
  }

private:
  std::unique_ptr<T> value;
  Key madeFor = Key();
};

/// The conversion target of the functions of one context and target
/// lowering. Every operation of the converted and the legal dialects gets
/// its action by name, so that a legality query finds it without looking
/// the dialect up by its namespace.
std::unique_ptr<mlir::ConversionTarget>
makeConversionTarget(mlir::MLIRContext *context,
                     const TargetLowering *lowering) {
  auto target = std::make_unique<mlir::ConversionTarget>(*context);
  // By name first: the actions of particular operations below replace
  // these.
  using Action = mlir::ConversionTarget::LegalizationAction;
  for (llvm::StringRef dialect :
       {POP::POPDialect::getDialectNamespace(),
        mlir::index::IndexDialect::getDialectNamespace(),
        mlir::ub::UBDialect::getDialectNamespace()})
    setActionOfEveryOperation(*target, context, dialect, Action::Illegal);
  for (llvm::StringRef dialect :
       {DebugInfo::DebugInfoDialect::getDialectNamespace(),
        mlir::LLVM::LLVMDialect::getDialectNamespace()})
    setActionOfEveryOperation(*target, context, dialect, Action::Legal);
  // Poison values that the coroutine lowering leaves for what no path
  // reads are lowered here too: nothing else would before translation.
  target->addIllegalDialect<POP::POPDialect, mlir::index::IndexDialect,
                            mlir::ub::UBDialect>();
  target
      ->addLegalDialect<DebugInfo::DebugInfoDialect, mlir::LLVM::LLVMDialect>();
  target->addLegalOp<POP::GlobalAllocOp, POP::GlobalConstantOp,
                     POP::ExternalCallOp, POP::ExternPointerSymbolOp,
                     POP::AlignedAllocOp, POP::AlignedFreeOp>();
  addTargetClaimedPOPLegality(*target, lowering, /*globalPass=*/false);
  return target;
}

/// The patterns of the functions of one target, with the type converter
/// they read and the facts they learn about the function they lower. The
/// type converter's answers depend on the target alone, and making one
/// costs an LLVM context and a data layout; the patterns depend on nothing
/// else but the facts, which are reset for each function.
struct TargetPatterns {
  TargetPatterns(TargetInfoAttr targetInfo, const TargetLowering *lowering)
      : converter(targetInfo) {
    mlir::MLIRContext *context = targetInfo.getContext();
    mlir::RewritePatternSet set(context);
    populatePOPArithToLLVMPatterns(converter, set);
    populatePOPCastToLLVMPatterns(converter, set);
    populatePOPMemoryToLLVMPatterns(converter, facts, set);
    populatePOPAggregateToLLVMPatterns(converter, set);
    populatePOPDivisionToLLVMPatterns(converter, set);
    populatePOPSIMDToLLVMPatterns(converter, set);
    populatePOPExtremumToLLVMPatterns(converter, set);
    populatePOPAtomicToLLVMPatterns(converter, set);
    populatePOPIntrinsicToLLVMPatterns(converter, set);
    mlir::index::populateIndexToLLVMConversionPatterns(converter, set);
    set.add<ConvertIndexConstant>(converter);
    mlir::ub::populateUBToLLVMConversionPatterns(converter, set);
    populatePOPStackAllocationToLLVMPatterns(converter, targetInfo, facts, set);
    if (lowering)
      lowering->populateLowerPOPToLLVMPatterns(set, converter, targetInfo);
    patterns = mlir::FrozenRewritePatternSet(std::move(set));
  }

  POPToLLVMTypeConverter converter;
  POPFunctionFacts facts;
  mlir::FrozenRewritePatternSet patterns;
};

struct LowerPOPToLLVMPass
    : public impl::LowerPOPToLLVMBase<LowerPOPToLLVMPass> {
  void runOnOperation() override {
    mlir::Operation *op = getOperation();
    auto function = mlir::dyn_cast<mlir::FunctionOpInterface>(op);
    if (!function) {
      op->emitError(
          "lower-pop-to-llvm must be nested on a FunctionOpInterface");
      return signalPassFailure();
    }
    if (mlir::Operation *cfg = findCFGRegion(op)) {
      cfg->emitError("lower-pop-to-llvm cannot run on operations with CFG "
                     "regions")
              .attachNote()
          << "try running it before lower-control-flow";
      return signalPassFailure();
    }
    if (function.getFunctionBody().empty())
      return;
    // Functions written directly in the LLVM dialect have nothing to
    // convert, and their modules need not name a target.
    if (!holdsLoweredOperation(op))
      return markAllAnalysesPreserved();

    mlir::MLIRContext *context = op->getContext();
    mlir::FailureOr<TargetInfoAttr> targetInfo = lookupLoweringTarget(op);
    if (mlir::failed(targetInfo))
      return signalPassFailure();
    const TargetLowering *lowering =
        lookupTargetLowering(targetInfo->getTriple());
    const mlir::ConversionTarget &target =
        targets.get({context, lowering},
                    [&] { return makeConversionTarget(context, lowering); });

    TargetPatterns &made = patternsOfTarget.get({*targetInfo, lowering}, [&] {
      return std::make_unique<TargetPatterns>(*targetInfo, lowering);
    });
    made.facts.reset();
    const POPToLLVMTypeConverter &converter = made.converter;
    const mlir::FrozenRewritePatternSet &frozen = made.patterns;
    // No pattern of this lowering fails after changing the IR, none makes IR
    // it cannot lower, and none reads an original operand where the
    // converted one is meant, so the rewrites need no undo records unless
    // an operation folds: the conversion folds before it rewrites, and a
    // fold's rejected constants can only be undone.
    mlir::ConversionConfig config;
    if (!conversionFoldsAnyOperation(op, target)) {
      config.allowPatternRollback = false;
      config.foldingMode = mlir::DialectConversionFoldingMode::Never;
    }
    lowerStoredIndexConstants(op, converter);
    if (mlir::failed(
            config.foldingMode == mlir::DialectConversionFoldingMode::Never
                ? applyPartialConversionWithoutFolds(op, target, frozen, config)
                : mlir::applyPartialConversion(op, target, frozen, config)))
      signalPassFailure();
  }

private:
  KeptForPassInstance<mlir::ConversionTarget,
                      std::pair<mlir::MLIRContext *, const TargetLowering *>>
      targets;
  KeptForPassInstance<TargetPatterns,
                      std::pair<TargetInfoAttr, const TargetLowering *>>
      patternsOfTarget;
};

} // namespace

std::unique_ptr<mlir::Pass> Q::BROX::createLowerPOPToLLVM() {
  return std::make_unique<LowerPOPToLLVMPass>();
}
