//===- BuildOptions.td - The option table of `build` ----------------------===//
//
// The shared options come from CommonOptions.td; these are the ones only
// `build` reads, or reads with build's own help text.
//
//===----------------------------------------------------------------------===//

include "llvm/Option/OptParser.td"
include "BROX/ZarnDriver/CommonOptions.td"

// Output options.
defm o : DashSeparate<"o", "PATH", grp_output,
  "Sets the path and filename for the executable output. By default, it "
  "outputs the executable to the current directory, with the same name and "
  "no extension.">;
def emit : Separate<["--"], "emit">, MetaVarName<"FILE_TYPE">,
  Group<grp_output>, Values<"exe,shared-lib,object,llvm,llvm-bitcode,asm">,
  HelpText<"The type of output file to generate.\n"
           "\n"
           "* `exe` (default): emit an executable binary file.\n"
           "* `shared-lib`: emit a shared (dynamic) library.\n"
           "* `object`: (EXPERIMENTAL) emit a single object file.\n"
           "* `llvm`: emit unoptimized LLVM IR.\n"
           "* `llvm-bitcode`: emit bitcode of unoptimized LLVM IR.\n"
           "* `asm`: emit target assembly. For GPU targets, also emits a\n"
           "  sidecar file per kernel alongside the host assembly: `.ptx`\n"
           "  for NVIDIA, `.amdgcn` for AMD, `.ll` for Metal.">;
def emit_EQ : Joined<["--"], "emit=">, Alias<emit>, Flags<[HelpHidden]>;

// Compilation options.
defm optimization_level : BothSeparate<"optimization-level", "LEVEL",
  grp_compilation,
  "Sets the level of optimization to use at compilation. The value must be a "
  "number between 0 and 3. The default is 3.">;
def O : JoinedOrSeparate<["-"], "O">, Alias<optimization_level>;
def no_optimization : Flag<["--"], "no-optimization">,
  Alias<optimization_level>, AliasArgs<["0"]>;
def D : JoinedOrSeparate<["-"], "D">, MetaVarName<"KEY=VALUE">,
  Group<grp_compilation>,
  HelpText<"Defines a named value that can be used from within the Zarn "
           "source file being executed. For example, `-Dfoo=42` defines a "
           "name `foo` that, when queried with the `std.defines` module from "
           "within the Zarn program, would yield the compile-time value "
           "`42`.">;
defm debug_level : BothSeparate<"debug-level", "LEVEL", grp_compilation,
  "Sets the level of debug info to use at compilation. The value must be one "
  "of: `none`, `line-tables`, or `full`. Default is `none`, except when using "
  "`zarn debug foo.zarn`, which defaults to `full`. Please note that there "
  "are issues when generating debug info for some Zarn programs that have "
  "yet to be addressed.">;
def g : Flag<["-"], "g">, Alias<debug_level>, AliasArgs<["full"]>;
def g0 : Flag<["-"], "g0">, Alias<debug_level>, AliasArgs<["none"]>;
def g1 : Flag<["-"], "g1">, Alias<debug_level>, AliasArgs<["line-tables"]>;
def g2 : Flag<["-"], "g2">, Alias<debug_level>, AliasArgs<["full"]>;
defm num_threads : BothSeparate<"num-threads", "NUM", grp_compilation,
  "Sets the maximum number of threads to use for compilation. The default is "
  "0 (use all available threads).">;
def j : JoinedOrSeparate<["-"], "j">, Alias<num_threads>;
defm loop_unrolling_warn_threshold
  : BothSeparate<"loop-unrolling-warn-threshold", "LUWT", grp_compilation,
    "Sets loop unrolling factor warning threshold, default is 1024, set to 0 "
    "to disable the warning.", [HelpHidden]>;
defm elaboration_error_limit
  : BothSeparate<"elaboration-error-limit", "ELABERRORLIMIT", grp_compilation,
    "Sets limit to number of produced errors during elaboration before stop "
    "emitting diagnostics. The default is 20, and the limit can be disabled "
    "with -elaboration-error-limit=0.", [HelpHidden]>;
def elaboration_error_include_prelude
  : BothFlag<"elaboration-error-include-prelude", grp_compilation,
    "Show elaboration error with locations in zarn startup modules "
    "(prelude).">;
defm elaboration_error_verbose
  : BothSeparate<"elaboration-error-verbose", "ELABERRORVERBOSE",
    grp_compilation,
    "Controls how parameter values are displayed as part of elaboration "
    "errors when function instantiation fails. The default is "
    "`simple-params`, which display concretized parameter values for simple "
    "types, including numeric types and strings, in a user-friendly format; "
    "`no-params` means don't display any concrete parameter values; "
    "`all-params` means show all concrete parameter values.", [HelpHidden]>;
defm elaboration_max_depth
  : BothSeparate<"elaboration-max-depth", "ELABMAXDEPTH", grp_compilation,
    "The maximum elaborator instantiation depth. Default is "
    "std::numeric_limits<unsigned>::max(). Elaborator errors out if the depth "
    "of compile time recursion exceeds this value.", [HelpHidden]>;
