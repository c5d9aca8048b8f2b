//===- InteractiveCellBench.cpp - A warm cell against clang-repl ----------===//
//
// The cost of one warm cell: `x + 1` after `var x = 41`, parsed, compiled,
// added to the session's JIT library and run through
// `InteractiveSession::execute`; the goal is at most 10 ms. The peer is
// clang's incremental interpreter (what clang-repl runs) in the form its
// documentation teaches: one `Interpreter` made from
// `IncrementalCompilerBuilder::CreateCpp`, `int x = 41;` given once, then
// `ParseAndExecute("x + 1;")` per round, in this process, so that both sides
// pay neither process start nor the first input.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/InteractiveSession.h"

#include "llvm/Support/Error.h"
#include "llvm/Support/TargetSelect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#ifdef KELVO_HAVE_CLANG_INTERPRETER
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Interpreter/Interpreter.h"
#endif

namespace {

void BM_SessionWarmCell(benchmark::State &state) {
  kelvo::SessionOptions options;
  // The displayed value is not the measurement; it only must not reach the
  // terminal.
  options.outputCallback = [](kelvo::OutputStream, llvm::StringRef) {};
  Q::ErrorOr<std::unique_ptr<kelvo::InteractiveSession>> session =
      kelvo::InteractiveSession::create(std::move(options));
  if (!session) {
    state.SkipWithError(session.getError());
    return;
  }
  auto run = [&](llvm::StringRef cell) -> bool {
    Q::ErrorOr<kelvo::ExecutionResult> result = (*session)->execute(cell);
    if (!result) {
      state.SkipWithError(result.getError());
      return false;
    }
    if (!result->success) {
      std::string text = "the cell failed";
      for (const kelvo::Diagnostic &diagnostic : result->diagnostics)
        text += "\n" + diagnostic.message;
      state.SkipWithError(text.c_str());
      return false;
    }
    return true;
  };
  // The first cells pay for what a session sets up once.
  if (!run("var x = 41\n") || !run("x + 1\n"))
    return;
  for (auto _ : state)
    if (!run("x + 1\n"))
      return;
}

void BM_ClangInterpreterWarmCell(benchmark::State &state) {
#ifdef KELVO_HAVE_CLANG_INTERPRETER
  llvm::InitializeNativeTarget();
  llvm::InitializeNativeTargetAsmPrinter();
  clang::IncrementalCompilerBuilder builder;
  llvm::Expected<std::unique_ptr<clang::CompilerInstance>> instance =
      builder.CreateCpp();
  if (!instance) {
    state.SkipWithError(llvm::toString(instance.takeError()).c_str());
    return;
  }
  llvm::Expected<std::unique_ptr<clang::Interpreter>> interpreter =
      clang::Interpreter::create(std::move(*instance));
  if (!interpreter) {
    state.SkipWithError(llvm::toString(interpreter.takeError()).c_str());
    return;
  }
  auto run = [&](llvm::StringRef input) -> bool {
    if (llvm::Error error = (*interpreter)->ParseAndExecute(input)) {
      state.SkipWithError(llvm::toString(std::move(error)).c_str());
      return false;
    }
    return true;
  };
  if (!run("int x = 41;") || !run("x + 1;"))
    return;
  for (auto _ : state)
    if (!run("x + 1;"))
      return;
#else
  state.SkipWithError("clang's incremental interpreter is not installed");
#endif
}

} // namespace

BENCHMARK(BM_SessionWarmCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangInterpreterWarmCell)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // The configuration's own settings, when there are any, win.
  setenv("VANTREL_ZARN_QEL_COMPILERRT_PATH", KELVO_TOSKRT_PATH,
         /*overwrite=*/0);
  setenv("VANTREL_ZARN_QEL_IMPORT_PATH", KELVO_SESSION_IMPORT_PATH,
         /*overwrite=*/0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
