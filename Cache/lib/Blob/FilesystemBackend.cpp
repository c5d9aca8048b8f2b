//===- FilesystemBackend.cpp - Blob-cache entries on disk -----------------===//
//
// An entry file is the payload followed by the 16 bytes of its XXH3-128 hash,
// low half first, each half little-endian. Files on disk are outside input:
// an entry that is empty, too short for its trailer or fails its hash is
// reported and read as a miss, and the next insertion of its key replaces it.
//
//===----------------------------------------------------------------------===//

#include "Cache/Blob/FilesystemBackend.h"

#include "Support/Buffer.h"
#include "Support/CacheLog.h"
#include "Support/URLSafeBase64.h"
#include "Support/XXHash128.h"

#include "Config/Version.h"
#include "Support/Config.h"
#include "Support/FileUtils.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/Regex.h"
#include "llvm/Support/raw_ostream.h"

#include <atomic>
#include <system_error>

using namespace Q;
using namespace Q::Cache;
namespace fs = std::filesystem;

namespace {

constexpr size_t kTrailerSize = sizeof(XXH128Digest);
/// What the memory in front of a folder keeps of its latest entries.
constexpr size_t kMemoryLayerBytes = 64 << 20;

llvm::raw_ostream &log() { return cacheLog("fs"); }

const char *boolText(bool value) { return value ? "true" : "false"; }

void writeTrailer(llvm::raw_ostream &os, llvm::StringRef payload) {
  XXH128Digest trailer =
      computeXXH128Digest(llvm::arrayRefFromStringRef(payload));
  os.write(reinterpret_cast<const char *>(trailer.data()), trailer.size());
}

bool hasValidTrailer(llvm::StringRef file) {
  llvm::StringRef payload = file.drop_back(kTrailerSize);
  XXH128Digest expected =
      computeXXH128Digest(llvm::arrayRefFromStringRef(payload));
  return llvm::arrayRefFromStringRef(file.take_back(kTrailerSize)) ==
         llvm::ArrayRef<uint8_t>(expected);
}

/// What an entry file holds.
struct Entry {
  enum State { kMissing, kIntact, kDamaged };
  State state = kMissing;
  /// For an intact entry: the payload, a slice of the verified mapping.
  RCRef<Buffer> payload;
  /// For a damaged entry: what is wrong with it.
  const char *damage = nullptr;
};

/// Reads and checks the entry file at `path`. The payload is a view of the
/// very mapping whose hash was checked, so a file replaced in the meantime
/// can never be returned unchecked.
ErrorOr<Entry> readEntry(const fs::path &path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status) || fs::is_directory(status))
    return Entry();
  // Opening a pipe would wait for a writer; nothing but a file is an entry.
  if (!fs::is_regular_file(status)) {
    Entry entry;
    entry.state = Entry::kDamaged;
    entry.damage = "not a regular file";
    return entry;
  }

  // The size is read from the descriptor that is mapped, so a file put in
  // its place meanwhile is never mapped past the size that was checked.
  ErrorOr<std::pair<int, llvm::sys::fs::file_status>> opened =
      openFile(path.native(), /*readOnly=*/true);
  if (!opened)
    return opened.takeError();
  auto [fd, fileStatus] = *opened;
  llvm::scope_exit closeOnExit(
      [fd = fd] { (void)llvm::sys::Process::SafelyCloseFileDescriptor(fd); });
  Entry entry;
  entry.state = Entry::kDamaged;
  uint64_t size = fileStatus.getSize();
  if (fileStatus.type() != llvm::sys::fs::file_type::regular_file) {
    entry.damage = "not a regular file";
    return entry;
  }
  if (size == 0) {
    entry.damage = "empty file";
    return entry;
  }
  if (size < kTrailerSize) {
    entry.damage = "truncated file";
    return entry;
  }
  if (size > kMaxEntryFileBytes) {
    entry.damage = "larger than any entry";
    return entry;
  }
  llvm::sys::fs::mapped_file_region mapping(
      fd, llvm::sys::fs::mapped_file_region::readonly, size, 0, error);
  if (error)
    return Error(error.message());
  RCRef<Buffer> file = RCRef<Buffer>::create(std::move(mapping), path.native());
  if (!hasValidTrailer(file->getBuffer())) {
    entry.damage = "hash mismatch";
    return entry;
  }
  entry.state = Entry::kIntact;
  llvm::StringRef payload = file->getBuffer().drop_back(kTrailerSize);
  entry.payload = RCRef<Buffer>::create(std::move(file), payload);
  return entry;
}