defm fp_mode : BothSeparate<"fp-mode", "MODE", grp_compilation,
  "Controls floating-point behavior as a comma-separated list of "
  "`feature=value` items (may be given more than once). The only feature is "
  "`contract`, one of `fast` (default) or `off`. `contract=fast` is like "
  "Clang's `-ffp-contract=fast`: it fuses `a + b*c` into an FMA across "
  "statements and breaking strict IEEE compliance. `contract=off` disables "
  "contraction.">;

// Target options.
defm target_triple : BothSeparate<"target-triple", "TRIPLE", grp_target,
  "Sets the compilation target triple. Defaults to the host target.">;
defm target_cpu : BothSeparate<"target-cpu", "CPU", grp_target,
  "Sets the compilation target CPU. Defaults to the host CPU.">;
defm target_features : BothSeparate<"target-features", "FEATURES", grp_target,
  "Sets the compilation target CPU features. Defaults to the host "
  "features.">;
defm target_abi : BothSeparate<"target-abi", "ABI", grp_target,
  "Sets the target ABI name (e.g. `lp64d`), recorded as a `target-abi` LLVM "
  "module flag. Unset by default.">;
defm march : BothSeparate<"march", "ARCHITECTURE", grp_target,
  "Sets the architecture for which to generate code.">;
defm mcpu : BothSeparate<"mcpu", "CPU", grp_target,
  "Sets the CPU for which to generate code.">;
defm mtune : BothSeparate<"mtune", "TUNE", grp_target,
  "Sets the CPU for which to tune code.">;
defm target_accelerator
  : BothSeparate<"target-accelerator", "ACCELERATOR", grp_target,
    "Sets the GPU or accelerator architecture for heterogeneous computing "
    "(e.g., sm_90 for NVIDIA H100, gfx942 for AMD MI300).">;
defm mcmodel : BothSeparate<"mcmodel", "MCMODEL", grp_target,
  "Sets the CodeModel for object file, i.e. small (default), medium or "
  "large.", [HelpHidden]>;
defm large_data_threshold
  : BothSeparate<"large-data-threshold", "LDT", grp_target,
    "Choose large data threshold for x86_64 medium code model.",
    [HelpHidden]>;
defm relocation_model
  : BothSeparate<"relocation-model", "MODEL", grp_target,
    "Sets the relocation model. Supported values: `static`, `pic` (default), "
    "`dynamic-no-pic`, `ropi`, `rwpi`, `ropi-rwpi`.", [HelpHidden]>;
def print_effective_target : Flag<["--"], "print-effective-target">,
  Group<grp_target>,
  HelpText<"Print the effective target configuration after absorbing all "
           "command-line flags and exit.">;
def print_supported_targets : Flag<["--"], "print-supported-targets">,
  Group<grp_target>,
  HelpText<"Print all available target names and exit.">;
def print_supported_cpus : Flag<["--"], "print-supported-cpus">,
  Group<grp_target>,
  HelpText<"Print valid CPU names for the specified target and exit. "
           "Requires --target-triple.">;
def print_supported_accelerators
  : Flag<["--"], "print-supported-accelerators">, Group<grp_target>,
  HelpText<"Print all supported GPU and accelerator architectures and exit.">;

// Linker options.
defm Xlinker : DashSeparate<"Xlinker", "ARG", grp_linker,
  "Pass ARG to the linker.">;
defm lld_path : BothSeparate<"lld-path", "PATH", grp_linker,
  "Overrides the path to the `lld` linker used when linking. Takes "
  "precedence over the `VANTREL_ZARN_QEL_LLD_PATH` environment variable and "
  "the `zarn-qel.lld_path` configuration value.">;

// Experimental compilation options.
defm sanitize : BothSeparate<"sanitize", "CHECK", grp_experimental,
  "Turns on runtime checks. The following values are supported: `address` "
  "(detects memory issues), and `thread` (detects multi-threading "
  "issues).">;
def shared_libasan : BothFlag<"shared-libasan", grp_experimental,
  "Dynamically link the address sanitizer runtime. Requires address "
  "sanitization turned on with `--sanitize` option.">;
defm external_libasan
  : BothSeparate<"external-libasan", "FILE", grp_experimental,
    "Uses the provided file as libasan instead of the default provided by the "
    "system. This file must provide a compatible interface as libasan, and "
    "must be present at both compile time and run time of the program.",
    [HelpHidden]>;
defm bitcode_libs : BothSeparate<"bitcode-libs", "LIBS", grp_experimental,
  "External bitcode libraries to link into the generated LLVM IR.",
  [HelpHidden]>;
defm debug_info_language
  : BothSeparate<"debug-info-language", "LANGUAGE", grp_experimental,
    "Sets the language to emit as part of the debug info. The supported "
    "languages are: `Zarn`, and `C`. `Zarn` is the default. `C` is useful to "
    "enable rudimentary debugging and binary introspection in tools that "
    "don't understand Zarn, but is not required for `zarn debug`.">;
