//===- DriverCommand.cpp - A stand-in subcommand --------------------------===//
//
// Registers subcommands the way the compiler mode does ("build" alone, or
// "precompile" with its deprecated alias "package") and runs the one asked
// for. The stand-in parses the diagnostic options first, rejects unknown
// arguments, opens its one input file and prints the resulting state.
//
//===----------------------------------------------------------------------===//

#include "DiagTest.h"

#include "IR/Driver/State.h"
#include "IR/Driver/SubcommandRegistry.h"

#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Option/Option.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;
using namespace llvm::opt;

namespace {

// Registers runStandIn under the subcommand names, looks up the one asked for and calls it with a
// State built from the remaining arguments. The option enum and the tables come from one option
// list, and DiagTestOptTable joins them so that runStandIn can parse those arguments. The results
// go into a copy of the State, which also reports the errors.
enum ID {
  OPT_INVALID = 0,
#define OPTION(...) LLVM_MAKE_OPT_ID(__VA_ARGS__),
#include "DiagTestOptions.inc"
#undef OPTION
};

#define OPTTABLE_STR_TABLE_CODE
#include "DiagTestOptions.inc"
#undef OPTTABLE_STR_TABLE_CODE

#define OPTTABLE_PREFIXES_TABLE_CODE
#include "DiagTestOptions.inc"
#undef OPTTABLE_PREFIXES_TABLE_CODE

// Expanded from the same list as ID, where OPT_INVALID takes 0, so the option with enum value 3
// sits at index 2.
constexpr opt::OptTable::Info infoTable[] = {
#define OPTION(...) LLVM_CONSTRUCT_OPT_INFO(__VA_ARGS__),
#include "DiagTestOptions.inc"
#undef OPTION
};

class DiagTestOptTable : public opt::GenericOptTable {
public:
  DiagTestOptTable()
      : GenericOptTable(OptionStrTable, OptionPrefixesTable, infoTable) {}
};

int runStandIn(const Q::State &constState) {
  // The callback receives a const State, but the option parsing below stores its results in the
  // state, so it works on a copy.
  Q::State state = constState;
  DiagTestOptTable table;
  unsigned missingIndex, missingCount;
  opt::InputArgList args =
      table.ParseArgs(state.args, missingIndex, missingCount);

  if (state.parseDiagnosticFormatArguments(args, OPT_diagnostic_format_EQ,
                                           OPT_disable_warnings, OPT_Werror,
                                           OPT_Wno_error))
    return 1;
  if (missingCount)
    return state.reportError(Twine("argument '") +
                             args.getArgString(missingIndex) +
                             "' needs a value");
  if (state.rejectUnknownArguments(args, OPT_UNKNOWN))
    return 1;
  // Help is answered before the inputs are counted, so it needs no file; an unknown argument
  // beside it still fails first.
  if (args.hasArg(OPT_help)) {
    std::string help;
    raw_string_ostream os(help);
    table.printHelp(os, "kelvo-diag-test driver <subcommand> [options] <file>",
                    "stand-in subcommand");
    return state.printHelp(help);
  }

  std::vector<std::string> inputs = args.getAllArgValues(OPT_INPUT);
  // Errors from here on are kept in `result` instead of returned at once, so that the check for
  // unused arguments at the end still runs.
  int result = 0;
  if (inputs.size() != 1) {
    result = state.reportError("expected one input file");
  } else {
    Q::ErrorOr<std::unique_ptr<MemoryBuffer>> buffer =
        Q::openZarnInputFile(inputs.front());
    if (!buffer) {
      result = state.reportError(buffer.getError());
    } else {
      outs() << "subcommand=" << state.subcommandName << " format="
             << (state.diagnosticFormat == Q::DiagnosticFormat::JSON ? "json"
                                                                     : "text")
             << " disable-warnings=" << state.disableWarnings
             << " warnings-as-errors=" << state.warningsAsErrors
             << " input=" << (*buffer)->getBufferIdentifier() << "\n";
      outs().flush();
    }
  }
  state.assertNoUnusedArguments(args);
  return result;
}

} // namespace

int diagtest::runDriverCommand(int argc, char **argv) {
  if (argc < 3) {
    errs() << "usage: kelvo-diag-test driver <subcommand> [arguments]\n";
    return 2;
  }
  llvm::StringRef wanted = argv[2];
  Q::SubcommandRegistry registry;
  // Any name but `build` registers the other pair, so a name such as `link` finds no callback and
  // ends with status 1.
  if (wanted == "build") {
    registry.addCallback("build", runStandIn);
  } else {
    registry.addCallback("precompile", runStandIn);
    registry.addCallback("package", runStandIn, "precompile");
  }

  Q::ErrorOr<Q::SubcommandCallback> callback = registry.getCallback(wanted);
  if (!callback) {
    errs() << "kelvo-diag-test: " << callback.getError() << "\n";
    return 1;
  }
  // Skips the program name, `driver` and the subcommand: with argc 5 the State gets two arguments,
  // with argc 3 an empty list.
  Q::State state(argv[0], argv[2], ArrayRef<const char *>(argv + 3, argc - 3));
  return (*callback)(state);
}
