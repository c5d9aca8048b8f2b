//===- ZarnFE.cpp - The front end's entry points for tests ----------------===//
//
//   zarn-fe [options] FILE              imports FILE as the file to compile
//   zarn-fe [options] --package DIR NAME
//                                       imports the source package DIR as
//                                       NAME
//   zarn-fe --write-package OUT IN.mlir writes the module of IN.mlir as the
//                                       package file OUT
//
// Options, named as the build driver names them: -I DIR (an include
// directory, searched after the import roots), -zarn-search-paths=A,B (the
// import roots), MLIR's printing options (--mlir-print-debuginfo, ...),
// --disable-builtins, --max-notes-per-diagnostic=N,
// --ignore-incompatible-precompiled-file-errors, -strip-file-prefix=P,
// --warn-on-unstable-apis, --ignore-deprecated=DECL (repeatable); and
// --no-prune, which keeps the declarations nothing referenced, unparsed,
// and prints the module before it is pruned and ordered (in generic form
// when it does not verify but for the functions left unparsed).
//
// Prints the module, or the diagnostics to the standard error stream and
// exits with 1; a pruned module that does not verify is an error too.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/Support/PackageFile.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Support/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Support/FileUtilities.h"
#include "mlir/Support/Timing.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <vector>

namespace cl = llvm::cl;
using namespace Q::BROX::LIT;

namespace {

cl::list<std::string> positional(cl::Positional, cl::desc("<input>..."));
cl::list<std::string> includeDirs("I", cl::Prefix,
                                  cl::desc("an include directory"),
                                  cl::value_desc("directory"));
cl::opt<std::string> searchPaths("zarn-search-paths", cl::Hidden,
                                 cl::desc("the import roots, comma-separated"));
cl::opt<bool> disableBuiltins("disable-builtins",
                              cl::desc("import no standard library"));
cl::opt<int> maxNotes("max-notes-per-diagnostic", cl::init(10),
                      cl::desc("the notes a diagnostic shows at most"));
cl::opt<bool> ignoreIncompatible(
    "ignore-incompatible-precompiled-file-errors",
    cl::desc("import packages made by another compiler version"));
cl::opt<std::string>
    stripFilePrefix("strip-file-prefix",
                    cl::desc("left out of the file names printed"));
cl::opt<bool> noPrune("no-prune", cl::desc("print the module before pruning"));
cl::opt<bool> package("package",
                      cl::desc("import the source package DIR as NAME"));
cl::opt<bool> writePackage("write-package",
                           cl::desc("write IN.mlir as the package file OUT"));

// The stability reports' options.
cl::opt<bool> warnOnUnstableAPIs(
    "warn-on-unstable-apis",
    cl::desc("Warn when using unstable APIs from the standard library."));
cl::list<std::string> ignoreDeprecated(
    "ignore-deprecated",
    cl::desc("Suppress the deprecation warning for the given declaration "
             "(e.g. `Foo.bar`, or `some_fn` for a top-level declaration)."),
    cl::value_desc("declaration"));

// The doc-string checks' option.
cl::opt<bool> diagnoseMissingDocStrings(
    "diagnose-missing-doc-strings",
    cl::desc("Warn about public declarations without doc strings and about "
             "doc strings without the sections their signatures ask for."));

// The budgets of compile-time evaluation; 0 keeps each default.
cl::opt<unsigned> builtinFoldMaxNesting(
    "builtin-fold-max-nesting", cl::init(0),
    cl::desc("how deeply builtin calls may nest in one fold"));
cl::opt<uint64_t> builtinFoldStepBudget(
    "builtin-fold-step-budget", cl::init(0),
    cl::desc("how many operations one outermost builtin fold may take"));
cl::opt<uint64_t> comptimeValueSizeLimit(
    "comptime-value-size-limit", cl::init(0),
    cl::desc("how many elements a compile-time value may hold"));

int fail(const llvm::Twine &message) {
  llvm::errs() << "zarn-fe: " << message << "\n";
  return 1;
}

int writePackageFile(mlir::MLIRContext &context, llvm::StringRef out,
                     llvm::StringRef in) {
  llvm::SourceMgr sourceMgr;
  std::string error;
  std::unique_ptr<llvm::MemoryBuffer> input = mlir::openInputFile(in, &error);
  if (!input)
    return fail(error);
  sourceMgr.AddNewSourceBuffer(std::move(input), llvm::SMLoc());
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceFile<mlir::ModuleOp>(sourceMgr, &context);
  if (!module)
    return 1;
  std::unique_ptr<llvm::ToolOutputFile> output =
      mlir::openOutputFile(out, &error);
  if (!output)
    return fail(error);
  if (mlir::failed(
          Q::BROX::writePrecompiledFile(module->getOperation(), output->os())))
    return fail("cannot write '" + out + "'");
  output->keep();
  return 0;
}

/// Whether `module` verifies once the functions nothing read are left out.
/// Unpruned, those stay unparsed, without the symbol the verifier asks
/// for; they alone do not make the module print in generic form.
bool verifiesWithoutUnparsed(mlir::ModuleOp module) {
  mlir::OwningOpRef<mlir::ModuleOp> copy = module.clone();
  llvm::SmallVector<mlir::Operation *, 8> unparsed;
  copy->walk([&](FnOp fn) {
    if (fn->hasAttr("sym_namex"))
      unparsed.push_back(fn);
  });
  for (mlir::Operation *op : unparsed)
    op->erase();
  mlir::ScopedDiagnosticHandler silence(
      module.getContext(), [](mlir::Diagnostic &) { return mlir::success(); });
  return mlir::succeeded(mlir::verify(*copy));
}

} // namespace

