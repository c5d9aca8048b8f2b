//===- BuildArgsFuzzer.cpp - The compiler subcommands' command lines -----===//
//
// The input is an argument vector, its arguments separated by NUL bytes. It
// is parsed with build's option table and handed to the shared front, once
// reading every argument and once stopping after the input; the output paths
// that the run would write are then derived. It is parsed with precompile's
// table too, whose compilation options go through the shared front's parser
// of compilation options.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnDriver/Build.h"
#include "BROX/ZarnDriver/CommonArgs.h"
#include "BROX/ZarnDriver/Precompile.h"
#include "IR/Driver/State.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/SourceMgr.h"

#include <string>
#include <vector>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Relative inputs are looked for in the private folder, never in the
  // folder the fuzzer was started from.
  static const bool inPrivateFolder =
      !llvm::sys::fs::set_current_path(Fuzz::privateRoot());
  (void)inPrivateFolder;
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &) {});
  static const BuildOptTable table;

  llvm::SmallVector<llvm::StringRef> pieces;
  Fuzz::asText(data, size).split(pieces, '\0');
  std::vector<std::string> words(pieces.begin(), pieces.end());
  std::vector<const char *> argv;
  for (const std::string &word : words)
    argv.push_back(word.c_str());

  for (bool parseAll : {true, false}) {
    State state("kelvo", "build", argv);
    llvm::SourceMgr sourceMgr;
    CommonParseConfig config;
    config.parseAllArguments = parseAll;
    config.requireInput = parseAll;
    ErrorOr<CommonParseResult> parsed =
        parseCommonZarnArguments(state, sourceMgr, contexts.get(), table,
                                 getBuildCommonOptionIDs(), config);
    if (!parsed || parsed->exitCode)
      continue;
    (void)collectLinkerArguments(parsed->args);
    for (OutputType kind :
         {OutputType::Exe, OutputType::SharedLib, OutputType::Object})
      (void)getLinkOutputPath(kind, parsed->args);
    (void)deriveOutputPath(parsed->args, ".ll");
  }

  static const PrecompileOptTable precompileTable;
  unsigned missingIndex = 0, missingCount = 0;
  llvm::opt::InputArgList args =
      precompileTable.ParseArgs(argv, missingIndex, missingCount);
  State state("kelvo", "precompile", argv);
  llvm::SourceMgr sourceMgr;
  BROX::CompilationOptions options = CommonParseResult().options;
  (void)parseCompilationOptions(state, args, options, sourceMgr, contexts.get(),
                                getPrecompileCompilationOptionIDs());
  return 0;
}
