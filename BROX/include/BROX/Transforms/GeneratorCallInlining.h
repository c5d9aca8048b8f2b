//===- GeneratorCallInlining.h - Copy a generator into a caller -*- C++ -*-===//
//
// Before elaboration a call of a parametric generator can be replaced by a
// copy of the generator's body: the callee's input parameters become
// declarations bound to the call's parameter values, callee names that the
// caller already uses are renamed, and returns leave a labelled
// `hlcf.loop`. The caller's parameter use-def graph is extended in place, so
// that the next call in the same caller is inlined without recomputing it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_GENERATORCALLINLINING_H
#define BROX_TRANSFORMS_GENERATORCALLINLINING_H

#include "BROX/TransformUtils/NameUniquing.h"
#include "BROX/TransformUtils/Walkers.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX {

/// The declaration regions around the calls of one body, each region's
/// found once: a body nested as deep as it is long would otherwise cost its
/// depth per call. Inlining erases only the call and adds regions, so what
/// is known stays true for the next call in the same body.
class DeclRegionCache {
public:
  /// The innermost region around `op` whose owner is a declaration, or null
  /// when there is none.
  mlir::Region *lookup(mlir::Operation *op);

private:
  Q::UpwardRegionAnswers<mlir::Region *> regions;
};

/// Replaces `call` by a copy of `callee`'s body. `callerGraph` is the graph
/// of the whole body of the generator that holds the call and `uniquer`
/// knows every parameter name of that body; both grow with the inlined
/// names; `declRegions` is kept for that body too. `calleeGraph` is the graph
/// of `callee`'s body and `calleeParams` every parameter name declared in it;
/// neither changes, nor does `callee`. Returns false, changing nothing, when
/// `callee` has no body or the call passes another number of arguments or
/// parameter values than it takes, or expects another number of results.
bool inlineGeneratorCall(CallOp call, GeneratorOp callee,
                         ParameterUseDefGraph &callerGraph,
                         DeclRegionCache &declRegions,
                         const ParameterUseDefGraph &calleeGraph,
                         const llvm::SetVector<mlir::StringAttr> &calleeParams,
                         AttrTypeMangler::Cache &cache, NameUniquer &uniquer,
                         bool updateDebugInfo, bool optLevelIsZero);

/// One value per pair of `values` and `types`, up to the shorter list: the
/// value itself when it has the type, else a folded `brox.rebind` to it
/// created at the builder's insertion point.
llvm::SmallVector<mlir::Value> rebindValues(mlir::OpBuilder &builder,
                                            mlir::Location location,
                                            mlir::ValueRange values,
                                            mlir::TypeRange types);

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_GENERATORCALLINLINING_H
