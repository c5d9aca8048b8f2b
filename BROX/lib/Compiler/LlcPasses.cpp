//===- LlcPasses.cpp - LLVM's code-generation pipeline, set up ------------===//

#include "BROX/Compiler/LlcPasses.h"

#include "BROX/Compiler/MachineModuleHelpers.h"

#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/CodeGen/TargetPassConfig.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/Target/TargetMachine.h"

using namespace Q;

bool BROX::addPassesToEmitFile(
    const CompilationOptions &, llvm::TargetMachine &machine,
    llvm::legacy::PassManagerBase &pm, llvm::raw_pwrite_stream &out,
    llvm::raw_pwrite_stream *dwoOut, llvm::CodeGenFileType fileType,
    bool disableVerify, llvm::MachineModuleInfoWrapperPass *wrapper) {
  return machine.addPassesToEmitFile(pm, out, dwoOut, fileType, disableVerify,
                                     wrapper);
}

bool BROX::addPassesToEmitMC(const CompilationOptions &,
                             llvm::TargetMachine &machine,
                             llvm::legacy::PassManagerBase &pm,
                             llvm::raw_pwrite_stream &, bool disableVerify,
                             llvm::MachineModuleInfoWrapperPass *wrapper,
                             unsigned base) {
  llvm::TargetPassConfig *config = machine.createPassConfig(pm);
  config->setDisableVerify(disableVerify);
  pm.add(config);
  pm.add(wrapper);
  pm.add(new SetMachineFunctionBasePass(wrapper->getMMI(), base));
  if (config->addISelPasses())
    return true;
  config->addMachinePasses();
  config->setInitialized();
  return false;
}
