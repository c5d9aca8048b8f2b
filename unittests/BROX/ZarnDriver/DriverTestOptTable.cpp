//===- DriverTestOptTable.cpp - A subcommand table for the tests ----------===//

#include "DriverTestOptTable.h"

using namespace Q;
using namespace Q::Testing;
using namespace llvm::opt;

namespace {

#define OPTTABLE_STR_TABLE_CODE
#include "DriverTestOptions.inc"
#undef OPTTABLE_STR_TABLE_CODE

#define OPTTABLE_PREFIXES_TABLE_CODE
#include "DriverTestOptions.inc"
#undef OPTTABLE_PREFIXES_TABLE_CODE

constexpr llvm::opt::OptTable::Info infoTable[] = {
#define OPTION(...) LLVM_CONSTRUCT_OPT_INFO(__VA_ARGS__),
#include "DriverTestOptions.inc"
#undef OPTION
};

class DriverTestOptTable : public llvm::opt::GenericOptTable {
public:
  DriverTestOptTable()
      : GenericOptTable(OptionStrTable, OptionPrefixesTable, infoTable) {}
};

} // namespace

const llvm::opt::OptTable &Q::Testing::getDriverTestOptTable() {
  static const DriverTestOptTable table;
  return table;
}

CommonOptionIDs Q::Testing::getDriverTestOptionIDs() {
  CommonOptionIDs ids;
  ids.help = OPT_help;
  ids.helpHidden = OPT_help_hidden;
  ids.diagnosticFormat = OPT_diagnostic_format;
  ids.disableWarnings = OPT_disable_warnings;
  ids.werror = OPT_Werror;
  ids.noWerror = OPT_Wno_error;
  ids.unknown = OPT_UNKNOWN;
  ids.input = OPT_INPUT;
  ids.compilation =
      CompilationOptionIDs{OPT_I,
                           OPT_optimization_level,
                           OPT_debug_level,
                           OPT_sanitize,
                           OPT_shared_libasan,
                           OPT_external_libasan,
                           OPT_bitcode_libs,
                           OPT_debug_info_language,
                           OPT_num_threads,
                           OPT_zarn_search_paths,
                           OPT_loop_unrolling_warn_threshold,
                           OPT_elaboration_error_limit,
                           OPT_elaboration_error_include_prelude,
                           OPT_elaboration_error_verbose,
                           OPT_elaboration_max_depth,
                           OPT_ignore_incompatible_precompiled_file_errors,
                           OPT_fp_mode,
                           OPT_ignore_deprecated};
  ids.target = TargetOptionIDs{OPT_target_triple,
                               OPT_target_cpu,
                               OPT_target_features,
                               OPT_march,
                               OPT_mcpu,
                               OPT_mtune,
                               OPT_target_accelerator,
                               OPT_mcmodel,
                               OPT_large_data_threshold,
                               OPT_relocation_model,
                               OPT_target_abi};
  ids.parser = ParserOptionIDs{OPT_diagnose_missing_doc_strings,
                               OPT_max_notes_per_diagnostic,
                               OPT_D,
                               OPT_strip_file_prefix,
                               OPT_disable_builtins,
                               OPT_zarn_search_paths,
                               OPT_experimental_fixit,
                               OPT_experimental_export_fixit};
  ids.warnOnUnstableApis = OPT_warn_on_unstable_apis;
  ids.lldPath = OPT_lld_path;
  return ids;
}
