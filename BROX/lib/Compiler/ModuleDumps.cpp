//===- ModuleDumps.cpp - Text copies of a module between stages -----------===//

#include "BROX/Compiler/ModuleDumps.h"

#include "BROX/Compiler/SaveAsmOutput.h"

#include "mlir/IR/OperationSupport.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;

llvm::LogicalResult BROX::writeTempModule(const std::string &prefix,
                                          const std::string &stem,
                                          mlir::ModuleOp module,
                                          const std::string &extension) {
  if (prefix.empty())
    return llvm::success();
  std::string text;
  llvm::raw_string_ostream os(text);
  module->print(os, mlir::OpPrintingFlags().useLocalScope());
  return llvm::success(
      writeBytesToTempWithHash(prefix + stem, extension, text));
}

llvm::LogicalResult BROX::writeTempModule(const std::string &prefix,
                                          const std::string &stem,
                                          const llvm::Module &module,
                                          const std::string &extension) {
  if (prefix.empty())
    return llvm::success();
  std::string text;
  llvm::raw_string_ostream os(text);
  module.print(os, /*AAW=*/nullptr);
  return llvm::success(
      writeBytesToTempWithHash(prefix + stem, extension, text));
}
