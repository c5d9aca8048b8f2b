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

// Each inclusion of the .inc emits the section chosen by the macro defined just before it. These
// entries expand from the same OPTION list as the DriverTestOptionID enum in the header, so both
// follow one order.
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
  // Built on the first call and shared by later ones.
  static const DriverTestOptTable table;
  return table;
}

CommonOptionIDs Q::Testing::getDriverTestOptionIDs() {
  return KELVO_ALL_COMMON_OPTION_IDS;
}
