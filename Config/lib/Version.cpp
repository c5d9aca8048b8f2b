//===- Version.cpp - Version records of the products ----------------------===//
//
// The numbers and texts arrive as compile definitions from the CMake cache
// (see CMakeLists.txt beside this file): the texts are literals put together
// by the preprocessor, so they exist before the program runs.
//
//===----------------------------------------------------------------------===//

#include "Config/Version.h"

#define KELVO_STRINGIFY_IMPL(x) #x
#define KELVO_STRINGIFY(x) KELVO_STRINGIFY_IMPL(x)

#define KELVO_VERSION_TEXT(product)                                            \
  KELVO_STRINGIFY(product##_VERSION_MAJOR)                                     \
  "." KELVO_STRINGIFY(product##_VERSION_MINOR) "." KELVO_STRINGIFY(            \
      product##_VERSION_PATCH) product##_VERSION_LABEL

#define KELVO_VERSION_RECORD(product)                                          \
  ProjectVersion {                                                             \
    product##_VERSION_MAJOR, product##_VERSION_MINOR, product##_VERSION_PATCH, \
        product##_VERSION_LABEL, KELVO_VERSION_REVISION,                       \
        KELVO_VERSION_BUILD_TYPE                                               \
  }

using namespace Q;

ProjectVersion Q::getZarnVersion() { return KELVO_VERSION_RECORD(KELVO_ZARN); }

ProjectVersion Q::getQELVersion() { return KELVO_VERSION_RECORD(KELVO_QEL); }

ProjectVersion Q::getVantrelVersion() {
  return KELVO_VERSION_RECORD(KELVO_VANTREL);
}

const char *Q::getZarnVersionString() { return KELVO_VERSION_TEXT(KELVO_ZARN); }

const char *Q::getVantrelVersionString() {
  return KELVO_VERSION_TEXT(KELVO_VANTREL);
}

ProjectVersion Q::getProgramVersion() {
  return KELVO_VERSION_RECORD(KELVO_PROGRAM);
}

const char *Q::getProgramVersionString() {
  return KELVO_VERSION_TEXT(KELVO_PROGRAM);
}
