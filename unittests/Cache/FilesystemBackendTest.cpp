//===- FilesystemBackendTest.cpp - Blob-cache entries on disk -------------===//

#include "CacheTestSupport.h"

#include "Cache/Blob/BlobCache.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Support/Buffer.h"
#include "Support/URLSafeBase64.h"

#include "Config/Version.h"
#include "Support/Config.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Q;
using namespace Q::Cache;
using namespace Q::Cache::Testing;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
using ::testing::HasSubstr;
using OptionalBuffer = BlobCacheBackend::OptionalBuffer;
namespace fs = std::filesystem;

namespace {

/// What an entry file holds for `payload`, built with the xxHash library
/// itself: its canonical digest is big-endian, high half first, so the
/// little-endian, low-half-first trailer is that digest reversed.
std::string entryFileFor(llvm::StringRef payload) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical,
                           XXH3_128bits(payload.data(), payload.size()));
  std::string trailer(reinterpret_cast<const char *>(canonical.digest), 16);
  std::reverse(trailer.begin(), trailer.end());
  return payload.str() + trailer;
}

std::string entryPath(llvm::StringRef base, llvm::StringRef version,
                      llvm::StringRef key) {
  return (fs::path(base.str()) / version.str() / encodeURLSafeBase64(key))
      .string();
}

RCRef<BlobCacheBackend> makeBackend(llvm::StringRef base,
                                    llvm::StringRef version) {
  ErrorOr<RCRef<BlobCacheBackend>> backend =
      getFilesystemBackend(base.str(), version);
  EXPECT_TRUE(backend) << backend.getError();
  return backend ? backend.takeValue() : RCRef<BlobCacheBackend>();
}

RCRef<BlobCacheBackend> makeDefaultChain(llvm::StringRef base,
                                         llvm::StringRef version) {
  ErrorOr<RCRef<BlobCacheBackend>> chain =
      getLocalDefaultBackendChain(base.str(), version);
  EXPECT_TRUE(chain) << chain.getError();
  return chain ? chain.takeValue() : RCRef<BlobCacheBackend>();
}

std::optional<std::string> findText(BlobCacheBackend &backend,
                                    llvm::StringRef key) {
  ErrorOr<OptionalBuffer> found = backend.findSync(key);
  EXPECT_TRUE(found) << found.getError();
  if (!found || !found->has_value())
    return std::nullopt;
  return (**found)->getBuffer().str();
}

//===----------------------------------------------------------------------===//
// Entry names
//===----------------------------------------------------------------------===//

