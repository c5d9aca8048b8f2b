//===- ConfigFolders.cpp - Configuration, data and cache folders ----------===//
//
// Folders are only ever chosen from absolute paths: an empty or relative
// environment value counts as unset, so the current folder (a checked-out
// source tree, say) can never supply a vantrel.cfg that picks the programs we
// run. Only a folder counts as an existing candidate.
//
// The folder all users share ends every search. VANTREL_SHARED_FOLDER moves
// it, so that a test suite or a sandbox never reads, writes or makes the
// machine's own.
//
//===----------------------------------------------------------------------===//

#include "Support/CacheLog.h"
#include "Support/Config.h"
#include "Support/Runfiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace Q;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;

// Works out where configuration, data and cache live. getSearchPaths turns the environment into an
// ordered list of candidate folders; findBestPathForType and findVantrelFile walk that list, and
// the Config members and isQelInstalled put configured values ahead of it or on top of it. The
// order of the list is the order of preference, so moving an entry changes both what is found and
// what is made. The environment is read again on each call, with no result kept here.
static constexpr llvm::StringLiteral kSharedFolder = "/opt/vantrel";
static constexpr llvm::StringLiteral kSystemConfigFolder = "/etc/vantrel";
static constexpr llvm::StringLiteral kConfigFileName = "vantrel.cfg";

/// The value of `name` when it can name a folder: set, non-empty, absolute.
static std::optional<llvm::StringRef> getFolderEnv(const char *name) {
  const char *value = std::getenv(name);
  if (!value || !*value || !path::is_absolute(value))
    return std::nullopt;
  // Points at the environment's own text, not a copy, so callers turn it into a std::string before
  // the variable can change.
  return llvm::StringRef(value);
}

static std::string getSharedFolder() {
  if (std::optional<llvm::StringRef> moved =
          getFolderEnv("VANTREL_SHARED_FOLDER"))
    return moved->str();
  return kSharedFolder.str();
}

static std::string joinPath(llvm::StringRef base, const llvm::Twine &a,
                            const llvm::Twine &b = "",
                            const llvm::Twine &c = "") {
  // path::append skips empty parts, so the defaulted arguments add no trailing separator: "/h"
  // with ".cache" and "vantrel" gives "/h/.cache/vantrel".
  llvm::SmallString<256> result(base);
  path::append(result, a, b, c);
  return std::string(result);
}

/// Rules 1 to 3: one variable alone decides.
static bool addOverridingFolder(llvm::SmallVectorImpl<std::string> &paths,
                                FolderType type) {
  bool log = isCacheLogEnabled();
  auto trace = [&](const char *name) {
    if (!log)
      return;
    // Logs the raw value, even one that getFolderEnv turns down, so the log shows a variable that
    // was set but had no effect.
    const char *raw = std::getenv(name);
    cacheLog("config") << "getSearchPaths: " << name << "="
                       << (raw ? raw : "<unset>") << "\n";
  };

  // VANTREL_HOME wins over VANTREL_DERIVED_PATH. With VANTREL_HOME=/w the cache is /w/cache, while
  // configuration and data share /w itself.
  for (const char *name : {"VANTREL_HOME", "VANTREL_DERIVED_PATH"}) {
    trace(name);
    if (std::optional<llvm::StringRef> value = getFolderEnv(name)) {
      paths.push_back(type == FolderType::Cache ? joinPath(*value, "cache")
                                                : value->str());
      return true;
    }
  }
  trace("TEST_TMPDIR");
  if (std::optional<llvm::StringRef> value = getFolderEnv("TEST_TMPDIR")) {
    // The same folder serves all three types here, without a separate one for the cache.
    paths.push_back(joinPath(*value, ".vantrel"));
    return true;
  }
  return false;
}

// Replaces the contents of `paths` with the candidates, best first. With HOME=/h, no XDG variable
// and no /h/.vantrel, the cache list is /h/.cache/vantrel, /h/.vantrel/cache and the shared
// folder. If /h/.vantrel exists, the list is /h/.vantrel/.cache/vantrel, /h/.vantrel,
// /h/.cache/vantrel and the shared folder.
void Q::getSearchPaths(llvm::SmallVectorImpl<std::string> &paths,
                       FolderType type) {
  paths.clear();
  if (addOverridingFolder(paths, type))
    return;

  std::optional<llvm::StringRef> home = getFolderEnv("HOME");
  std::string legacy = home ? joinPath(*home, ".vantrel") : std::string();
  // Whether this folder exists decides its rank: present, it goes ahead of the XDG folders so that
  // its contents stay in use; absent, it comes after them, so that a new folder is made in the XDG
  // place first.
  bool hasLegacy = home && fs::is_directory(legacy);
  if (hasLegacy) {
    if (type == FolderType::Cache)
      paths.push_back(joinPath(legacy, ".cache", "vantrel"));
    paths.push_back(legacy);
  }

  const char *xdgName = type == FolderType::Config ? "XDG_CONFIG_HOME"
                        : type == FolderType::Data ? "XDG_DATA_HOME"
                                                   : "XDG_CACHE_HOME";
  // A relative XDG value counts as unset and falls back to the default under HOME. With neither
  // usable, the shared folder is the sole candidate.
  if (std::optional<llvm::StringRef> base = getFolderEnv(xdgName))
    paths.push_back(joinPath(*base, "vantrel"));
  else if (home)
    paths.push_back(type == FolderType::Config
                        ? joinPath(*home, ".config", "vantrel")
                    : type == FolderType::Data
                        ? joinPath(*home, ".local", "share", "vantrel")
                        : joinPath(*home, ".cache", "vantrel"));

  if (home && !hasLegacy)
    paths.push_back(type == FolderType::Cache ? joinPath(legacy, "cache")
                                              : legacy);
  paths.push_back(getSharedFolder());

  if (isCacheLogEnabled()) {
    cacheLog("config") << "getSearchPaths: " << paths.size()
                       << " candidate paths\n";
    for (const std::string &candidate : paths)
      cacheLog("config") << "  " << candidate << "\n";
  }
}

