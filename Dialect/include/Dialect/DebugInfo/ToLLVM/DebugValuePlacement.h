//===- DebugValuePlacement.h - Where variable records end up ----*- C++ -*-===//
//
// Two module transforms of the lowering to LLVM debug metadata: kills are
// delayed to the end of the source line (and inlined code) on which they
// were issued, and, when variables are to be preserved at the expense of
// speed, variables are moved into stack slots that volatile stores keep
// alive.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_DEBUGVALUEPLACEMENT_H
#define SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_DEBUGVALUEPLACEMENT_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>
#include <utility>

namespace Q::DebugInfo {

/// The frames of one location, outermost caller first: each a debug scope
/// with the line of the file location it wraps.
class CallStack {
public:
  using Frame = std::pair<DIScopeAttr, unsigned>;

  CallStack() = default;
  explicit CallStack(mlir::Location location);

  llvm::ArrayRef<Frame> getFrames() const { return frames; }
  bool empty() const { return frames.empty(); }

private:
  llvm::SmallVector<Frame, 4> frames;
};

/// A stack of frames, each with the kills issued while it was the top.
class CallStackWith {
public:
  struct Entry {
    CallStack::Frame frame;
    llvm::SmallVector<KillOp, 6> kills;
  };

  /// Keeps the common prefix with `stack`, pushes its remaining frames and
  /// returns the popped entries, outer frames first.
  llvm::SmallVector<Entry> updateTo(const CallStack &stack);

  bool empty() const { return entries.empty(); }
  Entry &top() { return entries.back(); }

private:
  llvm::SmallVector<Entry> entries;
};

/// Delays the kills of every function whose compile unit asks for full
/// debug information.
void sinkDebugKills(mlir::ModuleOp module);
/// Delays the kills in every block nested in `op`.
void sinkDebugKills(mlir::Operation *op);

/// The `llvm.intr.dbg.value` records of one function, by variable.
struct DebugVariableSummary {
  struct ProcessableVariable {
    llvm::SmallVector<mlir::LLVM::DbgValueOp, 6> values;
    std::optional<mlir::LLVM::DbgValueOp> leadingKill;
    llvm::SmallVector<mlir::LLVM::DbgValueOp, 6> kills;
    bool hasFragment = false;
    bool hasDeref = false;
    bool sameDerefCount = true;
    bool unsupported = false;
  };

  llvm::MapVector<mlir::LLVM::DILocalVariableAttr, ProcessableVariable>
      variables;
};

/// Erases records of token values and summarises the rest of `function`.
DebugVariableSummary
filterAndSummarizeDebugVariables(mlir::Operation *function);

/// Gives suitable variables stack slots kept alive by volatile stores, so
/// that optimised code cannot lose them.
void convertDbgValueToDeclare(mlir::ModuleOp module);

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_DEBUGVALUEPLACEMENT_H