int main(int argc, char **argv) {
  llvm::InitLLVM init(argc, argv);
  mlir::registerAsmPrinterCLOptions();
  cl::ParseCommandLineOptions(argc, argv, "the front end's entry points\n");

  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  mlir::MLIRContext context(registry);
  context.loadAllAvailableDialects();

  if (writePackage) {
    if (positional.size() != 2)
      return fail("--write-package takes OUT and IN.mlir");
    return writePackageFile(context, positional[0], positional[1]);
  }
  if (positional.size() != (package ? 2u : 1u))
    return fail(package ? "--package takes DIR and NAME"
                        : "expected one input file");

  Q::BROX::CompilationOptions options(
      0, Q::BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Q::Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20,
      false, Q::BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      Q::BROX::CompilationOptions::DebugInfoLanguage::Zarn, searchPaths,
      includeDirs);
  options.ignoreIncompatiblePrecompiledFileErrors = ignoreIncompatible;

  options.warnOnUnstableAPIs = warnOnUnstableAPIs;
  options.ignoreDeprecated.assign(ignoreDeprecated.begin(),
                                  ignoreDeprecated.end());

  ParserConfig config;
  config.context = &context;
  config.options = &options;
  config.stripFilePrefix = stripFilePrefix;
  config.enableBuiltins = !disableBuiltins;
  config.maxNotesPerDiagnostic = maxNotes;
  config.diagnoseMissingDocStrings = diagnoseMissingDocStrings;
  config.builtinFoldMaxNesting = builtinFoldMaxNesting;
  config.builtinFoldStepBudget = builtinFoldStepBudget;
  config.comptimeValueSizeLimit = comptimeValueSizeLimit;

  Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();
  mlir::DefaultTimingManager timingManager;
  mlir::TimingScope timing = timingManager.getRootScope();
  llvm::SourceMgr sourceMgr;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  if (package) {
    module = importZarnPackage(processContext, positional[0], positional[1],
                               sourceMgr, config, timing, nullptr, !noPrune)
                 .first;
  } else {
    std::string error;
    std::unique_ptr<llvm::MemoryBuffer> input =
        mlir::openInputFile(positional[0], &error);
    if (!input)
      return fail(error);
    sourceMgr.AddNewSourceBuffer(std::move(input), llvm::SMLoc());
    module = importZarnFile(processContext, sourceMgr, config, timing, nullptr,
                            !noPrune);
  }
  if (!module)
    return 1;
  mlir::OpPrintingFlags flags;
  if (noPrune) {
    if (verifiesWithoutUnparsed(*module))
      flags.assumeVerified();
  } else if (mlir::failed(mlir::verify(*module))) {
    // The verifier has said why; what the front end made must verify.
    return fail("the front end's output does not verify");
  }
  module->print(llvm::outs(), flags);
  llvm::outs() << "\n";
  return 0;
}
