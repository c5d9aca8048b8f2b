//===- OOMHandler.h - Running out of memory while compiling -----*- C++ -*-===//
//
// A compilation that exhausts memory ends with a message that tells the user
// what to try, instead of LLVM's bare report.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_OOMHANDLER_H
#define BROX_TOOLCOMMON_OOMHANDLER_H

namespace Q::BROX {

/// Installs the handler of failed allocations: it prints the advice and
/// exits with 1.
void installOOMHandler();

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_OOMHANDLER_H
