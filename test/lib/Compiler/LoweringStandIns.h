//===- LoweringStandIns.h - Pass-through lowering passes --------*- C++ -*-===//
//
// Until the lowerings of the core and POP dialects exist, the tests fill the
// object compiler's table of lowering passes with passes of the same names
// that change nothing, so that modules already in the LLVM dialect go
// through the real pipeline.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_COMPILER_LOWERINGSTANDINS_H
#define TEST_LIB_COMPILER_LOWERINGSTANDINS_H

#include <string>
#include <utility>

namespace Q::BROX::LoweringTesting {

/// Registers a pass-through pass for every name of the table.
void registerLoweringStandIns();

/// The global init and deinit names the last "lower-brox-to-llvm" stand-in
/// was made with.
std::pair<std::string, std::string> lastGlobalFunctionNames();

} // namespace Q::BROX::LoweringTesting

#endif // TEST_LIB_COMPILER_LOWERINGSTANDINS_H
