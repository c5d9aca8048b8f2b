//===- ModuleDumps.h - Text copies of a module between stages ---*- C++ -*-===//
//
// Each stage of the object compiler may leave a copy of the module it is
// about to work on, named prefix + stem + "." + hash + extension. With an
// empty prefix nothing is written, so callers dump unconditionally.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_MODULEDUMPS_H
#define BROX_COMPILER_MODULEDUMPS_H

#include "mlir/IR/BuiltinOps.h"
#include "llvm/Support/LogicalResult.h"

#include <string>

namespace llvm {
class Module;
} // namespace llvm

namespace Q::BROX {

/// Fail only when the file cannot be written; callers report it.
llvm::LogicalResult writeTempModule(const std::string &prefix,
                                    const std::string &stem,
                                    mlir::ModuleOp module,
                                    const std::string &extension);
llvm::LogicalResult writeTempModule(const std::string &prefix,
                                    const std::string &stem,
                                    const llvm::Module &module,
                                    const std::string &extension);

} // namespace Q::BROX

#endif // BROX_COMPILER_MODULEDUMPS_H
