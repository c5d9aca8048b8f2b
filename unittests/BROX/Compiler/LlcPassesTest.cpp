//===- LlcPassesTest.cpp - Code generation's own settings -----------------===//

#include "BROX/Compiler/LlcPasses.h"

#include "BROX/Compiler/TargetBackend.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// The register coalescer's bound on joins into one large live range, as
/// LLVM reads it.
unsigned coalescerJoins() {
  // LLVM keeps its command line options in a process-wide map from name to option object.
  auto &registered = llvm::cl::getRegisteredOptions();
  auto found = registered.find(kCoalescerJoinsOption);
  // Zero stands for an option that is not registered.
  if (found == registered.end())
    return 0;
  // The map holds base class pointers and the cast is not checked at run time, so the type must be
  // the one LLVM declares the option with.
  return *static_cast<llvm::cl::opt<unsigned> *>(found->second);
}

TEST(LlcPassesTest, CodeGenerationBoundsTheCoalescerJoins) {
  // LLVM allows 256; a code generation sets the bound for the process.
  CompilationOptions options(
      0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
  llvm::LLVMContext context;
  llvm::SMDiagnostic error;
  std::unique_ptr<llvm::Module> module = llvm::parseAssemblyString(
      "define i32 @f(i32 %x) {\n  %y = add i32 %x, 1\n  ret i32 %y\n}\n", error,
      context);
  ASSERT_TRUE(module) << error.getMessage().str();
  module->setTargetTriple(llvm::Triple(options.targetTriple));
  auto machine = defaultCreateTargetMachine(options, false);
  ASSERT_TRUE(machine) << machine.getError();
  // The parsed text carries neither triple nor data layout. Code generation needs the module's
  // layout to agree with the target machine's.
  module->setDataLayout((*machine)->createDataLayout());
  llvm::SmallString<0> assembly;
  llvm::raw_svector_ostream out(assembly);
  // Both are handed over empty and by reference. They are declared after the machine, and so are
  // destroyed before it.
  std::unique_ptr<llvm::MachineModuleInfo> info;
  std::unique_ptr<llvm::MCContext> mc;
  ASSERT_TRUE(runLlcPasses(*module, options, **machine, out, info, mc,
                           llvm::CodeGenFileType::AssemblyFile,
                           /*machineCodeOnly=*/false, 0, nullptr));
  // The label shows that assembly really was written, so the bound read below follows a full run.
  EXPECT_NE(assembly.str().find("f:"), llvm::StringRef::npos);
  EXPECT_EQ(coalescerJoins(), kCoalescerJoinsBound);
}

} // namespace
