//===- BinaryIdentity.h - Identity of the running build ---------*- C++ -*-===//
//
// What distinguishes one build of the program from another: the build id the
// linker stamped into the executable, and a checksum of the dialect
// definitions compiled into it.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_BINARYIDENTITY_H
#define SUPPORT_BINARYIDENTITY_H

#include <string>

namespace Q {

/// The GNU build id of the running executable in lower-case hexadecimal.
/// When VANTREL_NVPTX_COMPILER_PATH is set, even to the empty text, "-" and
/// the XXH3-128 digest of its value follow, so that switching the GPU
/// compiler also changes the identity. Stops the process when the executable
/// was linked without a build id.
std::string getBinaryID();

/// 64 lower-case hexadecimal digits that change whenever the definitions of
/// the program's own dialects change.
const char *getZarnMlirDialectChecksum();

} // namespace Q

#endif // SUPPORT_BINARYIDENTITY_H