/// Whether `name` has the form of a version text ("1.1.0.dev0") or of a
/// compiler version key (a version text, a hexadecimal build identifier,
/// optionally "-" and a 32-digit hash, then "-" and the build type). Only
/// such folders are ever pruned, whatever else shares the base folder.
bool hasVersionForm(llvm::StringRef name) {
  static const llvm::Regex pattern(
      "^[0-9]+\\.[0-9]+\\.[0-9]+(\\.[A-Za-z0-9_.+-]+)?"
      "([0-9a-f]{16,}(-[0-9a-f]{32})?-[A-Za-z0-9_.+-]+)?$");
  return pattern.match(name);
}

/// Removes the folders of other versions of the same kind: the part of
/// `version` after its first "-" (all versions when it has none). Called
/// under the base folder's lock.
void removeOldVersions(const fs::path &baseFolder, llvm::StringRef version) {
  llvm::StringRef suffix;
  if (size_t dash = version.find('-'); dash != llvm::StringRef::npos)
    suffix = version.drop_front(dash + 1);

  std::error_code error;
  fs::path canonicalBase = fs::canonical(baseFolder, error);
  if (error)
    return;
  std::error_code listError;
  fs::directory_iterator entries(baseFolder, listError);
  // The iterator's own increment throws; this one reports through the code.
  for (; !listError && entries != fs::directory_iterator();
       entries.increment(listError)) {
    const fs::path path = entries->path();
    std::string name = path.filename().native();
    if (!fs::is_directory(path, error))
      continue;
    fs::path parent = fs::canonical(path.parent_path(), error);
    if (error || parent != canonicalBase)
      continue;
    if (name == version || !llvm::StringRef(name).ends_with(suffix) ||
        !hasVersionForm(name))
      continue;
    log() << "pruning old cache dir: " << path.native() << "\n";
    fs::remove_all(path, error);
  }
  if (listError)
    log() << "cannot list " << baseFolder.native()
          << " for pruning: " << listError.message() << "\n";
}

/// Prunes as removeOldVersions does when no other process holds the base
/// folder's lock; one that does is pruning already. The lock is ours, so a
/// pipe or a device in place of its file is replaced rather than read, and
/// a folder there moved aside.
void pruneOldVersions(const fs::path &baseFolder, llvm::StringRef version) {
  if (!setAsideFolderLock(baseFolder, "old versions are not pruned", log()))
    return;
  tryLockedFileOperation(baseFolder,
                         [&] { removeOldVersions(baseFolder, version); });
}

/// Says once per process that a store failed, with the folder and the
/// system's reason: a full disk or a file-size limit would otherwise repeat
/// the same words for every entry, and for every cache on the same disk. The
/// error is returned for the caller, which keeps what it computed without
/// storing it.
Error reportStoreFailure(const fs::path &folder, const char *caller,
                         const std::string &reason) {
  log() << caller << ": cannot store in " << folder.native() << ": " << reason
        << "\n";
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true))
    llvm::errs() << "Warning: cannot write to cache directory '"
                 << folder.native() << "': " << reason
                 << "; results that are not stored are computed again\n";
  return Error(reason);
}

class FilesystemBackend final : public BlobCacheBackend {
public:
  FilesystemBackend(fs::path basePath, bool readOnly,
                    FreeSpaceReader readFreeSpace)
      : basePath(std::move(basePath)), readOnly(readOnly),
        readFreeSpace(std::move(readFreeSpace)) {}

