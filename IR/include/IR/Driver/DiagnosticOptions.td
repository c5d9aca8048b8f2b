//===- DiagnosticOptions.td - Options of the diagnostic output ------------===//
//
// Included by the option tables of the subcommands that compile, after
// "llvm/Option/OptParser.td". The format takes its value joined by '=' or as
// the next argument.
//
//===----------------------------------------------------------------------===//

def diagnostic_format_EQ : Joined<["--"], "diagnostic-format=">,
  MetaVarName<"<format>">,
  HelpText<"Write diagnostics as 'text' (the default) or 'json'">;
def diagnostic_format : Separate<["--"], "diagnostic-format">,
  Alias<diagnostic_format_EQ>;
def disable_warnings : Flag<["--"], "disable-warnings">,
  HelpText<"Do not report warnings">;
def Werror : Flag<["--"], "Werror">,
  HelpText<"Report warnings as errors">;
def Wno_error : Flag<["--"], "Wno-error">,
  HelpText<"Report warnings as warnings (undoes --Werror)">;
