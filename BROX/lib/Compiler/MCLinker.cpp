//===- MCLinker.cpp - Joining pieces at the machine-code level ------------===//
//
// The pieces' post-llc modules are joined into one LLVM module so that the
// assembly printer sees every global once. Their machine functions are not
// regenerated: they move under the joined module's functions, still pointing
// at their own piece's IR, contexts and subtargets, which therefore live
// until printing is over.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/MCLinker.h"

#include "BROX/Compiler/LlcPasses.h"
#include "BROX/Compiler/MachineModuleHelpers.h"
#include "BROX/Compiler/TargetBackend.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/CodeGen/MachineFunctionPass.h"
#include "llvm/CodeGen/MachineInstr.h"
#include "llvm/CodeGen/TargetPassConfig.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Linker/Linker.h"
#include "llvm/MC/MCSymbol.h"
#include "llvm/Target/TargetLoweringObjectFile.h"
#include "llvm/TargetParser/Triple.h"

#include <string>

using namespace Q;
using namespace Q::BROX;

MCInfo::~MCInfo() {
  machineModuleInfo.reset();
  mcContext.reset();
  module.reset();
  targetMachines.reset();
}

namespace {

bool isWeak(const llvm::GlobalValue &value) {
  return value.hasWeakAnyLinkage() || value.hasWeakODRLinkage();
}

void restoreLinkage(llvm::GlobalValue &value,
                    llvm::GlobalValue::LinkageTypes linkage) {
  value.setLinkage(linkage);
  if (value.hasLocalLinkage()) {
    value.setVisibility(llvm::GlobalValue::DefaultVisibility);
    value.setDLLStorageClass(llvm::GlobalValue::DefaultStorageClass);
  }
  value.setDSOLocal(true);
}

llvm::MCContext &contextOf(llvm::MachineModuleInfo &info) {
  return info.getContext();
}

/// Shares every undefined symbol a piece's context made while printing with
/// the other pieces' contexts, so that one name is one symbol in the object.
class SyncX86SymbolTables : public llvm::MachineFunctionPass {
public:
  static char ID;

  explicit SyncX86SymbolTables(llvm::ArrayRef<MCInfo *> mcInfos)
      : llvm::MachineFunctionPass(ID), mcInfos(mcInfos) {}

  llvm::StringRef getPassName() const override {
    return "Sync x86 symbol tables";
  }

  void getAnalysisUsage(llvm::AnalysisUsage &usage) const override {
    usage.setPreservesAll();
    llvm::MachineFunctionPass::getAnalysisUsage(usage);
  }

  bool runOnMachineFunction(llvm::MachineFunction &function) override {
    if (mcInfos.size() < 2)
      return false;
    llvm::MCContext &own = function.getContext();
    // Symbols are only added and defined as printing goes on: a context
    // whose table has not grown has nothing new to share.
    size_t &seen = scanned[&own];
    if (own.getSymbols().size() == seen)
      return false;
    seen = own.getSymbols().size();
    for (const llvm::MCSymbolTableEntry &entry : own.getSymbols()) {
      llvm::MCSymbol *symbol = entry.second.Symbol;
      if (!symbol || !symbol->isUndefined() ||
          !syncedNames.insert(entry.first()).second)
        continue;
      for (MCInfo *info : mcInfos) {
        assert(info->mcContext && "every piece has a machine-code context");
        if (info->mcContext.get() == &own)
          continue;
        llvm::MCSymbolTableEntry &other =
            getMCContextSymbolTableEntry(entry.first(), *info->mcContext);
        if (other.second.Symbol)
          continue;
        other.second.Symbol = symbol;
        other.second.NextUniqueID = entry.second.NextUniqueID;
        other.second.Used = entry.second.Used;
      }
    }
    return false;
  }

private:
  llvm::ArrayRef<MCInfo *> mcInfos;
  llvm::StringSet<> syncedNames;
  llvm::DenseMap<const llvm::MCContext *, size_t> scanned;
};

char SyncX86SymbolTables::ID = 0;

} // namespace