  ErrorOr<fs::path> getAbsolutePathForKey(llvm::StringRef key) const {
    std::error_code error;
    fs::path path = fs::absolute(basePath / encodeURLSafeBase64(key), error);
    if (error)
      return Error(error.message());
    return path;
  }

  ErrorOr<bool> containsSyncImpl(llvm::StringRef key) override {
    ErrorOr<fs::path> path = getAbsolutePathForKey(key);
    if (!path)
      return path.takeError();
    std::error_code error;
    fs::file_status status = fs::status(*path, error);
    if (error && status.type() != fs::file_type::not_found)
      return Error(error.message());
    return fs::exists(status) && !fs::is_directory(status);
  }

  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                RCRef<Buffer> value) override {
    ErrorOr<fs::path> path = getAbsolutePathForKey(key);
    if (!path)
      return path.takeError();
    // An entry file that exists but cannot be read back is not worth keeping:
    // this insertion writes over it.
    ErrorOr<Entry> existing = readEntry(*path);
    if (existing && existing->state == Entry::kIntact) {
      log() << "insertSyncImpl: already cached, skipping: "
            << encodeURLSafeBase64(key) << "\n";
      return SuccessType();
    }
    if (!existing || existing->state == Entry::kDamaged)
      log() << "insertSyncImpl: replacing damaged entry: " << path->native()
            << "\n";
    return writeEntry(*path, *value, "insertSyncImpl");
  }

  ErrorOrSuccess replaceSyncImpl(llvm::StringRef key,
                                 RCRef<Buffer> value) override {
    ErrorOr<fs::path> path = getAbsolutePathForKey(key);
    if (!path)
      return path.takeError();
    return writeEntry(*path, *value, "replaceSyncImpl");
  }

  ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef key) override {
    ErrorOr<fs::path> path = getAbsolutePathForKey(key);
    if (!path)
      return path.takeError();
    ErrorOr<Entry> entry = readEntry(*path);
    if (!entry)
      return entry.takeError();
    switch (entry->state) {
    case Entry::kMissing:
      log() << "findSyncImpl: miss, file not found: " << path->native() << "\n";
      return OptionalBuffer();
    case Entry::kDamaged:
      log() << "findSyncImpl: CORRUPTED (" << entry->damage
            << "): " << path->native() << "\n";
      return OptionalBuffer();
    case Entry::kIntact:
      log() << "findSyncImpl: cache hit: " << entry->payload->getBufferSize()
            << " bytes from " << path->native() << "\n";
      return OptionalBuffer(std::move(entry->payload));
    }
    llvm_unreachable("unknown entry state");
  }

private:
  /// Writes the entry file at `path` for `value` in place of any other;
  /// `caller` names the operation in the log.
  ErrorOrSuccess writeEntry(const fs::path &path, const Buffer &value,
                            const char *caller) {
    if (readOnly) {
      log() << caller << ": read-only, skipping write\n";
      return SuccessType();
    }

    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
      return reportStoreFailure(basePath, caller, error.message());
    // The cache must never be why a compilation fails.
    if (!setAsideFolderEntry(path, log()) ||
        !setAsideFolderLock(path, "its result is computed and not kept", log()))
      return SuccessType();
    ErrorOr<uint64_t> available = readFreeSpace(path.parent_path());
    if (!available)
      return reportStoreFailure(basePath, caller, available.getError());
    // The entry file is the payload and its hash.
    size_t needed = value.getBufferSize() + kTrailerSize;
    if (needed > kMaxEntryFileBytes) {
      log() << caller << ": " << needed
            << " bytes are more than an entry holds, not stored\n";
      return SuccessType();
    }
    log() << caller << ": disk available=" << *available << " needed=" << needed
          << "\n";
    if (*available < needed)
      return reportStoreFailure(
          basePath, caller,
          (llvm::Twine("cannot write to file to filesystem cache since "
                       "available space(") +
           llvm::Twine(*available) + ") is not enough to write " +
           llvm::Twine(value.getBufferSize()) +
           " bytes; with its hash the entry takes " + llvm::Twine(needed) +
           " bytes")
              .str());

    ErrorOr<fs::path> written =
        writeFileUnderLock(path, [&](llvm::raw_ostream &os) {
          llvm::StringRef payload = value.getBuffer();
          os << payload;
          writeTrailer(os, payload);
        });
    if (!written) {
      log() << caller << ": write failed: " << path.native() << "\n";
      return reportStoreFailure(basePath, caller, written.getError());
    }
    log() << caller << ": write success: " << path.native() << "\n";
    return SuccessType();
  }

  /// The version folder that holds the entry files.
  fs::path basePath;
  /// The base folder could not be written when the back end was made.
  bool readOnly;
  FreeSpaceReader readFreeSpace;
};

} // namespace

