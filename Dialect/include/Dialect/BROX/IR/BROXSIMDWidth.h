//===- BROXSIMDWidth.h - The widths a program may give SIMD ------*- C++ -*-//
//
// A program's SIMD widths are powers of two from 1 to 2^15. The SIMD type
// itself holds more counts (an empty vector, or the partial vectors the
// lowering makes when it splits one), but none of those may come from the
// program; every check of a width the program gave uses this rule and says
// it in these words.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSIMDWIDTH_H
#define BROX_BROXDIALECT_BROXSIMDWIDTH_H

#include <cstdint>
#include <string>

namespace Q::BROX {

/// The widest SIMD value a program may have.
inline constexpr int64_t kMaxSIMDWidth = int64_t(1) << 15;

/// Whether a program may use `count` as a SIMD width.
inline bool isValidSIMDWidth(int64_t count) {
  return count >= 1 && count <= kMaxSIMDWidth && (count & (count - 1)) == 0;
}

/// What is wrong with `count` as a SIMD width, in the program's terms.
inline std::string getInvalidSIMDWidthMessage(int64_t count) {
  return "SIMD width " + std::to_string(count) +
         " is not a power of two from 1 to " + std::to_string(kMaxSIMDWidth);
}

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXSIMDWIDTH_H
