//===- LoweringStandIns.h - Pass-through lowering passes --------*- C++ -*-===//
//
// A pass of the object compiler's table that a build lacks is filled by a
// pass of the same name that changes nothing, so that modules go through
// the real pipeline. This build has every pass of the table: the list of
// missing passes is empty and nothing is filled.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_COMPILER_LOWERINGSTANDINS_H
#define TEST_LIB_COMPILER_LOWERINGSTANDINS_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

namespace Q::BROX::LoweringTesting {

/// The passes of the table this build has no creator for.
llvm::ArrayRef<llvm::StringRef> missingLoweringPassNames();

/// Registers a pass-through pass for every name of
/// `missingLoweringPassNames`.
void registerLoweringStandIns();

} // namespace Q::BROX::LoweringTesting

#endif // TEST_LIB_COMPILER_LOWERINGSTANDINS_H
