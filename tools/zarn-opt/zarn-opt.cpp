//===- zarn-opt.cpp - The MLIR driver of the compiler's dialects ---------===//
//
// Parses, verifies, transforms and prints IR of every dialect of the system
// and of the upstream dialects it uses.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXEnv.h"
#include "Dialect/DebugInfo/ToLLVM/DebugInfoToLLVM.h"
#include "Dialect/DebugInfo/Transforms/Passes.h"
#include "Dialect/InitAllDialects.h"
#include "InitTestLib.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"

/// MLIR's own worker threads stay off in every context of the system: its
/// parallel work runs on the runtime's pool instead.
static void disableMLIRThreading() {
  auto &options = llvm::cl::getRegisteredOptions();
  auto it = options.find("mlir-disable-threading");
  if (it == options.end())
    llvm::report_fatal_error("MLIR's threading option is not registered");
  static_cast<llvm::cl::opt<bool> *>(it->second)->setValue(true);
}

int main(int argc, char **argv) {
  mlir::DialectRegistry registry;
  Q::registerAllDialects(registry);
  Q::Testing::registerTestDialects(registry);
  Q::DebugInfo::registerDebugInfoTransformsPasses();
  Q::DebugInfo::registerDebugInfoToLLVMPasses();
  // Pattern tests of the dialects run the generic simplifications.
  mlir::registerCanonicalizerPass();
  Q::Testing::registerTestPasses();
  mlir::registerCSEPass();
  // Dialect options are registered before the command line is parsed, so
  // that they are accepted on it.
  Q::BROX::registerBROXDialectOptions();

  auto [inputFilename, outputFilename] = mlir::registerAndParseCLIOptions(
      argc, argv, "zarn-opt: the compiler's MLIR driver\n", registry);
  disableMLIRThreading();
  return mlir::asMainReturnCode(
      mlir::MlirOptMain(argc, argv, inputFilename, outputFilename, registry));
}
