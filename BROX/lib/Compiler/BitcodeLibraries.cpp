//===- BitcodeLibraries.cpp - Linking declared bitcode libraries ----------===//

#include "BROX/Compiler/BitcodeLibraries.h"

#include "BROX/ToolCommon/BitcodeLibraryFile.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/IRReader/IRReader.h"
#include "llvm/Linker/Linker.h"
#include "llvm/Support/Errno.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Transforms/IPO/Internalize.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Q;
using namespace Q::BROX;

/// Whether `module` declares a function that a library could define.
static bool needsDefinitions(const llvm::Module &module) {
  for (const llvm::Function &function : module)
    if (function.isDeclaration() && !function.getName().starts_with("llvm.") &&
        (function.hasExternalLinkage() || function.hasHiddenVisibility()))
      return true;
  return false;
}

/// The library file at `path`, or why it cannot be had. Opened without
/// waiting and judged by its descriptor: a pipe would wait for a writer and a
/// device or a huge file would be read without end.
static ErrorOr<std::unique_ptr<llvm::Module>>
loadLibraryFile(llvm::StringRef path, llvm::LLVMContext &context) {
  auto notAFile = [&] {
    return Error("Bitcode file path: " + path +
                 " does not exist or is not a file.");
  };
  auto failed = [&](const llvm::Twine &reason) {
    return Error("Failed loading bitcode file from " + path +
                 ", error: " + reason);
  };
  llvm::SmallString<256> name(path);
  int fd = llvm::sys::RetryAfterSignal(-1, ::open, name.c_str(),
                                       O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::error_code error(errno, std::generic_category());
    // A file that is there but cannot be opened (no permission) says why.
    bool regular = false;
    if (!llvm::sys::fs::is_regular_file(path, regular) && regular)
      return failed("Could not open input file: " + error.message());
    return notAFile();
  }
  auto closeFile = llvm::scope_exit([&] { ::close(fd); });
  struct stat status;
  if (::fstat(fd, &status) != 0)
    return failed(std::error_code(errno, std::generic_category()).message());
  if (!S_ISREG(status.st_mode))
    return notAFile();
  uint64_t size = uint64_t(status.st_size);
  if (size > kMaxBitcodeLibrarySize)
    return failed(describeOversizedBitcodeLibrary(size));
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getOpenFile(fd, path, size);
  if (!buffer)
    return failed(buffer.getError().message());
  llvm::SMDiagnostic diagnostic;
  std::unique_ptr<llvm::Module> module =
      llvm::getLazyIRModule(std::move(*buffer), diagnostic, context,
                            /*ShouldLazyLoadMetadata=*/false);
  if (!module)
    return failed(diagnostic.getMessage());
  return module;
}

/// The library module, or why it cannot be had.
static ErrorOr<std::unique_ptr<llvm::Module>>
loadLibrary(mlir::Attribute library, llvm::LLVMContext &context) {
  if (auto path = llvm::dyn_cast<mlir::StringAttr>(library))
    return loadLibraryFile(path.getValue(), context);
  auto resource = llvm::cast<mlir::DenseResourceElementsAttr>(library);
  mlir::AsmResourceBlob *blob = resource.getRawHandle().getBlob();
  if (!blob)
    return Error("Failed to get bitcode blob from resource attribute");
  llvm::ArrayRef<char> bytes = blob->getData();
  llvm::Expected<std::unique_ptr<llvm::Module>> module =
      llvm::getLazyBitcodeModule(
          llvm::MemoryBufferRef(llvm::StringRef(bytes.data(), bytes.size()),
                                "package_bitcode"),
          context, /*ShouldLazyLoadMetadata=*/false, /*IsImporting=*/false);
  if (!module)
    return Error("Failed to parse bitcode from package: " +
                 llvm::toString(module.takeError()));
  return std::move(*module);
}

/// The start of the message for a library whose bodies cannot be read.
static std::string damagedLibraryMessage(mlir::Attribute library) {
  if (auto path = llvm::dyn_cast<mlir::StringAttr>(library))
    return ("Failed loading bitcode file from " + path.getValue() + ", error: ")
        .str();
  return "Failed to parse bitcode from package: ";
}

ErrorOrSuccess
Q::BROX::linkBitcodeLibraries(mlir::Location location, llvm::Module &module,
                              const CompilationOptions &options,
                              llvm::MutableArrayRef<BitcodeLibrary> libraries,
                              const TargetBackend &backend) {
  if (ErrorOrSuccess runtime =
          backend.linkRuntimeLibraries(location, module, options);
      !runtime)
    return runtime;
  if (libraries.empty())
    return SuccessType();
  bool onlyNeeded = backend.onlyLinkExternFunctionsInBitcodeLibs(options);
  if (onlyNeeded && !needsDefinitions(module))
    return SuccessType();

  llvm::Linker linker(module);
  unsigned flags =
      onlyNeeded ? llvm::Linker::LinkOnlyNeeded : llvm::Linker::None;
  for (BitcodeLibrary &entry : libraries) {
    if (!llvm::isa<mlir::StringAttr, mlir::DenseResourceElementsAttr>(
            entry.library))
      continue;
    ErrorOr<std::unique_ptr<llvm::Module>> library =
        loadLibrary(entry.library, module.getContext());
    if (!library)
      return library.takeError();
    // A library for another target is left out, and does not count as used.
    if ((*library)->getTargetTriple() != module.getTargetTriple())
      continue;
    // LLVM's IR mover treats a body that fails to load as fatal, so damage
    // is found here, where it can be reported.
    if (llvm::Error damaged = (*library)->materializeAll())
      return Error(damagedLibraryMessage(entry.library) +
                   llvm::toString(std::move(damaged)));
    // The bitcode reader accepts modules that break the IR's rules, and the
    // IR mover assumes them: a broken library is refused before it moves.
    std::string broken;
    llvm::raw_string_ostream reason(broken);
    if (llvm::verifyModule(**library, &reason))
      return Error(damagedLibraryMessage(entry.library) +
                   llvm::StringRef(broken).trim());
    bool failed = linker.linkInModule(
        std::move(*library), flags,
        [](llvm::Module &linked, const llvm::StringSet<> &taken) {
          llvm::internalizeModule(linked, [&](const llvm::GlobalValue &value) {
            return !value.hasName() || !taken.contains(value.getName());
          });
        });
    if (failed)
      return Error("Unrecoverable failure during bitcode linking.");
    entry.used.store(true, std::memory_order_relaxed);
  }
  return SuccessType();
}
