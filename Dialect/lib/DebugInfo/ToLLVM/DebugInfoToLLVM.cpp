//===- DebugInfoToLLVM.cpp - Lowering debug information to LLVM -----------===//
//
// A dialect conversion over the whole module: `debuginfo` operations become
// LLVM debug intrinsics, and every debug-info attribute in the attributes of
// those operations and in the locations of every operation becomes LLVM
// debug metadata. Target adapters run before and after.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/ToLLVM/DebugInfoToLLVM.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoExprs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/DebugInfo/ToLLVM/MetadataConverter.h"
#include "Dialect/DebugInfo/ToLLVM/TargetAdapters.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Conversion/LLVMCommon/LoweringOptions.h"
#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/IR/Iterators.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/ADT/DenseSet.h"

#include <memory>
#include <type_traits>

using namespace mlir;
namespace LLVMD = mlir::LLVM;

namespace Q::DebugInfo {

#define GEN_PASS_DEF_DEBUGINFOTOLLVM
#include "Dialect/DebugInfo/ToLLVM/Passes.h.inc"

namespace {

/// Whether `loc` holds, at any depth, a fused location whose metadata is a
/// debug-info attribute. Locations are shared by many operations, and those
/// of one function share the debug attributes of its scope, which spell each
/// type the function's signature names to its last member: the answer for
/// every attribute and type looked into is remembered for the run, so each
/// is looked into once however many locations hold it.
class DebugLocationQuery {
public:
  bool hasDebugInfo(Location loc) {
    // Most locations are plain source positions, which hold no other.
    if (isa<FileLineColRange, UnknownLoc>(loc))
      return false;
    return holdsDebugInfo(Attribute(loc));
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
  template <typename T> bool holdsDebugInfo(T item) {
    if (auto known = cache.find(item.getAsOpaquePointer());
        known != cache.end())
      return known->second;
    bool found = false;
    if constexpr (std::is_same_v<T, Attribute>) {
      auto fused = dyn_cast<FusedLoc>(item);
      found = fused && isa_and_nonnull<DIAttr>(fused.getMetadata());
    }
    if (!found)
      item.walkImmediateSubElements(
          [&](Attribute sub) { found = found || holdsDebugInfo(sub); },
          [&](Type sub) { found = found || holdsDebugInfo(sub); });
    cache[item.getAsOpaquePointer()] = found;
    return found;
  }

  llvm::DenseMap<const void *, bool> cache;
};

/// What the patterns share: the replacer that turns debug attributes into
/// LLVM metadata, and the errors of the input it met, reported once per
/// operation (a failed pattern may be tried again on the same operation).
class Conversion {
public:
  Conversion(DIAttrTypeReplacer &replacer, MetadataConverter &metadata)
      : replacer(replacer), metadata(metadata) {}

  /// The LLVM form of `attr` as a `T`, or null after reporting why at `op`
  /// when the input is at fault.
  template <typename T> T convert(Operation *op, Attribute attr) {
    auto result = dyn_cast_or_null<T>(replacer.replace(attr));
    if (!result && attr)
      reportInputError(op, attr);
    return result;
  }

  /// Reports at `op` why `attr` has no LLVM form when the input is at fault;
  /// returns whether it is.
  bool reportInputError(Operation *op, Attribute attr) {
    std::optional<std::string> error = metadata.findError(attr);
    if (!error)
      return false;
    if (reported.insert(op).second)
      op->emitError(*error);
    return true;
  }

  DIAttrTypeReplacer &getReplacer() { return replacer; }

private:
  DIAttrTypeReplacer &replacer;
  MetadataConverter &metadata;
  llvm::DenseSet<Operation *> reported;
};

struct ConvertKillOp : OpRewritePattern<KillOp> {
  ConvertKillOp(MLIRContext *context, Conversion &conversion)
      : OpRewritePattern(context, /*benefit=*/1), conversion(conversion) {}

  LogicalResult matchAndRewrite(KillOp op,
                                PatternRewriter &rewriter) const override {
    auto loc = conversion.convert<LocationAttr>(op, op.getLoc());
    auto var =
        conversion.convert<LLVMD::DILocalVariableAttr>(op, op.getValueInfo());
    if (!loc || !var)
      return failure();
    Value undef = LLVMD::UndefOp::create(
        rewriter, op.getLoc(),
        LLVMD::LLVMStructType::getLiteral(op.getContext(), {}));
    LLVMD::DbgValueOp::create(rewriter, loc, undef, var,
                              LLVMD::DIExpressionAttr());
    rewriter.eraseOp(op);
    return success();
  }