TEST(URLSafeBase64Test, RFC4648VectorsWithTheFileNameAlphabet) {
  struct Case {
    llvm::StringRef bytes;
    const char *text;
  } cases[] = {
      // RFC 4648 section 10, without the padding.
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      // Values 62 and 63, which are "+" and "/" in standard base64.
      {"\xfb\xff", "-_8"},
      {"\xfb\xff\xfe", "-__-"},
      {"\xff\xff\xff", "____"},
      {llvm::StringRef("\0", 1), "AA"},
      {llvm::StringRef("\0\0\0", 3), "AAAA"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(encodeURLSafeBase64(c.bytes), c.text)
        << "'" << c.bytes.str() << "'";
}

//===----------------------------------------------------------------------===//
// Entry files
//===----------------------------------------------------------------------===//

TEST(FilesystemBackendTest, EntryFileIsThePayloadThenItsHash) {
  ScopedTempDir dir("cache-entry");
  RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
  const std::string keys[] = {"key", "\xfb\xff\xfe", std::string(32, 'a')};
  for (const std::string &key : keys) {
    ASSERT_TRUE(backend->insertSync(key, makeBuffer("payload of " + key)));
    std::string path = entryPath(dir.path(), "1.0.0-test", key);
    EXPECT_EQ(readWholeFile(path), entryFileFor("payload of " + key)) << path;
    EXPECT_EQ(findText(*backend, key), "payload of " + key);
  }
  EXPECT_TRUE(fs::exists(dir.at("1.0.0-test/-__-")));
  EXPECT_EQ(fs::path(entryPath(dir.path(), "1.0.0-test", keys[2]))
                .filename()
                .string()
                .size(),
            43u);

  // A file of only the trailer of empty input is an empty payload.
  dir.write("1.0.0-test/" + encodeURLSafeBase64("empty"), entryFileFor(""));
  EXPECT_EQ(findText(*backend, "empty"), "");
}

TEST(FilesystemBackendTest, DamagedEntryIsAMissAndTheNextInsertReplacesIt) {
  std::string good = entryFileFor("the stored payload");
  std::string payloadChanged = good;
  payloadChanged[3] ^= 1;
  std::string trailerChanged = good;
  trailerChanged.back() ^= 0x40;
  struct Case {
    const char *name;
    std::string content;
  } cases[] = {{"empty", ""},
               {"one byte", "x"},
               {"fifteen bytes", std::string(15, 'x')},
               {"payload byte changed", payloadChanged},
               {"trailer byte changed", trailerChanged},
               {"payload cut off", good.substr(2)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir("cache-damaged");
    RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
    std::string path =
        dir.write("1.0.0-test/" + encodeURLSafeBase64("key"), c.content);
    EXPECT_EQ(findText(*backend, "key"), std::nullopt);
    ErrorOr<bool> present = backend->containsSync("key");
    ASSERT_TRUE(present);
    EXPECT_TRUE(*present) << "the damaged file is still there";

    ASSERT_TRUE(backend->insertSync("key", makeBuffer("fresh")));
    EXPECT_EQ(readWholeFile(path), entryFileFor("fresh"));
    EXPECT_EQ(findText(*backend, "key"), "fresh");
  }
}

// A folder where an entry belongs is moved aside with one warning naming
// it, and the entry is written again; a pipe is never opened (that would
// wait for a writer) and is replaced like a damaged file.
TEST(FilesystemBackendTest, EntryThatIsNoFileIsAMissAndSetAsideOnce) {
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "pipe");
    ScopedTempDir dir("cache-not-a-file");
    RCRef<BlobCacheBackend> chain = makeDefaultChain(dir.path(), "1.0.0-test");
    std::string path = entryPath(dir.path(), "1.0.0-test", "key");
    ASSERT_FALSE(llvm::sys::fs::create_directories(
        folder ? path : fs::path(path).parent_path().string()));
    if (folder)
      dir.write("1.0.0-test/" + encodeURLSafeBase64("key") + "/inside", "kept");
    else
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(findText(*chain, "key"), std::nullopt);
    ErrorOrSuccess stored = chain->insertSync("key", makeBuffer("fresh"));
    ErrorOrSuccess again = chain->insertSync("key", makeBuffer("fresh"));
    std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stored) << stored.getError();
    ASSERT_TRUE(again) << again.getError();
    EXPECT_EQ(readWholeFile(path), entryFileFor("fresh"));
    EXPECT_EQ(findText(*makeBackend(dir.path(), "1.0.0-test"), "key"), "fresh");

    std::vector<std::string> aside;
    for (const auto &entry : fs::directory_iterator(dir.at("1.0.0-test")))
      if (entry.path().filename().string().find(".set-aside-") !=
          std::string::npos)
        aside.push_back(entry.path().string());
    if (folder) {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(readWholeFile(aside[0] + "/inside"), "kept");
      EXPECT_EQ(warnings, "Warning: cache entry '" + path +
                              "' is a folder, not an entry; it is moved to '" +
                              aside[0] + "' and computed again\n");
    } else {
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(warnings, "");
    }
  }
}

