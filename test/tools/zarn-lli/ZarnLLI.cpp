//===- ZarnLLI.cpp - Runs objects in the in-process JIT -------------------===//
//
//   zarn-lli IN... [--entry=NAME] [--dylib=NAME] [--lookup-in=NAME]
//            [--shared-lib=F]... [--skip-host-symbols] [--no-standard-layers]
//
// Adds every input, in order, to the JIT library NAME (by default the
// interactive session's "zarn-interactive-session") through the static
// archive layer, looks the entry function `int64_t NAME()` (by default
// `main`) up in the library given by --lookup-in (by default the one the
// inputs went to), calls it and prints "result: N". Relocatable objects
// (.o) are added as they are; LLVM-dialect modules (.mlir) go through a JIT
// object compiler at level 0 first. Errors are printed as
// "zarn-lli: error: ..." and end the run with exit code 1.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/MLIRCAnchor.h"
#include "Compiler/CellCompiler.h"
#include "Support/Buffer.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Host.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

struct Arguments {
  std::vector<std::string> inputs;
  std::string entry = "main";
  std::string dylib = "zarn-interactive-session";
  std::string lookupIn;
  std::vector<std::string> sharedLibs;
  bool skipHostSymbols = false;
  bool standardLayers = true;
};

[[noreturn]] void fail(const llvm::Twine &message) {
  llvm::errs() << "zarn-lli: error: " << message << "\n";
  llvm::errs().flush();
  std::exit(1);
}

/// The text after `--name=` when `argument` is that option.
bool takeValue(llvm::StringRef argument, llvm::StringRef name,
               std::string &value) {
  std::string prefix = ("--" + name + "=").str();
  if (!argument.consume_front(prefix))
    return false;
  if (argument.empty())
    fail("option '" + prefix + "' needs a value");
  value = argument.str();
  return true;
}

Arguments parseArguments(int argc, char **argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef argument = argv[i];
    std::string value;
    if (takeValue(argument, "entry", arguments.entry) ||
        takeValue(argument, "dylib", arguments.dylib) ||
        takeValue(argument, "lookup-in", arguments.lookupIn))
      continue;
    if (takeValue(argument, "shared-lib", value)) {
      arguments.sharedLibs.push_back(std::move(value));
    } else if (argument == "--skip-host-symbols") {
      arguments.skipHostSymbols = true;
    } else if (argument == "--no-standard-layers") {
      arguments.standardLayers = false;
    } else if (argument.starts_with("-") && argument != "-") {
      fail("unknown option '" + argument + "'");
    } else {
      arguments.inputs.push_back(argument.str());
    }
  }
  if (arguments.inputs.empty())
    fail("no input files");
  if (arguments.lookupIn.empty())
    arguments.lookupIn = arguments.dylib;
  return arguments;
}

/// The machine code of one input, ready for the JIT. The cell compiler is
/// made for the first .mlir input.
RCRef<Buffer> loadInput(const std::string &path,
                        std::unique_ptr<LoweringTesting::CellCompiler> &cells) {
  llvm::StringRef extension = llvm::sys::path::extension(path);
  if (extension != ".o" && extension != ".mlir")
    fail("'" + path + "': unknown kind of input; expected a .o or .mlir file");
  ErrorOr<RCRef<Buffer>> buffer = Buffer::getFile(path);
  if (!buffer)
    fail("'" + path + "': " + buffer.getError());
  if (extension == ".o")
    return buffer.takeValue();
  if (!cells) {
    ErrorOr<std::unique_ptr<LoweringTesting::CellCompiler>> made =
        LoweringTesting::CellCompiler::create("zarn-lli", 0);
    if (!made)
      fail(made.getError());
    cells = made.takeValue();
  }
  ErrorOr<RCRef<Buffer>> object = cells->compile((*buffer)->getBuffer(), path);
  if (!object)
    fail("'" + path + "': " + object.getError());
  return object.takeValue();
}

} // namespace

int main(int argc, char **argv) {
  llvm::InitLLVM init(argc, argv);
  // Cells may call the MLIR C API, which the host exports as kelvo does.
  Q::BROX::forceLinkMLIRC();
  Arguments arguments = parseArguments(argc, argv);

  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine = createTargetMachine(
      LoweringTesting::CellCompiler::hostOptions(0), /*isJIT=*/true);
  if (!machine)
    fail(machine.getError());

  ExecutionEngineOptions engineOptions;
  engineOptions.skipHostProcessSymbols = arguments.skipHostSymbols;
  for (const std::string &path : arguments.sharedLibs)
    engineOptions.sharedLibPaths.push_back(path);
  ErrorOr<std::unique_ptr<ExecutionEngine>> engine =
      arguments.standardLayers
          ? ExecutionEngine::createWithStandardLayers(std::move(engineOptions),
                                                      **machine)
          : ExecutionEngine::create(std::move(engineOptions), **machine);
  if (!engine)
    fail(engine.getError());

  std::unique_ptr<LoweringTesting::CellCompiler> cells;
  for (const std::string &path : arguments.inputs) {
    ErrorOrSuccess added = (*engine)->add<StaticArchiveLayer>(
        arguments.dylib, loadInput(path, cells));
    if (!added)
      fail("'" + path + "': " + added.getError());
  }

  ErrorOr<CompiledFunc> entry =
      (*engine)->lookup(arguments.lookupIn, arguments.entry);
  if (!entry)
    fail(entry.getError());
  int64_t result = entry->toPtr<int64_t()>()();
  llvm::outs() << "result: " << result << "\n";
  return 0;
}
