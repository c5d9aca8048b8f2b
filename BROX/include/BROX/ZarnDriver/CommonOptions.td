//===- CommonOptions.td - Options both compiler subcommands offer ---------===//
//
// Included by the option tables of `build` and `precompile`, after
// "llvm/Option/OptParser.td". An option group's name is the title its help
// page shows and its help text the paragraph under the title. Meta-variables
// are written without angle brackets; the help pages add them.
//
// Options written with "--" also answer to a single "-"; an option that takes
// a value as the next argument has a hidden "=" form that takes it joined.
//
//===----------------------------------------------------------------------===//

def grp_output : OptionGroup<"Output options">;
def grp_compilation : OptionGroup<"Compilation options">;
def grp_target : OptionGroup<"Target options">;
def grp_diagnostics : OptionGroup<"Compilation diagnostic options">,
  HelpText<"Controls how the Zarn compiler outputs diagnostics related to "
           "compiling and running Zarn source code.">;
def grp_linker : OptionGroup<"Linker options">;
def grp_experimental : OptionGroup<"Experimental compilation options">;
def grp_common : OptionGroup<"Common options">;

// A flag spelled "--name" or "-name".
class BothFlag<string name, OptionGroup group, string help>
  : Flag<["-", "--"], name>, Group<group>, HelpText<help>;

// An option spelled "--name" or "-name" whose value is the next argument,
// with its hidden joined form "--name=VALUE".
multiclass BothSeparate<string name, string meta, OptionGroup group,
                        string help, list<OptionFlag> flags = []> {
  def NAME : Separate<["-", "--"], name>, MetaVarName<meta>, Group<group>,
    HelpText<help>, Flags<flags>;
  def NAME#_EQ : Joined<["-", "--"], name#"=">, Alias<!cast<Option>(NAME)>,
    Flags<[HelpHidden]>;
}

// The same with the single-dash spelling only.
multiclass DashSeparate<string name, string meta, OptionGroup group,
                        string help, list<OptionFlag> flags = []> {
  def NAME : Separate<["-"], name>, MetaVarName<meta>, Group<group>,
    HelpText<help>, Flags<flags>;
  def NAME#_EQ : Joined<["-"], name#"=">, Alias<!cast<Option>(NAME)>,
    Flags<[HelpHidden]>;
}

def I : JoinedOrSeparate<["-"], "I">, MetaVarName<"PATH">,
  Group<grp_compilation>,
  HelpText<"Appends the given path to the list of directories to search for "
           "imported Zarn files.">;

def diagnose_missing_doc_strings
  : BothFlag<"diagnose-missing-doc-strings", grp_diagnostics,
             "Emits diagnostics for missing or partial doc strings.">;
defm max_notes_per_diagnostic
  : BothSeparate<"max-notes-per-diagnostic", "INTEGER", grp_diagnostics,
    "When the Zarn compiler emits diagnostics, it sometimes also prints notes "
    "with additional information. This option sets an upper threshold on the "
    "number of notes that can be printed with a diagnostic. If not specified, "
    "the default maximum is 10.">;
defm strip_file_prefix
  : DashSeparate<"strip-file-prefix", "PATH", grp_diagnostics,
    "Strip this prefix from filenames used for diagnostics & debugging.",
    [HelpHidden]>;
def disable_builtins
  : BothFlag<"disable-builtins", grp_diagnostics,
             "Do not use builtins when create package.">;
def zarn_search_paths : JoinedOrSeparate<["-"], "zarn-search-paths">,
  MetaVarName<"PATH">, Group<grp_diagnostics>, Flags<[HelpHidden]>,
  HelpText<"Specify additional search paths for Zarn modules.">;
def disable_warnings
  : BothFlag<"disable-warnings", grp_diagnostics,
             "Do not print warning messages.">;
def experimental_fixit
  : BothFlag<"experimental-fixit", grp_diagnostics,
    "Automatically apply fix-its to the code, and rerun the command again "
    "after the fix-its are applied. WARNING: this feature is highly "
    "experimental and may result in irreversible data loss.">;
defm experimental_export_fixit
  : BothSeparate<"experimental-export-fixit", "YAML_FILE", grp_diagnostics,
    "Export fix-its to a YAML file in clang-tidy format instead of applying "
    "them directly. The file can be applied using 'clang-apply-replacements'. "
    "WARNING: this feature is highly experimental.">;
def Werror : BothFlag<"Werror", grp_diagnostics, "Treat warnings as errors.">;
def Wno_error
  : BothFlag<"Wno-error", grp_diagnostics, "Do not treat warnings as errors.">;
def warn_on_unstable_apis
  : BothFlag<"warn-on-unstable-apis", grp_diagnostics,
             "Warn when using unstable APIs from the standard library.">;
def ignore_incompatible_precompiled_file_errors
  : Flag<["--"], "ignore-incompatible-precompiled-file-errors">,
  Group<grp_diagnostics>,
  HelpText<"Ignore errors encountered when loading incompatible Zarn "
           "precompiled files.">;
defm ignore_deprecated
  : BothSeparate<"ignore-deprecated", "NAME", grp_diagnostics,
    "Suppress the deprecation warning for the given declaration (e.g. "
    "`Foo.bar`, or `some_fn` for a top-level declaration).">;

defm diagnostic_format
  : BothSeparate<"diagnostic-format", "FORMAT", grp_common,
    "The format in which diagnostics and error messages are printed. Must be "
    "one of \"text\" or \"json\" (\"text\" is the default).">;
def help : BothFlag<"help", grp_common, "Displays help information.">;
def h : Flag<["-"], "h">, Alias<help>;
def help_hidden
  : BothFlag<"help-hidden", grp_common, "Displays help for hidden options.">;
