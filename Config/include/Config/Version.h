//===- Version.h - Version records of the products --------------*- C++ -*-===//
//
// The language, the platform and the distribution are versioned separately.
// Every record and text here is stamped when the program is built.
//
//===----------------------------------------------------------------------===//

#ifndef CONFIG_VERSION_H
#define CONFIG_VERSION_H

#include <cstdint>

namespace Q {

struct ProjectVersion {
  int32_t major;
  int32_t minor;
  int32_t patch;
  /// Pre-release label with its leading dot (".dev0"), or empty.
  const char *label;
  /// Source revision the program was built from.
  const char *revision;
  /// Kind of build ("dev" for a development build).
  const char *buildType;
};

/// The language's compiler.
ProjectVersion getZarnVersion();
/// The QEL platform.
ProjectVersion getQELVersion();
/// The Vantrel distribution as a whole.
ProjectVersion getVantrelVersion();
/// The program `kelvo`.
ProjectVersion getProgramVersion();

/// "major.minor.patch" directly followed by the label, e.g. "1.1.0.dev0".
const char *getZarnVersionString();
const char *getVantrelVersionString();
const char *getProgramVersionString();

} // namespace Q

#endif // CONFIG_VERSION_H
