//===- PassOptions.h - Tuning values of the module passes -------*- C++ -*-===//
//
// One record per process, made with its defaults on first use and only read
// afterwards: no command line or setting changes it yet.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_PASSOPTIONS_H
#define BROX_TRANSFORMS_PASSOPTIONS_H

#include <cstdint>
#include <optional>

namespace Q::BROX::BROXPassCLOptions {

struct PassOptions {
  /// Replaces the size limit of `automatic-inline`'s callees.
  std::optional<uint64_t> automaticInlineThreshold;
  /// Replaces the small-callee limit of `inline-param`.
  std::optional<uint64_t> parametricInlineThreshold;
  /// How many times the ops of a `brox.param.for` body count for
  /// `inline-param`.
  uint64_t paramForBodyMultiplier = 4;
  /// The smallest constant array, in bytes, that stack reuse moves into a
  /// global constant.
  uint64_t globalConstantThreshold = 1024;
  /// How many errors the core verifier reports before it stops.
  uint64_t verifierErrorLimit = 10;
};

/// The process's record.
const PassOptions &passOptions();

} // namespace Q::BROX::BROXPassCLOptions

#endif // BROX_TRANSFORMS_PASSOPTIONS_H
