//===- ZarnPackageFuzzer.cpp - Importing precompiled packages -------------===//
//
// The input is the bytecode of a package, wrapped here in a sound container
// whose compatibility check the run skips, and imported as the front end
// imports a package found by the search. A rejected import must leave the
// top-level body as it was; of an accepted one every declaration is read
// from the bytecode, as a run that needs all of it would, and the run is
// finalised as at its end.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace Q::BROX::LIT;

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "zarn-package: " << message << "\n";
    std::abort();
  }
}

/// An uncompressed container with a foreign checksum.
std::string packageOf(llvm::StringRef bytecode) {
  std::string file("QPKG\x01...\x01\x02\x03\x00\x00\x04\x05\x06\x00\x00"
                   "abc\x00",
                   22);
  file.resize(24, '\0');
  return file + bytecode.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Q::Fuzz::RecycledContext contexts([](mlir::MLIRContext &) {});
  static const Q::BROX::CompilationOptions options = [] {
    Q::BROX::CompilationOptions result(
        0, Q::BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
        Q::Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20,
        false, Q::BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
        Q::BROX::CompilationOptions::DebugInfoLanguage::Zarn, "", {});
    result.ignoreIncompatiblePrecompiledFileErrors = true;
    return result;
  }();
  static const std::string path =
      (Q::Fuzz::privateRoot() + "/package.zarnc").str();
  require(Q::Fuzz::writeFile(path, packageOf(Q::Fuzz::asText(data, size))),
          "cannot write the package file");

  mlir::MLIRContext &context = contexts.get();
  llvm::SourceMgr sourceMgr;
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("import pkg\n", "main.zarn"), {});
  ParserConfig config;
  config.context = &context;
  config.options = &options;

  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  auto state = std::make_unique<SharedState>(sourceMgr, config);
  ASTDecl *top = state->getDeclResolver().addDecl(module->getOperation(), {},
                                                  {}, nullptr, {}, {}, -1);
  state->initialize(top);
  size_t before = module->getBody()->getOperations().size();

  ASTDecl *decl = state->createBinaryPackage(path, "pkg");
  if (decl->isErroneous()) {
    require(module->getBody()->getOperations().size() == before,
            "a rejected import left operations behind");
  } else {
    require(decl->getOpAs<PackageOp>() != nullptr,
            "an accepted import has no package");
    state->getDeclResolver().resolveAllReferencedFrom(decl, false);
    (void)state->finalizeImportedBytecodeModules();
  }
  // The readers settle their operations in the module as the state goes.
  state.reset();
  return 0;
}
