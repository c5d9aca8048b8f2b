//===- GPUCompiler.h - GPU kernels of cells ---------------------*- C++ -*-===//
//
// Builds the GPU kernel a running cell asks for through the standalone
// compiler, and caches the result on disk.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SESSION_GPUCOMPILER_H
#define BROX_SESSION_GPUCOMPILER_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

/// One compiled kernel: the kernel function's name as the built library
/// reports it, and the GPU object.
struct GPUArtifact {
  std::string functionName;
  std::string objectData;
};

/// What a running cell's `kelvo_compile_gpu` calls: the kernel function's
/// name in, the artifact or the error out.
using GPUCompileCallback =
    std::function<Q::ErrorOr<GPUArtifact>(llvm::StringRef functionName)>;

/// Compiles one function of the session's source for the target accelerator
/// by running the standalone `zarn` compiler on a generated file, and keeps
/// the artifacts in a cache keyed by the toolchain and the generated text.
/// Nothing changes after construction, so concurrent calls are safe.
class OfficialGPUCompiler {
public:
  /// Empty arguments take their defaults from the environment: the home
  /// from `KELVO_VANTREL_HOME`, the cache folder from `KELVO_GPU_CACHE_DIR`
  /// (set but empty: no cache), else `$XDG_CACHE_HOME/kelvo/gpu`, else
  /// `$HOME/.cache/kelvo/gpu`. An empty or relative `XDG_CACHE_HOME` or
  /// `HOME` counts as unset, so the cache never lands below the working
  /// folder by accident.
  OfficialGPUCompiler(std::string compilerPath, std::string homeDirectory,
                      std::vector<std::string> importPaths,
                      std::string targetAccelerator,
                      std::string cacheDirectory);

  /// The SHA-256 of the compiler file and of every Zarn source, compiled
  /// package and package file under the import paths, as 64 lower-case
  /// hexadecimal digits.
  Q::ErrorOr<std::string>
  getToolchainFingerprint(llvm::StringRef compilerPath) const;

  /// Builds `functionName` of `source`; blocks until the child has finished.
  Q::ErrorOr<GPUArtifact> compile(llvm::StringRef source,
                                  llvm::StringRef functionName) const;

  const std::string &getCompilerPath() const { return compilerPath; }
  const std::string &getHomeDirectory() const { return homeDirectory; }
  const std::vector<std::string> &getImportPaths() const { return importPaths; }
  const std::string &getTargetAccelerator() const { return targetAccelerator; }
  const std::string &getCacheDirectory() const { return cacheDirectory; }

private:
  std::string compilerPath;
  std::string homeDirectory;
  std::vector<std::string> importPaths;
  std::string targetAccelerator;
  std::string cacheDirectory;
};

namespace detail {

/// The magic that begins every cache entry file.
inline constexpr llvm::StringLiteral kGPUCacheMagic = "KELVOGPU1";

/// Reads one cache entry: the magic, the name's length as 8 bytes
/// little-endian, the name, then the object up to the end. None when the
/// bytes are not an entry, or name an artifact without an object.
std::optional<GPUArtifact> parseGPUCacheEntry(llvm::StringRef bytes);

/// The bytes of the cache entry that holds `artifact`.
std::string encodeGPUCacheEntry(const GPUArtifact &artifact);

/// The file handed to the standalone compiler: the session's source, then
/// the two exports that report the compiled kernel and its name.
std::string makeGPUArtifactSource(llvm::StringRef source,
                                  llvm::StringRef functionName,
                                  llvm::StringRef accelerator);

/// The cache key of a generated source under a toolchain fingerprint, as 64
/// lower-case hexadecimal digits.
std::string getGPUArtifactCacheKey(llvm::StringRef fingerprint,
                                   llvm::StringRef generatedSource);

/// The argument vector of the child that builds `sourcePath` into
/// `outputPath`, argument 0 ("/usr/bin/env") included.
std::vector<std::string>
getGPUCompilerCommand(llvm::StringRef compilerPath,
                      llvm::StringRef homeDirectory,
                      llvm::ArrayRef<std::string> importPaths,
                      llvm::StringRef sourcePath, llvm::StringRef outputPath);

} // namespace detail

} // namespace kelvo

#endif // BROX_SESSION_GPUCOMPILER_H
