//===- TargetAdapters.h - Target-specific steps of the lowering -*- C++ -*-===//
//
// The lowering to LLVM debug metadata differs between targets in three
// places: the instruction a line-table marker becomes, what happens to kills
// before the conversion, and whether variables move into stack slots after
// it. An adapter bundles the three decisions.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_TARGETADAPTERS_H
#define SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_TARGETADAPTERS_H

#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"

#include <functional>

namespace Q::DebugInfo {

struct TargetAdapter {
  /// Adds the target's patterns; `replacer` turns debug attributes into
  /// LLVM debug metadata and outlives the patterns.
  std::function<void(DIAttrTypeReplacer &, mlir::RewritePatternSet &)>
      populatePatterns;
  std::function<void(mlir::ModuleOp)> beforeConversion;
  /// Runs only when the conversion succeeded.
  std::function<void(mlir::ModuleOp)> afterConversion;
};

/// The adapter for `target` (may be null): NVPTX and AMDGPU have their own,
/// every other target gets the fallback.
TargetAdapter getTargetAdapter(TargetInfoAttr target, bool tradeoffPerf);
TargetAdapter getFallbackAdapter(bool tradeoffPerf);
TargetAdapter getNVPTXAdapter(bool tradeoffPerf);
TargetAdapter getAMDGPUAdapter(bool tradeoffPerf);

/// Each adds the pattern that turns `debuginfo.line_table_loc` into the
/// target's side-effecting no-op instruction.
void populateFallbackConversionPatterns(DIAttrTypeReplacer &replacer,
                                        mlir::RewritePatternSet &patterns);
void populateNVPTXConversionPatterns(DIAttrTypeReplacer &replacer,
                                     mlir::RewritePatternSet &patterns);
void populateAMDGPUConversionPatterns(DIAttrTypeReplacer &replacer,
                                      mlir::RewritePatternSet &patterns);

/// Erases every `debuginfo.kill` in `module`.
void removeDebugKills(mlir::ModuleOp module);

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_TARGETADAPTERS_H
