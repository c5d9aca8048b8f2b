//===- InstanceSteps.h - Steps of making a generator's instance -*- C++ -*-===//
//
// A generator with concrete parameter values becomes a detached instance op
// whose body is a clone of the generator's. These are the steps of that
// which depend on nothing but the instance and its graph: which ops its
// first frame processes, and the debug information that tells one instance
// from another.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_INSTANCESTEPS_H
#define BROX_ELABORATOR_INSTANCESTEPS_H

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace Q::BROX {

/// The detached concrete op of `generator` named `name`: a `brox.func`
/// with the generator's signature and properties, its metadata arrays kept
/// for concretisation, or a `brox.struct.instance` with one empty block.
/// Its body is left to the caller.
InstantiatedOpInterface createInstanceOp(GeneratorOpInterface generator,
                                         mlir::StringAttr name);

/// Appends the ops that define the parameters `uses` references, each once,
/// the last referenced first, so that a frame, which processes its list from
/// the back, defines every parameter before its users. The inputs of
/// `region`'s owner are defined already and are left out.
void collectOpsToProcess(mlir::Region &region, const ParameterUseDefGraph &uses,
                         llvm::SmallVectorImpl<mlir::Operation *> &ops);

/// Clones `generator`'s body into `instance`'s. With the generator's
/// parameter graph `generatorUses`, `uses` becomes its copy for the clone
/// and `ops` receives what the instance's first frame processes: the
/// parameter ops, the instance itself, then the body's parameter
/// definitions. Without it, only the body is cloned.
void cloneGeneratorBody(GeneratorOpInterface generator, FuncOp instance,
                        const ParameterUseDefGraph *generatorUses,
                        ParameterUseDefGraph &uses,
                        llvm::SmallVectorImpl<mlir::Operation *> &ops);

/// Appends the ops of `region`, a nested scope of `uses`, that take part in
/// parameter evaluation, for a frame to process from the back; failure when
/// `uses` has no scope for the region.
mlir::LogicalResult
collectOpsToProcessInside(mlir::Region &region,
                          const ParameterUseDefGraph &uses,
                          llvm::SmallVectorImpl<mlir::Operation *> &ops);

/// Gives the subprogram of a function instance its parameter values, as the
/// debugger shows them, and its symbol name as linkage name. An instance
/// without parameter values drops the "_concrete" suffix of its symbol
/// name. A function without a subprogram is left alone.
void updateInstanceSubprogram(FuncOp instance,
                              llvm::ArrayRef<mlir::TypedAttr> paramValues);

/// Only entry blocks are elaborated, and every block after them is erased
/// when the instance completes: the error of a region of `instance` that
/// holds more than one block from the start, so that it is refused rather
/// than emptied; none when every region has one block at most.
std::optional<ErrorTree> findMultiBlockRegion(InstantiatedOpInterface instance);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_INSTANCESTEPS_H
