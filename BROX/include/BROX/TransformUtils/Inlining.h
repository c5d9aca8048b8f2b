//===- Inlining.h - Region inlining and inlined debug scopes ----*- C++ -*-===//
//
// A callee body lands in a container op that takes the call's place (an
// `hlcf.loop` labelled "inlined_cf_scope" for calls), so that every
// `brox.return` of the callee can become a structured exit wherever it
// stands. The debug locations of the inlined ops are rewritten afterwards,
// either at once or through a marker attribute left on the container and
// processed once the whole function is done. Only a body whose one return
// ends it, inlined where no location is rewritten, may skip the container,
// which would be dissolved at once.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_INLINING_H
#define BROX_TRANSFORMUTILS_INLINING_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Support/LogicalResult.h"

#include <optional>

namespace Q::BROX {

class BROXCallOpInterface;
class CallOp;
class FuncOp;
class SourceLocOp;

/// The outcome of inlining one body.
struct InlineResult {
  /// The op that received the body and took over the replaced op's results.
  mlir::Operation *container;
  /// The body's only return was the terminator of its entry block, so the
  /// container can be dissolved into its parent block.
  bool trivial;
};

/// Replaces `call` by a copy (or, with `moveRegion`, the blocks) of `body`,
/// passing the call's operands as the body's first entry arguments. Fails,
/// leaving the IR unchanged, when the call cannot give a container (a call
/// whose callee is not known yet) or when the body cannot take the operands.
mlir::FailureOr<InlineResult> inlineRegion(mlir::IRMapping &mapping,
                                           BROXCallOpInterface call,
                                           mlir::Region &body, bool moveRegion);

/// Replaces `op` by a copy (or the moved blocks) of `body`, whose first entry
/// arguments become `arguments`. The container is created at the rewriter's
/// insertion point. Fails, leaving the IR unchanged, as the form above does.
mlir::FailureOr<InlineResult> inlineRegion(mlir::RewriterBase &rewriter,
                                           mlir::IRMapping &mapping,
                                           mlir::Operation *op,
                                           mlir::ValueRange arguments,
                                           mlir::Region &body, bool moveRegion);

/// Whether the container of `body` is trivial (see `InlineResult`): the
/// body is one block whose only return, nested functions aside, ends it.
bool hasTrivialBody(mlir::Region &body);

/// What `inlineRegion` followed by the folding of the trivial container
/// gives, without making the container: the copy of `body`, which
/// `hasTrivialBody` accepts, lands before `call`, whose results become the
/// returned values. Fails, leaving the IR unchanged, unless `body` takes
/// exactly the call's operands and returns one value per result. Only for
/// the updates that leave the debug locations alone.
mlir::LogicalResult inlineTrivialBody(mlir::IRMapping &mapping, CallOp call,
                                      mlir::Region &body);

/// What `inlineTrivialBody` copies of a trivial body. It stays valid for
/// every call as long as the body is unchanged.
struct TrivialBodyCopies {
  /// In order, all but the return and the constants that nothing uses and
  /// that have no effect.
  llvm::SmallVector<mlir::Operation *, 4> ops;
  /// Whether one of them, or an op inside one, takes something from the
  /// place it is copied to (a call site, a tail marking to drop).
  bool updatePlaces = false;
};
TrivialBodyCopies collectTrivialBodyCopies(mlir::Region &body);

/// `inlineTrivialBody` with the copies taken before, by
/// `collectTrivialBodyCopies` on the same, unchanged body.
mlir::LogicalResult inlineTrivialBody(mlir::IRMapping &mapping, CallOp call,
                                      mlir::Region &body,
                                      const TrivialBodyCopies &copies);

/// Re-bases a `brox.source_loc` that now lives in a body inlined at
/// `callLocation`: its inline count moves down by the frames of the call
/// location and its own location records the call site.
void processSourceLocOp(SourceLocOp op, mlir::Location callLocation,
                        mlir::RewriterBase &rewriter);

/// Re-bases what an operation now inlined at `callLocation` knows of its
/// place: a `brox.source_loc` as `processSourceLocOp` does, a failure of
/// the library by recording the call site on it. False for any other
/// operation.
bool processInlinedPlace(mlir::Operation *op, mlir::Location callLocation,
                         mlir::RewriterBase &rewriter);

/// Dissolves an `hlcf.loop` container into its parent block, its results
/// replaced by the operands of its body's terminator. Any other op, and a
/// loop whose body is not one block ending in an `hlcf.break` with one value
/// per result, is left alone.
void foldTrivialLoop(mlir::RewriterBase &rewriter, mlir::Operation *op);

/// The step every inliner runs on a fresh container: with a marker name, the
/// container is marked for a later `updateScopeDebugInfo`; with a null one,
/// its locations are rewritten at once; without one, nothing but the folding
/// of a trivial container happens. A given name is not empty (attribute
/// names never are).
void maybeUpdateDebugInfo(mlir::Operation *container,
                          std::optional<mlir::StringAttr> markerName,
                          bool trivial);

/// Processes every container of `function` that carries the marker
/// `markerName`. A null name changes nothing.
void updateScopeDebugInfo(FuncOp function, mlir::StringAttr markerName);

/// Rewrites the locations inside `container` as inlined at the container's
/// location, then folds it when bit 0 of `flag` is set.
void updateScopeDebugInfoFrom(mlir::Operation *container,
                              mlir::IntegerAttr flag,
                              mlir::StringAttr markerName);

/// Whether `user` sits in a region nested below `definition`'s block that is
/// not structured control flow (a closure or function body, say).
bool userCrossesFunctionCFG(mlir::Operation *definition, mlir::Operation *user);

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_INLINING_H
