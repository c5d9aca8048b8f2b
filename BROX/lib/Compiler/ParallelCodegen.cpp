//===- ParallelCodegen.cpp - Machine code for the splits, in parallel -----===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "BROX/KorvoBridge/MLIRLocationDecoder.h"
#include "Korvo/Runtime/CPUDevice.h"

using namespace Q;
using namespace Q::BROX;

Korvo::AsyncValueRef<SymbolAndMCInfo> ObjectCompiler::lowerLLVMModuleToObjects(
    LLVMSplitFactory, mlir::Location location, llvm::TargetMachine &, bool,
    std::optional<uint64_t>, uint32_t) {
  return Korvo::AsyncValueRef<SymbolAndMCInfo>::createError(
      cpuDevice, Korvo::getMLIRDiagnostic(Error("not built yet"), location));
}
