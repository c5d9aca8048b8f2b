//===- MachineModuleHelpers.h - What LLVM keeps private ---------*- C++ -*-===//
//
// Parallel code generation keeps each piece's machine functions in memory and
// the machine-code linker prints them together. Both reach into members that
// LLVM keeps private, and both need the function numbers of pieces printed
// together to stay apart: the assembly printer puts them into label names.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_MACHINEMODULEHELPERS_H
#define BROX_COMPILER_MACHINEMODULEHELPERS_H

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/MC/MCSymbolTableEntry.h"
#include "llvm/Pass.h"

#include <memory>

namespace llvm {
class Function;
class MachineFunction;
class MachineModuleInfo;
class MCContext;
} // namespace llvm

namespace Q::BROX {

llvm::DenseMap<const llvm::Function *, std::unique_ptr<llvm::MachineFunction>> &
getMachineFunctionsFromMachineModuleInfo(llvm::MachineModuleInfo &info);

/// The number the info gives its next machine function.
void setNextFnNum(llvm::MachineModuleInfo &info, unsigned number);

/// The context's entry for `name`, created empty when absent.
llvm::MCSymbolTableEntry &
getMCContextSymbolTableEntry(llvm::StringRef name, llvm::MCContext &context);

/// Numbers the machine functions of one piece from `base`. Must follow the
/// machine-module-info wrapper pass, whose initialisation resets the count.
class SetMachineFunctionBasePass : public llvm::ImmutablePass {
public:
  static char ID;

  SetMachineFunctionBasePass(llvm::MachineModuleInfo &info, unsigned base);

  bool doInitialization(llvm::Module &module) override;
  llvm::StringRef getPassName() const override {
    return "Set machine function base";
  }

private:
  llvm::MachineModuleInfo &info;
  unsigned base;
};

} // namespace Q::BROX

#endif // BROX_COMPILER_MACHINEMODULEHELPERS_H
