//===- FilesystemBackend.h - Blob-cache entries on disk ---------*- C++ -*-===//
//
// Entries that survive the process and are shared by every process of the
// same compiler version: one file per entry in a version folder below a base
// folder, each file ending in the XXH3-128 hash of its payload, checked on
// every read. Folders of older versions are pruned when a back end is made.
//
//===----------------------------------------------------------------------===//

#ifndef CACHE_BLOB_FILESYSTEMBACKEND_H
#define CACHE_BLOB_FILESYSTEMBACKEND_H

#include "Cache/Blob/BlobCache.h"

#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace Q::Cache {

/// The largest entry file the back end writes or reads, its trailer
/// included. A larger value is computed and not stored; a larger file is
/// damaged and replaced unread, since a sparse file of any length costs a
/// read of all of it and no compiled result comes near this size.
constexpr uint64_t kMaxEntryFileBytes = uint64_t(1) << 30;

/// The bytes free for a new file in a folder.
using FreeSpaceReader =
    std::function<ErrorOr<uint64_t>(const std::filesystem::path &folder)>;

/// A back end storing below `basePath`/`version`. A relative `basePath` lies
/// in the configured cache folder; an empty `version` is the product version.
/// Only a configuration that cannot be opened, or a cache folder that cannot
/// be found or made, fails; a base folder that cannot be written gives a back
/// end that reads but skips every write. Before each write, `readFreeSpace`
/// (the file system's own count when empty) tells whether the entry fits;
/// one that does not is not written.
ErrorOr<RCRef<BlobCacheBackend>>
getFilesystemBackend(const std::filesystem::path &basePath,
                     std::string_view version,
                     FreeSpaceReader readFreeSpace = {});

/// The system's default chain: memory in front of the filesystem back end of
/// `basePath` and `version`; the filesystem back end alone without
/// `inMemory`.
ErrorOr<RCRef<BlobCacheBackend>>
getLocalDefaultBackendChain(const std::filesystem::path &basePath,
                            std::string_view version, bool inMemory = true);

} // namespace Q::Cache

#endif // CACHE_BLOB_FILESYSTEMBACKEND_H
