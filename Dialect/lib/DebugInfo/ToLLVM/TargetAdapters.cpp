//===- TargetAdapters.cpp - Target-specific steps of the lowering ---------===//

#include "Dialect/DebugInfo/ToLLVM/TargetAdapters.h"

#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/ToLLVM/DebugValuePlacement.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "llvm/TargetParser/Triple.h"

#include <string>

using namespace mlir;
namespace LLVMD = mlir::LLVM;

namespace Q::DebugInfo {
namespace {

/// A line-table marker becomes a no-op instruction at the marker's
/// converted location, so the line table gets an entry there.
struct ConvertLineTableLocOp : OpRewritePattern<LineTableLocOp> {
  ConvertLineTableLocOp(MLIRContext *context, DIAttrTypeReplacer &replacer,
                        StringRef instruction)
      : OpRewritePattern(context, /*benefit=*/1), replacer(replacer),
        instruction(instruction.str()) {}

  LogicalResult matchAndRewrite(LineTableLocOp op,
                                PatternRewriter &rewriter) const override {
    // A location without an LLVM form leaves the marker to fail the
    // conversion.
    auto loc = dyn_cast_or_null<LocationAttr>(replacer.replace(op.getLoc()));
    if (!loc)
      return failure();
    LLVMD::InlineAsmOp::create(
        rewriter, loc, TypeRange(), ValueRange(), instruction,
        /*constraints=*/"", /*has_side_effects=*/true,
        /*is_align_stack=*/false, LLVMD::tailcallkind::TailCallKind::None,
        LLVMD::AsmDialectAttr::get(rewriter.getContext(),
                                   LLVMD::AsmDialect::AD_ATT),
        /*operand_attrs=*/ArrayAttr());
    rewriter.eraseOp(op);
    return success();
  }

  DIAttrTypeReplacer &replacer;
  std::string instruction;
};

void addLineTablePattern(DIAttrTypeReplacer &replacer,
                         RewritePatternSet &patterns, StringRef instruction) {
  patterns.add<ConvertLineTableLocOp>(patterns.getContext(), replacer,
                                      instruction);
}

void doNothing(ModuleOp) {}

} // namespace

void populateFallbackConversionPatterns(DIAttrTypeReplacer &replacer,
                                        RewritePatternSet &patterns) {
  addLineTablePattern(replacer, patterns, "nop");
}

void populateNVPTXConversionPatterns(DIAttrTypeReplacer &replacer,
                                     RewritePatternSet &patterns) {
  addLineTablePattern(replacer, patterns, "pmevent.mask 0;");
}

void populateAMDGPUConversionPatterns(DIAttrTypeReplacer &replacer,
                                      RewritePatternSet &patterns) {
  addLineTablePattern(replacer, patterns, "S_NOP 0;");
}

void removeDebugKills(ModuleOp module) {
  module->walk<WalkOrder::PostOrder>([](KillOp kill) { kill->erase(); });
}

TargetAdapter getFallbackAdapter(bool tradeoffPerf) {
  return TargetAdapter{populateFallbackConversionPatterns,
                       [](ModuleOp module) { sinkDebugKills(module); },
                       tradeoffPerf
                           ? std::function<void(ModuleOp)>([](ModuleOp module) {
                               convertDbgValueToDeclare(module);
                             })
                           : std::function<void(ModuleOp)>(doNothing)};
}

TargetAdapter getNVPTXAdapter(bool) {
  return TargetAdapter{populateNVPTXConversionPatterns, removeDebugKills,
                       doNothing};
}

TargetAdapter getAMDGPUAdapter(bool) {
  return TargetAdapter{populateAMDGPUConversionPatterns, doNothing, doNothing};
}

TargetAdapter getTargetAdapter(TargetInfoAttr target, bool tradeoffPerf) {
  if (target) {
    llvm::Triple::ArchType arch = target.getTriple().getArch();
    if (arch == llvm::Triple::nvptx || arch == llvm::Triple::nvptx64)
      return getNVPTXAdapter(tradeoffPerf);
    if (arch == llvm::Triple::amdgcn)
      return getAMDGPUAdapter(tradeoffPerf);
  }
  return getFallbackAdapter(tradeoffPerf);
}

} // namespace Q::DebugInfo
