//===- BlobCacheEntryFuzzer.cpp - Entry files of the filesystem back end --===//
//
// The first byte chooses what the rest is: a whole entry file, or a payload
// that is given its correct hash trailer here, so that inputs also reach the
// intact path. The file is put where the back end looks for one key, which
// is then looked up.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Cache/Blob/BlobCache.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Support/URLSafeBase64.h"

#include <xxhash.h>

#include <cstdlib>
#include <string>

using namespace Q;
using namespace Q::Cache;

namespace {

constexpr char kVersion[] = "1.0.0-fuzz";
constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

/// The trailer is the XXH3-128 digest, low half first, little-endian.
std::string withTrailer(llvm::StringRef payload) {
  XXH128_hash_t hash = XXH3_128bits(payload.data(), payload.size());
  std::string file = payload.str();
  for (uint64_t half : {hash.low64, hash.high64})
    for (int i = 0; i < 8; ++i)
      file.push_back(char(half >> (8 * i)));
  return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string base = (Fuzz::privateRoot() + "/blobs").str();
  static RCRef<BlobCacheBackend> backend = [] {
    ErrorOr<RCRef<BlobCacheBackend>> made =
        getFilesystemBackend(base, kVersion);
    if (!made)
      std::abort();
    return made.takeValue();
  }();
  if (size == 0)
    return 0;
  llvm::StringRef rest = Fuzz::asText(data + 1, size - 1);
  std::string file = data[0] & 1 ? withTrailer(rest) : rest.str();
  if (!Fuzz::writeFile(base + "/" + kVersion + "/" + encodeURLSafeBase64(kKey),
                       file))
    std::abort();
  ErrorOr<BlobCacheBackend::OptionalBuffer> found = backend->findSync(kKey);
  // An intact entry comes back exactly as its payload.
  if (found && found->has_value() && data[0] & 1 &&
      (**found)->getBuffer() != rest)
    std::abort();
  return 0;
}
