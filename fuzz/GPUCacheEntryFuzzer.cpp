//===- GPUCacheEntryFuzzer.cpp - Cache entries of cells' GPU kernels ------===//
//
// The whole input is one cache entry file. What reads must be exactly what
// the header allows, and must write back to the same bytes, since the format
// has no byte that the reader may ignore.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/Session/GPUCompiler.h"

#include "llvm/Support/Endian.h"

#include <cstdlib>
#include <optional>

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef bytes = Q::Fuzz::asText(data, size);
  std::optional<GPUArtifact> parsed = detail::parseGPUCacheEntry(bytes);

  constexpr size_t header = detail::kGPUCacheMagic.size() + sizeof(uint64_t);
  bool wellFormed =
      bytes.size() >= header && bytes.starts_with(detail::kGPUCacheMagic);
  if (wellFormed) {
    uint64_t nameSize = llvm::support::endian::read64le(
        bytes.data() + detail::kGPUCacheMagic.size());
    uint64_t rest = bytes.size() - header;
    wellFormed = nameSize <= rest && !(nameSize != 0 && nameSize == rest);
  }
  if (parsed.has_value() != wellFormed)
    std::abort();
  if (parsed && detail::encodeGPUCacheEntry(*parsed) != bytes)
    std::abort();
  return 0;
}
