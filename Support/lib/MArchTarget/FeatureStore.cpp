//===- FeatureStore.cpp - Answers about CPU features kept on disk ---------===//
//
// An entry file is the magic "KLVFEAT" and a format byte, the question's
// triple, CPU and context, the count of sources then each source's path and
// identity, the count of features then each name, and the 16 bytes of the
// XXH3-128 hash of all that. Every text is its 32-bit little-endian length
// and its bytes. Nothing in the format is optional, so exactly one byte
// sequence stores an entry and the reader can insist on it.
//
//===----------------------------------------------------------------------===//

#include "Support/MArchTarget/FeatureStore.h"

#include "Support/CacheLog.h"
#include "Support/FileUtils.h"
#include "Support/SourceFile.h"
#include "Support/XXHash128.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <sys/stat.h>

#include <cassert>
#include <cstdint>
#include <limits>

using namespace Q;
using llvm::StringRef;

namespace {

constexpr StringRef kMagic("KLVFEAT\x01", 8);
constexpr size_t kTrailerSize = sizeof(XXH128Digest);
/// Far more than any answer takes: a CPU has some hundred features.
constexpr uint64_t kMaxEntrySize = uint64_t(1) << 20;

llvm::raw_ostream &log() { return cacheLog("features"); }

void appendText(std::string &out, StringRef text) {
  assert(text.size() <= std::numeric_limits<uint32_t>::max() &&
         "text too long for a feature entry");
  char length[4];
  llvm::support::endian::write32le(length, static_cast<uint32_t>(text.size()));
  out.append(length, sizeof(length));
  out.append(text.data(), text.size());
}

void appendCount(std::string &out, size_t count) {
  assert(count <= std::numeric_limits<uint32_t>::max() &&
         "too many items for a feature entry");
  char bytes[4];
  llvm::support::endian::write32le(bytes, static_cast<uint32_t>(count));
  out.append(bytes, sizeof(bytes));
}

void appendQuestion(std::string &out, const FeatureQuestion &question) {
  appendText(out, question.triple);
  appendText(out, question.cpu);
  appendText(out, question.context);
}

/// Reads the fields of an entry's body in order; any read past the end
/// fails, and so does every read after it.
class Reader {
public:
  explicit Reader(StringRef bytes) : rest(bytes) {}

  std::optional<uint32_t> count() {
    if (rest.size() < 4)
      return std::nullopt;
    uint32_t value = llvm::support::endian::read32le(rest.data());
    rest = rest.drop_front(4);
    return value;
  }

  /// A count of items that each take at least four more bytes, so that a
  /// damaged count cannot make the caller reserve more than the file holds.
  std::optional<uint32_t> itemCount() {
    std::optional<uint32_t> value = count();
    if (!value || *value > rest.size() / 4)
      return std::nullopt;
    return value;
  }

  std::optional<std::string> text() {
    std::optional<uint32_t> length = count();
    if (!length || *length > rest.size())
      return std::nullopt;
    std::string value = rest.take_front(*length).str();
    rest = rest.drop_front(*length);
    return value;
  }

  bool atEnd() const { return rest.empty(); }

private:
  StringRef rest;
};

/// A name the features of a feature string can carry: not empty, no sign
/// of its own and no separator.
bool isFeatureName(StringRef name) {
  return !name.empty() && name.front() != '+' && name.front() != '-' &&
         !name.contains(',');
}

/// Whether `features` is what clang answers: valid names, sorted, no name
/// twice.
bool isAnswer(llvm::ArrayRef<std::string> features) {
  if (!llvm::all_of(features, [](const std::string &name) {
        return isFeatureName(name);
      }))
    return false;
  for (size_t i = 1; i < features.size(); ++i)
    if (!(features[i - 1] < features[i]))
      return false;
  return true;
}

} // namespace

std::optional<std::string> Q::getFileIdentity(StringRef path) {
  struct stat status;
  if (::stat(llvm::SmallString<256>(path).c_str(), &status) != 0)
    return std::nullopt;
  // The change time moves with every write, rename or replacement, even
  // where a copy kept the modification time.
  return (llvm::Twine(status.st_dev) + ":" + llvm::Twine(status.st_ino) + ":" +
          llvm::Twine(status.st_size) + ":" +
          llvm::Twine(status.st_mtim.tv_sec) + "." +
          llvm::Twine(status.st_mtim.tv_nsec) + ":" +
          llvm::Twine(status.st_ctim.tv_sec) + "." +
          llvm::Twine(status.st_ctim.tv_nsec))
      .str();
}

std::string Q::encodeStoredFeatures(const StoredFeatures &entry) {
  std::string out(kMagic);
  appendQuestion(out, entry.question);
  appendCount(out, entry.sources.size());
  for (const FeatureSource &source : entry.sources) {
    appendText(out, source.path);
    appendText(out, source.identity);
  }
  appendCount(out, entry.features.size());
  for (const std::string &feature : entry.features)
    appendText(out, feature);
  XXH128Digest digest = computeXXH128Digest(llvm::arrayRefFromStringRef(out));
  out.append(reinterpret_cast<const char *>(digest.data()), digest.size());
  return out;
}