TEST(FilesystemBackendTest, FolderThatCannotBeMovedAsideIsComputedNotKept) {
  ScopedTempDir dir("cache-stuck-folder");
  RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
  // The entry's name takes 240 of the 255 bytes a name may have, so the
  // folder can be made there but no longer name can move it aside, whoever
  // runs the test.
  std::string key(180, 'k');
  std::string path = entryPath(dir.path(), "1.0.0-test", key);
  ASSERT_EQ(fs::path(path).filename().string().size(), 240u);
  ASSERT_FALSE(llvm::sys::fs::create_directories(path));

  ::testing::internal::CaptureStderr();
  ErrorOrSuccess stored = backend->insertSync(key, makeBuffer("fresh"));
  std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stored) << stored.getError();
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(findText(*backend, key), std::nullopt);
  EXPECT_EQ(warnings,
            "Warning: cache entry '" + path +
                "' is a folder that cannot be moved aside (" +
                std::make_error_code(std::errc::filename_too_long).message() +
                "); its result is computed and not kept\n");
}

// A folder with something in it in place of an entry's lock is moved aside
// with one warning naming it, and the entry is stored; one that cannot be
// moved leaves the result computed and not kept, with one warning and no
// attempt at its lock. That lock was tried a thousand times per store.
TEST(FilesystemBackendTest, FolderInPlaceOfAnEntrysLockIsSetAside) {
  for (bool movable : {true, false}) {
    SCOPED_TRACE(movable ? "movable" : "no room for another name");
    ScopedTempDir dir("cache-lock-folder");
    RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
    // 240 bytes of the 255 a name may have leave no room for the lock's
    // name once it is moved aside, whoever runs the test.
    std::string key = movable ? "key" : std::string(180, 'k');
    std::string path = entryPath(dir.path(), "1.0.0-test", key);
    std::string lock = path + ".lock";
    ASSERT_FALSE(llvm::sys::fs::create_directories(lock + "/inside"));

    ::testing::internal::CaptureStderr();
    ErrorOrSuccess stored = backend->insertSync(key, makeBuffer("fresh"));
    ErrorOrSuccess again = backend->insertSync(key, makeBuffer("fresh"));
    std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stored) << stored.getError();
    ASSERT_TRUE(again) << again.getError();

    std::vector<std::string> aside;
    for (const auto &entry : fs::directory_iterator(dir.at("1.0.0-test")))
      if (entry.path().filename().string().find(".set-aside-") !=
          std::string::npos)
        aside.push_back(entry.path().string());
    if (movable) {
      EXPECT_EQ(findText(*backend, key), "fresh");
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_TRUE(fs::is_directory(aside[0] + "/inside"));
      EXPECT_FALSE(fs::exists(lock));
      EXPECT_EQ(warnings, "Warning: lock file '" + lock +
                              "' is a folder, not a lock; it is moved to '" +
                              aside[0] + "'\n");
    } else {
      EXPECT_EQ(findText(*backend, key), std::nullopt);
      EXPECT_TRUE(aside.empty());
      EXPECT_TRUE(fs::is_directory(lock + "/inside"));
      std::string stuck =
          "Warning: lock file '" + lock +
          "' is a folder that cannot be moved aside (" +
          std::make_error_code(std::errc::filename_too_long).message() +
          "); its result is computed and not kept\n";
      EXPECT_EQ(warnings, stuck + stuck);
    }
  }
}

