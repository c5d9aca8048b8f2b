//===- InstanceNames.h - Helpers of the printed names of types -*- C++ -*-===//
//
// The printed name of a type is its struct's dotted path with its parameter
// values; these are the helpers that need no evaluation context. The names
// themselves are operations of `IREvaluatorContext`.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_INSTANCENAMES_H
#define BROX_ELABORATOR_INSTANCENAMES_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/BROX/IR/BROXDType.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/Support/raw_ostream.h"

namespace Q::BROX {

/// The type value of the element of a type value that names a pointer;
/// null for any other value.
mlir::TypedAttr getElementTypeFromPointer(mlir::TypedAttr typeValue);

/// "DType." and the dtype's long name, with the builtin module's path in
/// front when `qualifiedBuiltins` is set.
void printDType(llvm::raw_ostream &os, BROXDType dtype, bool qualifiedBuiltins);

/// The name a user knows the function of flat symbol `symbol` by, located
/// at `loc`: its own name, after its type's (`List.__getitem__`) when it is
/// a method; empty when the symbol does not split.
std::string getUserFunctionName(llvm::StringRef symbol, mlir::Location loc);

/// How error reports under `options` name compile-time frames: for users,
/// or not at all (every frame shown as it is).
FrameNamer getFrameNamer(const CompilationOptions &options);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_INSTANCENAMES_H
