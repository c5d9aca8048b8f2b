//===- BenchFiles.h - Files of the benchmarks' workspaces -------*- C++ -*-===//
//
// The benchmarks that run programs from the installed test prefix set up a
// folder of inputs first; these make the folder, name, write and read its
// files, find the tools and run the programs.
//
//===----------------------------------------------------------------------===//

#ifndef BENCH_BENCHFILES_H
#define BENCH_BENCHFILES_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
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
/// with its home in `folder` and its caches in `cache` (`folder`/cache
/// unless given). The folder kelvo keeps its caches in is made there at
/// once: kelvo takes a shared folder elsewhere on its search path when its
/// own does not exist, and a benchmark must not time what another run left
/// there. A shared folder moved elsewhere (as the tests move it) stays
/// moved.
inline std::vector<std::string> kelvoEnvironment(const std::string &folder,
                                                 const std::string &prefix,
                                                 std::string cache = "") {
  if (cache.empty())
    cache = join(folder, "cache");
  llvm::sys::fs::create_directories(join(cache, "vantrel"));
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin",
      "HOME=" + folder,
      "XDG_CACHE_HOME=" + cache,
      "KELVO_COMPILER_STDLIB_PATH=" + prefix + "/lib/zarn/std",
      "VANTREL_ZARN_QEL_COMPILERRT_PATH=" + prefix + "/lib/libtoskrt.so",
  };
  if (const char *shared = std::getenv("VANTREL_SHARED_FOLDER"))
    environment.push_back(std::string("VANTREL_SHARED_FOLDER=") + shared);
  return environment;
}

/// The whole of the file at `path`, or nothing when it cannot be read.
inline std::optional<std::string> readFile(const std::string &path) {
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(path);
  if (!buffer)
    return std::nullopt;
  return (*buffer)->getBuffer().str();
}

/// Runs `program` with `arguments` in `environment` (the parent's when
/// empty), its standard input empty and its standard output written to
/// `output`, written anew (dropped when that is empty); its standard error goes
/// there too when `errorsToOutput`, else where the parent's goes. Its exit
/// code.
inline int runProgram(const std::string &program,
                      llvm::ArrayRef<std::string> arguments,
                      llvm::ArrayRef<std::string> environment = {},
                      llvm::StringRef output = "",
                      bool errorsToOutput = false) {
  llvm::SmallVector<llvm::StringRef> args{program};
  args.append(arguments.begin(), arguments.end());
  llvm::SmallVector<llvm::StringRef> env(environment.begin(),
                                         environment.end());
  // The redirection writes over a file without truncating it: an earlier,
  // longer output would show through.
  if (!output.empty())
    llvm::sys::fs::remove(output);
  std::optional<llvm::StringRef> errors;
  if (errorsToOutput)
    errors = output;
  std::optional<llvm::StringRef> redirects[] = {llvm::StringRef(""), output,
                                                errors};
  return llvm::sys::ExecuteAndWait(
      program, args,
      environment.empty() ? std::nullopt
                          : std::optional<llvm::ArrayRef<llvm::StringRef>>(env),
      redirects);
}

/// A benchmark's new folder of files and the `kelvo` it runs.
struct PrefixWorkspace {
  std::string folder;
  std::string kelvo;
};

/// A new folder named after `name` and the `kelvo` of the installed test
/// prefix `prefix`; nothing, with the reason on the standard error, when
/// either cannot be had.
inline std::optional<PrefixWorkspace>
makePrefixWorkspace(llvm::StringRef name, llvm::StringRef prefix) {
  llvm::SmallString<128> folder;
  if (std::error_code error =
          llvm::sys::fs::createUniqueDirectory(name, folder)) {
    std::fprintf(stderr, "no folder for %s: %s\n", name.str().c_str(),
                 error.message().c_str());
    return std::nullopt;
  }
  PrefixWorkspace workspace{std::string(folder), join(prefix, "bin/kelvo")};
  if (!llvm::sys::fs::can_execute(workspace.kelvo)) {
    std::fprintf(stderr, "no %s: run `ninja -C build kelvo-test-prefix`\n",
                 workspace.kelvo.c_str());
    return std::nullopt;
  }
  return workspace;
}

/// The path of the program `name` on the PATH; nothing, saying so on the
/// standard error, when there is none.
inline std::optional<std::string> findTool(llvm::StringRef name) {
  if (llvm::ErrorOr<std::string> path = llvm::sys::findProgramByName(name))
    return *path;
  std::fprintf(stderr, "no %s on the PATH\n", name.str().c_str());
  return std::nullopt;
}

} // namespace bench

#endif // BENCH_BENCHFILES_H
