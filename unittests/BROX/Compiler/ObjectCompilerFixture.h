//===- ObjectCompilerFixture.h - An MLIR context ready for compiling -*- C++
//-*-===//
//
// An object compiler needs an MLIR context with the process context, and
// its CPU device, attached; the linker path is set so that no search runs.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_COMPILER_OBJECTCOMPILERFIXTURE_H
#define UNITTESTS_BROX_COMPILER_OBJECTCOMPILERFIXTURE_H

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

namespace Q::BROX::CompilerTesting {

class ObjectCompilerFixture : public ::testing::Test {
protected:
  ObjectCompilerFixture()
      : pool(2), process(Korvo::MLIRBridgeTesting::makeProcessContext(
                     pool.device.getPointer())),
        mlirContext(mlir::MLIRContext::Threading::DISABLED) {
    registerContext(mlirContext, process, /*installThreadPool=*/false);
    env.set("VANTREL_ZARN_QEL_LLD_PATH", "/opt/none/ld.lld-22");
  }

  ErrorOr<std::unique_ptr<ObjectCompiler>>
  create(CompilationOptions options, llvm::StringRef base = "",
         PassManagerConfigOptions config = {}) {
    std::string path =
        base.empty() ? dir.path().str() + "/.zarn_cache" : base.str();
    return ObjectCompiler::create(path, std::move(options), false, mlirContext,
                                  std::move(config));
  }

  Korvo::RuntimeTesting::PoolDevice pool;
  RCRef<Context> process;
  mlir::MLIRContext mlirContext;
  Testing::ScopedTempDir dir{"objc"};
  Testing::ScopedEnvironment env;
};

} // namespace Q::BROX::CompilerTesting

#endif // UNITTESTS_BROX_COMPILER_OBJECTCOMPILERFIXTURE_H
