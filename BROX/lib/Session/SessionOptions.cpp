//===- SessionOptions.cpp - Session options off the command line ----------===//

#include "BROX/Session/SessionOptions.h"

#include "llvm/ADT/StringSwitch.h"

#include <utility>

using namespace kelvo;

SessionOptions::SessionOptions(SessionOptions &&other) noexcept
    : importPaths(std::exchange(other.importPaths, {})),
      targetAccelerator(std::exchange(other.targetAccelerator, {})),
      gpuRuntimeLibrary(std::exchange(other.gpuRuntimeLibrary, {})),
      gpuCacheDirectory(std::exchange(other.gpuCacheDirectory, {})),
      zarnCompiler(std::exchange(other.zarnCompiler, {})),
      vantrelHome(std::exchange(other.vantrelHome, {})),
      outputCallback(std::exchange(other.outputCallback, nullptr)),
      displayCallback(std::exchange(other.displayCallback, nullptr)),
      singleInput(std::exchange(other.singleInput, false)) {}

SessionOptions &SessionOptions::operator=(SessionOptions &&other) noexcept {
  if (this == &other)
    return *this;
  importPaths = std::exchange(other.importPaths, {});
  targetAccelerator = std::exchange(other.targetAccelerator, {});
  gpuRuntimeLibrary = std::exchange(other.gpuRuntimeLibrary, {});
  gpuCacheDirectory = std::exchange(other.gpuCacheDirectory, {});
  zarnCompiler = std::exchange(other.zarnCompiler, {});
  vantrelHome = std::exchange(other.vantrelHome, {});
  outputCallback = std::exchange(other.outputCallback, nullptr);
  displayCallback = std::exchange(other.displayCallback, nullptr);
  singleInput = std::exchange(other.singleInput, false);
  return *this;
}

/// The field a session option sets, or null for any other argument. Only the
/// exact option text counts: "--option=value" is somebody else's argument.
static std::string *fieldFor(llvm::StringRef argument,
                             SessionOptions &options) {
  return llvm::StringSwitch<std::string *>(argument)
      .Case("--target-accelerator", &options.targetAccelerator)
      .Case("--gpu-runtime-library", &options.gpuRuntimeLibrary)
      .Case("--gpu-cache-directory", &options.gpuCacheDirectory)
      .Case("--zarn-compiler", &options.zarnCompiler)
      .Case("--vantrel-home", &options.vantrelHome)
      .Default(nullptr);
}

std::optional<std::string>
kelvo::extractSessionOptions(int &argc, char **argv, SessionOptions &options) {
  // Every argument is examined, code after -e and file names included; an
  // option's value is taken as it is, even when it looks like an option.
  // The first walk only checks, so that a failure leaves the vector and the
  // options exactly as they were.
  SessionOptions probe;
  for (int read = 1; read < argc;) {
    if (!fieldFor(argv[read], probe)) {
      ++read;
      continue;
    }
    if (read + 1 >= argc)
      return "missing value after " + std::string(argv[read]);
    read += 2;
  }

  int write = 1;
  for (int read = 1; read < argc;) {
    if (std::string *field = fieldFor(argv[read], options)) {
      *field = argv[read + 1];
      read += 2;
      continue;
    }
    argv[write++] = argv[read++];
  }
  // Keep the vector null-terminated for readers that walk it to the end.
  if (write < argc)
    argv[write] = nullptr;
  argc = write;
  return std::nullopt;
}
