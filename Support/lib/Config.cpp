//===- Config.cpp - The vantrel.cfg configuration -------------------------===//

#include "Support/Config.h"
#include "Support/FileUtils.h"
#include "Support/Globals/Globals.h"
#include "Support/Runfiles.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace Q;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;

// Answers configuration lookups from several sources. The first `open` in the process turns
// VANTREL_DEBUG into process overrides and parses the configuration file; each `Config` then
// starts with its own copy of the file's entries. A lookup asks the process overrides, then the
// environment, then the runfiles, and last the object's own entries. Keys are lower-cased wherever
// they are stored or looked up, so their case does not matter. Overrides are shared state, guarded
// by a mutex.
static constexpr llvm::StringLiteral kBlanks = " \t\n\v\f\r";
/// More than any configuration holds.
static constexpr uint64_t kMaxConfigFileSize = uint64_t(1) << 20;

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

ErrorOrSuccess Config::parseFrom(llvm::StringRef text,
                                 llvm::SourceMgr *sourceMgr) {
  // Lines before the first header have no section, and their keys are stored without a prefix.
  std::string section;
  while (!text.empty()) {
    // Either character of a CR LF pair ends a line; the empty line between the two is skipped
    // below.
    size_t end = text.find_first_of("\n\r\f\v");
    llvm::StringRef line = text.take_front(end);
    text = end == llvm::StringRef::npos ? llvm::StringRef()
                                        : text.drop_front(end + 1);
    if (line.trim(kBlanks).empty())
      continue;

    // Blank lines are already gone, so `front()` has a character to read. The bracket must be in
    // the first column, and whatever follows the closing one is ignored.
    if (line.front() == '[') {
      section = line.drop_front()
                    .take_until([](char c) { return c == ']'; })
                    .trim(kBlanks)
                    .str();
      continue;
    }

    // A comment may begin anywhere in the line, so a value cannot contain ';' or '#'.
    llvm::StringRef content =
        line.take_until([](char c) { return c == ';' || c == '#'; });
    if (content.trim(kBlanks).empty())
      continue;

    // The first '=' separates key and value, so a value may hold further ones: `a = b=c` stores
    // "b=c".
    size_t equals = content.find('=');
    if (equals == llvm::StringRef::npos || equals + 1 == content.size()) {
      static constexpr llvm::StringLiteral kMessage =
          "malformed line: expected `key = value`";
      if (!sourceMgr)
        return Error(kMessage);
      std::string formatted;
      llvm::raw_string_ostream os(formatted);
      // The source manager finds the line number from the address, so `text` must be a view into a
      // buffer registered with it, not a copy.
      sourceMgr->PrintMessage(os, llvm::SMLoc::getFromPointer(line.data()),
                              llvm::SourceMgr::DK_Error, kMessage, {}, {},
                              /*ShowColors=*/false);
      return Error(llvm::StringRef(formatted).rtrim('\n'));
    }

    llvm::StringRef key = content.take_front(equals).trim(kBlanks);
    llvm::StringRef value = content.drop_front(equals + 1).trim(kBlanks);
    // Under `[Cache]`, the line `Max-Size = 5 ; note` becomes "cache.max-size" with the value "5".
    std::string fullKey =
        section.empty() ? key.str() : (section + "." + key).str();
    for (char &c : fullKey)
      c = llvm::toLower(c);
    // A key given twice keeps its last value. Entries read before a malformed line stay in `kv`
    // when the parse fails.
    kv[fullKey] = value.str();
  }
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Loading
//===----------------------------------------------------------------------===//

ErrorOr<llvm::StringMap<std::string>> Detail::loadConfigFile() {
  llvm::StringMap<std::string> empty;
  ErrorOr<std::string> filePath = Config::getConfigFilePath(/*create=*/false);
  // Having no configuration file is normal: a path that cannot be determined or does not exist
  // yields an empty map, while other failures to examine the file are reported.
  if (!filePath)
    return std::move(empty);

  fs::file_status status;
  if (std::error_code ec = fs::status(*filePath, status)) {
    if (ec == std::errc::no_such_file_or_directory ||
        ec == std::errc::not_a_directory)
      return std::move(empty);
    return Error(ec.message());
  }

  // A pipe would keep every command waiting for a writer and a device or a
  // huge file would be read until memory ran out: only a file of a size a
  // configuration can have is read.
  if (fs::is_directory(status))
    return Error(std::make_error_code(std::errc::is_a_directory).message());
  if (!fs::is_regular_file(status))
    return Error("cannot read the configuration file '" + *filePath +
                 "': it is not a regular file");
  if (status.getSize() > kMaxConfigFileSize)
    return Error("cannot read the configuration file '" + *filePath +
                 "': it holds " + llvm::Twine(status.getSize()) +
                 " bytes, more than the 1 MiB a configuration file may hold");

  // Starts out as an error, so that if `readFile` is never run the function reports a failure and
  // not an empty configuration.
  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      Error(std::make_error_code(std::errc::io_error).message());
  auto readFile = [&](const std::filesystem::path &file) {
    // The limit is passed again because the file may have changed since its status was taken.
    ErrorOr<std::string> text =
        readRegularFile(file.string(), kMaxConfigFileSize);
    if (!text)
      buffer = text.takeError();
    else
      buffer = llvm::MemoryBuffer::getMemBufferCopy(*text, file.string());
  };
  // A folder we may not write cannot hold the lock file; nobody rewrites the
  // configuration there behind our back either.
  bool writable =
      !fs::access(path::parent_path(*filePath), fs::AccessMode::Write);
  if (writable) {
    ErrorOrSuccess locked = readFileUnderLock(*filePath, readFile);
    if (!locked)
      return locked.takeError();
  } else {
    readFile(*filePath);
  }
  // Taking the lock and reading the file fail separately; the callback can only report its own
  // failure through `buffer`.
  if (!buffer)
    return buffer.takeError();

  llvm::SourceMgr sourceMgr;
  // The source manager takes over the buffer and dies with this function. The entries in
  // `parsed.kv` are strings of their own and outlive it.
  unsigned id = sourceMgr.AddNewSourceBuffer(buffer.takeValue(), llvm::SMLoc());
  Config parsed;
  ErrorOrSuccess result =
      parsed.parseFrom(sourceMgr.getMemoryBuffer(id)->getBuffer(), &sourceMgr);
  if (!result)
    return result.takeError();
  return std::move(parsed.kv);
}

namespace {
/// What the first `open` of the process leaves for every later one.
struct LoadedConfig {
  std::once_flag parseFlag;
  std::once_flag initFlag;
  llvm::StringMap<std::string> cachedKV;
  // Set when loading failed; every `open` in the process then reports that same failure, as the
  // load is not tried again.
  std::optional<Error> initError;
};
} // namespace

static LoadedConfig &getLoadedConfig() {
  static LoadedConfig loaded;
  return loaded;
}

ErrorOr<Config> Config::open() {
  LoadedConfig &loaded = getLoadedConfig();
  // VANTREL_DEBUG is applied just once, so later calls to `open` do not undo overrides that were
  // changed or removed in between.
  std::call_once(loaded.parseFlag, parseVantrelDebugEnv);
  std::call_once(loaded.initFlag, [&] {
    ErrorOr<llvm::StringMap<std::string>> result = Detail::loadConfigFile();
    if (result)
      loaded.cachedKV = result.takeValue();
    else
      loaded.initError = result.takeError();
  });
  // The stored error has to serve later callers too, so each gets a copy.
  if (loaded.initError)
    return loaded.initError->copy();
  Config config;
  // Copying the map keeps a `setValue` on one object from showing up in another. Edits to the file
  // after the first load go unseen.
  config.kv = loaded.cachedKV;
  return std::move(config);
}

//===----------------------------------------------------------------------===//
// Lookup
//===----------------------------------------------------------------------===//

std::optional<llvm::StringRef> Config::maybeGetValue(llvm::StringRef key) {
  std::string lowerKey = key.lower();
  // A value from a higher source is kept in this object, which owns the text
  // the returned view points to.
  auto keep = [&](std::string value) {
    // The slot is reused by the next lookup of the same key, which may invalidate an earlier view;
    // callers that keep a value longer should copy it.
    std::string &slot = kv[lowerKey];
    slot = std::move(value);
    return llvm::StringRef(slot);
  };
  if (std::optional<std::string> value = getGlobalValueIfSet(lowerKey))
    return keep(std::move(*value));

  // "cache.max-size" is looked up as VANTREL_CACHE_MAX_SIZE.
  std::string envName = "VANTREL_" + key.upper();
  std::replace_if(
      envName.begin(), envName.end(),
      [](char c) { return c == '.' || c == '-'; }, '_');
  // A variable that is set but empty still counts as a value and hides the sources below it.
  if (const char *envValue = std::getenv(envName.c_str()))
    return keep(envValue);

  if (std::optional<std::string> runfile = findConfigWithRunfiles(lowerKey))
    return keep(std::move(*runfile));

  auto it = kv.find(lowerKey);
  if (it == kv.end())
    return std::nullopt;
  return llvm::StringRef(it->second);
}

llvm::StringRef Config::getValue(llvm::StringRef key) {
  return maybeGetValue(key).value_or(llvm::StringRef());
}

llvm::StringRef Config::getValueOr(llvm::StringRef key,
                                   llvm::StringRef fallback) {
  return maybeGetValue(key).value_or(fallback);
}

// "/opt/q/bin/tool" gives "/opt/q". A relative path, or an executable whose folder is not named
// "bin", gives an empty string, meaning no prefix is known.
std::string Detail::getInstallationPrefixOf(llvm::StringRef executablePath) {
  if (!path::is_absolute(executablePath))
    return "";
  llvm::StringRef folder = path::parent_path(executablePath);
  if (path::filename(folder) != "bin")
    return "";
  return path::parent_path(folder).str();
}

static llvm::StringRef getInstallationPrefix() {
  static const std::string prefix = [] {
    // The address of `anchor` lies inside this image, which some platforms need to find the
    // executable.
    static int anchor;
    return Detail::getInstallationPrefixOf(
        fs::getMainExecutable(nullptr, &anchor));
  }();
  return prefix;
}

// An explicit, non-empty value wins. Otherwise the path is built from the section's
// `package_root`, or failing that from the installation prefix: root "/opt/q" and "lib/a.so" give
// "/opt/q/lib/a.so".
llvm::StringRef Config::getPath(llvm::StringRef key,
                                llvm::StringRef relativePath) {
  if (std::optional<llvm::StringRef> value = maybeGetValue(key);
      value && !value->empty())
    return *value;

  llvm::StringRef section = key.split('.').first;
  std::string root = getValue((section + ".package_root").str()).str();
  if (root.empty())
    root = getInstallationPrefix().str();

  // The result is stored under the key because the returned view needs an owner.
  std::string &slot = kv[key.lower()];
  if (root.empty())
    slot.clear(); // no root is known: no guess relative to anything
  else if (llvm::StringRef(root).ends_with("/"))
    slot = root + relativePath.str();
  else
    slot = root + "/" + relativePath.str();
  return slot;
}

// Case is ignored. Text outside the two lists, such as "on", gives the default just as a missing
// or empty value does.
bool Config::getValueAsBool(llvm::StringRef key, bool defaultValue) {
  std::optional<llvm::StringRef> value = maybeGetValue(key);
  if (!value || value->empty())
    return defaultValue;
  std::string lower = value->lower();
  return llvm::StringSwitch<bool>(lower)
      .Cases({"0", "false", "no"}, false)
      .Cases({"1", "true", "yes"}, true)
      .Default(defaultValue);
}

// Appends to `items` without clearing it. Blanks around commas are kept: "a, b" gives "a" and "
// b".
void Config::getValueAsList(llvm::StringRef key,
                            llvm::SmallVectorImpl<std::string> &items) {
  llvm::SmallVector<llvm::StringRef> parts;
  getValue(key).split(parts, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (llvm::StringRef part : parts)
    items.push_back(part.str());
}

bool Config::isValueInList(llvm::StringRef key, llvm::StringRef item) {
  // Empty items are dropped from a list, so an empty item is never in it.
  return !item.empty() &&
         llvm::is_contained(llvm::split(getValue(key), ','), item);
}

// Changes only this object's own entries, the last source consulted, so an override, an
// environment variable or a runfile for the same key still wins.
void Config::setValue(llvm::StringRef key, llvm::StringRef value) {
  kv[key.lower()] = value.str();
}

//===----------------------------------------------------------------------===//
// Process overrides
//===----------------------------------------------------------------------===//

void Config::setGlobalValue(llvm::StringRef key, llvm::StringRef value) {
  // The key is folded here as well as in the lookup; otherwise an override set in mixed case would
  // not be found.
  std::string lowerKey = key.lower();
  std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
  Globals::getConfigOverrides()[lowerKey] = value.str();
}

void Config::unsetGlobalValue(llvm::StringRef key) {
  std::string lowerKey = key.lower();
  std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
  Globals::getConfigOverrides().erase(lowerKey);
}

std::optional<std::string> Config::getGlobalValueIfSet(llvm::StringRef key) {
  std::string lowerKey = key.lower();
  std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
  const llvm::StringMap<std::string> &overrides = Globals::getConfigOverrides();
  auto it = overrides.find(lowerKey);
  if (it == overrides.end())
    return std::nullopt;
  // Returns a copy, since another thread may change or erase the entry as soon as the lock is
  // released.
  return it->second;
}

//===----------------------------------------------------------------------===//
// VANTREL_DEBUG
//===----------------------------------------------------------------------===//

llvm::SmallVector<std::pair<std::string, std::string>>
Detail::parseVantrelDebug(llvm::StringRef value,
                          llvm::raw_ostream &diagnostics) {
  // Settings keep the order of the items and may repeat a name. The caller applies them in turn,
  // so in "sensible,assert-level=none" the later item replaces the "all" that "sensible" sets.
  llvm::SmallVector<std::pair<std::string, std::string>> settings;
  auto set = [&](llvm::StringRef name, llvm::StringRef setting) {
    settings.emplace_back(("qel-debug." + name).str(), setting.str());
  };
  llvm::SmallVector<llvm::StringRef> items;
  value.split(items, ',');
  for (llvm::StringRef item : items) {
    item = item.trim(" \t");
    if (item.empty())
      continue;
    if (item.contains('=')) {
      // Splits at the first '=', so an output folder may itself contain one. Blanks next to the
      // '=' are not removed, and a name with one attached is unknown.
      auto [name, setting] = item.split('=');
      if (llvm::is_contained(
              {"print-style", "ir-output-dir", "assert-level", "op-log-level"},
              name))
        set(name, setting);
      else
        diagnostics << "VANTREL_DEBUG: unknown option '" << name
                    << "'; ignoring\n";
      continue;
    }
    if (item == "sensible") {
      set("sensible-mode", "true");
      set("nan-check", "true");
      set("assert-level", "all");
      set("device-sync-mode", "true");
      set("stack-trace-on-error", "true");
      set("stack-trace-on-crash", "true");
      set("source-tracebacks", "true");
    } else if (llvm::is_contained({"nan-check", "device-sync-mode",
                                   "source-tracebacks", "stack-trace-on-error",
                                   "stack-trace-on-crash",
                                   "uninitialized-read-check"},
                                  item)) {
      set(item, "true");
    } else {
      // An unknown item is reported and skipped; the remaining items still take effect.
      diagnostics << "VANTREL_DEBUG: unknown option '" << item
                  << "'; ignoring\n";
    }
  }
  return settings;
}

// The settings become process overrides, the first source consulted: `nan-check` in VANTREL_DEBUG
// beats VANTREL_QEL_DEBUG_NAN_CHECK as well as the configuration file.
void Config::parseVantrelDebugEnv() {
  const char *value = std::getenv("VANTREL_DEBUG");
  if (!value || !*value)
    return;
  for (const auto &[key, setting] :
       Detail::parseVantrelDebug(value, llvm::errs()))
    setGlobalValue(key, setting);
}
