//===- LlcPasses.cpp - LLVM's code-generation pipeline, set up ------------===//

#include "BROX/Compiler/LlcPasses.h"

#include "BROX/Compiler/MachineModuleHelpers.h"

#include "llvm/Analysis/RuntimeLibcallInfo.h"
#include "llvm/Analysis/TargetLibraryInfo.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/CodeGen/TargetPassConfig.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Target/TargetLoweringObjectFile.h"
#include "llvm/Target/TargetMachine.h"

#include <mutex>

using namespace Q;

/// Lowers, once per process and unless the option was given, how many
/// times the register coalescer joins other ranges into one large live
/// range before it leaves the rest as copies. A value merged from every arm
/// of a long `if` in a loop (a text appended to in each arm) is one range
/// with a segment per arm, and every join into it shrinks it anew over all
/// its uses: with LLVM's 256 joins, an `if` of 1,000 such arms spent 70 % of
/// its code generation in the coalescer, 5.6 s, and 1.0 s with 32.
static void boundCoalescerJoins() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto &registered = llvm::cl::getRegisteredOptions();
    auto found = registered.find(BROX::kCoalescerJoinsOption);
    if (found != registered.end() && found->second->getNumOccurrences() == 0)
      (void)found->second->addOccurrence(
          0, found->first, std::to_string(BROX::kCoalescerJoinsBound));
  });
}

/// Takes from x86 code generation the instructions that convert to bfloat16
/// (AVX512-BF16, AVX-NE-CONVERT): they flush subnormal results to zero
/// whatever the floating-point mode says, and LLVM rounds a bfloat16 through
/// them after every operation, a comparison's operands included. Without them
/// it calls the runtime's conversion, which keeps subnormals. A function's
/// own feature string replaces the machine's, so both are given the change.
static void keepBFloat16Subnormals(llvm::Module &module,
                                   const llvm::TargetMachine &machine) {
  if (!machine.getTargetTriple().isX86())
    return;
  constexpr llvm::StringLiteral kOff = "-avx512bf16,-avxneconvert";
  for (llvm::Function &function : module) {
    if (function.isDeclaration())
      continue;
    llvm::Attribute given = function.getFnAttribute("target-features");
    llvm::StringRef features = given.isValid()
                                   ? given.getValueAsString()
                                   : machine.getTargetFeatureString();
    function.addFnAttr("target-features", features.empty()
                                              ? kOff.str()
                                              : (features + "," + kOff).str());
  }
}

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
  llvm::TargetPassConfig *config =
      addPassConfig(machine, pm, wrapper, disableVerify);
  if (!config)
    return true;
  pm.add(new SetMachineFunctionBasePass(wrapper->getMMI(), base));
  if (config->addISelPasses())
    return true;
  config->addMachinePasses();
  config->setInitialized();
  return false;
}

llvm::TargetPassConfig *BROX::addPassConfig(
    llvm::TargetMachine &machine, llvm::legacy::PassManagerBase &pm,
    llvm::MachineModuleInfoWrapperPass *wrapper, bool disableVerify) {
  llvm::TargetPassConfig *config = machine.createPassConfig(pm);
  if (!config) {
    delete wrapper;
    return nullptr;
  }
  config->setDisableVerify(disableVerify);
  pm.add(config);
  pm.add(wrapper);
  return config;
}

void BROX::addLibraryInfoPasses(llvm::legacy::PassManagerBase &pm,
                                const llvm::Triple &triple,
                                const llvm::TargetMachine &machine) {
  llvm::TargetLibraryInfoImpl libraryInfo(triple);
  pm.add(new llvm::TargetLibraryInfoWrapperPass(libraryInfo));
  pm.add(new llvm::RuntimeLibraryInfoWrapper(
      triple, machine.Options.ExceptionModel, machine.Options.FloatABIType,
      machine.Options.EABIVersion, machine.Options.MCOptions.ABIName,
      machine.Options.VecLib));
}

bool BROX::runLlcPasses(
    llvm::Module &module, const CompilationOptions &options,
    llvm::TargetMachine &machine, llvm::raw_pwrite_stream &out,
    std::unique_ptr<llvm::MachineModuleInfo> &machineModuleInfo,
    std::unique_ptr<llvm::MCContext> &mcContext, llvm::CodeGenFileType fileType,
    bool machineCodeOnly, unsigned base, llvm::TargetMachine *contextMachine) {
  boundCoalescerJoins();
  keepBFloat16Subnormals(module, machine);
  llvm::legacy::PassManager pm;
  addLibraryInfoPasses(pm, module.getTargetTriple(), machine);
  llvm::MachineModuleInfoWrapperPass *wrapper;
  if (machineCodeOnly) {
    llvm::TargetMachine &owner = contextMachine ? *contextMachine : machine;
    // The symbols must outlive the pass run: the machine-code linker prints
    // them later.
    mcContext = std::make_unique<llvm::MCContext>(
        owner.getTargetTriple(), owner.getMCAsmInfo(),
        owner.getMCRegisterInfo(), owner.getMCSubtargetInfo(),
        /*SrcMgr=*/nullptr, &owner.Options.MCOptions, /*DoAutoReset=*/false);
    wrapper = new llvm::MachineModuleInfoWrapperPass(&machine, mcContext.get());
    mcContext->setObjectFileInfo(machine.getObjFileLowering());
    if (addPassesToEmitMC(options, machine, pm, out, /*disableVerify=*/true,
                          wrapper, base))
      return false;
  } else {
    wrapper = new llvm::MachineModuleInfoWrapperPass(&machine);
    if (addPassesToEmitFile(options, machine, pm, out, /*dwoOut=*/nullptr,
                            fileType, /*disableVerify=*/true, wrapper))
      return false;
  }
  machine.getObjFileLowering()->Initialize(
      machineCodeOnly ? *mcContext : wrapper->getMMI().getContext(), machine);
  pm.run(module);
  if (machineCodeOnly)
    machineModuleInfo =
        std::make_unique<llvm::MachineModuleInfo>(std::move(wrapper->getMMI()));
  return true;
}
