//===- SPIRVCodegenStressTest.cpp - Kernels generated from many threads ---===//
//
// The object compiler emits split modules from several workers at once.
// Each thread here has its own LLVM context, module and target machine and
// emits a compute kernel through LLVM's SPIR-V code generator over and
// over; every object must come out whole.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"
#include "llvm/TargetParser/Triple.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

// A kernel as it stands once its body is inlined into the entry point.
constexpr const char *kKernel = R"(
target triple = "spirv-unknown-vulkan1.3"
%kelvo.push_constants = type { float }
@kelvo.push_constants = external hidden addrspace(13) externally_initialized global %kelvo.push_constants
@0 = private unnamed_addr constant [7 x i8] c"buffer\00"
@1 = private unnamed_addr constant [10 x i8] c"rw_buffer\00"

define void @k() "hlsl.shader"="compute" "hlsl.numthreads"="1,1,1" {
entry:
  %in.handle = call target("spirv.VulkanBuffer", [0 x float], 12, 0) @llvm.spv.resource.handlefrombinding.tspirv.VulkanBuffer_a0f32_12_0t(i32 0, i32 0, i32 1, i32 0, ptr @0)
  %in = call ptr addrspace(11) @llvm.spv.resource.getpointer.p11.tspirv.VulkanBuffer_a0f32_12_0t(target("spirv.VulkanBuffer", [0 x float], 12, 0) %in.handle, i32 0)
  %out.handle = call target("spirv.VulkanBuffer", [0 x float], 12, 1) @llvm.spv.resource.handlefrombinding.tspirv.VulkanBuffer_a0f32_12_1t(i32 0, i32 1, i32 1, i32 0, ptr @1)
  %out = call ptr addrspace(11) @llvm.spv.resource.getpointer.p11.tspirv.VulkanBuffer_a0f32_12_1t(target("spirv.VulkanBuffer", [0 x float], 12, 1) %out.handle, i32 0)
  %by = load float, ptr addrspace(13) @kelvo.push_constants, align 4
  %v = load float, ptr addrspace(11) %in, align 4
  %m = fmul float %v, %by
  store float %m, ptr addrspace(11) %out, align 4
  ret void
}
)";

TEST(SPIRVCodegenStressTest, KernelsEmittedFromManyThreadsAtOnce) {
  initializeLLVMTargets();
  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  mlir::MLIRContext mlirContext;
  CompilationOptions options(
      3, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, "spirv-unknown-vulkan1.3", "", "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, UINT_MAX,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
  mlir::Location location = mlir::UnknownLoc::get(&mlirContext);
  SPIRVBackend backend;
  std::atomic<int> whole{0};
  std::vector<std::string> failures(kThreads);

  auto work = [&](int index) {
    llvm::Triple triple("spirv-unknown-vulkan1.3");
    std::string message;
    const llvm::Target *target =
        llvm::TargetRegistry::lookupTarget(triple, message);
    if (!target) {
      failures[index] = message;
      return;
    }
    for (int round = 0; round < kRounds; ++round) {
      llvm::LLVMContext llvmContext;
      // LLVM's SPIR-V code generator keeps the types it has seen in its
      // target machine, so each module gets a machine of its own, as the
      // object compiler gives each product one.
      std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
          triple, "", "", llvm::TargetOptions(), std::nullopt));
      auto codegen = [&](llvm::Module &module, WriteableBuffer &buffer,
                         bool object) -> ErrorOrSuccess {
        llvm::legacy::PassManager passes;
        if (machine->addPassesToEmitFile(
                passes, buffer, nullptr,
                object ? llvm::CodeGenFileType::ObjectFile
                       : llvm::CodeGenFileType::AssemblyFile))
          return Error("the SPIR-V target cannot emit this kind");
        passes.run(module);
        return SuccessType();
      };
      auto sink = [](RCRef<Buffer>, llvm::StringRef) -> ErrorOr<RCRef<Buffer>> {
        return Error("unused");
      };
      EmitContext context{&options, location, 0, codegen, sink};

      llvm::SMDiagnostic diagnostic;
      std::unique_ptr<llvm::Module> module =
          llvm::parseAssemblyString(kKernel, diagnostic, llvmContext);
      if (!module) {
        failures[index] = diagnostic.getMessage().str();
        return;
      }
      ErrorOr<RCRef<Buffer>> object = backend.emitObject(*module, context);
      if (!object) {
        failures[index] = object.getError();
        return;
      }
      llvm::StringRef bytes = (*object)->getBuffer();
      // The SPIR-V magic number, little-endian.
      if (bytes.size() > 20 && bytes.starts_with("\x03\x02\x23\x07"))
        ++whole;
    }
  };
  std::vector<std::thread> threads;
  for (int index = 0; index < kThreads; ++index)
    threads.emplace_back(work, index);
  for (std::thread &thread : threads)
    thread.join();
  for (const std::string &failure : failures)
    EXPECT_EQ(failure, "");
  EXPECT_EQ(whole.load(), kThreads * kRounds);
}

} // namespace