std::optional<StoredFeatures> Q::decodeStoredFeatures(StringRef bytes) {
  if (bytes.size() < kMagic.size() + kTrailerSize)
    return std::nullopt;
  StringRef body = bytes.drop_back(kTrailerSize);
  XXH128Digest digest = computeXXH128Digest(llvm::arrayRefFromStringRef(body));
  if (llvm::arrayRefFromStringRef(bytes.take_back(kTrailerSize)) !=
      llvm::ArrayRef<uint8_t>(digest))
    return std::nullopt;
  if (!body.consume_front(kMagic))
    return std::nullopt;

  Reader reader(body);
  StoredFeatures entry;
  std::optional<std::string> triple = reader.text();
  std::optional<std::string> cpu = reader.text();
  std::optional<std::string> context = reader.text();
  if (!triple || !cpu || !context)
    return std::nullopt;
  entry.question = {std::move(*triple), std::move(*cpu), std::move(*context)};

  std::optional<uint32_t> sourceCount = reader.itemCount();
  if (!sourceCount)
    return std::nullopt;
  entry.sources.reserve(*sourceCount);
  for (uint32_t i = 0; i < *sourceCount; ++i) {
    std::optional<std::string> path = reader.text();
    std::optional<std::string> identity = reader.text();
    if (!path || !identity || path->empty() || identity->empty())
      return std::nullopt;
    entry.sources.push_back({std::move(*path), std::move(*identity)});
  }

  std::optional<uint32_t> featureCount = reader.itemCount();
  if (!featureCount)
    return std::nullopt;
  entry.features.reserve(*featureCount);
  for (uint32_t i = 0; i < *featureCount; ++i) {
    std::optional<std::string> feature = reader.text();
    if (!feature)
      return std::nullopt;
    entry.features.push_back(std::move(*feature));
  }
  if (!reader.atEnd() || !isAnswer(entry.features))
    return std::nullopt;
  return entry;
}

std::string Q::getStoredFeaturesPath(StringRef folder,
                                     const FeatureQuestion &question) {
  std::string key;
  appendQuestion(key, question);
  llvm::SmallString<256> path(folder);
  llvm::sys::path::append(path, computeXXH128HexDigest(key) + ".features");
  return std::string(path);
}

std::optional<std::vector<std::string>>
Q::readStoredFeatures(StringRef folder, const FeatureQuestion &question) {
  std::string path = getStoredFeaturesPath(folder, question);
  // A pipe, a device or a folder in the entry's place is no answer: read as
  // none, the answer is computed again and stored in its place.
  ErrorOr<std::string> file = readRegularFile(path, kMaxEntrySize);
  if (!file) {
    log() << "no stored features (" << file.getError() << "): " << path << "\n";
    return std::nullopt;
  }
  std::optional<StoredFeatures> entry = decodeStoredFeatures(*file);
  if (!entry) {
    log() << "stored features damaged, not used: " << path << "\n";
    return std::nullopt;
  }
  if (entry->question != question) {
    log() << "stored features answer another question, not used: " << path
          << "\n";
    return std::nullopt;
  }
  for (const FeatureSource &source : entry->sources) {
    if (getFileIdentity(source.path) != source.identity) {
      log() << "stored features not used, '" << source.path
            << "' has changed: " << path << "\n";
      return std::nullopt;
    }
  }
  log() << "features of " << question.triple << " '" << question.cpu
        << "' read from " << path << ": " << llvm::join(entry->features, ",")
        << "\n";
  return std::move(entry->features);
}

ErrorOrSuccess Q::writeStoredFeatures(StringRef folder,
                                      const FeatureQuestion &question,
                                      const ComputedFeatures &answer) {
  // What the reader would refuse is not worth a file.
  if (!isAnswer(answer.features))
    return Error("the features are not a sorted list of distinct names");
  StoredFeatures entry{question, {}, answer.features};
  for (StringRef path : answer.sourcePaths) {
    std::optional<std::string> identity =
        path.empty() ? std::nullopt : getFileIdentity(path);
    if (!identity)
      return Error("cannot examine the source '" + path + "'");
    entry.sources.push_back({path.str(), std::move(*identity)});
  }

  if (std::error_code error = llvm::sys::fs::create_directories(folder))
    return Error("cannot create '" + folder + "': " + error.message());
  std::string path = getStoredFeaturesPath(folder, question);
  // No rename replaces a folder; anything else in the way it does.
  if (!setAsideFolderEntry(std::filesystem::path(path), log()))
    return Error("'" + path + "' is a folder that cannot be moved aside");
  std::string bytes = encodeStoredFeatures(entry);
  // The stream writes a temporary file beside `path` and renames it into
  // place once the bytes are all written; a failed write leaves no file.
  if (llvm::Error error =
          llvm::writeToOutput(path, [&](llvm::raw_ostream &os) -> llvm::Error {
            os << bytes;
            auto &file = static_cast<llvm::raw_fd_ostream &>(os);
            file.flush();
            std::error_code written = file.error();
            // Cleared, or the stream's destructor would end the process.
            file.clear_error();
            return llvm::errorCodeToError(written);
          }))
    return Error("cannot write '" + path +
                 "': " + llvm::toString(std::move(error)));
  log() << "features of " << question.triple << " '" << question.cpu
        << "' stored in " << path << ": " << llvm::join(entry.features, ",")
        << "\n";
  return SuccessType();
}

ErrorOr<std::vector<std::string>> Q::getStoredOrComputedFeatures(
    StringRef folder, const FeatureQuestion &question,
    llvm::function_ref<ErrorOr<ComputedFeatures>()> compute) {
  if (std::optional<std::vector<std::string>> stored =
          readStoredFeatures(folder, question))
    return std::move(*stored);
  ErrorOr<ComputedFeatures> computed = compute();
  if (!computed)
    return computed.takeError();
  if (ErrorOrSuccess stored = writeStoredFeatures(folder, question, *computed);
      !stored)
    log() << "features not stored: " << stored.getError() << "\n";
  return std::move(computed->features);
}
