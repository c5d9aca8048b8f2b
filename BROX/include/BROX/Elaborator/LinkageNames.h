//===- LinkageNames.h - Final symbol names of concrete functions -*- C++
//-*-===//
//
// Elaboration names every concrete function after its instance. Once a
// module is elaborated, functions get their final symbol names: the
// linkage name their generator asks for, a symbol-safe name on GPU targets,
// with every reference to them updated.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_LINKAGENAMES_H
#define BROX_ELABORATOR_LINKAGENAMES_H

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/StringRef.h"

namespace Q::BROX {

/// The final name for the linkage name text `name`. With `sanitize` it is
/// made of letters, digits and underscores (cut to 32 characters unless it
/// is mangled); when `linkage` asks for mangling, a hash of the instance's
/// mangled name and `type` is appended, so that instances of one linkage
/// name that differ in parameters or signature differ in name.
mlir::StringAttr applyLinkageName(mlir::StringAttr name,
                                  LinkageNameAttr linkage, bool sanitize,
                                  llvm::StringRef mangledName,
                                  mlir::FunctionType type);

/// Gives every `brox.func` directly in `module` its final name and updates
/// the function constants naming it throughout the module. Errors are
/// reported at the functions and set `hadError`, which is never cleared;
/// the run goes on with the next function.
void renameFunctions(mlir::ModuleOp module, bool sanitize, bool &hadError);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_LINKAGENAMES_H
