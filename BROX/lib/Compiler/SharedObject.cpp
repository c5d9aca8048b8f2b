//===- SharedObject.cpp - Objects linked into shared libraries ------------===//

#include "BROX/Compiler/SharedObject.h"

#include "BROX/Compiler/SaveAsmOutput.h"
#include "Support/FileUtils.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/TargetParser/Triple.h"

#include <optional>

using namespace Q;
using namespace Q::BROX;

// Links an in-memory object into a shared library: the object goes to a temporary file, the linker
// at `lldPath` runs as a child process, and its output is read back as a buffer. The target triple
// chooses between a Mach-O and a GNU-style command line. Failures come back as errors, with the
// linker's stderr attached when it could be captured.
static llvm::StringRef machOArchName(const llvm::Triple &triple) {
  switch (triple.getArch()) {
  case llvm::Triple::aarch64:
    return "arm64";
  case llvm::Triple::x86_64:
    return "x86_64";
  default:
    return "unknown";
  }
}

ErrorOr<RCRef<Buffer>>
Q::BROX::createSharedObject(RCRef<Buffer> object, CompilationOptions options,
                            std::string_view name, const std::string &lldPath,
                            const TargetBackend &backend) {
  ErrorOr<TempFile> objectFile = writeTempFile(
      llvm::Twine(llvm::StringRef(name.data(), name.size())) + "-%%%%%%%.o",
      object->getBuffer());
  if (!objectFile)
    return Error("failed to write object binary into a file");
  std::string objectPath = objectFile->getPath().string();
  // `stem` points into `objectPath`, and the library borrows its unique part: `k-1a2b3c4.o` gives
  // `k-1a2b3c4.so`.
  llvm::StringRef stem = llvm::sys::path::stem(objectPath);
  // Reserved, so that no other link can take the name while it is mapped;
  // it is unlinked once mapped.
  ErrorOr<TempFile> library = TempFile::create((stem + ".so").str());
  if (!library)
    return Error(llvm::Twine("failed to reserve a file for the shared object "
                             "binary: ") +
                 library.getError());
  std::string libraryPath = library->getPath().string();

  llvm::Triple triple(options.targetTriple);
  std::string osVersion = triple.getOSVersion().getAsString();
  // `args` holds references, not copies, so the path and version strings are named locals that
  // last until the linker has run.
  llvm::SmallVector<llvm::StringRef> args{lldPath};
  if (triple.isOSBinFormatMachO()) {
    // The triple's version serves as both minimum and SDK version; symbols left undefined are
    // looked up at load time.
    args.append({"-flavor", "darwin", "-platform_version", "macos", osVersion,
                 osVersion, "-arch", machOArchName(triple), "-undefined",
                 "dynamic_lookup", "-dylib"});
  } else {
    args.append({"-flavor", "gnu"});
    backend.appendLinkArgs(args, options);
    args.push_back("-shared");
  }
  if (!options.emissionLinkOptions.empty())
    args.push_back(options.emissionLinkOptions);
  args.append({objectPath, "-o", libraryPath});

  // The link goes ahead even without a log file: a redirect of `nullopt` leaves the child's stderr
  // as inherited.
  ErrorOr<TempFile> log = TempFile::create("linker-error-%%%%%%.log");
  std::optional<llvm::StringRef> redirects[3] = {std::nullopt, std::nullopt,
                                                 std::nullopt};
  std::string logPath;
  if (log) {
    logPath = log->getPath().string();
    redirects[2] = llvm::StringRef(logPath);
  }
  std::string executionError;
  // The two zeros mean no time limit and no memory limit.
  int result = llvm::sys::ExecuteAndWait(lldPath, args, std::nullopt, redirects,
                                         0, 0, &executionError);
  if (result != 0) {
    // Filled when the linker could not be run or crashed; ordinary link errors show up only in the
    // log.
    if (!executionError.empty())
      executionError = ": " + executionError;
    std::string message = "failed to generate " + backend.name().str() +
                          " shared object binary" + executionError;
    if (log) {
      auto text = llvm::MemoryBuffer::getFile(logPath, /*IsText=*/false,
                                              /*RequiresNullTerminator=*/true);
      if (text && !(*text)->getBuffer().empty())
        return Error(message + ":\n" + (*text)->getBuffer());
    }
    return Error(message);
  }
  ErrorOr<RCRef<Buffer>> linked = Buffer::getFile(libraryPath);
  if (!linked)
    return Error("failed to open shared object binary");
  // An empty prefix writes nothing and succeeds; otherwise a failed copy fails the call although
  // the link succeeded.
  if (!writeBytesToTempWithHash(
          options.saveTempsPrefix,
          ("." + llvm::sys::path::stem(libraryPath) + ".so").str(),
          (*linked)->getBuffer()))
    return Error("failed to write shared object binary to saveTemps");
  return linked;
}