TEST(FilesystemBackendTest, DamageAndReplacementAreLogged) {
  ScopedEnvironment env;
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
  ScopedTempDir dir("cache-damage-log");
  // The child makes a folder of its own, so only the entry's name is known.
  dir.write("1.0.0-test/" + encodeURLSafeBase64("key"),
            "longer than a trailer, but not an entry");
  const std::string entry = "/1.0.0-test/a2V5\n";
  EXPECT_EXIT(
      {
        RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
        bool miss = !findText(*backend, "key");
        bool stored = bool(backend->insertSync("key", makeBuffer("fresh")));
        std::exit(miss && stored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(
          ::testing::ContainsRegex(
              "\\[vantrel-cache\\]\\[fs\\] findSyncImpl: CORRUPTED \\(hash "
              "mismatch\\): [^\n]*" +
              entry),
          ::testing::ContainsRegex(
              "\\[vantrel-cache\\]\\[fs\\] insertSyncImpl: replacing "
              "damaged entry: [^\n]*" +
              entry),
          ::testing::ContainsRegex("insertSyncImpl: write success: [^\n]*" +
                                   entry)));
}

// A sparse file costs nothing on disk and a read of all its length: one
// past the largest entry is damage found from its size alone, and a value
// too large for an entry is computed again rather than written.
TEST(FilesystemBackendTest, EntryLargerThanAnyIsNeitherReadNorWritten) {
  ScopedEnvironment env;
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
  ScopedTempDir dir("cache-too-large");
  std::string path = dir.write("1.0.0-test/" + encodeURLSafeBase64("key"), "");
  ASSERT_EQ(::truncate(path.c_str(), off_t(kMaxEntryFileBytes + 1)), 0);
  std::string sparseValue = dir.write("value", "");
  ASSERT_EQ(::truncate(sparseValue.c_str(), off_t(kMaxEntryFileBytes - 16 + 1)),
            0);
  EXPECT_EXIT(
      {
        RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
        bool miss = !findText(*backend, "key");
        bool stored = bool(backend->insertSync("key", makeBuffer("fresh")));
        bool found = findText(*backend, "key") == "fresh";
        ErrorOr<RCRef<Buffer>> large = Buffer::getFile(sparseValue);
        bool largeStored =
            large && bool(backend->insertSync("large", large.takeValue()));
        bool largeAbsent =
            !fs::exists(entryPath(dir.path(), "1.0.0-test", "large"));
        std::exit(miss && stored && found && largeStored && largeAbsent ? 0
                                                                        : 1);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(
          ::testing::ContainsRegex("findSyncImpl: CORRUPTED \\(larger than "
                                   "any entry\\): [^\n]*/1.0.0-test/a2V5\n"),
          ::testing::ContainsRegex("insertSyncImpl: 1073741825 bytes are "
                                   "more than an entry holds, not stored\n")));
}

//===----------------------------------------------------------------------===//
// The default chain
//===----------------------------------------------------------------------===//

TEST(FilesystemBackendTest, DefaultChainCopiesWhatIsFoundOnDiskIntoMemory) {
  ScopedTempDir dir("cache-chain");
  RCRef<BlobCacheBackend> writer = makeBackend(dir.path(), "1.0.0-test");
  ASSERT_TRUE(writer->insertSync("key", makeBuffer("from disk")));

  RCRef<BlobCacheBackend> chain = makeDefaultChain(dir.path(), "1.0.0-test");
  ErrorOr<bool> inMemory = chain->containsSyncImpl("key");
  ASSERT_TRUE(inMemory);
  EXPECT_FALSE(*inMemory);
  EXPECT_EQ(findText(*chain, "key"), "from disk");
  inMemory = chain->containsSyncImpl("key");
  ASSERT_TRUE(inMemory);
  EXPECT_TRUE(*inMemory);

  // Now memory answers, even when the file is gone.
  fs::remove(entryPath(dir.path(), "1.0.0-test", "key"));
  EXPECT_EQ(findText(*chain, "key"), "from disk");
}

/// Without memory the chain is the folder alone: what it stores and finds
/// is held by no one once its user lets go, and an entry whose file is
/// gone is a miss.
TEST(FilesystemBackendTest, ChainWithoutMemoryKeepsEveryEntryInTheFolder) {
  ScopedTempDir dir("cache-no-memory");
  ErrorOr<RCRef<BlobCacheBackend>> made = getLocalDefaultBackendChain(
      dir.path().str(), "1.0.0-test", /*inMemory=*/false);
  ASSERT_TRUE(made) << made.getError();
  RCRef<BlobCacheBackend> chain = made.takeValue();
  EXPECT_FALSE(chain->getDelegate());
  ASSERT_TRUE(chain->insertSync("key", makeBuffer("stored")));
  EXPECT_EQ(readWholeFile(entryPath(dir.path(), "1.0.0-test", "key")),
            entryFileFor("stored"));
  EXPECT_EQ(findText(*chain, "key"), "stored");

  fs::remove(entryPath(dir.path(), "1.0.0-test", "key"));
  EXPECT_EQ(findText(*chain, "key"), std::nullopt);
}

TEST(FilesystemBackendTest, InsertingWhatIsOnDiskWritesOnlyMemory) {
  ScopedTempDir dir("cache-skip");
  RCRef<BlobCacheBackend> writer = makeBackend(dir.path(), "1.0.0-test");
  ASSERT_TRUE(writer->insertSync("key", makeBuffer("first")));
  std::string path = entryPath(dir.path(), "1.0.0-test", "key");
  llvm::sys::fs::UniqueID before, after;
  ASSERT_FALSE(llvm::sys::fs::getUniqueID(path, before));

  RCRef<BlobCacheBackend> chain = makeDefaultChain(dir.path(), "1.0.0-test");
  ASSERT_TRUE(chain->insertSync("key", makeBuffer("second")));
  ASSERT_FALSE(llvm::sys::fs::getUniqueID(path, after));
  EXPECT_EQ(before, after) << "the entry file was rewritten";
  EXPECT_EQ(readWholeFile(path), entryFileFor("first"));
  ErrorOr<bool> inMemory = chain->containsSyncImpl("key");
  ASSERT_TRUE(inMemory);
  EXPECT_TRUE(*inMemory);
}

TEST(FilesystemBackendTest, ReplacingWritesOverAnIntactEntryEverywhere) {
  ScopedTempDir dir("cache-replace");
  RCRef<BlobCacheBackend> writer = makeBackend(dir.path(), "1.0.0-test");
  ASSERT_TRUE(writer->insertSync("key", makeBuffer("first")));
  std::string path = entryPath(dir.path(), "1.0.0-test", "key");

  RCRef<BlobCacheBackend> chain = makeDefaultChain(dir.path(), "1.0.0-test");
  EXPECT_EQ(findText(*chain, "key"), "first");
  ASSERT_TRUE(chain->replaceSync("key", makeBuffer("second")));
  EXPECT_EQ(readWholeFile(path), entryFileFor("second"));
  EXPECT_EQ(findText(*chain, "key"), "second");
  EXPECT_EQ(findText(*makeBackend(dir.path(), "1.0.0-test"), "key"), "second");
}

TEST(FilesystemBackendAsyncTest, AsyncWalksReachTheDiskTwice) {
  ScopedEnvironment env;
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
  ScopedTempDir dir("cache-async");
  // One skip comes from the insertion's second walk, the other from copying
  // the second process's hit into its memory, which writes through.
  auto logged = [](llvm::StringRef text) {
    return text.count("insertSyncImpl: write success: ") == 1 &&
           text.count("insertSyncImpl: already cached, skipping: a2V5\n") ==
               2 &&
           text.count("findSyncImpl: miss, file not found: ") == 2 &&
           text.count("findSyncImpl: cache hit: 5 bytes from ") == 1;
  };
  EXPECT_EXIT(
      {
        // Made only now: the log switch is decided on first use.
        Korvo::CPUDeviceRef device = makeTestDevice();
        auto await = [&](const Korvo::AnyAsyncValueRef &value) {
          device->getWorkQueue().await(
              llvm::ArrayRef<Korvo::AnyAsyncValueRef>(value));
        };
        RCRef<BlobCacheBackend> chain =
            makeDefaultChain(dir.path(), "1.0.0-test");
        auto inserted =
            chain->insert(*device, makeBuffer("key"), makeBuffer("value"));
        await(inserted);
        auto absent = chain->find(*device, makeBuffer("absent"));
        await(absent);
        // A second process finds the entry on disk.
        RCRef<BlobCacheBackend> other =
            makeDefaultChain(dir.path(), "1.0.0-test");
        auto found = other->find(*device, makeBuffer("key"));
        await(found);
        bool ok = inserted.isValueAvailable() && absent.isValueAvailable() &&
                  !absent.get().has_value() && found.isValueAvailable() &&
                  found.get().has_value();
        llvm::errs().flush();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), ::testing::Truly(logged));
}

//===----------------------------------------------------------------------===//
// Folders
//===----------------------------------------------------------------------===//

TEST(FilesystemBackendTest, BaseFolderThatIsAFileGivesAReadOnlyBackend) {
  ScopedTempDir dir("cache-readonly");
  std::string base = dir.write("not-a-folder", "text");
  ::testing::internal::CaptureStderr();
  RCRef<BlobCacheBackend> backend = makeBackend(base, "1.0.0-test");
  std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(warning,
              HasSubstr("Warning: cache directory '" + base +
                        "' is not writable; compilation caching will be "
                        "disabled for this path. Set VANTREL_CACHE_DIR to a "
                        "writable directory, or set "
                        "VANTREL_ENABLE_CACHE_LOGGING=1 for full "
                        "diagnostics.\n"));
  ASSERT_TRUE(backend);
  EXPECT_TRUE(backend->insertSync("key", makeBuffer("value")));
  EXPECT_EQ(findText(*backend, "key"), std::nullopt);
  EXPECT_EQ(readWholeFile(base), "text");
}

TEST(FilesystemBackendTest, StoreThatCannotWriteFailsAndLookupsStillMiss) {
  ScopedTempDir dir("cache-blocked");
  RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "1.0.0-test");
  // The version folder cannot be made: a file has its name.
  dir.write("1.0.0-test", "in the way");
  ErrorOrSuccess stored = backend->insertSync("key", makeBuffer("value"));
  ASSERT_FALSE(stored);
  EXPECT_STRNE(stored.getError(), "");
  EXPECT_EQ(findText(*backend, "key"), std::nullopt);
}

// Entries that the file system refuses (a file-size limit here, as a full
// disk would) are one warning for the process that names the folder and the
// system's reason, however many fail and in however many caches; what fits
// is still stored, nothing is left of what did not, and lookups of it miss.
TEST(FilesystemBackendTest, StoresRefusedByTheFileSystemWarnOnce) {
  std::string warning =
      "/first/1.0.0-test': " +
      std::make_error_code(std::errc::file_too_large).message() +
      "; results that are not stored are computed again\n";
  // A process of its own, as the warning is once per process; the folders
  // are that process's too.
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        ScopedTempDir dir("cache-limited");
        RCRef<BlobCacheBackend> backend =
            makeBackend(dir.at("first"), "1.0.0-test");
        RCRef<BlobCacheBackend> second =
            makeBackend(dir.at("second"), "1.0.0-test");
        std::string big(8192, 'x');
        bool ok = !backend->insertSync("big", makeBuffer(big)) &&
                  backend->insertSync("small", makeBuffer("fits")) &&
                  !backend->replaceSync("bigger", makeBuffer(big + big)) &&
                  !second->insertSync("big", makeBuffer(big)) &&
                  !findText(*backend, "big") &&
                  findText(*backend, "small") == "fits";
        // Nothing is left of the entries that did not fit.
        std::vector<std::string> left;
        for (const fs::directory_entry &entry :
             fs::directory_iterator(dir.at("first/1.0.0-test")))
          left.push_back(entry.path().filename().string());
        ok = ok &&
             left == std::vector<std::string>{encodeURLSafeBase64("small")};
        llvm::errs().flush();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), ::testing::Truly([&](llvm::StringRef text) {
        return text.count("Warning:") == 1 &&
               text.contains("Warning: cannot write to cache directory '") &&
               text.contains(warning);
      }));
}

