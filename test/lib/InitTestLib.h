//===- InitTestLib.h - The test dialects and passes -------------*- C++ -*-===//
//
// Everything of test/lib that zarn-opt registers for the lit tests: test
// dialects standing in for operations that do not exist yet or must not be
// needed, and test passes that drive analyses and utilities.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_INITTESTLIB_H
#define TEST_LIB_INITTESTLIB_H

#include "Dialect/BROX/TestParamUseDefDialect.h"
#include "Dialect/BROX/TestPasses.h"
#include "Dialect/BROX/ToLLVM/TestPasses.h"
#include "Dialect/HLCF/TestHLCFDialect.h"
#include "Dialect/HLCF/TestPasses.h"
#include "Elaborator/TestPasses.h"
#include "Transforms/TestPasses.h"

#include "mlir/IR/DialectRegistry.h"

namespace Q::Testing {

inline void registerTestDialects(mlir::DialectRegistry &registry) {
  // Stand-ins for functions and terminators, for the structured control-flow
  // tests.
  HLCF::Testing::registerTestHLCFDialect(registry);
  // Parameter ops of every shape, for the parameter use-def graph's tests.
  BROX::Testing::registerTestParamUseDefDialect(registry);
}

inline void registerTestPasses() {
  BROX::Testing::registerTestEnvDefinesPass();
  BROX::Testing::registerTestParamUseDefPass();
  BROX::Testing::registerTestEvaluatePass();
  BROX::Testing::registerTestFStringPass();
  BROX::Testing::registerTestDebugTypeConversionPass();
  BROX::Testing::registerTestInlinePass();
  BROX::Testing::registerTestSlicingPass();
  BROX::Testing::registerTestLegalizePOPOperationsPass();
  BROX::Testing::registerTestConvertParamPass();
  BROX::Testing::registerTestLLVMLayoutPass();
  BROX::Testing::registerTestCABIClassifyPass();
  BROX::Testing::registerTestTargetLowering();
  HLCF::Testing::registerTestCFGAnalysisPass();
  BROX::Testing::registerTestCanonicalizerNotesPass();
  BROX::Testing::registerTestCoroutineFramePass();
  BROX::Testing::registerTestPrintPipelinesPass();
  BROX::Testing::registerTestOffloadResultsPass();
}

} // namespace Q::Testing

#endif // TEST_LIB_INITTESTLIB_H
