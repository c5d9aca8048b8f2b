//===- Runfiles.cpp - Companion files of a development build --------------===//

#include "Support/Runfiles.h"
#include "Support/ProcessUtils.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"

using namespace Q;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;

// The locations describe this project's development tree; the NVPTX compiler
// comes from an external archive and may only exist in the execution root.
static constexpr RunfileMapping kRunfileMappings[] = {
    {"crash_reporting.handler_path", "", "src/crashpad/vantrel-crash-handler",
     false, "", false},
    {"zarn-qel.driver_path", "", "src/compiler/kelvo", false, "", false},
    {"zarn-qel.lld_path", "llvm-project", "lld/lld", false, "", false},
    {"zarn-qel.lldb_path", "llvm-project", "lldb/lldb", false, "", false},
    {"zarn-qel.lsp_server_path", "", "src/lsp/zarn-lsp-server", false, "",
     false},
    {"zarn-qel.repl_entry_point", "", "src/compiler/zarn-repl-entry", false, "",
     false},
    {"zarn-qel.compilerrt_path", "", "Korvo/lib", true, "toskrt", false},
    {"zarn-qel.lldb_plugin_path", "", "src/lldb", true, "ZarnLLDBPlugin",
     false},
    {"qel.lib_path", "", "qel", true, "qel", false},
    {"nixl_plugin_dir", "nixl", "lib/plugins", false, "", false},
    {"zarn-qel.nvptx_path", "nvptx_compiler", "lib/libnvptxcompiler_static.a",
     false, "", true},
    {"zarn-qel.graph_runtime_path", "", "qel/graph", true, "qelgraph", false},
};

// Hands out a view of static storage, so the result stays valid for the whole run and callers must
// not free it.
llvm::ArrayRef<RunfileMapping> Detail::getRunfileMappings() {
  return kRunfileMappings;
}

// An unset variable and a relative path both give nullopt, so the callers never build a lookup on
// the current folder.
static std::optional<std::string> getAbsoluteEnv(const char *name) {
  std::optional<std::string> value = llvm::sys::Process::GetEnv(name);
  if (!value || !path::is_absolute(*value))
    return std::nullopt;
  return value;
}

/// Undoes the escapes of a manifest line that starts with a blank.
static std::string unescapeManifestText(llvm::StringRef text, bool isKey) {
  // One pass from left to right, without rescanning what was produced. In a key, `a\sb` becomes `a
  // b`; in a target the same text keeps its backslash, because `\s` is an escape in keys only.
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    // Stepping over the escaped character here keeps it from being read again: `\bn` gives a
    // backslash and an `n`, not a line break.
    char next = text[++i];
    if (next == 'n')
      result += '\n';
    else if (next == 'b')
      result += '\\';
    else if (next == 's' && isKey)
      result += ' ';
    else
      result.append({'\\', next});
  }
  return result;
}

