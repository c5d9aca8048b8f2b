//===- GPUCompiler.cpp - GPU kernels of cells -----------------------------===//
//
// The standalone compiler does the GPU work: a generated file that holds the
// session's source and two C exports asking for the kernel's object and name
// is built into a shared library, which is loaded, asked, and closed again.
// The cache key covers every input the build reads (the compiler file and the
// sources under the import paths) and the generated text.
//
//===----------------------------------------------------------------------===//

#include "BROX/Session/GPUCompiler.h"

#include "Support/FileUtils.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/SHA256.h"
#include "llvm/Support/raw_ostream.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <system_error>

using namespace kelvo;
namespace fs = std::filesystem;

namespace {

constexpr llvm::StringLiteral kToolchainTag = "kelvo-gpu-toolchain-v1";
constexpr llvm::StringLiteral kArtifactTag = "kelvo-gpu-artifact-v1";

/// Length-prefixed, so that no two sequences of fields hash alike.
void hashField(llvm::SHA256 &hash, llvm::StringRef bytes) {
  hash.update(llvm::utostr(bytes.size()));
  hash.update(":");
  hash.update(bytes);
}

std::string hexDigest(llvm::SHA256 &hash) {
  return llvm::toHex(hash.final(), /*LowerCase=*/true);
}

std::error_code readWholeFile(llvm::StringRef path, std::string &contents) {
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!buffer)
    return buffer.getError();
  contents = (*buffer)->getBuffer().str();
  return {};
}

/// More than any kernel's object and its diagnostics take.
constexpr uint64_t kMaxReadFileSize = uint64_t(256) << 20;

/// The whole file, or nothing when it cannot be read. A cache entry may be
/// anything: a pipe is not waited on, nor a device read without end.
std::string readFile(llvm::StringRef path) {
  Q::ErrorOr<std::string> contents = Q::readRegularFile(path, kMaxReadFileSize);
  return contents ? contents.takeValue() : std::string();
}

Q::ErrorOrSuccess hashFile(llvm::SHA256 &hash, llvm::StringRef name,
                           llvm::StringRef path) {
  std::string contents;
  if (std::error_code error = readWholeFile(path, contents))
    return Q::Error("could not fingerprint GPU compiler input '" + path +
                    "': " + error.message());
  hashField(hash, name);
  hashField(hash, contents);
  return Q::SuccessType();
}

bool hasSourceExtension(const fs::path &path) {
  // std::filesystem's rule: a name that starts with its only dot has no
  // extension, so ".zarn" is not a source file.
  fs::path extension = path.extension();
  return extension == ".zarn" || extension == ".zarnc" ||
         extension == ".zarnpkg";
}

/// Collects the source files below `folder`. Folders below the top that the
/// permissions keep closed are skipped; links to folders are not followed.
std::error_code collectSources(const fs::path &folder, bool isTop,
                               std::vector<fs::path> &found) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error)
    return !isTop && error == std::errc::permission_denied ? std::error_code()
                                                           : error;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error)
      return error;
    const fs::directory_entry &entry = *it;
    std::error_code statusError;
    if (entry.is_directory(statusError) && !entry.is_symlink(statusError)) {
      if (std::error_code nested =
              collectSources(entry.path(), /*isTop=*/false, found))
        return nested;
      continue;
    }
    // A dangling link is no regular file and is left out like any other.
    if (entry.is_regular_file(statusError) && hasSourceExtension(entry.path()))
      found.push_back(entry.path());
  }
  return error;
}

Q::ErrorOrSuccess hashImportFolder(llvm::SHA256 &hash, llvm::StringRef text) {
  fs::path folder(text.str());
  std::vector<fs::path> sources;
  if (std::error_code error = collectSources(folder, /*isTop=*/true, sources))
    return Q::Error("could not fingerprint GPU import path '" + text +
                    "': " + error.message());
  // fs::path orders component by component, each compared bytewise.
  llvm::sort(sources);
  for (const fs::path &source : sources) {
    std::string name = source.lexically_relative(folder).generic_string();
    if (Q::ErrorOrSuccess hashed = hashFile(hash, name, source.string());
        !hashed)
      return hashed;
  }
  return Q::SuccessType();
}

bool isIdentifier(llvm::StringRef name) {
  if (name.empty() || !(llvm::isAlpha(name.front()) || name.front() == '_'))
    return false;
  return llvm::all_of(name.drop_front(),
                      [](char c) { return llvm::isAlnum(c) || c == '_'; });
}

bool isAcceleratorName(llvm::StringRef name) {
  return !name.empty() && llvm::all_of(name, [](char c) {
    return llvm::isAlnum(c) || c == '-' || c == '.' || c == '_';
  });
}

