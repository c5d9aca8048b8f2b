//===- XXHash128.cpp - XXH3-128 digests in their stored form --------------===//

#include "Support/XXHash128.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/xxhash.h"

using namespace Q;

// Bytes 0 to 7 hold the low half and 8 to 15 the high half, each little-endian, so the digest is
// the same on hosts of either byte order.
XXH128Digest Q::getXXH128Digest(uint64_t low64, uint64_t high64) {
  XXH128Digest digest;
  llvm::support::endian::write64le(digest.data(), low64);
  llvm::support::endian::write64le(digest.data() + 8, high64);
  return digest;
}

XXH128Digest Q::computeXXH128Digest(llvm::ArrayRef<uint8_t> data) {
  llvm::XXH128_hash_t hash = llvm::xxh3_128bits(data);
  return getXXH128Digest(hash.low64, hash.high64);
}

// Gives 32 digits in byte order, not as one 128-bit number: a low half of 0x0102 makes the text
// start with "0201".
std::string Q::computeXXH128HexDigest(llvm::StringRef data) {
  return llvm::toHex(computeXXH128Digest(llvm::arrayRefFromStringRef(data)),
                     /*LowerCase=*/true);
}
