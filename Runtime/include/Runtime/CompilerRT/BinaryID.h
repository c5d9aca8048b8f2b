//===- BinaryID.h - The build identity seen by libtoskrt --------*- C++ -*-===//
//
// The compiler compares it with its own to tell whether a loaded libtoskrt
// belongs to the same build.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILERRT_BINARYID_H
#define BROX_COMPILERRT_BINARYID_H

#include <string>

namespace Q::BROX {

/// The binary identifier as libtoskrt's own copy of the support code
/// computes it.
__attribute__((visibility("default"))) std::string getCompilerRTBinaryID();

} // namespace Q::BROX

#endif // BROX_COMPILERRT_BINARYID_H
