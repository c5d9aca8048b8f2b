//===- ZarnSourceFileFuzzer.cpp - A whole file through the front end -----===//
//
// The input is a source file compiled through the file entry point, with
// builtins disabled and one empty import root; the file claims to lie in
// that root, so that no import reaches a file of the machine. A run either
// gives a module whose first operation is the file's module, or none.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>
#include <string>

using namespace Q::BROX::LIT;

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "zarn-source-file: " << message << "\n";
    std::abort();
  }
}

/// An empty folder made once per process.
const std::string &emptyRoot() {
  static const std::string root = [] {
    llvm::SmallString<128> path;
    require(!llvm::sys::fs::createUniqueDirectory("zarn-source-file", path),
            "cannot make the import root");
    return std::string(path);
  }();
  return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mlir::MLIRContext &context =
      Q::Fuzz::contextWithRegistry<Q::registerAllBROXDialects>();
  static Q::BROX::CompilationOptions options(
      0, Q::BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Q::Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20,
      false, Q::BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      Q::BROX::CompilationOptions::DebugInfoLanguage::Zarn, emptyRoot(), {});
  static Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();

  llvm::SmallString<128> file(emptyRoot());
  llvm::sys::path::append(file, "fuzz.zarn");
  llvm::SourceMgr sourceMgr;
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(Q::Fuzz::asText(data, size), file),
      {});
  ParserConfig config;
  config.context = &context;
  config.options = &options;
  config.enableBuiltins = false;
  mlir::TimingScope timing;
  mlir::OwningOpRef<mlir::ModuleOp> module =
      importZarnFile(processContext, sourceMgr, config, timing);
  if (module) {
    mlir::Block *body = module->getBody();
    require(!body->empty() && llvm::isa<FileModuleOp>(body->front()),
            "the module does not begin with the file's module");
  }
  return 0;
}