// Looks through all candidates for an existing folder before it makes one, so an existing shared
// folder wins over a per-user folder that would still have to be made.
ErrorOr<std::string> Q::findBestPathForType(FolderType type, bool create) {
  llvm::SmallVector<std::string, 4> candidates;
  getSearchPaths(candidates, type);
  for (const std::string &candidate : candidates) {
    if (fs::is_directory(candidate)) {
      cacheLog("config") << "findBestPathForType: found existing: " << candidate
                         << "\n";
      return candidate;
    }
  }
  if (candidates.empty())
    return Error("no candidates for directory");
  // None of the candidates was a folder, so the caller gets the preferred path for something that
  // does not exist yet.
  if (!create)
    return std::move(candidates.front());

  std::optional<Error> firstFailure;
  for (std::string &candidate : candidates) {
    std::error_code ec = fs::create_directories(candidate);
    // Creation succeeds over an existing file of any kind.
    if (!ec && !fs::is_directory(candidate))
      ec = std::make_error_code(std::errc::file_exists);
    if (!ec) {
      cacheLog("config") << "findBestPathForType: created new: " << candidate
                         << "\n";
      return std::move(candidate);
    }
    // The first failure concerns the most preferred candidate, so that is the one reported; later
    // ones are dropped.
    if (!firstFailure)
      firstFailure.emplace(candidate +
                           " could not be created: " + ec.message());
  }
  cacheLog("config") << "findBestPathForType: all candidates failed\n";
  // Holds an error by now: the list is not empty, and each pass of the loop either returned or
  // left a failure recorded.
  return std::move(*firstFailure);
}

std::optional<std::string> Q::findVantrelFile(llvm::StringRef name) {
  llvm::SmallVector<std::string, 4> candidates;
  getSearchPaths(candidates, FolderType::Config);
  // The system folder is added for this lookup alone. findBestPathForType does not see it and so
  // never creates it.
  candidates.push_back(kSystemConfigFolder.str());
  for (const std::string &folder : candidates) {
    std::string file = joinPath(folder, name);
    if (fs::is_directory(folder) && fs::exists(file))
      return file;
  }
  return std::nullopt;
}

ErrorOr<std::string> Config::getVantrelDataFolderPath(bool create) {
  return findBestPathForType(FolderType::Data, create);
}

ErrorOr<std::string> Config::getVantrelCacheFolderPath(bool create) {
  llvm::StringRef explicitFolder = getValue("cache_dir");
  if (!explicitFolder.empty()) {
    cacheLog("config") << "getVantrelCacheFolderPath: explicit cache_dir="
                       << explicitFolder << "\n";
    // A relative environment value is passed over, but a relative setting is reported, since
    // falling back would put the cache somewhere the user did not ask for.
    if (!path::is_absolute(explicitFolder))
      return Error("cache_dir '" + explicitFolder +
                   "' is not an absolute path; set it to an absolute folder");
    return explicitFolder.str();
  }
  ErrorOr<std::string> folder = findBestPathForType(FolderType::Cache, create);
  if (folder)
    cacheLog("config") << "getVantrelCacheFolderPath: default path=" << *folder
                       << "\n";
  return folder;
}

ErrorOr<std::string> Config::getConfigFilePath(bool create) {
  if (std::optional<std::string> file = findVantrelFile(kConfigFileName))
    return std::move(*file);
  ErrorOr<std::string> folder = findBestPathForType(FolderType::Config, create);
  if (!folder)
    return folder;
  // The file itself may not exist: `create` makes the folder at most.
  return joinPath(*folder, kConfigFileName);
}

bool Q::isQelInstalled() {
  if (findConfigWithRunfiles("qel.lib_path"))
    return true;
  ErrorOr<Config> config = Config::open();
  if (!config)
    return false;
  llvm::StringRef root = config->getValue("qel.package_root");
  if (root.empty())
    return true;
  // A configured root is checked on disk: /p needs /p/lib/libqel.so. If that is absent, the
  // message below names both paths.
  std::string library = joinPath(root, "lib", "libqel.so");
  if (fs::exists(library))
    return true;
  llvm::errs() << "isQelInstalled: qel.package_root resolved to " << root
               << " but " << library << " does not exist\n";
  return false;
}
