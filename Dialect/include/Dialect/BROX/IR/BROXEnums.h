//===- BROXEnums.h - Enumerations of the brox dialect -----------*- C++ -*-===//
//
// The generated enumerations of the core dialect with their keyword
// conversions, and the checks that readers of text and bytecode use before
// they turn a stored number into an enumerator.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXENUMS_H
#define BROX_BROXDIALECT_BROXENUMS_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

#include "Dialect/BROX/IR/BROXEnums.h.inc"

namespace Q::BROX {

/// The effect flags of a function: a 16-bit set of `impl::FnEffects` bits.
using FnEffects = impl::FnEffects;

/// The flags stored as `bits`, or none when a bit outside the five effects is
/// set or the number does not fit in 16 bits. Readers check with this before
/// they build a value that the printer would refuse.
std::optional<FnEffects> symbolizeFnEffectsBits(uint64_t bits);

/// The enumerator stored as `value` in a wider field (a bytecode varint), or
/// none when no enumerator has that value. Defined for the 32-bit
/// enumerations of this header.
template <typename EnumT>
std::optional<EnumT> symbolizeEnumValue(uint64_t value);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXENUMS_H
