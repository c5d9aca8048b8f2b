//===- DebugInfoToLLVM.cpp - Lowering debug information to LLVM -----------===//
//
// A dialect conversion over the whole module: `debuginfo` operations become
// LLVM debug intrinsics, and every debug-info attribute in the attributes of
// those operations and in the locations of every operation becomes LLVM
// debug metadata. Target adapters run before and after.
//
//===----------------------------------------------------------------------===//

#include "Support/DebugInfoDialect/DebugInfoToLLVM/DebugInfoToLLVM.h"

#include "Support/DebugInfoDialect/DebugInfoToLLVM/MetadataConverter.h"
#include "Support/DebugInfoDialect/DebugInfoToLLVM/TargetAdapters.h"
#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"
#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoOps.h"
#include "Support/DebugInfoDialect/IR/DebugInfoUtils.h"
#include "Support/QDialect/TargetInfoAttr.h"

#include "mlir/Conversion/LLVMCommon/LoweringOptions.h"
#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <memory>

using namespace mlir;
namespace LLVMD = mlir::LLVM;

namespace Q::DebugInfo {

#define GEN_PASS_DEF_DEBUGINFOTOLLVM
#include "Support/DebugInfoDialect/DebugInfoToLLVM/Passes.h.inc"

namespace {

/// Whether `loc` holds, at any depth, a fused location whose metadata is a
/// debug-info attribute. Locations are shared by many operations, so the
/// answers are remembered for the run.
class DebugLocationQuery {
public:
  bool hasDebugInfo(Location loc) {
    auto [it, inserted] = cache.try_emplace(loc, false);
    if (!inserted)
      return it->second;
    bool found = Attribute(loc)
                     .walk([](FusedLoc fused) {
                       return isa_and_nonnull<DIAttr>(fused.getMetadata())
                                  ? WalkResult::interrupt()
                                  : WalkResult::advance();
                     })
                     .wasInterrupted();
    cache[loc] = found;
    return found;
  }

  bool opHasDebugInfo(Operation *op) {
    if (hasDebugInfo(op->getLoc()))
      return true;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments())
          if (hasDebugInfo(arg.getLoc()))
            return true;
    return false;
  }

private:
  llvm::DenseMap<Location, bool> cache;
};

LocationAttr replaceLocation(DIAttrTypeReplacer &replacer, Location loc) {
  auto result = dyn_cast_or_null<LocationAttr>(replacer.replace(loc));
  if (!result)
    llvm::report_fatal_error(
        "a debug location did not convert to an LLVM debug location");
  return result;
}

struct ConvertKillOp : OpRewritePattern<KillOp> {
  ConvertKillOp(MLIRContext *context, DIAttrTypeReplacer &replacer)
      : OpRewritePattern(context, /*benefit=*/1), replacer(replacer) {}

  LogicalResult matchAndRewrite(KillOp op,
                                PatternRewriter &rewriter) const override {
    MLIRContext *context = op.getContext();
    Value undef = LLVMD::UndefOp::create(
        rewriter, op.getLoc(), LLVMD::LLVMStructType::getLiteral(context, {}));
    LocationAttr loc = replaceLocation(replacer, op.getLoc());
    auto var = dyn_cast_or_null<LLVMD::DILocalVariableAttr>(
        replacer.replace(op.getValueInfo()));
    LLVMD::DbgValueOp::create(rewriter, loc, undef, var,
                              LLVMD::DIExpressionAttr());
    rewriter.eraseOp(op);
    return success();
  }

  DIAttrTypeReplacer &replacer;
};

struct ConvertValueOp : OpRewritePattern<ValueOp> {
  ConvertValueOp(MLIRContext *context, DIAttrTypeReplacer &replacer,
                 MetadataConverter &metadata)
      : OpRewritePattern(context, /*benefit=*/1), replacer(replacer),
        metadata(metadata) {}

