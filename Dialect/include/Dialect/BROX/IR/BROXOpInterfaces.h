//===- BROXOpInterfaces.h - Operation interfaces of brox --------*- C++ -*-===//
//
// The operation interfaces of the core dialect and the free functions that
// their defaults and verifiers share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXOPINTERFACES_H
#define BROX_BROXDIALECT_BROXOPINTERFACES_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"

#include <functional>
#include <optional>
#include <utility>

namespace Q::BROX {

class ExportInterface;
class GeneratorUserOpInterface;

/// The definition an op reports for one parameter declaration: the values
/// and the regions that define it. It lives only for one callback call.
struct ParamDefValue {
  llvm::SmallVector<mlir::Attribute, 1> values;
  llvm::SmallVector<mlir::Region *> regions;
};

/// What a call op prepares for inlining its callee: the op that receives the
/// inlined body, and what to do with each return of that body.
using InlinePreparation = std::optional<
    std::pair<mlir::Operation *, std::function<void(mlir::Operation *)>>>;

namespace impl {

/// The linkage name of an exportable symbol: the name held by an explicit
/// linkage-name attribute (null when that name is not a string), otherwise
/// the symbol name.
mlir::StringAttr getLinkageName(ExportInterface op);

/// A generator user inside a concrete function may only name a concrete
/// callee, and only when the op is allowed to stay there.
mlir::LogicalResult verifyGeneratorUser(GeneratorUserOpInterface op);

/// The default callee concretisation: stores the callee as the op's "callee"
/// attribute and changes nothing else.
void setCalleeProperty(mlir::Operation *op, SymbolConstantAttr callee);

/// Hands each result type, then the entry-block argument types of each
/// region, to `typeFn`, and then the whole attribute dictionary (inherent
/// attributes included) once to `attrFn`.
void scanAllAttrsAndTypes(mlir::Operation *op,
                          llvm::function_ref<void(mlir::Attribute)> attrFn,
                          llvm::function_ref<void(mlir::Type)> typeFn);

/// The same scan for the scope below a declaration op; any other op is an
/// internal error.
void scanAttrsAndTypesBelowDecl(
    mlir::Operation *op, llvm::function_ref<void(mlir::Attribute)> attrFn,
    llvm::function_ref<void(mlir::Type)> typeFn);

/// The first conformance op of the struct's one region, in block order,
/// whose trait symbol is `trait`; null when there is none.
mlir::Operation *lookupConformance(mlir::Operation *op, TraitSymbolAttr trait);

} // namespace impl

} // namespace Q::BROX

#include "Dialect/BROX/IR/BROXOpInterfaces.h.inc"

namespace Q::BROX {

/// `dyn_cast<BROXCallOpInterface>(op)` for walks that meet every op: it asks
/// only the interfaces registered to the op's name. No dialect implements
/// this interface for ops of its own in place of their names or promises
/// it, so the answer is the cast's; most ops a walk meets are no calls, and
/// for them this spares the dialect's fallback and, with assertions on, the
/// search of the dialect's promised interfaces.
inline BROXCallOpInterface dynCastCall(mlir::Operation *op) {
  if (auto *impl = op->getName().getInterface<BROXCallOpInterface>())
    return BROXCallOpInterface(op, impl);
  return nullptr;
}

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXOPINTERFACES_H
