//===- Passes.h - Passes of the elaborator's layer --------------*- C++ -*-===//
//
// The module pass that runs the late passes a target contributes once a
// module is in the LLVM dialect.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_PASSES_H
#define BROX_ELABORATOR_PASSES_H

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"

#include <memory>

namespace Q::BROX {

/// "target-specific-llvm-lowering": the late passes of the target lowering
/// registered for the module's triple.
std::unique_ptr<mlir::Pass> createTargetSpecificLLVMLowering();

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "BROX/Elaborator/Passes.h.inc"

} // namespace Q::BROX

#endif // BROX_ELABORATOR_PASSES_H
