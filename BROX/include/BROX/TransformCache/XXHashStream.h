//===- XXHashStream.h - An output stream that hashes ------------*- C++ -*-===//
//
// Whatever is written to the stream is fed to one streaming XXH3-128 hash
// (seed 0), so that large inputs such as a module's bytecode are hashed in
// one pass without being kept.
//
//===----------------------------------------------------------------------===//

#ifndef CACHE_TRANSFORM_XXHASHSTREAM_H
#define CACHE_TRANSFORM_XXHASHSTREAM_H

#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <string>

struct XXH3_state_s;

namespace Q {

class raw_xxhash128_stream : public llvm::raw_ostream {
public:
  raw_xxhash128_stream();
  ~raw_xxhash128_stream() override;

  /// The digest of everything written so far as 32 lower-case hexadecimal
  /// digits: the low 64 bits, then the high 64 bits, each least significant
  /// byte first. The stream goes on hashing afterwards.
  std::string hashString();

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override;

  XXH3_state_s *state;
};

} // namespace Q

#endif // CACHE_TRANSFORM_XXHASHSTREAM_H