Q::ErrorOr<std::string> resolveCompiler(const std::string &configured) {
  if (!configured.empty())
    return configured;
  if (const char *fromEnvironment = std::getenv("KELVO_ZARN_COMPILER"))
    return std::string(fromEnvironment);
  llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName("zarn");
  if (!found)
    return Q::Error("could not find the official 'zarn' compiler on PATH");
  return *found;
}

/// Path joining with '/': one separator between parts, none doubled.
std::string joinPath(llvm::StringRef base,
                     std::initializer_list<llvm::StringRef> parts) {
  llvm::SmallString<256> path(base);
  for (llvm::StringRef part : parts)
    llvm::sys::path::append(path, llvm::sys::path::Style::posix, part);
  return std::string(path);
}

/// An environment variable that may hold a folder: set, non-empty and
/// absolute. Anything else would put the cache below the working folder.
std::optional<llvm::StringRef> getFolderVariable(const char *name) {
  const char *value = std::getenv(name);
  if (!value || !llvm::sys::path::is_absolute(value))
    return std::nullopt;
  return llvm::StringRef(value);
}

std::string getDefaultCacheDirectory() {
  if (const char *explicitFolder = std::getenv("KELVO_GPU_CACHE_DIR"))
    return explicitFolder;
  if (std::optional<llvm::StringRef> xdg = getFolderVariable("XDG_CACHE_HOME"))
    return joinPath(*xdg, {"kelvo", "gpu"});
  if (std::optional<llvm::StringRef> home = getFolderVariable("HOME"))
    return joinPath(*home, {".cache", "kelvo", "gpu"});
  return {};
}

/// Stores the entry under its final name only once it is whole, so that
/// readers in other processes never see a partial file. Failures are silent:
/// the cache is an optimisation.
void writeCacheEntry(llvm::StringRef cachePath, const GPUArtifact &artifact) {
  llvm::StringRef folder = llvm::sys::path::parent_path(cachePath);
  if (llvm::sys::fs::create_directories(folder, /*IgnoreExisting=*/true,
                                        llvm::sys::fs::perms(0770)))
    return;
  int fd = -1;
  llvm::SmallString<256> temporary;
  if (llvm::sys::fs::createUniqueFile(joinPath(folder, {".kelvo-gpu-%%%%%%"}),
                                      fd, temporary, llvm::sys::fs::OF_None,
                                      0666))
    return;
  bool failed;
  {
    llvm::raw_fd_ostream out(fd, /*shouldClose=*/true);
    out << detail::encodeGPUCacheEntry(artifact);
    out.close();
    failed = out.has_error();
    out.clear_error();
  }
  if (failed || llvm::sys::fs::rename(temporary, cachePath))
    llvm::sys::fs::remove(temporary);
}

/// Runs the child; the detail of a failure is its launch error (if any) and
/// its output.
Q::ErrorOrSuccess runCompiler(llvm::ArrayRef<std::string> command,
                              llvm::StringRef diagnosticsPath) {
  llvm::SmallVector<llvm::StringRef> args(command.begin(), command.end());
  std::optional<llvm::StringRef> redirects[3] = {std::nullopt, diagnosticsPath,
                                                 diagnosticsPath};
  std::string launchError;
  int status = llvm::sys::ExecuteAndWait(
      command.front(), args, /*Env=*/std::nullopt, redirects,
      /*SecondsToWait=*/0, /*MemoryLimit=*/0, &launchError);
  if (status == 0)
    return Q::SuccessType();
  std::string detail = readFile(diagnosticsPath);
  if (!launchError.empty())
    detail = launchError + (detail.empty() ? "" : "\n") + detail;
  if (detail.empty())
    return Q::Error("official Zarn GPU compilation failed");
  return Q::Error("official Zarn GPU compilation failed:\n" + detail);
}

using ArtifactExport = const char *(*)(size_t *);

Q::ErrorOr<GPUArtifact> loadArtifact(llvm::StringRef libraryPath) {
  std::string path = libraryPath.str();
  void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *reason = ::dlerror();
    return Q::Error(llvm::Twine("could not load official Zarn GPU artifact: ") +
                    (reason ? reason : "unknown error"));
  }
  auto data = reinterpret_cast<ArtifactExport>(
      ::dlsym(library, "__kelvo_gpu_artifact_data"));
  auto name = reinterpret_cast<ArtifactExport>(
      ::dlsym(library, "__kelvo_gpu_artifact_name"));
  if (!data || !name) {
    ::dlclose(library);
    return Q::Error("official Zarn GPU artifact omitted its metadata exports");
  }
  GPUArtifact artifact;
  size_t objectSize = 0;
  const char *object = data(&objectSize);
  size_t nameSize = 0;
  const char *functionName = name(&nameSize);
  artifact.functionName.assign(functionName, nameSize);
  artifact.objectData.assign(object, objectSize);
  // The bytes belong to the library: copy them before it goes.
  ::dlclose(library);
  return artifact;
}

} // namespace

