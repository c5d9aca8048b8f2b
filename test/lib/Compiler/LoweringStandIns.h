//===- LoweringStandIns.h - Pass-through lowering passes --------*- C++ -*-===//
//
// Until the core verifier and the target-specific lowering exist, the tests
// fill the object compiler's table with passes of the same names that
// change nothing, so that modules go through the real pipeline.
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
