//===- DriverTestOptions.td - A subcommand table for the tests ------------===//
//
// The shared options, with every other option that the common front reads,
// so that the tests can hand it a complete set of identifiers.
//
//===----------------------------------------------------------------------===//

include "llvm/Option/OptParser.td"
include "BROX/ZarnDriver/CommonOptions.td"

defm optimization_level
  : BothSeparate<"optimization-level", "LEVEL", grp_compilation,
    "Sets the level of optimization to use at compilation. The value must be "
    "a number between 0 and 3. The default is 3.">;
def O : JoinedOrSeparate<["-"], "O">, Alias<optimization_level>;
def no_optimization : Flag<["-", "--"], "no-optimization">,
  Alias<optimization_level>, AliasArgs<["0"]>;
def D : JoinedOrSeparate<["-"], "D">, MetaVarName<"KEY=VALUE">,
  Group<grp_compilation>, HelpText<"Defines a named value.">;
defm debug_level
  : BothSeparate<"debug-level", "LEVEL", grp_compilation,
    "Sets the level of debug info to use at compilation.">;
def g : Flag<["-"], "g">, Alias<debug_level>, AliasArgs<["full"]>;
def g0 : Flag<["-"], "g0">, Alias<debug_level>, AliasArgs<["none"]>;
def g1 : Flag<["-"], "g1">, Alias<debug_level>, AliasArgs<["line-tables"]>;
def g2 : Flag<["-"], "g2">, Alias<debug_level>, AliasArgs<["full"]>;
defm num_threads
  : BothSeparate<"num-threads", "NUM", grp_compilation,
    "Sets the maximum number of threads to use for compilation.">;
def j : JoinedOrSeparate<["-"], "j">, Alias<num_threads>;
defm loop_unrolling_warn_threshold
  : BothSeparate<"loop-unrolling-warn-threshold", "LUWT", grp_compilation,
    "Sets loop unrolling factor warning threshold.", [HelpHidden]>;
defm elaboration_error_limit
  : BothSeparate<"elaboration-error-limit", "ELABERRORLIMIT", grp_compilation,
    "Sets limit to number of produced errors during elaboration.",
    [HelpHidden]>;
def elaboration_error_include_prelude
  : BothFlag<"elaboration-error-include-prelude", grp_compilation,
             "Show elaboration error with locations in the prelude.">;
defm elaboration_error_verbose
  : BothSeparate<"elaboration-error-verbose", "ELABERRORVERBOSE",
    grp_compilation, "Controls how parameter values are displayed.",
    [HelpHidden]>;
defm elaboration_max_depth
  : BothSeparate<"elaboration-max-depth", "ELABMAXDEPTH", grp_compilation,
    "The maximum elaborator instantiation depth.", [HelpHidden]>;
defm fp_mode
  : BothSeparate<"fp-mode", "MODE", grp_compilation,
    "Controls floating-point behavior.">;

defm target_triple
  : BothSeparate<"target-triple", "TRIPLE", grp_target,
    "Sets the compilation target triple.">;
defm target_cpu
  : BothSeparate<"target-cpu", "CPU", grp_target,
    "Sets the compilation target CPU.">;
defm target_features
  : BothSeparate<"target-features", "FEATURES", grp_target,
    "Sets the compilation target CPU features.">;
defm target_abi
  : BothSeparate<"target-abi", "ABI", grp_target, "Sets the target ABI name.">;
defm march
  : BothSeparate<"march", "ARCHITECTURE", grp_target,
    "Sets the architecture for which to generate code.">;
defm mcpu
  : BothSeparate<"mcpu", "CPU", grp_target,
    "Sets the CPU for which to generate code.">;
defm mtune
  : BothSeparate<"mtune", "TUNE", grp_target,
    "Sets the CPU for which to tune code.">;
defm target_accelerator
  : BothSeparate<"target-accelerator", "ACCELERATOR", grp_target,
    "Sets the GPU or accelerator architecture.">;
defm mcmodel
  : BothSeparate<"mcmodel", "MCMODEL", grp_target,
    "Sets the CodeModel for object file.", [HelpHidden]>;
defm large_data_threshold
  : BothSeparate<"large-data-threshold", "LDT", grp_target,
    "Choose large data threshold for x86_64 medium code model.",
    [HelpHidden]>;
defm relocation_model
  : BothSeparate<"relocation-model", "MODEL", grp_target,
    "Sets the relocation model.", [HelpHidden]>;

defm lld_path
  : BothSeparate<"lld-path", "PATH", grp_linker,
    "Overrides the path to the `lld` linker used when linking.">;

defm sanitize
  : BothSeparate<"sanitize", "CHECK", grp_experimental,
    "Turns on runtime checks.">;
def shared_libasan
  : BothFlag<"shared-libasan", grp_experimental,
             "Dynamically link the address sanitizer runtime.">;
defm external_libasan
  : BothSeparate<"external-libasan", "FILE", grp_experimental,
    "Uses the provided file as libasan.", [HelpHidden]>;
defm bitcode_libs
  : BothSeparate<"bitcode-libs", "LIBS", grp_experimental,
    "External bitcode libraries to link into the generated LLVM IR.",
    [HelpHidden]>;
defm debug_info_language
  : BothSeparate<"debug-info-language", "LANGUAGE", grp_experimental,
    "Sets the language to emit as part of the debug info.">;
