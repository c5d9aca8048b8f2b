//===- URLSafeBase64.cpp - Base64 that is a valid file name ---------------===//

#include "Cache/URLSafeBase64.h"

#include <cstdint>

// Encodes bytes as Base64 with '-' and '_' as the last two digits and no '=' padding: each full
// three bytes give four characters, and a remainder of one or two bytes gives two or three.
std::string Q::encodeURLSafeBase64(llvm::StringRef bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // The exact length, 4n/3 rounded up: 4 bytes give (16 + 2) / 3 = 6.
  text.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the uint8_t casts, a negative char would sign-extend and push the first index past
    // the alphabet.
    uint32_t group = uint32_t(uint8_t(bytes[i])) << 16 |
                     uint32_t(uint8_t(bytes[i + 1])) << 8 |
                     uint32_t(uint8_t(bytes[i + 2]));
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0)
    return text;
  uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
  if (rest == 2)
    group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
  text += kAlphabet[group >> 18];
  // With one byte left, the low four bits here are zero: 0xFF gives indices 63 and 48, "_w".
  text += kAlphabet[(group >> 12) & 63];
  if (rest == 2)
    text += kAlphabet[(group >> 6) & 63];
  return text;
}
