//===- PackageFileFuzzer.cpp - Precompiled package files ------------------===//
//
// The first byte chooses what the rest is: a whole package file, or the
// bytecode of a package that is wrapped here in a sound header and an intact
// zstd frame with its checksum, so that inputs reach the bytecode check.
// Whatever the package reader accepts must be no larger than its header
// allows, and is then read by MLIR's reader, as the front end does.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/Support/PackageFile.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/Block.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/MathExtras.h"

#include <zstd.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace Q;

namespace {

std::string packageOf(llvm::StringRef bytecode) {
  std::string file("QPKG\x02...\x01\x02\x03\x00\x00\x04\x05\x06\x00\x00"
                   "abc\x00",
                   22);
  char size[8];
  llvm::support::endian::write64le(size, bytecode.size());
  file.append(size, 8);
  file.resize(llvm::alignTo(file.size(), 8), '\0');

  std::string frame(ZSTD_compressBound(bytecode.size()), '\0');
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  size_t written = ZSTD_compress2(cctx, frame.data(), frame.size(),
                                  bytecode.data(), bytecode.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(written))
    return {};
  frame.resize(written);
  return file + frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.loadDialect<QDialect>();
    context.allowUnregisteredDialects();
  });
  if (size == 0)
    return 0;
  llvm::StringRef rest = Fuzz::asText(data + 1, size - 1);
  std::string file = data[0] & 1 ? packageOf(rest) : rest.str();

  auto bytecode = BROX::getMLIRBufferFromPrecompiledFile(
      llvm::MemoryBufferRef(file, "fuzz.zarnc"), /*skipValidation=*/true);
  if (!bytecode)
    return 0;
  // Importing refuses a file larger than its header allows unread, so
  // nothing the reader accepts may be larger.
  auto header = BROX::readPrecompiledFileHeader(
      llvm::MemoryBufferRef(file, "fuzz.zarnc"));
  if (!header)
    std::abort();
  if (std::optional<uint64_t> largest =
          BROX::getLargestPrecompiledFileSize(*header);
      largest && file.size() > *largest)
    std::abort();
  mlir::Block block;
  (void)mlir::readBytecodeFile(bytecode->buffer, &block,
                               mlir::ParserConfig(&contexts.get()));
  return 0;
}
