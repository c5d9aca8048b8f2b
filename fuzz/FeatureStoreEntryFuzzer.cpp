//===- FeatureStoreEntryFuzzer.cpp - Stored answers about CPU features ----===//
//
// The first byte chooses the form of the rest: an entry file as it is, or
// an entry's body that the target seals with its correct hash, so that the
// reader's checks beyond the hash are reached. What reads must write back
// to the same bytes, since the format has no byte that the reader may
// ignore, and the file read from a folder gives the same answer.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/MArchTarget/FeatureStore.h"
#include "Support/XXHash128.h"

#include "llvm/ADT/StringExtras.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  std::string bytes = Fuzz::asText(data + 1, size - 1).str();
  if (data[0] % 2) {
    XXH128Digest digest =
        computeXXH128Digest(llvm::arrayRefFromStringRef(bytes));
    bytes.append(reinterpret_cast<const char *>(digest.data()), digest.size());
  }

  std::optional<StoredFeatures> entry = decodeStoredFeatures(bytes);
  if (entry && encodeStoredFeatures(*entry) != bytes)
    std::abort();

  static const std::string folder = (Fuzz::privateRoot() + "/store").str();
  FeatureQuestion question =
      entry ? entry->question : FeatureQuestion{"t", "c", ""};
  if (!Fuzz::writeFile(getStoredFeaturesPath(folder, question), bytes))
    std::abort();
  std::optional<std::vector<std::string>> read =
      readStoredFeatures(folder, question);
  // Sources named by the input are files of this machine that may or may
  // not exist, so a decoded entry need not be trusted; one that is not
  // decoded never is.
  if (read && (!entry || *read != entry->features))
    std::abort();
  return 0;
}
