//===- SaveAsmOutput.cpp - Copies of compiler products on disk ------------===//

#include "BROX/Compiler/SaveAsmOutput.h"

#include "mlir/Support/FileUtilities.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/xxhash.h"

using namespace Q;
using namespace Q::BROX;

std::string Q::BROX::hashTextForTemp(llvm::StringRef bytes) {
  llvm::XXH128_hash_t hash = llvm::xxh3_128bits(llvm::ArrayRef(
      reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
  std::string text;
  llvm::raw_string_ostream os(text);
  // Fixed width, so that two contents never share a name by a lost zero.
  os << llvm::format_hex_no_prefix(hash.high64, 16)
     << llvm::format_hex_no_prefix(hash.low64, 16);
  return text;
}

/// Writes `bytes` to `path` and keeps the file.
static bool writeWholeFile(const std::string &path, llvm::StringRef bytes) {
  std::unique_ptr<llvm::ToolOutputFile> file = mlir::openOutputFile(path);
  if (!file)
    return false;
  file->os() << bytes;
  file->os().flush();
  if (file->os().has_error()) {
    file->os().clear_error();
    return false;
  }
  file->keep();
  return true;
}

bool Q::BROX::writeBytesToTempWithHash(const std::string &prefix,
                                       const std::string &suffix,
                                       llvm::StringRef bytes) {
  if (prefix.empty())
    return true;
  return writeWholeFile(prefix + "." + hashTextForTemp(bytes) + suffix, bytes);
}

static bool isSafeOutputName(llvm::StringRef name) {
  return !name.empty() && llvm::all_of(name, [](char c) {
    return llvm::isAlnum(c) || c == '_';
  });
}

std::string
Q::BROX::reserveOffloadOutputBaseName(mlir::StringAttr name,
                                      llvm::StringRef extension,
                                      llvm::StringMap<int> &counter) {
  if (!name || !isSafeOutputName(name.getValue()))
    llvm::report_fatal_error(
        "Output symbol name must be non-empty and contain only "
        "alnum/underscore");
  // Names handed out are remembered under a key that starts with '/', which
  // no kernel name does, so that a requested "k_1" cannot get the "k_1"
  // already given to the second "k".
  int &count = counter[(name.getValue() + extension).str()];
  while (true) {
    std::string base = count == 0
                           ? name.getValue().str()
                           : (name.getValue() + "_" + llvm::Twine(count)).str();
    ++count;
    if (counter.try_emplace(("/" + base + extension).str(), 1).second)
      return base;
  }
}

ErrorOrSuccess Q::BROX::flushOffloadWrites(mlir::ModuleOp module,
                                           llvm::StringRef prefix) {
  auto files =
      module->getAttrOfType<mlir::DictionaryAttr>("brox.offload_debug_files");
  if (!files)
    return SuccessType();
  for (mlir::NamedAttribute entry : files) {
    std::string path = (prefix + "_" + entry.getName().getValue()).str();
    auto bytes = llvm::cast<mlir::StringAttr>(entry.getValue());
    if (!writeWholeFile(path, bytes.getValue()))
      return Error("could not open offload output file '" + path + "'");
  }
  module->removeAttr("brox.offload_debug_files");
  return SuccessType();
}
