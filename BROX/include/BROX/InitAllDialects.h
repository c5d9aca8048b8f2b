//===- InitAllDialects.h - Every dialect of the system ----------*- C++ -*-===//
//
// The one list of the dialects the system's IR is made of: the system's own
// and the upstream ones it uses. Every tool and test context registers it, so
// a new dialect adds itself here and nowhere else.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INITALLDIALECTS_H
#define BROX_INITALLDIALECTS_H

#include "BROX/BROXDialect/BROXDialect.h"
#include "BROX/BROXDialect/BROXOpInterfaces.h"
#include "BROX/HLCFDialect/HLCFDialect.h"
#include "BROX/Interpreter/InterpreterDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/QDialect/QDialect.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/DialectRegistry.h"

namespace Q {

inline void registerAllDialects(mlir::DialectRegistry &registry) {
  registry.insert<QDialect, mlir::LLVM::LLVMDialect, mlir::index::IndexDialect,
                  mlir::ub::UBDialect, mlir::func::FuncDialect>();
  registry.insert<InterpreterDialect>();
  registry.insert<DebugInfo::DebugInfoDialect>();
  registry.insert<BROX::BROXDialect>();
  registry.insert<HLCF::HLCFDialect>();
  BROX::registerComputeOpInterfaceExternalModels(registry);
}

} // namespace Q

#endif // BROX_INITALLDIALECTS_H