  Conversion &conversion;
};

struct ConvertValueOp : OpRewritePattern<ValueOp> {
  ConvertValueOp(MLIRContext *context, Conversion &conversion)
      : OpRewritePattern(context, /*benefit=*/1), conversion(conversion) {}

  LogicalResult matchAndRewrite(ValueOp op,
                                PatternRewriter &rewriter) const override {
    auto loc = conversion.convert<LocationAttr>(op, op.getLoc());
    auto var =
        conversion.convert<LLVMD::DILocalVariableAttr>(op, op.getValueInfo());
    if (!loc || !var)
      return failure();
    // An expression without an LLVM form leaves the record without one,
    // unless the input is at fault.
    Attribute exprAttr = op.getConversionExprAttr();
    auto expr = dyn_cast_or_null<LLVMD::DIExpressionAttr>(
        conversion.getReplacer().replace(exprAttr));
    if (!expr && exprAttr && conversion.reportInputError(op, exprAttr))
      return failure();
    LLVMD::DbgValueOp::create(rewriter, loc, op->getOperand(0), var, expr);
    rewriter.eraseOp(op);
    return success();
  }

  Conversion &conversion;
};

struct ConvertOpLocations : RewritePattern {
  ConvertOpLocations(MLIRContext *context, Conversion &conversion)
      : RewritePattern(MatchAnyOpTypeTag(), /*benefit=*/1, context),
        conversion(conversion) {}

  LogicalResult matchAndRewrite(Operation *op,
                                PatternRewriter &rewriter) const override {
    if (!conversion.convert<LocationAttr>(op, op->getLoc()))
      return failure();
    rewriter.modifyOpInPlace(
        op, [&] { conversion.getReplacer().replaceElementsIn(op); });
    return success();
  }

  Conversion &conversion;
};

struct DebugInfoToLLVMPass : impl::DebugInfoToLLVMBase<DebugInfoToLLVMPass> {
  using DebugInfoToLLVMBase::DebugInfoToLLVMBase;

  void runOnOperation() override;
};

void DebugInfoToLLVMPass::runOnOperation() {
  ModuleOp module = getOperation();
  MLIRContext *context = &getContext();

  auto query = std::make_shared<DebugLocationQuery>();
  Dialect *debugInfo = context->getLoadedDialect<DebugInfoDialect>();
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

  Conversion conversion(replacer, metadata);
  RewritePatternSet patterns(context);
  patterns.add<ConvertKillOp>(context, conversion);
  patterns.add<ConvertValueOp>(context, conversion);
  patterns.add<ConvertOpLocations>(context, conversion);

  TargetAdapter adapter =
      getTargetAdapter(Q::getTargetInfo(module), tradeoffPerf);
  adapter.populatePatterns(replacer, patterns);
  adapter.beforeConversion(module);

  removeUnsupportedDebugValues(module);

  // Most operations carry no debug information and are legal as they are:
  // the conversion is given only the outermost ones it must change, in the
  // order it would meet them, so that it need not ask about every other
  // operation of the module twice.
  SmallVector<Operation *> roots;
  module->walk<WalkOrder::PreOrder, ForwardDominanceIterator<>>(
      [&](Operation *op) {
        bool illegal = debugInfo && op->getDialect() == debugInfo;
        if (!illegal && !isa<LLVMD::DbgValueOp>(op))
          illegal = query->opHasDebugInfo(op);
        if (!illegal)
          return WalkResult::advance();
        roots.push_back(op);
        return WalkResult::skip();
      });
  if (!roots.empty() &&
      failed(applyPartialConversion(roots, target, std::move(patterns)))) {
    signalPassFailure();
    return;
  }
  adapter.afterConversion(module);
}

bool isUnsupportedDebugValue(ValueOp op) {
  for (DIExprAttr expr = op.getConversionExprAttr(); expr;
       expr = getOperandExpr(expr))
    if (llvm::isa<DIRefOfExprAttr>(expr))
      return true;
  return false;
}

} // namespace

void removeUnsupportedDebugValues(Operation *op) {
  op->walk<WalkOrder::PostOrder>([](ValueOp value) {
    if (isUnsupportedDebugValue(value))
      value->erase();
  });
}

} // namespace Q::DebugInfo