  LogicalResult matchAndRewrite(ValueOp op,
                                PatternRewriter &rewriter) const override {
    LocationAttr loc = replaceLocation(replacer, op.getLoc());
    auto var = dyn_cast_or_null<LLVMD::DILocalVariableAttr>(
        replacer.replace(op.getValueInfo()));
    auto expr = dyn_cast_or_null<LLVMD::DIExpressionAttr>(
        replacer.replace(op.getConversionExprAttr()));
    if (!expr) {
      if (std::optional<std::string> error =
              metadata.findError(op.getConversionExprAttr())) {
        // The pattern may be tried again on the same operation.
        if (reported.insert(op).second)
          op.emitError(*error);
        return failure();
      }
    }
    LLVMD::DbgValueOp::create(rewriter, loc, op->getOperand(0), var, expr);
    rewriter.eraseOp(op);
    return success();
  }

  DIAttrTypeReplacer &replacer;
  MetadataConverter &metadata;
  mutable llvm::DenseSet<Operation *> reported;
};

struct ConvertOpLocations : RewritePattern {
  ConvertOpLocations(MLIRContext *context, DIAttrTypeReplacer &replacer)
      : RewritePattern(MatchAnyOpTypeTag(), /*benefit=*/1, context),
        replacer(replacer) {}

  LogicalResult matchAndRewrite(Operation *op,
                                PatternRewriter &rewriter) const override {
    rewriter.modifyOpInPlace(op, [&] { replacer.replaceElementsIn(op); });
    return success();
  }

  DIAttrTypeReplacer &replacer;
};

struct DebugInfoToLLVMPass : impl::DebugInfoToLLVMBase<DebugInfoToLLVMPass> {
  using DebugInfoToLLVMBase::DebugInfoToLLVMBase;

  void runOnOperation() override;
};

void DebugInfoToLLVMPass::runOnOperation() {
  ModuleOp module = getOperation();
  MLIRContext *context = &getContext();

  auto query = std::make_shared<DebugLocationQuery>();
  ConversionTarget target(*context);
  target.addIllegalDialect<DebugInfoDialect>();
  target.addLegalOp<LLVMD::DbgValueOp>();
  target.markUnknownOpDynamicallyLegal(
      [query](Operation *op) { return !query->opHasDebugInfo(op); });

  LowerToLLVMOptions llvmOptions(context);
  LLVMTypeConverter llvmTypeConverter(context, llvmOptions);
  DebugInfoToLLVMTypeConverter typeConverter(llvmTypeConverter);
  MetadataConverter metadata(typeConverter, Q::getTargetInfo(module));

  DIAttrTypeReplacer replacer;
  replacer.addReplacement(
      [&metadata](
          Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
        if (!isa<DIAttr>(attr))
          return std::nullopt;
        return std::make_pair(metadata.convertAttrImpl(attr),
                              WalkResult::advance());
      });

  RewritePatternSet patterns(context);
  patterns.add<ConvertKillOp>(context, replacer);
  patterns.add<ConvertValueOp>(context, replacer, metadata);
  patterns.add<ConvertOpLocations>(context, replacer);

  TargetAdapter adapter =
      getTargetAdapter(Q::getTargetInfo(module), tradeoffPerf);
  adapter.populatePatterns(replacer, patterns);
  adapter.beforeConversion(module);

  removeUnsupportedDebugValues(module);

  if (failed(applyPartialConversion(module, target, std::move(patterns)))) {
    signalPassFailure();
    return;
  }
  adapter.afterConversion(module);
}

bool isUnsupportedDebugValue(ValueOp op) {
  return op.getConversionExprAttr()
      .walk([](DIRefOfExprAttr) { return WalkResult::interrupt(); })
      .wasInterrupted();
}

} // namespace

void removeUnsupportedDebugValues(Operation *op) {
  op->walk<WalkOrder::PostOrder>([](ValueOp value) {
    if (isUnsupportedDebugValue(value))
      value->erase();
  });
}

} // namespace Q::DebugInfo
