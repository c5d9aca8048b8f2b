//===- AsyncCalls.h - Coroutine values and shared parser helpers -*- C++
//-*-===//
//
// Small routines the front end shares: the coroutine value of an
// asynchronous call, the origins a signature reaches through its origin-set
// parameters, the clearing of regions that can never run, the convention
// for internal names and the renaming of positional parameter references
// into references by name.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_ASYNCCALLS_H
#define BROX_ZARNPARSER_OVERLOADS_ASYNCCALLS_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstddef>

namespace mlir {
class Region;
} // namespace mlir

namespace Q::BROX::LIT {

class ASTDecl;
class AsyncCallOp;
class ExprDest;
class ExprNode;
class IREmitter;
class SharedState;

//===----------------------------------------------------------------------===//
// Coroutine values
//===----------------------------------------------------------------------===//

/// The builtin "Coroutine" struct, or "RaisingCoroutine" when `calleeType`
/// raises, bound to the callee's result type and `origins` (either may be
/// null), and for a raising callee to the type it throws, in the scope of
/// `decl`; null after a report at `expr`.
ASTType getBoundCoroutineType(ASTDecl &decl, const ExprNode *expr,
                              FnTypeGeneratorType calleeType,
                              mlir::TypedAttr origins);

/// The raw coroutine of `call` converted by the coroutine struct's implicit
/// constructor and delivered to `dest`; the struct's origins are those its
/// arguments and the callee's captures mention. Null after a report, with
/// `dest` reset for error.
CValue materializeAsyncCallAsCoroutine(IREmitter &emitter, AsyncCallOp call,
                                       const ExprNode *expr,
                                       FnTypeGeneratorType calleeType,
                                       ExprDest &dest);

//===----------------------------------------------------------------------===//
// Signature origins
//===----------------------------------------------------------------------===//

/// The canonical origin set of the unions of every origin-set parameter of
/// `params` not passed implicitly (`pogs` and `params` walked in step), with
/// the union of `extra` when given; possibly empty. A set holding one union
/// is canonically that union's set.
mlir::TypedAttr
getOriginsAccessibleByParams(PogListAttr pogs,
                             llvm::ArrayRef<ParamDeclAttr> params,
                             SharedState &state, mlir::TypedAttr extra = {});

//===----------------------------------------------------------------------===//
// Unreachable regions
//===----------------------------------------------------------------------===//

/// Empties `region`, which can never run, and ends its entry block with
/// `brox.unreachable` at `loc`. Imports stay visible to name resolution, and
/// operations that define a symbol stay with what they use, since symbol
/// tables may name them.
void markRegionUnreachable(mlir::Region *region, mlir::Location loc);

/// The same for each of `regions`, with the declarations of `state` made
/// since the `firstDecl`-th in mind: an operation holding the symbol of one
/// of them is kept with what it uses, and the declarations of the others
/// are made erroneous and let go of their operations, so that none points
/// at an erased operation.
void markRegionsUnreachable(llvm::ArrayRef<mlir::Region *> regions,
                            mlir::Location loc, SharedState &state,
                            size_t firstDecl);

//===----------------------------------------------------------------------===//
// Names and parameter references
//===----------------------------------------------------------------------===//

/// Names that begin with '_' belong to the language implementation.
bool isInternalName(llvm::StringRef name);

/// `type` with the positional references of the outermost binder to
/// `params` turned into references by name; `type` itself when `params` is
/// empty.
mlir::Type replaceIndexRefsWithNamedRefs(mlir::Type type,
                                         llvm::ArrayRef<ParamDeclAttr> params);
/// The same over the inputs and results of `type`, with the implicit origin
/// references to `implicitOriginDecls` renamed as well.
mlir::FunctionType replaceIndexRefsWithNamedRefs(
    mlir::FunctionType type, llvm::ArrayRef<ParamDeclAttr> params,
    llvm::ArrayRef<ParamDeclAttr> implicitOriginDecls);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_ASYNCCALLS_H
