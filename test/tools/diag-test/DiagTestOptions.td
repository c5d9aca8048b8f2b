// The options of the stand-in subcommand that `kelvo-diag-test driver` runs.
include "llvm/Option/OptParser.td"
include "IR/Driver/DiagnosticOptions.td"

def help : Flag<["--"], "help">, HelpText<"Show the options">;
// Accepted but never read, so that the check for unclaimed arguments fires.
def leave_unclaimed : Flag<["--"], "leave-unclaimed">;
