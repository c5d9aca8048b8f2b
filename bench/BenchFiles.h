//===- BenchFiles.h - Files of the benchmarks' workspaces -------*- C++ -*-===//
//
// The benchmarks that run programs from the installed test prefix set up a
// folder of inputs first; these name and write its files.
//
//===----------------------------------------------------------------------===//

#ifndef BENCH_BENCHFILES_H
#define BENCH_BENCHFILES_H

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <system_error>
#include <vector>

namespace bench {

/// `folder` with `name` appended as a path component.
inline std::string join(llvm::StringRef folder, llvm::StringRef name) {
  llvm::SmallString<256> path(folder);
  llvm::sys::path::append(path, name);
  return std::string(path);
}

/// Writes `text` to `path`, replacing it; false when the file cannot be
/// opened.
inline bool writeFile(const std::string &path, llvm::StringRef text) {
  std::error_code error;
  llvm::raw_fd_ostream os(path, error);
  if (error)
    return false;
  os << text;
  return true;
}

/// The environment of `kelvo build` run from the installed prefix `prefix`,
/// with its home and caches in `folder`.
inline std::vector<std::string> kelvoEnvironment(const std::string &folder,
                                                 const std::string &prefix) {
  return {
      "PATH=/usr/bin:/bin",
      "HOME=" + folder,
      "XDG_CACHE_HOME=" + join(folder, "cache"),
      "KELVO_COMPILER_STDLIB_PATH=" + prefix + "/lib/zarn/std",
      "VANTREL_ZARN_QEL_COMPILERRT_PATH=" + prefix + "/lib/libtoskrt.so",
  };
}

} // namespace bench

#endif // BENCH_BENCHFILES_H
