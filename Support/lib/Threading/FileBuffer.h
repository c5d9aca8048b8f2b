//===- FileBuffer.h - Whole-file reads of kernel files ----------*- C++ -*-===//

#ifndef SUPPORT_LIB_THREADING_FILEBUFFER_H
#define SUPPORT_LIB_THREADING_FILEBUFFER_H

#include "llvm/ADT/Twine.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/MemoryBuffer.h"

#include <memory>

namespace Q {
namespace Detail {

/// The whole file, read as a stream because /proc, /sys and the control-group
/// files report sizes that do not match their contents. Null when it cannot
/// be opened.
inline std::unique_ptr<llvm::MemoryBuffer> fileBuffer(const llvm::Twine &path) {
  auto bufOr = llvm::MemoryBuffer::getFileAsStream(path);
  if (!bufOr) {
    DEBUG_WITH_TYPE("threading-hw-info", llvm::dbgs()
                                             << "fileBuffer: Could not open "
                                             << path << "\n");
    return nullptr;
  }
  return std::move(*bufOr);
}

} // namespace Detail
} // namespace Q

#endif // SUPPORT_LIB_THREADING_FILEBUFFER_H
