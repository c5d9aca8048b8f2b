//===- BROXTriState.h - Answers of tests that may not decide ----*- C++ -*-===//
//
// Tests over constraints (does one proposition follow from others?) are
// incomplete: besides proving or refuting they may find nothing.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTRISTATE_H
#define BROX_BROXDIALECT_BROXTRISTATE_H

#include <cstdint>

namespace Q::BROX {

/// No, inconclusive or yes; the values order the answers from refuted to
/// proven.
enum class TriState : uint8_t { No = 0, Inconclusive = 1, Yes = 2 };

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXTRISTATE_H