std::optional<GPUArtifact> detail::parseGPUCacheEntry(llvm::StringRef bytes) {
  constexpr size_t header = kGPUCacheMagic.size() + sizeof(uint64_t);
  if (bytes.size() < header || !bytes.starts_with(kGPUCacheMagic))
    return std::nullopt;
  uint64_t nameSize =
      llvm::support::endian::read64le(bytes.data() + kGPUCacheMagic.size());
  if (nameSize > bytes.size() - header)
    return std::nullopt;
  llvm::StringRef name = bytes.substr(header, nameSize);
  llvm::StringRef object = bytes.drop_front(header + nameSize);
  // A name without an object is what a truncated write leaves behind; the
  // empty artifact stays valid.
  if (!name.empty() && object.empty())
    return std::nullopt;
  return GPUArtifact{name.str(), object.str()};
}

std::string detail::encodeGPUCacheEntry(const GPUArtifact &artifact) {
  std::string bytes(kGPUCacheMagic);
  char size[sizeof(uint64_t)];
  llvm::support::endian::write64le(size, artifact.functionName.size());
  bytes.append(size, sizeof(size));
  bytes += artifact.functionName;
  bytes += artifact.objectData;
  return bytes;
}

std::string detail::makeGPUArtifactSource(llvm::StringRef source,
                                          llvm::StringRef functionName,
                                          llvm::StringRef accelerator) {
  std::string text = source.str();
  if (!source.empty() && !source.ends_with("\n"))
    text += '\n';
  llvm::raw_string_ostream os(text);
  // The two exports differ only in their names and in what they report.
  auto writeExport = [&](llvm::StringRef exportName, llvm::StringRef field) {
    os << "@export(\"" << exportName << "\")\n"
       << "def " << exportName << "(\n"
       << "    size: Pointer[__kelvo_gpu_size_t, MutAnyOrigin],\n"
       << ") abi(\"C\") -> Pointer[Byte, ImmutAnyOrigin]:\n"
       << "    var info = __kelvo_gpu_compile_info[" << functionName << ",\n"
       << "        target=__kelvo_gpu_target[\"" << accelerator << "\"](),\n"
       << "        emission_kind=\"object\",\n"
       << "    ]()\n"
       << "    size[] = __kelvo_gpu_size_t(info." << field
       << ".byte_length())\n"
       << "    return info." << field
       << ".as_bytes().unsafe_ptr().unsafe_origin_cast[\n"
       << "        ImmutAnyOrigin\n"
       << "    ]()\n";
  };
  os << "\n"
     << "from std.compile import compile_info as __kelvo_gpu_compile_info\n"
     << "from std.ffi import c_size_t as __kelvo_gpu_size_t\n"
     << "from std.gpu.host import get_gpu_target as __kelvo_gpu_target\n"
     << "\n";
  writeExport("__kelvo_gpu_artifact_data", "asm");
  os << "\n";
  writeExport("__kelvo_gpu_artifact_name", "function_name");
  return text;
}

std::string detail::getGPUArtifactCacheKey(llvm::StringRef fingerprint,
                                           llvm::StringRef generatedSource) {
  llvm::SHA256 hash;
  hash.update(kArtifactTag);
  hashField(hash, fingerprint);
  hashField(hash, generatedSource);
  return hexDigest(hash);
}

std::vector<std::string> detail::getGPUCompilerCommand(
    llvm::StringRef compilerPath, llvm::StringRef homeDirectory,
    llvm::ArrayRef<std::string> importPaths, llvm::StringRef sourcePath,
    llvm::StringRef outputPath) {
  // The child finds its imports through -I alone, and its crashes are ours
  // to report.
  std::vector<std::string> command = {"/usr/bin/env", "-u",
                                      "VANTREL_ZARN_QEL_IMPORT_PATH",
                                      "VANTREL_CRASH_REPORTING_ENABLED=0"};
  if (!homeDirectory.empty())
    command.push_back(("VANTREL_HOME=" + homeDirectory).str());
  command.push_back(compilerPath.str());
  command.push_back("build");
  command.push_back("--emit=shared-lib");
  for (const std::string &importPath : importPaths) {
    command.push_back("-I");
    command.push_back(importPath);
  }
  command.push_back(sourcePath.str());
  command.push_back("-o");
  command.push_back(outputPath.str());
  return command;
}

