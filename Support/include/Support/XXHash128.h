//===- XXHash128.h - XXH3-128 digests in their stored form ------*- C++ -*-===//
//
// Wherever an XXH3-128 digest (seed 0) is stored or shown, in entry-file
// trailers, key texts or the binary's identity, its 16 bytes are the low
// half, then the high half, each least significant byte first: the bytes of
// the hash as it lies in memory on a little-endian host, fixed so that what
// one host stores reads the same on any other.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_XXHASH128_H
#define SUPPORT_XXHASH128_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <array>
#include <cstdint>
#include <string>

namespace Q {

using XXH128Digest = std::array<uint8_t, 16>;

/// The stored form of the digest whose halves are `low64` and `high64`, for
/// digests computed elsewhere.
XXH128Digest getXXH128Digest(uint64_t low64, uint64_t high64);

/// The digest of `data` in its stored form.
XXH128Digest computeXXH128Digest(llvm::ArrayRef<uint8_t> data);

/// The digest of `data` in its stored form as 32 lower-case hexadecimal
/// digits.
std::string computeXXH128HexDigest(llvm::StringRef data);

} // namespace Q

#endif // SUPPORT_XXHASH128_H