ErrorOr<RCRef<BlobCacheBackend>>
Q::Cache::getFilesystemBackend(const fs::path &basePath,
                               std::string_view version,
                               FreeSpaceReader readFreeSpace) {
  std::string versionText =
      version.empty() ? getVantrelVersionString() : std::string(version);
  log() << "version=" << versionText << "\n";

  fs::path baseFolder = basePath;
  if (!basePath.is_absolute()) {
    ErrorOr<Config> config = Config::open();
    if (!config)
      return config.takeError();
    ErrorOr<std::string> cacheFolder =
        config->getVantrelCacheFolderPath(/*create=*/true);
    if (!cacheFolder)
      return cacheFolder.takeError();
    std::error_code error;
    baseFolder = fs::absolute(fs::path(*cacheFolder) / basePath, error);
    log() << "resolved relative path to: " << baseFolder.native() << "\n";
  }
  if (baseFolder.empty() || !baseFolder.is_absolute())
    llvm::report_fatal_error("must default to non-empty absolute path");

  bool writable = false;
  std::error_code error;
  if (!fs::exists(baseFolder, error)) {
    fs::create_directories(baseFolder, error);
    if (error) {
      log() << baseFolder.native()
            << " does not exist, creation failed: " << error.message() << "\n";
    } else {
      log() << baseFolder.native() << " does not exist, created successfully\n";
      writable = true;
    }
  } else if (fs::is_directory(baseFolder, error)) {
    writable = !llvm::sys::fs::access(baseFolder.native(),
                                      llvm::sys::fs::AccessMode::Write);
    log() << baseFolder.native() << " exists, writable=" << boolText(writable)
          << "\n";
  } else {
    log() << baseFolder.native() << " exists but is not a directory\n";
  }
  log() << "basePath=" << baseFolder.native()
        << " readOnly=" << boolText(!writable) << "\n";

  if (writable)
    pruneOldVersions(baseFolder, versionText);
  else
    llvm::errs() << "Warning: cache directory '" << baseFolder.native()
                 << "' is not writable; compilation caching will be disabled "
                    "for this path. Set VANTREL_CACHE_DIR to a writable "
                    "directory, or set VANTREL_ENABLE_CACHE_LOGGING=1 for "
                    "full diagnostics.\n";

  fs::path versionFolder = baseFolder / versionText;
  log() << "final cache path=" << versionFolder.native() << "\n";
  if (!readFreeSpace)
    readFreeSpace = getAvailableDiskSpace;
  return RCRef<BlobCacheBackend>::take(new FilesystemBackend(
      std::move(versionFolder), !writable, std::move(readFreeSpace)));
}

ErrorOr<RCRef<BlobCacheBackend>>
Q::Cache::getLocalDefaultBackendChain(const fs::path &basePath,
                                      std::string_view version, bool inMemory) {
  ErrorOr<RCRef<BlobCacheBackend>> filesystem =
      getFilesystemBackend(basePath, version);
  if (!filesystem || !inMemory)
    return filesystem;
  // The folder keeps every entry: memory keeps only the latest, or a long
  // session (a value or two for each of its cells) would keep them all.
  RCRef<BlobCacheBackend> memory = createInMemoryBackend(kMemoryLayerBytes);
  memory->appendDelegate(filesystem.takeValue());
  log() << "backend chain created (memory + filesystem)\n";
  return memory;
}
