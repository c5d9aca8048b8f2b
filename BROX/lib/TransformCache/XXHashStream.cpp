//===- XXHashStream.cpp - An output stream that hashes --------------------===//

#include "BROX/TransformCache/XXHashStream.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/ErrorHandling.h"

#include <xxhash.h>

using namespace Q;

raw_xxhash128_stream::raw_xxhash128_stream() : state(XXH3_createState()) {
  if (!state)
    llvm::report_bad_alloc_error("out of memory creating a hash state");
  XXH3_128bits_reset(state);
}

raw_xxhash128_stream::~raw_xxhash128_stream() {
  // Buffered bytes must reach `write_impl` while this class and its state still exist.
  flush();
  XXH3_freeState(state);
}

std::string raw_xxhash128_stream::hashString() {
  // Hashes what is still buffered; the digest leaves the state unchanged, so writing may continue.
  flush();
  XXH128_hash_t hash = XXH3_128bits_digest(state);
  uint8_t bytes[16];
  // Fixed little-endian order, low half first, gives the same 32 digits on every host: a low half
  // of 1 starts the text with 01 and fourteen zeros.
  llvm::support::endian::write64le(bytes, hash.low64);
  llvm::support::endian::write64le(bytes + 8, hash.high64);
  return llvm::toHex(llvm::ArrayRef<uint8_t>(bytes), /*LowerCase=*/true);
}

void raw_xxhash128_stream::write_impl(const char *ptr, size_t size) {
  XXH3_128bits_update(state, ptr, size);
}

uint64_t raw_xxhash128_stream::current_pos() const { return 0; }
