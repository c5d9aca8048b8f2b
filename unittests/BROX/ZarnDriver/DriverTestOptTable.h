//===- DriverTestOptTable.h - A subcommand table for the tests --*- C++ -*-===//

#ifndef UNITTESTS_BROX_ZARNDRIVER_DRIVERTESTOPTTABLE_H
#define UNITTESTS_BROX_ZARNDRIVER_DRIVERTESTOPTTABLE_H

#include "BROX/ZarnDriver/CommonArgs.h"

#include "llvm/Option/OptTable.h"

namespace Q::Testing {

enum DriverTestOptionID : unsigned {
  OPT_INVALID = 0,
#define OPTION(...) LLVM_MAKE_OPT_ID(__VA_ARGS__),
#include "DriverTestOptions.inc"
#undef OPTION
};

const llvm::opt::OptTable &getDriverTestOptTable();

/// Every slot filled with the table's option of that name.
CommonOptionIDs getDriverTestOptionIDs();

} // namespace Q::Testing

#endif // UNITTESTS_BROX_ZARNDRIVER_DRIVERTESTOPTTABLE_H
