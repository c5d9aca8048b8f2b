//===- DeclResolverBench.cpp - Resolution cost per declaration ------------===//
//
// A generated file of N functions that imports N functions, one name per
// import, from a generated module, through the file entry point (builtins
// off, the module's folder the one import root). Each run reports
// declarations per second over the 3N declarations of the two files; a flat
// cost per declaration shows as the same rate at every N. The floor is the
// same file with its imports removed, which costs what reading the
// functions costs.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Support/Context.h"

#include "mlir/IR/MLIRContext.h"
#include "mlir/Support/Timing.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Q::BROX::LIT;

namespace {

/// A folder holding `lib.zarn` with `count` functions, and the text of a
/// file that defines `count` functions and, with `imports`, imports each
/// of the library's.
struct Input {
  Input(int64_t count, bool imports) {
    llvm::SmallString<128> path;
    if (llvm::sys::fs::createUniqueDirectory("decl-resolver-bench", path))
      return;
    root = std::string(path);
    std::string library, main;
    for (int64_t i = 0; i < count; ++i) {
      library += "def f" + std::to_string(i) + "():\n    pass\n";
      if (imports)
        main += "from lib import f" + std::to_string(i) + "\n";
    }
    for (int64_t i = 0; i < count; ++i)
      main += "def g" + std::to_string(i) + "():\n    pass\n";
    llvm::sys::path::append(path, "lib.zarn");
    std::error_code error;
    llvm::raw_fd_ostream(path, error) << library;
    mainText = main;
    llvm::SmallString<128> mainPath(root);
    llvm::sys::path::append(mainPath, "main.zarn");
    mainFile = std::string(mainPath);
  }
  ~Input() {
    if (!root.empty())
      (void)llvm::sys::fs::remove_directories(root);
  }

  std::string root, mainFile, mainText;
};

void resolveFiles(benchmark::State &bench, bool imports) {
  int64_t count = bench.range(0);
  Input input(count, imports);
  if (input.root.empty()) {
    bench.SkipWithError("cannot make the import root");
    return;
  }
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  Q::BROX::CompilationOptions options(
      0, Q::BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Q::Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20,
      false, Q::BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      Q::BROX::CompilationOptions::DebugInfoLanguage::Zarn, input.root, {});
  Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();
  for (auto _ : bench) {
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(input.mainText, input.mainFile),
        {});
    ParserConfig config;
    config.context = &context;
    config.options = &options;
    config.enableBuiltins = false;
    mlir::TimingScope timing;
    mlir::OwningOpRef<mlir::ModuleOp> module =
        importZarnFile(processContext, sourceMgr, config, timing);
    if (!module) {
      bench.SkipWithError("the generated files do not resolve");
      break;
    }
    benchmark::DoNotOptimize(module.get());
  }
  bench.SetItemsProcessed(bench.iterations() * count * (imports ? 3 : 2));
}

void BM_ResolveWithoutImports(benchmark::State &bench) {
  resolveFiles(bench, /*imports=*/false);
}
void BM_ResolveWithImports(benchmark::State &bench) {
  resolveFiles(bench, /*imports=*/true);
}

} // namespace

BENCHMARK(BM_ResolveWithoutImports)->Arg(1'000)->Arg(10'000);
BENCHMARK(BM_ResolveWithImports)->Arg(1'000)->Arg(10'000);

BENCHMARK_MAIN();
