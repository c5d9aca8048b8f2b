//===- PrecompileOptions.td - The option table of `precompile` ------------===//
//
// The shared options come from CommonOptions.td; these are the ones only
// `precompile` reads, or reads with its own help text.
//
//===----------------------------------------------------------------------===//

include "llvm/Option/OptParser.td"
include "BROX/ZarnDriver/CommonOptions.td"

defm o : DashSeparate<"o", "PATH", grp_output,
  "Sets the path and filename for the output package. The filename must end "
  "with `.zarnc` or `.zarnpkg`. The filename given here defines the package "
  "name you can then use to import the code (minus the file extension). If "
  "you don't specify this option, a `.zarnc` file is generated in the current "
  "working directory, with a name based on the name of the input directory.">;

defm bitcode_libs : BothSeparate<"bitcode-libs", "LIBS", grp_compilation,
  "External bitcode libraries to package into the generated package.",
  [HelpHidden]>;
