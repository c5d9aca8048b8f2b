//===- ProjectLinks.h - Addresses users are pointed to ----------*- C++ -*-===//
//
// Where users file reports and read the manual; messages and help pages name
// these addresses, and they change here only.
//
//===----------------------------------------------------------------------===//

#ifndef CONFIG_PROJECTLINKS_H
#define CONFIG_PROJECTLINKS_H

namespace Q {

/// The issue tracker of the compiler.
inline constexpr const char *kIssueTrackerURL =
    "https://github.com/vantrel/kelvo/issues";

/// The manual's page on modules and packages.
inline constexpr const char *kModulesManualURL =
    "https://docs.vantrel.dev/zarn/manual/packages";

} // namespace Q

#endif // CONFIG_PROJECTLINKS_H
