// The option table of the subcommand that the tests parse arguments for.
include "llvm/Option/OptParser.td"
include "IR/Driver/DiagnosticOptions.td"

def verbose : Flag<["--"], "verbose">;
def verbose_alias : Flag<["--"], "loud">, Alias<verbose>;