OfficialGPUCompiler::OfficialGPUCompiler(std::string compilerPath,
                                         std::string homeDirectory,
                                         std::vector<std::string> importPaths,
                                         std::string targetAccelerator,
                                         std::string cacheDirectory)
    : compilerPath(std::move(compilerPath)),
      homeDirectory(std::move(homeDirectory)),
      importPaths(std::move(importPaths)),
      targetAccelerator(std::move(targetAccelerator)),
      cacheDirectory(std::move(cacheDirectory)) {
  if (this->homeDirectory.empty())
    if (const char *home = std::getenv("KELVO_VANTREL_HOME"))
      this->homeDirectory = home;
  if (this->cacheDirectory.empty())
    this->cacheDirectory = getDefaultCacheDirectory();
}

Q::ErrorOr<std::string>
OfficialGPUCompiler::getToolchainFingerprint(llvm::StringRef compiler) const {
  llvm::SHA256 hash;
  hash.update(kToolchainTag);
  if (Q::ErrorOrSuccess hashed = hashFile(hash, "compiler", compiler); !hashed)
    return hashed.takeError();
  for (auto [index, importPath] : llvm::enumerate(importPaths)) {
    hashField(hash, llvm::utostr(index));
    hashField(hash, importPath);
    std::error_code error;
    fs::file_status status = fs::status(importPath, error);
    if (error || !fs::exists(status))
      continue;
    Q::ErrorOrSuccess hashed =
        fs::is_regular_file(status)
            ? hashFile(hash, llvm::sys::path::filename(importPath), importPath)
            : hashImportFolder(hash, importPath);
    if (!hashed)
      return hashed.takeError();
  }
  return hexDigest(hash);
}

Q::ErrorOr<GPUArtifact>
OfficialGPUCompiler::compile(llvm::StringRef source,
                             llvm::StringRef functionName) const {
  if (!isIdentifier(functionName))
    return Q::Error("GPU compilation currently requires a top-level, "
                    "non-parameterized function with an ordinary identifier; "
                    "received '" +
                    functionName + "' (" + llvm::utostr(functionName.size()) +
                    " bytes)");
  if (!isAcceleratorName(targetAccelerator))
    return Q::Error(
        "GPU compilation requires SessionOptions.targetAccelerator");
  Q::ErrorOr<std::string> compiler = resolveCompiler(compilerPath);
  if (!compiler)
    return compiler.takeError();
  std::string generated =
      detail::makeGPUArtifactSource(source, functionName, targetAccelerator);

  // A fingerprint that fails only costs the cache.
  std::string cachePath;
  std::string fingerprint;
  if (!cacheDirectory.empty()) {
    if (Q::ErrorOr<std::string> computed = getToolchainFingerprint(*compiler)) {
      fingerprint = computed.takeValue();
      std::string name =
          detail::getGPUArtifactCacheKey(fingerprint, generated) + ".artifact";
      cachePath = joinPath(cacheDirectory, {name});
      if (std::optional<GPUArtifact> hit =
              detail::parseGPUCacheEntry(readFile(cachePath)))
        return std::move(*hit);
    }
  }

  Q::ErrorOr<Q::TempDir> work = Q::TempDir::create("kelvo-gpu.%%%%%%");
  if (!work)
    return work.takeError();
  std::string folder = work->getPath().string();
  std::string sourcePath = joinPath(folder, {"artifact.zarn"});
  std::string libraryPath = joinPath(folder, {"libartifact.so"});
  {
    std::error_code error;
    llvm::raw_fd_ostream out(sourcePath, error);
    if (error)
      return Q::Error("could not create temporary GPU compilation source");
    out << generated;
    out.close();
    if (out.has_error()) {
      std::string reason = out.error().message();
      out.clear_error();
      return Q::Error("could not write temporary GPU compilation source: " +
                      reason);
    }
  }
  std::vector<std::string> command = detail::getGPUCompilerCommand(
      *compiler, homeDirectory, importPaths, sourcePath, libraryPath);
  if (Q::ErrorOrSuccess built =
          runCompiler(command, joinPath(folder, {"diagnostics.txt"}));
      !built)
    return built.takeError();
  Q::ErrorOr<GPUArtifact> artifact = loadArtifact(libraryPath);
  if (!artifact)
    return artifact;

  // The inputs may have changed while the child read them; store only what
  // was built from the inputs the key names.
  if (!cachePath.empty()) {
    Q::ErrorOr<std::string> after = getToolchainFingerprint(*compiler);
    if (after && *after == fingerprint)
      writeCacheEntry(cachePath, *artifact);
  }
  return artifact;
}
