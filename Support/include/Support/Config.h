//===- Config.h - The vantrel.cfg configuration -----------------*- C++ -*-===//
//
// The system's key/value configuration. Every lookup consults, in order: the
// process overrides set in code, the environment variable named after the key,
// the runfiles of a development build tree, and the file vantrel.cfg found
// along the configuration search path. The file is read once per process;
// every `open` hands out its own copy of it.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CONFIG_H
#define SUPPORT_CONFIG_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>
#include <utility>

namespace llvm {
class SourceMgr;
class raw_ostream;
} // namespace llvm

namespace Q {

/// The kinds of per-user folder.
enum class FolderType { Config = 0, Data = 1, Cache = 2 };

/// Replaces `paths` with the candidate folders of `type`, best first. Only
/// absolute, non-empty environment values take part.
void getSearchPaths(llvm::SmallVectorImpl<std::string> &paths, FolderType type);

/// The first candidate folder of `type` that exists; otherwise the first
/// candidate, created with its parents when `create` is set (trying the next
/// one when that fails).
ErrorOr<std::string> findBestPathForType(FolderType type, bool create);

/// The path of `name` in the first configuration folder, or "/etc/vantrel",
/// that holds it.
std::optional<std::string> findVantrelFile(llvm::StringRef name);

/// Whether the platform library is present: found through the runfiles, or
/// under "qel.package_root" when that key is set.
bool isQelInstalled();

class Config {
public:
  /// Loads the configuration file on the first call in the process, and
  /// returns a fresh copy of it, or the error that loading it gave.
  static ErrorOr<Config> open();

  /// Parses vantrel.cfg text into this object. With `sourceMgr`, `text` must
  /// be a buffer of it, and errors carry the file, line and caret.
  ErrorOrSuccess parseFrom(llvm::StringRef text,
                           llvm::SourceMgr *sourceMgr = nullptr);

  /// The value of `key` (any case) from the first source that has it. The
  /// view lives until this object dies or `key` is looked up again on it.
  std::optional<llvm::StringRef> maybeGetValue(llvm::StringRef key);
  llvm::StringRef getValue(llvm::StringRef key);
  llvm::StringRef getValueOr(llvm::StringRef key, llvm::StringRef fallback);

  /// The value of `key`; when it has none, `relativePath` under the package
  /// root of the key's section ("<section>.package_root"), or, without a
  /// root, under the installation prefix of the running program.
  llvm::StringRef getPath(llvm::StringRef key, llvm::StringRef relativePath);

  /// "0", "false", "no" / "1", "true", "yes" in any case; anything else,
  /// including an absent or empty value, gives `defaultValue`.
  bool getValueAsBool(llvm::StringRef key, bool defaultValue);

  /// Appends the comma-separated items of `key`, empty items dropped.
  void getValueAsList(llvm::StringRef key,
                      llvm::SmallVectorImpl<std::string> &items);
  bool isValueInList(llvm::StringRef key, llvm::StringRef item);

  /// Sets `key` in this object only, below the overrides and the environment.
  void setValue(llvm::StringRef key, llvm::StringRef value);
  const llvm::StringMap<std::string> &getAllValues() const { return kv; }

  /// Process overrides: they win over every other source, in every copy of
  /// the support code loaded in the process.
  static void setGlobalValue(llvm::StringRef key, llvm::StringRef value);
  static void unsetGlobalValue(llvm::StringRef key);
  static std::optional<std::string> getGlobalValueIfSet(llvm::StringRef key);

  /// Turns VANTREL_DEBUG into "qel-debug." overrides. Run only by `open`.
  static void parseVantrelDebugEnv();

  static ErrorOr<std::string> getVantrelDataFolderPath(bool create);
  /// "cache_dir" when set (it must be absolute), else the best cache folder.
  ErrorOr<std::string> getVantrelCacheFolderPath(bool create);
  /// The vantrel.cfg found on the search path, else where it would go.
  static ErrorOr<std::string> getConfigFilePath(bool create);

  llvm::StringMap<std::string> kv;
};

namespace Detail {
/// The file load that `open` runs once: the parsed file, or an empty map when
/// there is none, or the error that reading or parsing it gave.
ErrorOr<llvm::StringMap<std::string>> loadConfigFile();

/// The overrides that a VANTREL_DEBUG value asks for, in order; unknown items
/// are reported on `diagnostics` and skipped.
llvm::SmallVector<std::pair<std::string, std::string>>
parseVantrelDebug(llvm::StringRef value, llvm::raw_ostream &diagnostics);

/// The installation prefix of a program at `executablePath`: the folder above
/// its "bin" folder; empty when it does not live in one.
std::string getInstallationPrefixOf(llvm::StringRef executablePath);
} // namespace Detail

} // namespace Q

#endif // SUPPORT_CONFIG_H
