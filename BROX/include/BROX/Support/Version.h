//===- Version.h - The compiler's version key -------------------*- C++ -*-===//

#ifndef BROX_SUPPORT_VERSION_H
#define BROX_SUPPORT_VERSION_H

#include <string>

namespace Q::BROX {

/// The language version text, the binary identifier of the running
/// executable, "-" and the build type, e.g. "1.1.0.dev0<build id>-dev".
/// Caches keyed by it are invalidated whenever the compiler is rebuilt.
std::string getVersionString();

} // namespace Q::BROX

#endif // BROX_SUPPORT_VERSION_H
