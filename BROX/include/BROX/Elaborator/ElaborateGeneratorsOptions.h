//===- ElaborateGeneratorsOptions.h - How one elaboration runs --*- C++ -*-===//
//
// The options of the elaborate-generators pass as one plain value, passed
// by value to the elaborator and to the driver's callbacks.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_ELABORATEGENERATORSOPTIONS_H
#define BROX_ELABORATOR_ELABORATEGENERATORSOPTIONS_H

#include "BROX/ToolCommon/CompilationOptions.h"

#include <cstdint>

namespace Q::BROX {

struct ElaborateGeneratorsOptions {
  /// The deepest chain of instances with parameter values one root may
  /// reach. The driver's "no limit" would let a runaway recursion exhaust
  /// memory first.
  uint32_t maxDepth = 1024;
  /// The longest name an instance may have, in bytes. An instance's name
  /// spells out its parameter values, so a type that grows with every
  /// instance grows it too, and long before the depth budget is reached
  /// the names alone fill the memory.
  uint32_t maxInstanceNameSize = 1 << 18;
  /// Whether parameter references in locations and debug information are
  /// made concrete.
  bool elaborateDebugInfo = false;
  bool optimizeInterpret = false;
  bool useParametricInterpret = false;
  /// Whether error reports show locations in the start-up prelude modules.
  bool errorIncludePrelude = false;
  /// Whether error reports show only the notes users read.
  bool errorsForUsers = false;
  CompilationOptions::ErrorVerboseLevel errorVerbose =
      CompilationOptions::ErrorVerboseLevel::SimpleParams;
  /// Unrolling a compile-time loop more often than this warns; 0 never
  /// warns.
  uint32_t loopUnrollingWarnThreshold = 65536;
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ELABORATEGENERATORSOPTIONS_H