bool Q::BROX::addPassesToAsmPrint(const CompilationOptions &options,
                                  llvm::TargetMachine &machine,
                                  llvm::legacy::PassManagerBase &pm,
                                  llvm::raw_pwrite_stream &out,
                                  llvm::CodeGenFileType fileType,
                                  bool disableVerify,
                                  llvm::MachineModuleInfoWrapperPass *wrapper,
                                  llvm::SmallVectorImpl<MCInfo *> &mcInfos) {
  llvm::TargetPassConfig *config =
      addPassConfig(machine, pm, wrapper, disableVerify);
  if (!config)
    return true;
  // The machine functions exist already: no selection, no machine passes.
  config->setInitialized();
  if (machine.addAsmPrinter(pm, out, /*DwoOut=*/nullptr, fileType,
                            contextOf(wrapper->getMMI())))
    return true;
  // 32-bit x86 lowers symbol operands in the function's context too.
  if (llvm::Triple(options.targetTriple).isX86())
    pm.add(new SyncX86SymbolTables(mcInfos));
  return false;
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

void MCLinker::releaseParts() {
  for (SymbolAndMCInfo *part : parts) {
    part->linkageRecord.clear();
    while (!part->mcInfos.empty())
      part->mcInfos.pop_back();
  }
}

ErrorOrSuccess MCLinker::linkLLVMModules(llvm::StringRef name) {
  if (!joinedModule.create([&](llvm::LLVMContext &context)
                               -> ErrorOr<std::unique_ptr<llvm::Module>> {
        return std::make_unique<llvm::Module>(name, context);
      }))
    return Error("failed to create an empty LLVMModule for MCLinker");
  llvm::Module &joined = *joinedModule;
  llvm::Linker linker(joined);
  llvm::StringMap<llvm::GlobalValue::LinkageTypes> privateFunctions;
  unsigned partOrdinal = 0;
  for (SymbolAndMCInfo *part : parts) {
    for (const auto &entry : part->linkageRecord)
      linkageRecord.try_emplace(entry.first(), entry.second);
    for (std::unique_ptr<MCInfo> &piece : part->mcInfos) {
      mcInfos.push_back(piece.get());
      // Written now for a piece that was expected to be printed alone; its
      // module is as code generation left it.
      if (!piece->bitcode) {
        piece->bitcode = RCRef<WriteableBuffer>::create();
        llvm::WriteBitcodeToFile(*piece->module, *piece->bitcode);
      }
      llvm::Expected<std::unique_ptr<llvm::Module>> parsed =
          llvm::parseBitcodeFile(
              llvm::MemoryBufferRef(piece->bitcode->getBuffer(), ""),
              *joinedModule.getContext());
      if (!parsed) {
        llvm::consumeError(parsed.takeError());
        return Error("failed to serialize post-llc modules");
      }
      llvm::Module &module = **parsed;
      ++partOrdinal;
      // Copies of one local function in several pieces become one; its
      // first piece's machine code defines it.
      for (llvm::Function &function : module) {
        if (!function.hasLocalLinkage() ||
            linkageRecord.contains(function.getName()))
          continue;
        privateFunctions.try_emplace(function.getName(), function.getLinkage());
        function.setLinkage(llvm::GlobalValue::WeakAnyLinkage);
      }
      // Local variables stay the piece's own, under a name that no value of
      // the joined module has, so that linking keeps it. The bitcode keeps
      // the order of the piece's variables: the two lists pair up.
      if (module.global_size() != piece->module->global_size())
        return Error("failed to serialize post-llc modules");
      std::string suffix = "_" + std::to_string(partOrdinal);
      llvm::SmallVector<std::pair<const llvm::GlobalVariable *, std::string>, 8>
          renamed;
      for (auto [global, own] :
           llvm::zip_equal(module.globals(), piece->module->globals())) {
        if (!global.hasLocalLinkage())
          continue;
        std::string before = global.getName().str();
        std::string wanted = before + suffix;
        for (unsigned attempt = 1;
             joined.getNamedValue(wanted) || module.getNamedValue(wanted);
             ++attempt)
          wanted = before + suffix + "." + std::to_string(attempt);
        global.setName(wanted);
        std::string after = global.getName().str();
        if (!before.empty())
          piece->localGlobalNames.try_emplace(before, after);
        renamed.emplace_back(&own, std::move(after));
      }
      if (linker.linkInModule(std::move(*parsed)))
        return Error("failed to link post-llc modules");
      // Taken right after the link: a later piece's value of the same name
      // may take the name over, never the variable.
      LocalGlobalTargets &targets = localGlobalTargets.emplace_back();
      for (auto &[own, after] : renamed) {
        llvm::GlobalVariable *target = joined.getNamedGlobal(after);
        targets.try_emplace(own, target && target->hasLocalLinkage() ? target
                                                                     : nullptr);
      }
      contextOf(*piece->machineModuleInfo).setUseNamesOnTempLabels(true);
    }
  }
  for (const auto &entry : privateFunctions)
    linkageRecord.try_emplace(entry.first(), entry.second);
  for (llvm::GlobalVariable &global : joined.globals())
    if (isWeak(global))
      if (auto found = linkageRecord.find(global.getName());
          found != linkageRecord.end())
        restoreLinkage(global, found->second);
  for (llvm::Function &function : joined)
    if (isWeak(function))
      if (auto found = linkageRecord.find(function.getName());
          found != linkageRecord.end())
        restoreLinkage(function, found->second);
  return SuccessType();
}

/// Makes every external name that `function` refers to one symbol of the
/// printing context: instruction selection may already have made symbols
/// of such names (library calls) in the piece's own context, and the
/// printer makes others there, while every global value's symbol is the
/// printing context's.
static void shareNamedSymbols(llvm::MachineFunction &function,
                              llvm::MCContext &printing) {
  llvm::MCContext &own = function.getContext();
  auto share = [&](llvm::StringRef name) {
    llvm::MCSymbol *symbol = printing.getOrCreateSymbol(name);
    getMCContextSymbolTableEntry(name, own).second.Symbol = symbol;
    return symbol;
  };
  for (llvm::MachineBasicBlock &block : function)
    for (llvm::MachineInstr &instruction : block.instrs())
      for (llvm::MachineOperand &operand : instruction.operands()) {
        if (operand.isSymbol()) {
          share(operand.getSymbolName());
          continue;
        }
        if (!operand.isMCSymbol())
          continue;
        llvm::MCSymbol *symbol = operand.getMCSymbol();
        if (symbol->isTemporary() || !symbol->isUndefined() ||
            symbol->isVariable() || symbol->getName().empty())
          continue;
        operand.ChangeToMCSymbol(share(symbol->getName()),
                                 operand.getTargetFlags());
      }
}

/// Points every operand that names one of the piece's local variables at
/// the variable it became in the joined module; one that became none is a
/// failed link, never a reference to whatever else has that name.
static ErrorOrSuccess repointLocalGlobals(llvm::MachineFunction &function,
                                          const LocalGlobalTargets &targets) {
  for (llvm::MachineBasicBlock &block : function)
    for (llvm::MachineInstr &instruction : block.instrs())
      for (llvm::MachineOperand &operand : instruction.operands()) {
        if (!operand.isGlobal())
          continue;
        auto *global =
            llvm::dyn_cast<llvm::GlobalVariable>(operand.getGlobal());
        if (!global || !global->hasLocalLinkage())
          continue;
        llvm::GlobalVariable *target = targets.lookup(global);
        if (!target)
          return Error("failed to link post-llc modules");
        operand.ChangeToGA(target, operand.getOffset(),
                           operand.getTargetFlags());
      }
  return SuccessType();
}

ErrorOrSuccess
MCLinker::prepareMachineModuleInfo(llvm::TargetMachine &machine) {
  llvm::Module &joined = *joinedModule;
  llvm::MachineModuleInfo &joinedInfo = joinedMachineModuleInfo->getMMI();
  size_t pieceOrdinal = 0;
  for (SymbolAndMCInfo *part : parts) {
    for (std::unique_ptr<MCInfo> &piece : part->mcInfos) {
      const LocalGlobalTargets &targets = localGlobalTargets[pieceOrdinal++];
      auto &functions =
          getMachineFunctionsFromMachineModuleInfo(*piece->machineModuleInfo);
      contextOf(*piece->machineModuleInfo)
          .setObjectFileInfo(machine.getObjFileLowering());
      // Walked from the piece's side, in its module's order: the joined
      // module's function of the same name takes the first piece's machine
      // function.
      for (llvm::Function &pieceFunction : *piece->module) {
        if (pieceFunction.isDeclaration())
          continue;
        auto found = functions.find(&pieceFunction);
        if (found == functions.end() || !found->second)
          continue;
        std::unique_ptr<llvm::MachineFunction> &machineFunction = found->second;
        llvm::Function *function = joined.getFunction(pieceFunction.getName());
        if (!function || function->isDeclaration() ||
            joinedInfo.getMachineFunction(*function))
          continue;
        llvm::Function *own = &pieceFunction;
        if (function->hasPersonalityFn()) {
          // The printer reads the personality through the piece's function;
          // one of the piece's own module keeps the IR in one context.
          llvm::Constant *personality =
              function->getPersonalityFn()->stripPointerCasts();
          if (auto *named = llvm::dyn_cast<llvm::Function>(personality);
              named &&
              (!own->hasPersonalityFn() ||
               own->getPersonalityFn()->stripPointerCasts()->getName() !=
                   named->getName()))
            own->setPersonalityFn(llvm::cast<llvm::Function>(
                own->getParent()
                    ->getOrInsertFunction(named->getName(),
                                          named->getFunctionType())
                    .getCallee()));
        }
        if (ErrorOrSuccess repointed =
                repointLocalGlobals(*machineFunction, targets);
            !repointed)
          return repointed;
        shareNamedSymbols(*machineFunction, contextOf(joinedInfo));
        joinedInfo.insertFunction(*function, std::move(machineFunction));
        if (isWeak(*own))
          if (auto found = linkageRecord.find(function->getName());
              found != linkageRecord.end()) {
            own->setLinkage(found->second);
            own->setDSOLocal(true);
          }
      }
      for (llvm::GlobalVariable &global : piece->module->globals())
        if (isWeak(global))
          if (auto found = linkageRecord.find(global.getName());
              found != linkageRecord.end()) {
            global.setLinkage(found->second);
            global.setDSOLocal(true);
          }
      piece->machineModuleInfo.reset();
      piece->functionsByName.clear();
      piece->bitcode.reset();
    }
  }
  // A body the printer would find without machine code is a broken join,
  // not something to print.
  for (llvm::Function &function : joined)
    if (!function.isDeclaration() &&
        !function.hasAvailableExternallyLinkage() &&
        !joinedInfo.getMachineFunction(function))
      return Error("failed to link post-llc modules");
  return SuccessType();
}

llvm::Module *MCLinker::getModuleToPrintOneSplit(llvm::TargetMachine &machine) {
  MCInfo &piece = *parts.front()->mcInfos.front();
  mcInfos.push_back(&piece);
  llvm::MCContext &context = contextOf(*piece.machineModuleInfo);
  context.setObjectFileInfo(machine.getObjFileLowering());
  auto &functions =
      getMachineFunctionsFromMachineModuleInfo(*piece.machineModuleInfo);
  llvm::MachineModuleInfo &joinedInfo = joinedMachineModuleInfo->getMMI();
  for (llvm::Function &function : *piece.module) {
    if (function.isDeclaration())
      continue;
    auto found = functions.find(&function);
    if (found == functions.end() || !found->second)
      continue;
    shareNamedSymbols(*found->second, contextOf(joinedInfo));
    joinedInfo.insertFunction(function, std::move(found->second));
  }
  context.setUseNamesOnTempLabels(true);
  // A per-function splitter that kept the module whole has made its local
  // values weak already; printed so, they would be global symbols that
  // another object's values of the same name could replace.
  for (const auto &entry : parts.front()->linkageRecord)
    linkageRecord.try_emplace(entry.first(), entry.second);
  for (llvm::GlobalVariable &global : piece.module->globals())
    if (isWeak(global))
      if (auto found = linkageRecord.find(global.getName());
          found != linkageRecord.end())
        restoreLinkage(global, found->second);
  for (llvm::Function &function : *piece.module)
    if (isWeak(function))
      if (auto found = linkageRecord.find(function.getName());
          found != linkageRecord.end())
        restoreLinkage(function, found->second);
  piece.machineModuleInfo.reset();
  piece.functionsByName.clear();
  piece.bitcode.reset();
  assert(piece.module && "the single piece keeps its module");
  return piece.module.getModule();
}

ErrorOr<RCRef<WriteableBuffer>> MCLinker::linkAndPrint(llvm::StringRef name,
                                                       bool emitAssembly) {
  machine.Options.MCOptions.AsmVerbose = options.verboseOutput;
  machine.Options.MCOptions.PreserveAsmComments = options.verboseOutput;
  bool single = parts.size() == 1 && parts.front()->mcInfos.size() == 1;
  llvm::Triple triple(options.targetTriple);
  ErrorOr<const TargetBackend *> found =
      TargetBackendRegistry::get().lookup(triple);
  // Without a back end the join goes on with none.
  const TargetBackend *backend = found ? *found : nullptr;

  llvm::Module *module;
  if (single) {
    module = getModuleToPrintOneSplit(machine);
    module->setModuleIdentifier(name);
  } else {
    if (backend && backend->requiresSingleModuleSplit())
      return Error("single-module-split backend unexpectedly has multiple "
                   "splits.");
    if (ErrorOrSuccess linked = linkLLVMModules(name); !linked)
      return linked.takeError();
    if (ErrorOrSuccess prepared = prepareMachineModuleInfo(machine);
        !prepared) {
      // The machine functions moved so far point into the pieces: they go
      // while the pieces are certainly there.
      joinedMachineModuleInfo.reset();
      return prepared.takeError();
    }
    if (backend)
      backend->reorderLinkedModuleFunctions(*joinedModule,
                                            originalFunctionOrder);
    module = joinedModule.getModule();
  }

  auto buffer = RCRef<WriteableBuffer>::create();
  bool printable;
  {
    // The pass manager owns the joined machine functions, which still point
    // at the pieces: it goes before they do.
    llvm::legacy::PassManager pm;
    addLibraryInfoPasses(pm, triple, machine);
    llvm::MachineModuleInfoWrapperPass *wrapper =
        joinedMachineModuleInfo.release();
    printable =
        !addPassesToAsmPrint(options, machine, pm, *buffer,
                             emitAssembly ? llvm::CodeGenFileType::AssemblyFile
                                          : llvm::CodeGenFileType::ObjectFile,
                             /*disableVerify=*/true, wrapper, mcInfos);
    if (printable) {
      machine.getObjFileLowering()->Initialize(contextOf(wrapper->getMMI()),
                                               machine);
      pm.run(*module);
    }
  }
  releaseParts();
  if (!printable)
    return Error("failed to add to ObjectFile Print pass");
  return buffer;
}
