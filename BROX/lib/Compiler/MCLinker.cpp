//===- MCLinker.cpp - Joining pieces at the machine-code level ------------===//

#include "BROX/Compiler/MCLinker.h"

#include "llvm/CodeGen/MachineModuleInfo.h"

using namespace Q;
using namespace Q::BROX;

MCInfo::~MCInfo() {
  machineModuleInfo.reset();
  mcContext.reset();
  module.reset();
  targetMachine.reset();
}

MCLinker::MCLinker(
    llvm::ArrayRef<SymbolAndMCInfo *> parts, llvm::TargetMachine &machine,
    CompilationOptions options,
    llvm::StringMap<llvm::GlobalValue::LinkageTypes> linkageRecord,
    llvm::StringMap<unsigned> originalFunctionOrder)
    : parts(parts), machine(machine), options(std::move(options)),
      linkageRecord(std::move(linkageRecord)),
      originalFunctionOrder(std::move(originalFunctionOrder)),
      joinedMachineModuleInfo(
          std::make_unique<llvm::MachineModuleInfoWrapperPass>(&machine)) {}

MCLinker::~MCLinker() = default;

ErrorOr<RCRef<WriteableBuffer>> MCLinker::linkAndPrint(llvm::StringRef,
                                                       bool) {
  return Error("not built yet");
}
