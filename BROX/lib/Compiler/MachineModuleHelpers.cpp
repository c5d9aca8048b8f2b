//===- MachineModuleHelpers.cpp - What LLVM keeps private -----------------===//
//
// The accessors use the one door C++ leaves open to private members: an
// explicit template instantiation may name them, and a friend function
// defined by that instantiation hands the member pointer out.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/MachineModuleHelpers.h"

#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/MC/MCContext.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Defines `get(Tag)` to return `Member`.
template <typename Tag, typename Tag::Type Member> struct Expose {
  friend typename Tag::Type get(Tag) { return Member; }
};

struct MachineFunctionsTag {
  using Type = llvm::DenseMap<const llvm::Function *,
                              std::unique_ptr<llvm::MachineFunction>>
      llvm::MachineModuleInfo::*;
  friend Type get(MachineFunctionsTag);
};
struct NextFnNumTag {
  using Type = unsigned llvm::MachineModuleInfo::*;
  friend Type get(NextFnNumTag);
};
struct SymbolTableEntryTag {
  using Type = llvm::MCSymbolTableEntry &(llvm::MCContext::*)(llvm::StringRef);
  friend Type get(SymbolTableEntryTag);
};

template struct Expose<MachineFunctionsTag,
                       &llvm::MachineModuleInfo::MachineFunctions>;
template struct Expose<NextFnNumTag, &llvm::MachineModuleInfo::NextFnNum>;
template struct Expose<SymbolTableEntryTag,
                       &llvm::MCContext::getSymbolTableEntry>;

} // namespace

llvm::DenseMap<const llvm::Function *, std::unique_ptr<llvm::MachineFunction>> &
Q::BROX::getMachineFunctionsFromMachineModuleInfo(
    llvm::MachineModuleInfo &info) {
  return info.*get(MachineFunctionsTag());
}

void Q::BROX::setNextFnNum(llvm::MachineModuleInfo &info, unsigned number) {
  info.*get(NextFnNumTag()) = number;
}

llvm::MCSymbolTableEntry &
Q::BROX::getMCContextSymbolTableEntry(llvm::StringRef name,
                                      llvm::MCContext &context) {
  return (context.*get(SymbolTableEntryTag()))(name);
}

char SetMachineFunctionBasePass::ID = 0;

SetMachineFunctionBasePass::SetMachineFunctionBasePass(
    llvm::MachineModuleInfo &info, unsigned base)
    : llvm::ImmutablePass(ID), info(info), base(base) {}

bool SetMachineFunctionBasePass::doInitialization(llvm::Module &) {
  setNextFnNum(info, base);
  return false;
}
