//===- InitAllDialects.h - Every dialect of the system ----------*- C++ -*-===//
//
// The one list of the dialects the system's IR is made of: the system's own
// and the upstream ones it uses. Every tool and test context registers it, so
// a new dialect adds itself here and nowhere else.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_INITALLDIALECTS_H
#define DIALECT_INITALLDIALECTS_H

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXIndexInterpret.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/QDialect.h"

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
  registry.insert<BROX::POP::POPDialect>();
  registry.insert<HLCF::HLCFDialect>();
  registry.insert<BROX::LIT::LITDialect>();
  registry.insert<BROX::CO::CODialect>();
  BROX::registerHLCFScalarsExtension(registry);
  BROX::registerComputeOpInterfaceExternalModels(registry);
  BROX::registerIndexOpInterpretModels(registry);
}

} // namespace Q

#endif // DIALECT_INITALLDIALECTS_H
