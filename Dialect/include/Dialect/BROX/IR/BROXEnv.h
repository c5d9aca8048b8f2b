//===- BROXEnv.h - The module's compile-time environment ---------*- C++
//-*-===//
//
// Every compiled module carries its defines as the module attribute
// "brox.env": built-in values, the defines of the compilation, and whatever
// the module already stored there, which wins over both.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXENV_H
#define BROX_BROXDIALECT_BROXENV_H

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/StringMap.h"

#include <cstdint>
#include <string>
#include <variant>

namespace Q::BROX {

/// The value of one define of a compilation: a flag, a number or a text.
using CompilationDefine = std::variant<bool, int32_t, std::string>;
/// The defines of a compilation, by name.
using CompilationDefines = llvm::StringMap<CompilationDefine>;

/// The built-in environment with the compilation's defines put in; the
/// production flag always stays set and a false flag is left out.
EnvAttr getVantrelEnvAttr(mlir::MLIRContext *context,
                          const CompilationDefines *defines);

/// Stores on `module` the built-in environment extended with the module's
/// own "brox.env" entries, which replace computed ones of the same name.
void extendWithVantrelEnvAttr(mlir::ModuleOp module,
                              const CompilationDefines *defines);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXENV_H
