//===- HLCFTestContext.h - Contexts for test IR of hlcf ---------*- C++ -*-===//
//
// The set-up every test and fuzz target of the `hlcf` dialect gives its
// context: the stand-in dialect beside the system's dialects.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_HLCFDIALECT_HLCFTESTCONTEXT_H
#define UNITTESTS_BROX_HLCFDIALECT_HLCFTESTCONTEXT_H

#include "TestHLCFDialect.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"

namespace Q::HLCF::Testing {

/// Makes the stand-in dialect known to `context`, then loads every dialect
/// the context knows.
inline void loadTestHLCFDialect(mlir::MLIRContext &context) {
  mlir::DialectRegistry registry;
  registerTestHLCFDialect(registry);
  context.appendDialectRegistry(registry);
  context.loadAllAvailableDialects();
}

/// Every dialect of the system and the stand-in dialect.
inline mlir::DialectRegistry makeRegistry() {
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  registry.insert<mlir::func::FuncDialect>();
  registerTestHLCFDialect(registry);
  return registry;
}

/// Sets up a context made without dialects: every dialect of the system and
/// the stand-ins loaded, and unregistered operations allowed.
inline void setUpTestHLCFContext(mlir::MLIRContext &context) {
  context.appendDialectRegistry(makeRegistry());
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
}

} // namespace Q::HLCF::Testing

#endif // UNITTESTS_BROX_HLCFDIALECT_HLCFTESTCONTEXT_H