// The free space is read before each write: an entry file (the payload and
// its 16-byte hash) that does not fit is not written, says how much was
// needed and was free, and later lookups miss; one that fits is stored; a
// free space that cannot be read is the store's failure too. Each case asks
// for the folder the entry goes to.
TEST(FilesystemBackendTest, EntryThatDoesNotFitTheFreeSpaceIsNotWritten) {
  struct Case {
    const char *name;
    ErrorOr<uint64_t> free;
    const char *error;
  };
  const Case cases[] = {
      {"room to spare", uint64_t(1) << 20, nullptr},
      {"exactly the entry file", uint64_t(21), nullptr},
      {"one byte short", uint64_t(20),
       "cannot write to file to filesystem cache since available space(20) "
       "is not enough to write 5 bytes; with its hash the entry takes 21 "
       "bytes"},
      {"only the payload", uint64_t(5),
       "cannot write to file to filesystem cache since available space(5) "
       "is not enough to write 5 bytes; with its hash the entry takes 21 "
       "bytes"},
      {"nothing free", uint64_t(0),
       "cannot write to file to filesystem cache since available space(0) "
       "is not enough to write 5 bytes; with its hash the entry takes 21 "
       "bytes"},
      {"unreadable", Error("no such device"), "no such device"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir("cache-free-space");
    std::vector<fs::path> asked;
    ErrorOr<RCRef<BlobCacheBackend>> made =
        getFilesystemBackend(dir.path().str(), "1.0.0-test",
                             [&](const fs::path &folder) -> ErrorOr<uint64_t> {
                               asked.push_back(folder);
                               if (!c.free)
                                 return Error(c.free.getError());
                               return *c.free;
                             });
    ASSERT_TRUE(made) << made.getError();
    RCRef<BlobCacheBackend> backend = made.takeValue();
    ErrorOrSuccess stored = backend->insertSync("key", makeBuffer("value"));
    EXPECT_EQ(asked, std::vector<fs::path>{dir.at("1.0.0-test")});
    std::string path = entryPath(dir.path(), "1.0.0-test", "key");
    if (!c.error) {
      EXPECT_TRUE(stored) << stored.getError();
      EXPECT_EQ(readWholeFile(path), entryFileFor("value"));
      EXPECT_EQ(findText(*backend, "key"), "value");
      continue;
    }
    ASSERT_FALSE(stored);
    EXPECT_STREQ(stored.getError(), c.error);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(findText(*backend, "key"), std::nullopt);
  }
}

TEST(FilesystemBackendTest, RelativeBaseLiesInTheConfiguredCacheFolder) {
  ScopedTempDir dir("cache-relative");
  ScopedEnvironment env;
  for (bool withCacheDir : {true, false}) {
    SCOPED_TRACE(withCacheDir ? "cache_dir set" : "default cache folder");
    if (withCacheDir) {
      env.set("VANTREL_CACHE_DIR", dir.at("configured"));
    } else {
      env.unset("VANTREL_CACHE_DIR");
      env.set("XDG_CACHE_HOME", dir.at("xdg"));
    }
    ErrorOr<Config> config = Config::open();
    ASSERT_TRUE(config);
    ErrorOr<std::string> cacheFolder =
        config->getVantrelCacheFolderPath(/*create=*/true);
    ASSERT_TRUE(cacheFolder);
    EXPECT_TRUE(llvm::StringRef(*cacheFolder).starts_with(dir.path()))
        << *cacheFolder;

    RCRef<BlobCacheBackend> backend = makeBackend("transform", "1.0.0-test");
    ASSERT_TRUE(backend);
    ASSERT_TRUE(backend->insertSync("key", makeBuffer("value")));
    EXPECT_TRUE(fs::exists(entryPath(
        (fs::path(*cacheFolder) / "transform").string(), "1.0.0-test", "key")));
  }
}

TEST(FilesystemBackendTest, EmptyVersionIsTheProductVersion) {
  ScopedTempDir dir("cache-product");
  RCRef<BlobCacheBackend> backend = makeBackend(dir.path(), "");
  ASSERT_TRUE(backend->insertSync("key", makeBuffer("value")));
  EXPECT_TRUE(
      fs::exists(entryPath(dir.path(), getVantrelVersionString(), "key")));
}

TEST(FilesystemBackendTest, PruningRemovesOnlyOtherVersionFoldersOfTheKind) {
  const std::string h1(40, 'a'), h2(40, '3'), h3(40, 'b'), gpu(32, 'f');
  const std::string key = "1.1.0.dev0" + h1 + "-dev";
  const std::string release = "1.1.0.dev0";
  struct Case {
    std::string name;
    bool isFolder;
    bool removedByKey;     // this program's key, of kind "dev"
    bool removedByRelease; // a version text without a kind
  } cases[] = {
      {key, true, false, true},
      {release, true, false, false},
      {"1.1.0.dev0" + h2 + "-dev", true, true, true},
      {"1.0.9" + h2 + "-dev", true, true, true},
      {"2.0.0.rc1" + h2 + "-" + gpu + "-dev", true, true, true},
      {"1.1.0.dev0" + h2 + "-release", true, false, true},
      {"1.1.0.dev0" + h2 + "-dev.old", true, false, true},
      {"26.6.0", true, false, true},
      {"1.1.0.dev0" + h3 + "-dev", false, false, false},
      // Names that merely end like a version key are not ours to remove.
      {"dev", true, false, false},
      {"notes-dev", true, false, false},
      {"2024.01.05-dev", true, false, false},
      {"1.1.0-dev", true, false, false},
      {"transform", true, false, false},
  };
  for (bool byKey : {true, false}) {
    const std::string &version = byKey ? key : release;
    SCOPED_TRACE("version " + version);
    ScopedTempDir dir("cache-prune");
    for (const Case &c : cases) {
      if (c.isFolder)
        dir.write(c.name + "/entry", "x");
      else
        dir.write(c.name, "x");
    }
    makeBackend(dir.path(), version);
    for (const Case &c : cases)
      EXPECT_EQ(!fs::exists(dir.at(c.name)),
                byKey ? c.removedByKey : c.removedByRelease)
          << c.name;
  }
}

/// What stands in place of the base folder's lock file when a backend is
/// made: only a live owner's lock keeps a process from pruning, and nothing
/// else there is read (a pipe waited for a writer for ever, a device was
/// read without end).
TEST(FilesystemBackendTest, PruningTakesTheFolderLockUnlessALiveOwnerHoldsIt) {
  char host[256] = {};
  ::gethostname(host, sizeof(host) - 1);
  pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0)
    ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  struct Case {
    const char *name;
    std::function<void(const std::string &lock, const ScopedTempDir &dir)> make;
    bool pruned;
  } cases[] = {
      {"nothing", [](const std::string &, const ScopedTempDir &) {}, true},
      {"a pipe",
       [](const std::string &lock, const ScopedTempDir &) {
         ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
       },
       true},
      {"a link to /dev/zero",
       [](const std::string &lock, const ScopedTempDir &) {
         ASSERT_EQ(::symlink("/dev/zero", lock.c_str()), 0);
       },
       true},
      {"an empty folder",
       [](const std::string &lock, const ScopedTempDir &) {
         fs::create_directory(lock);
       },
       true},
      {"a folder with something in it",
       [](const std::string &lock, const ScopedTempDir &) {
         fs::create_directories(lock + "/inside");
       },
       true},
      {"an ended process's lock",
       [&](const std::string &lock, const ScopedTempDir &dir) {
         std::string owner = dir.write("owner", std::string(host) + " " +
                                                    std::to_string(ended));
         ASSERT_EQ(::symlink(owner.c_str(), lock.c_str()), 0);
       },
       true},
      {"a live process's lock",
       [&](const std::string &lock, const ScopedTempDir &dir) {
         std::string owner = dir.write("owner", std::string(host) + " " +
                                                    std::to_string(::getpid()));
         ASSERT_EQ(::symlink(owner.c_str(), lock.c_str()), 0);
       },
       false},
  };
  const std::string version = "1.1.0.dev0" + std::string(40, 'a') + "-dev";
  const std::string old = "1.1.0.dev0" + std::string(40, '3') + "-dev";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir("cache-prune-lock");
    std::string base = dir.at("transform");
    dir.write("transform/" + old + "/entry", "x");
    std::string lock = base + ".lock";
    c.make(lock, dir);
    makeBackend(base, version);
    EXPECT_EQ(!fs::exists(base + "/" + old), c.pruned);
    // A lock taken is given back; one that is not ours stays.
    std::error_code error;
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(lock, error)), !c.pruned);
  }
}

} // namespace