// Adds to the entries already held. When a key occurs twice, the later line wins.
void Runfiles::parseManifest(llvm::StringRef text) {
  llvm::SmallVector<llvm::StringRef, 0> lines;
  text.split(lines, '\n', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (llvm::StringRef line : lines) {
    // The leading blank marks the line as escaped. It has to go before the split, which would
    // otherwise find an empty key.
    bool escaped = line.consume_front(" ");
    // Splits at the first blank only, so a target may hold blanks: `a/b /x/my file` gives `a/b`
    // and `/x/my file`. A line without a blank gives an empty target.
    auto [key, value] = line.split(' ');
    if (key.empty())
      continue;
    // An empty target passes the check below and is stored on purpose of lookup: rlocation then
    // answers "" for that key without trying the directory.
    std::string target =
        escaped ? unescapeManifestText(value, false) : value.str();
    // A relative target would be resolved against the current folder.
    if (!target.empty() && !path::is_absolute(target))
      continue;
    manifest[escaped ? unescapeManifestText(key, true) : key.str()] =
        std::move(target);
  }
}

// True means the file was read, even if no line in it was usable; the callers then count the
// runfiles as found.
bool Runfiles::loadManifest(llvm::StringRef manifestPath) {
  if (!fs::is_regular_file(manifestPath))
    return false;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(manifestPath, /*IsText=*/true);
  if (!buffer)
    return false;
  parseManifest((*buffer)->getBuffer());
  return true;
}

// Fills one object from the manifest, the directory or both, and returns null when neither is
// there. With both, rlocation asks the manifest first.
std::unique_ptr<Runfiles> Runfiles::createForTest() {
  std::optional<std::string> manifestPath =
      getAbsoluteEnv("RUNFILES_MANIFEST_FILE");
  std::optional<std::string> directory = getAbsoluteEnv("TEST_SRCDIR");
  auto runfiles = std::make_unique<Runfiles>();
  bool found = manifestPath && runfiles->loadManifest(*manifestPath);
  if (directory && fs::is_directory(*directory)) {
    runfiles->directory = std::move(*directory);
    found = true;
  }
  return found ? std::move(runfiles) : nullptr;
}

// The environment takes precedence; the places beside the executable are tried only if it gave
// neither a manifest nor a directory.
std::unique_ptr<Runfiles> Runfiles::create(llvm::StringRef executablePath) {
  auto runfiles = std::make_unique<Runfiles>();
  bool found = false;
  if (std::optional<std::string> manifestPath =
          getAbsoluteEnv("RUNFILES_MANIFEST_FILE"))
    found = runfiles->loadManifest(*manifestPath);
  if (std::optional<std::string> directory = getAbsoluteEnv("RUNFILES_DIR");
      directory && fs::is_directory(*directory)) {
    runfiles->directory = std::move(*directory);
    found = true;
  }
  // A relative executable path stops here, since the names built from it would depend on the
  // current folder.
  if (found || !path::is_absolute(executablePath))
    return found ? std::move(runfiles) : nullptr;

  std::string beside = (executablePath + ".runfiles").str();
  // For `/b/tool` this tries `/b/tool.runfiles_manifest`, then `/b/tool.runfiles/MANIFEST`; the
  // second is not read once the first has loaded.
  found = runfiles->loadManifest(beside + "_manifest") ||
          runfiles->loadManifest(beside + "/MANIFEST");
  if (fs::is_directory(beside)) {
    runfiles->directory = std::move(beside);
    found = true;
  }
  return found ? std::move(runfiles) : nullptr;
}

// Returns "" when nothing matches. A path that does come back has not been checked to exist, so
// callers test that themselves.
std::string Runfiles::rlocation(llvm::StringRef location) const {
  if (location.empty())
    return "";
  if (path::is_absolute(location))
    return location.str();
  if (!manifest.empty()) {
    // An exact entry settles the lookup, even when its target is empty.
    auto it = manifest.find(location);
    if (it != manifest.end())
      return it->second;
    // A folder listed in the manifest stands for everything below it.
    for (size_t slash = location.rfind('/'); slash != llvm::StringRef::npos;
         slash = location.rfind('/', slash)) {
      // Goes from the longest folder to the shortest: `a/b/c.txt` tries `a/b`, then `a`, and if
      // `a` stands for `/x` the result is `/x/b/c.txt`. A folder with an empty target is passed
      // over.
      auto prefix = manifest.find(location.take_front(slash));
      if (prefix != manifest.end() && !prefix->second.empty())
        return prefix->second + location.drop_front(slash).str();
    }
  }
  if (!directory.empty())
    return directory + "/" + location.str();
  return "";
}

// The address of `anchor` lies inside this binary, which is what LLVM needs on platforms that find
// the executable through a symbol.
static std::string getMainExecutablePath() {
  static int anchor;
  return fs::getMainExecutable(nullptr, &anchor);
}

// The search runs once, on the first call, and its result is kept even when it is null. Later
// changes to the environment have no effect.
const Runfiles *Q::getRunfiles() {
  static const std::unique_ptr<Runfiles> runfiles = [] {
    std::unique_ptr<Runfiles> result = Runfiles::createForTest();
    if (!result)
      result = Runfiles::create(getMainExecutablePath());
    return result;
  }();
  return runfiles.get();
}

// For `/w/x/bazel-out/k/bin/t` the result is `/w/x`. The first match counts, and "" means there is
// no execution root.
std::string Detail::getExecrootOf(llvm::StringRef executablePath) {
  if (!path::is_absolute(executablePath))
    return "";
  size_t position = executablePath.find("/bazel-out/");
  if (position == llvm::StringRef::npos)
    return "";
  // With the match at the very start the root is `/`; taking zero characters would give "", which
  // callers read as no root.
  return executablePath.take_front(position == 0 ? 1 : position).str();
}

// Ignores case and returns a pointer into the static table, or null for an unknown key.
static const RunfileMapping *findMapping(llvm::StringRef key) {
  for (const RunfileMapping &mapping : kRunfileMappings)
    if (mapping.configKey.equals_insensitive(key))
      return &mapping;
  return nullptr;
}

// Needs a non-null row. `runfiles` may be null and `execroot` empty; each then just skips its own
// step.
static std::optional<std::string> findMappedRunfile(const RunfileMapping *row,
                                                    const Runfiles *runfiles,
                                                    llvm::StringRef execroot) {
  if (runfiles) {
    // A row without a workspace belongs to `_main`, so `zarn-qel.lldb_plugin_path` starts from
    // `_main/src/lldb`, while `zarn-qel.lld_path` becomes `llvm-project/lld/lld`.
    std::string location =
        row->workspace.empty() ? "_main/" : (row->workspace + "/").str();
    location += row->path;
    // For a shared library the row's path is only the folder; the file name depends on the
    // platform.
    if (row->isSharedLibrary)
      location += "/" + PlatformLibrary::getSharedLibraryName(row->libName);
    std::string resolved = runfiles->rlocation(location);
    if (!resolved.empty() && fs::exists(resolved))
      return resolved;
  }

  // Anchored at the execution root, never at the current folder.
  if (!row->searchExecroot || row->workspace.empty() || execroot.empty())
    return std::nullopt;
  // For the NVPTX row the candidate is
  // `bazel-out/cfg/bin/external/+http_archive+nvptx_compiler/lib/libnvptxcompiler_static.a` below
  // the root.
  llvm::SmallString<256> candidate(execroot);
  path::append(candidate, "bazel-out/cfg/bin/external",
               "+http_archive+" + row->workspace, row->path);
  if (fs::exists(candidate))
    return std::string(candidate);
  return std::nullopt;
}

// Uses only the runfiles and root passed in, not the ones cached for the process, so different
// layouts can be tried in one run.
std::optional<std::string>
Detail::findConfigWithRunfiles(llvm::StringRef key, const Runfiles *runfiles,
                               llvm::StringRef execroot) {
  if (const RunfileMapping *row = findMapping(key))
    return findMappedRunfile(row, runfiles, execroot);
  return std::nullopt;
}

std::optional<std::string> Q::findConfigWithRunfiles(llvm::StringRef key) {
  // Keys outside the table must not open the runfiles.
  const RunfileMapping *row = findMapping(key);
  if (!row)
    return std::nullopt;
  // Computed once, on the first key that is in the table.
  static const std::string execroot =
      Detail::getExecrootOf(getMainExecutablePath());
  return findMappedRunfile(row, getRunfiles(), execroot);
}
