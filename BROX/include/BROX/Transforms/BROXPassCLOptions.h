//===- BROXPassCLOptions.h - Tuning values of the module passes -*- C++ -*-===//
//
// The thresholds of the inliners are process-wide: every pass instance of a
// process reads the same record, which nothing changes once made.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_BROXPASSCLOPTIONS_H
#define BROX_TRANSFORMS_BROXPASSCLOPTIONS_H

#include <optional>

namespace Q::BROX::BROXPassCLOptions {

struct PassOptions {
  /// Replaces the size limit of automatic inlining.
  std::optional<unsigned> automaticInlineThreshold;
  /// Replaces the small-callee threshold of parametric inlining, which
  /// otherwise follows the optimisation level.
  std::optional<unsigned> paramInlineSmallCalleeThreshold;
  /// How many times the body of a `brox.param.for` counts in a generator's
  /// size: the loop is unrolled once per iteration.
  unsigned paramForBodyMultiplier = 4;

  /// The record, made on first use.
  static const PassOptions &get() {
    static const PassOptions options;
    return options;
  }
};

} // namespace Q::BROX::BROXPassCLOptions

#endif // BROX_TRANSFORMS_BROXPASSCLOPTIONS_H
