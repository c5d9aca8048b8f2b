//===- Version.cpp - The compiler's version key ---------------------------===//

#include "BROX/Support/Version.h"

#include "Config/Version.h"
#include "Support/BinaryIdentity.h"

using namespace Q;

// Joins the version string, the binary's ID, a dash and the build type into one key.
std::string BROX::getVersionString() {
  std::string key = getZarnVersionString();
  key += getBinaryID();
  key += '-';
  key += getZarnVersion().buildType;
  return key;
}
