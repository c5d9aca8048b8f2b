//===- MCInfo.h - Machine code of one piece, kept in memory -----*- C++ -*-===//
//
// Parallel code generation stops after the machine passes: each piece keeps
// its machine functions, its module and the contexts they live in, so that
// the machine-code linker can print every piece of every split through one
// assembly printer into one object.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_MCINFO_H
#define BROX_COMPILER_MCINFO_H

#include "BROX/Compiler/ModuleSplitting.h"
#include "Support/Buffer.h"
#include "Support/RCRef.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/IR/GlobalValue.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Target/TargetMachine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace llvm {
class Function;
} // namespace llvm

namespace Q::BROX {

class TargetMachinePool;

/// The result of one code-generation piece.
struct MCInfo {
  MCInfo() = default;
  MCInfo(MCInfo &&) = default;
  // Member by member, an assignment would free a module under its machine
  // functions.
  MCInfo &operator=(MCInfo &&) = delete;
  /// The machine functions go before the contexts and the subtargets they
  /// refer to, the modules last but one.
  ~MCInfo();

  /// The module as bitcode, written after code generation, or for a piece
  /// expected to be printed alone when a join first needs it.
  RCRef<WriteableBuffer> bitcode;
  LLVMModuleAndContext module;
  std::unique_ptr<llvm::MCContext> mcContext;
  std::unique_ptr<llvm::MachineModuleInfo> machineModuleInfo;
  /// Every function of the module, declarations included.
  llvm::StringMap<llvm::Function *> functionsByName;
  /// The target machines of the piece's split: its machine functions'
  /// subtargets are one of theirs.
  std::shared_ptr<TargetMachinePool> targetMachines;
  /// Empty when the split was compiled whole.
  std::optional<uint32_t> pieceIndex;
  /// Filled by the machine-code linker: a local global's name before
  /// joining, to the name it got for joining.
  llvm::StringMap<std::string> localGlobalNames;
};

/// The result of one split.
struct SymbolAndMCInfo {
  /// For every symbol whose linkage the per-function splitter changed, the
  /// linkage it had before.
  llvm::StringMap<llvm::GlobalValue::LinkageTypes> linkageRecord;
  /// In the order in which the splitter produced the pieces.
  llvm::SmallVector<std::unique_ptr<MCInfo>, 6> mcInfos;
};

} // namespace Q::BROX

#endif // BROX_COMPILER_MCINFO_H
