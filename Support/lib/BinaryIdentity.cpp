//===- BinaryIdentity.cpp - Identity of the running build -----------------===//

#include "Support/BinaryIdentity.h"

#include "Support/XXHash128.h"

// Generated at build time from the dialect definition files.
#include "Support/DialectChecksum.inc"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <cstdint>
#include <cstdlib>
#include <link.h>
#include <optional>
#include <sys/auxv.h>

using namespace Q;

namespace {

/// "-" and the XXH3-128 digest of the GPU compiler's path, or nothing when
/// the variable is unset.
std::string getGPUCompilerSuffix() {
  const char *path = std::getenv("VANTREL_NVPTX_COMPILER_PATH");
  if (!path)
    return {};
  return "-" + computeXXH128HexDigest(path);
}

/// The descriptor of the first NT_GNU_BUILD_ID note among the notes that
/// occupy [begin, end).
std::optional<llvm::ArrayRef<uint8_t>> findBuildIDNote(const uint8_t *begin,
                                                       const uint8_t *end) {
  const uint8_t *cursor = begin;
  while (end - cursor >= ptrdiff_t(sizeof(ElfW(Nhdr)))) {
    const auto *header = reinterpret_cast<const ElfW(Nhdr) *>(cursor);
    uint64_t nameSize = llvm::alignTo(header->n_namesz, 4);
    uint64_t descSize = llvm::alignTo(header->n_descsz, 4);
    // A malformed note must not lead the walk outside the segment.
    if (uint64_t(end - cursor) - sizeof(ElfW(Nhdr)) < nameSize + descSize)
      break;
    const uint8_t *desc = cursor + sizeof(ElfW(Nhdr)) + nameSize;
    if (header->n_type == NT_GNU_BUILD_ID)
      return llvm::ArrayRef(desc, header->n_descsz);
    cursor = desc + descSize;
  }
  return std::nullopt;
}

} // namespace

std::string Q::getBinaryID() {
  // The kernel hands every process the address of its own program headers;
  // the entry describing that table tells where the image was loaded.
  const auto *headers =
      reinterpret_cast<const ElfW(Phdr) *>(getauxval(AT_PHDR));
  size_t count = getauxval(AT_PHNUM);
  // Without that entry the image is not relocatable and lies where linked.
  uintptr_t loadBias = 0;
  for (size_t i = 0; i < count; ++i)
    if (headers[i].p_type == PT_PHDR)
      loadBias = reinterpret_cast<uintptr_t>(headers) - headers[i].p_vaddr;

  for (size_t i = 0; i < count; ++i) {
    if (headers[i].p_type != PT_NOTE)
      continue;
    const auto *begin =
        reinterpret_cast<const uint8_t *>(loadBias + headers[i].p_vaddr);
    if (std::optional<llvm::ArrayRef<uint8_t>> id =
            findBuildIDNote(begin, begin + headers[i].p_memsz))
      return llvm::toHex(*id, /*LowerCase=*/true) + getGPUCompilerSuffix();
  }
  llvm::reportFatalInternalError("No build id note found");
}

const char *Q::getZarnMlirDialectChecksum() {
  return KELVO_ZARN_DIALECT_CHECKSUM;
}
