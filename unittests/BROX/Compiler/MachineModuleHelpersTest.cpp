//===- MachineModuleHelpersTest.cpp - Numbering pieces apart --------------===//

#include "BROX/Compiler/MachineModuleHelpers.h"

#include "BROX/Compiler/LlcPasses.h"
#include "BROX/Compiler/TargetBackend.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/CodeGen/TargetPassConfig.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetLoweringObjectFile.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks that the machine functions of a piece are numbered from a given base, and that the
// helpers reach the function map, the function counter and the symbol table inside LLVM's
// machine-module state. The numbering tests go through `numbers`, which parses the two functions,
// generates code for them in memory and reads their numbers back from the wrapper pass. The other
// tests build a `MachineModuleInfo` directly and run no passes.
constexpr const char *kTwoFunctions = R"(
define i32 @first(i32 %x) {
  %y = add i32 %x, 1
  ret i32 %y
}
define i32 @second(i32 %x) {
  %y = mul i32 %x, 3
  ret i32 %y
}
)";

class MachineModuleHelpersTest : public ::testing::Test {
protected:
  // The target is fixed to x86-64 Linux, so the results do not follow the host.
  MachineModuleHelpersTest()
      : options(0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
                Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "",
                20, false, CompilationOptions::ErrorVerboseLevel::SimpleParams,
                1, CompilationOptions::DebugInfoLanguage::Zarn, "", {}) {}

  std::unique_ptr<llvm::Module> parse() {
    llvm::SMDiagnostic error;
    std::unique_ptr<llvm::Module> module =
        llvm::parseAssemblyString(kTwoFunctions, error, context);
    EXPECT_TRUE(module) << error.getMessage().str();
    module->setTargetTriple(llvm::Triple(options.targetTriple));
    return module;
  }

  // Null after a recorded failure, so callers test the result before using it.
  std::unique_ptr<llvm::TargetMachine> machine() {
    auto made = defaultCreateTargetMachine(options, false);
    EXPECT_TRUE(made) << (made ? "" : made.getError());
    return made ? std::move(*made) : nullptr;
  }

  /// The machine-function numbers of `first` and `second` after code
  /// generation numbered from `base`; with `baseFirst` the base pass comes
  /// before the wrapper instead of after it.
  std::vector<unsigned> numbers(unsigned base, bool baseFirst = false) {
    std::unique_ptr<llvm::Module> module = parse();
    std::unique_ptr<llvm::TargetMachine> tm = machine();
    if (!module || !tm)
      return {};
    // Code generation asserts that the module's data layout agrees with the target machine's, so
    // it is set before any pass runs.
    module->setDataLayout(tm->createDataLayout());
    llvm::legacy::PassManager pm;
    // The pass manager owns the wrapper once it is added. The raw pointer is still read after the
    // run, which works only while `pm` is alive.
    auto *wrapper = new llvm::MachineModuleInfoWrapperPass(tm.get());
    llvm::SmallString<0> sink;
    llvm::raw_svector_ostream out(sink);
    if (baseFirst) {
      llvm::TargetPassConfig *config = tm->createPassConfig(pm);
      // Added ahead of the wrapper, whose initialization sets the function counter back to 0: a
      // base of 5 is lost and the functions get 0 and 1.
      pm.add(new SetMachineFunctionBasePass(wrapper->getMMI(), base));
      pm.add(config);
      pm.add(wrapper);
      EXPECT_FALSE(config->addISelPasses());
      config->addMachinePasses();
      config->setInitialized();
    } else {
      EXPECT_FALSE(
          addPassesToEmitMC(options, *tm, pm, out, true, wrapper, base));
    }
    // Lowering creates its sections in this `MCContext`, so the object-file lowering must be bound
    // to it before the passes run.
    tm->getObjFileLowering()->Initialize(wrapper->getMMI().getContext(), *tm);
    pm.run(*module);
    EXPECT_TRUE(sink.empty());
    auto &functions =
        getMachineFunctionsFromMachineModuleInfo(wrapper->getMMI());
    std::vector<unsigned> result;
    for (const char *name : {"first", "second"}) {
      // The map is keyed by the IR function, so `module` must still exist here. A missing function
      // also leaves the result short, and the caller's comparison fails.
      auto it = functions.find(module->getFunction(name));
      EXPECT_NE(it, functions.end()) << name;
      if (it != functions.end())
        result.push_back(it->second->getFunctionNumber());
    }
    return result;
  }

  CompilationOptions options;
  // Declared in the fixture so that it outlives the modules, which are locals of the tests and of
  // `numbers`.
  llvm::LLVMContext context;
};

TEST_F(MachineModuleHelpersTest, PiecesNumberFromTheirBase) {
  EXPECT_EQ(numbers(0), (std::vector<unsigned>{0, 1}));
  // Numbers follow module order: `first` takes the base 5 and `second` the next, 6.
  EXPECT_EQ(numbers(5), (std::vector<unsigned>{5, 6}));
}

TEST_F(MachineModuleHelpersTest, TheWrapperResetsABaseSetBeforeIt) {
  EXPECT_EQ(numbers(5, /*baseFirst=*/true), (std::vector<unsigned>{0, 1}));
}

TEST_F(MachineModuleHelpersTest, SymbolTableEntryIsCreatedEmpty) {
  std::unique_ptr<llvm::TargetMachine> tm = machine();
  ASSERT_TRUE(tm);
  llvm::MachineModuleInfo info(tm.get());
  llvm::MCContext &mc = info.getContext();
  // `lookupSymbol` only searches; it leaves no entry behind for the helper to find.
  EXPECT_FALSE(mc.lookupSymbol("never_seen"));
  llvm::MCSymbolTableEntry &entry =
      getMCContextSymbolTableEntry("never_seen", mc);
  EXPECT_EQ(entry.getKey(), "never_seen");
  EXPECT_EQ(entry.getValue().Symbol, nullptr);
  EXPECT_EQ(entry.getValue().NextUniqueID, 0u);
  EXPECT_FALSE(entry.getValue().Used);
  // The same entry is found again, and a symbol made later lands in it.
  EXPECT_EQ(&getMCContextSymbolTableEntry("never_seen", mc), &entry);
  // `entry` is a reference into the context's table, so the new symbol shows through it without
  // another lookup.
  llvm::MCSymbol *symbol = mc.getOrCreateSymbol("never_seen");
  EXPECT_EQ(entry.getValue().Symbol, symbol);
}

TEST_F(MachineModuleHelpersTest, NextFunctionNumberIsSet) {
  std::unique_ptr<llvm::TargetMachine> tm = machine();
  ASSERT_TRUE(tm);
  std::unique_ptr<llvm::Module> module = parse();
  llvm::MachineModuleInfo info(tm.get());
  // No wrapper pass initializes this `info`, so nothing resets the counter before the function is
  // created.
  setNextFnNum(info, 41);
  // The number is drawn when the machine function is created, not from the position in the module:
  // `second` gets 41, and `first`, never asked for, has no entry.
  llvm::MachineFunction &mf =
      info.getOrCreateMachineFunction(*module->getFunction("second"));
  EXPECT_EQ(mf.getFunctionNumber(), 41u);
  EXPECT_EQ(getMachineFunctionsFromMachineModuleInfo(info).size(), 1u);
}

} // namespace
