//===- MCLinker.h - Joining pieces at the machine-code level ----*- C++ -*-===//
//
// The pieces of a module compiled in parallel keep their machine functions in
// memory. The machine-code linker joins their LLVM modules into one, moves
// every machine function under the joined module's function and runs only
// the assembly printer: one object, or one assembly text, for all pieces.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_MCLINKER_H
#define BROX_COMPILER_MCLINKER_H

#include "BROX/Compiler/MCInfo.h"
#include "BROX/Compiler/ModuleSplitting.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/IR/GlobalValue.h"
#include "llvm/Support/CodeGen.h"

#include <memory>
#include <vector>

namespace llvm {
class GlobalVariable;
class MachineModuleInfoWrapperPass;
class Module;
class TargetMachine;
class raw_pwrite_stream;
namespace legacy {
class PassManagerBase;
} // namespace legacy
} // namespace llvm

namespace Q::BROX {

using LocalGlobalTargets =
    llvm::DenseMap<const llvm::GlobalVariable *, llvm::GlobalVariable *>;

/// Serves one output: built, `linkAndPrint` once, destroyed.
class MCLinker {
public:
  /// `parts` (in split order) and `machine`, which prints, must outlive the
  /// linker; no other thread may use them meanwhile.
  MCLinker(llvm::ArrayRef<SymbolAndMCInfo *> parts,
           llvm::TargetMachine &machine, CompilationOptions options,
           llvm::StringMap<llvm::GlobalValue::LinkageTypes> linkageRecord,
           llvm::StringMap<unsigned> originalFunctionOrder);
  MCLinker(const MCLinker &) = delete;
  MCLinker &operator=(const MCLinker &) = delete;
  ~MCLinker();

  /// An object file, or assembly text with `emitAssembly`. On success every
  /// part's pieces are released and its linkage record cleared.
  ErrorOr<RCRef<WriteableBuffer>> linkAndPrint(llvm::StringRef name,
                                               bool emitAssembly);

  /// Joins the pieces' post-llc modules into `joinedModule`.
  ErrorOrSuccess linkLLVMModules(llvm::StringRef name);
  /// Moves every piece's machine functions under the joined module's
  /// functions in the joined machine-module info.
  ErrorOrSuccess prepareMachineModuleInfo(llvm::TargetMachine &machine);
  /// The single piece's own module, its machine functions moved into the
  /// joined machine-module info and the linkages that a splitter changed
  /// restored.
  llvm::Module *getModuleToPrintOneSplit(llvm::TargetMachine &machine);

private:
  void releaseParts();

  llvm::ArrayRef<SymbolAndMCInfo *> parts;
  llvm::TargetMachine &machine;
  CompilationOptions options;
  llvm::SmallVector<MCInfo *, 6> mcInfos;
  LLVMModuleAndContext joinedModule;
  llvm::StringMap<llvm::GlobalValue::LinkageTypes> linkageRecord;
  llvm::StringMap<unsigned> originalFunctionOrder;
  /// Per piece, in `mcInfos` order: each local variable of the piece's own
  /// module, to the joined module's variable it became (null when linking
  /// dropped it).
  std::vector<LocalGlobalTargets> localGlobalTargets;
  /// Owned here until the print pass manager takes it over.
  std::unique_ptr<llvm::MachineModuleInfoWrapperPass> joinedMachineModuleInfo;
};

/// The assembly printer alone, over machine functions that exist already;
/// on x86 followed by the pass that shares undefined symbols between the
/// pieces' contexts. True on failure.
bool addPassesToAsmPrint(const CompilationOptions &options,
                         llvm::TargetMachine &machine,
                         llvm::legacy::PassManagerBase &pm,
                         llvm::raw_pwrite_stream &out,
                         llvm::CodeGenFileType fileType, bool disableVerify,
                         llvm::MachineModuleInfoWrapperPass *wrapper,
                         llvm::SmallVectorImpl<MCInfo *> &mcInfos);

} // namespace Q::BROX

#endif // BROX_COMPILER_MCLINKER_H
