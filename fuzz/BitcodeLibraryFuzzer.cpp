//===- BitcodeLibraryFuzzer.cpp - Declared bitcode libraries --------------===//
//
// The first byte chooses how the rest reaches the linker: as the bitcode of
// a package held in a resource, or as a library file named by path (bitcode
// or LLVM IR text). A small module that needs one of the library's
// functions is linked against it.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/Compiler/BitcodeLibraries.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/SourceMgr.h"

using namespace Q;
using namespace Q::BROX;

static constexpr const char *kProgram = R"(
target triple = "x86_64-unknown-linux-gnu"
declare i32 @helper(i32)
define i32 @entry(i32 %x) {
  %r = call i32 @helper(i32 %x)
  ret i32 %r
}
)";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.loadDialect<mlir::BuiltinDialect>();
  });
  static const CompilationOptions options(
      0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
  static const HostBackend host;
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  llvm::StringRef bytes = Fuzz::asText(data + 1, size - 1);

  BitcodeLibraryList libraries;
  if (data[0] & 1) {
    auto type =
        mlir::RankedTensorType::get({static_cast<int64_t>(bytes.size())},
                                    mlir::IntegerType::get(&context, 8));
    libraries.emplace_back(mlir::DenseResourceElementsAttr::get(
        type, "package",
        mlir::HeapAsmResourceBlob::allocateAndCopyInferAlign(
            llvm::ArrayRef<char>(bytes.data(), bytes.size()))));
  } else {
    std::string path = (Fuzz::privateRoot() + "/library.bc").str();
    if (!Fuzz::writeFile(path, bytes))
      return 0;
    libraries.emplace_back(mlir::StringAttr::get(&context, path));
  }

  llvm::LLVMContext llvmContext;
  llvm::SMDiagnostic error;
  std::unique_ptr<llvm::Module> module =
      llvm::parseAssemblyString(kProgram, error, llvmContext);
  if (!module)
    return 0;
  (void)linkBitcodeLibraries(mlir::UnknownLoc::get(&context), *module, options,
                             libraries, host);
  return 0;
}
