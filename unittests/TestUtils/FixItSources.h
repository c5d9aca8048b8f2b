//===- FixItSources.h - Source files that fix-its edit ----------*- C++ -*-===//

#ifndef UNITTESTS_TESTUTILS_FIXITSOURCES_H
#define UNITTESTS_TESTUTILS_FIXITSOURCES_H

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

namespace Q::Testing {

/// The files of a fix-it test, in a private folder: written, read back as
/// the compiler reads them, and edited at byte offsets into that reading.
class FixItSources {
protected:
  explicit FixItSources(llvm::StringRef prefix) : dir(prefix) {}

  /// Writes `text` to `name` and reads it back; the buffer lives as long as
  /// this does.
  const llvm::MemoryBuffer *load(llvm::StringRef name, llvm::StringRef text) {
    std::string path = dir.write(name, text);
    auto buffer = llvm::MemoryBuffer::getFile(path);
    EXPECT_TRUE(static_cast<bool>(buffer));
    buffers.push_back(std::move(*buffer));
    return buffers.back().get();
  }

  /// The fix-it that replaces bytes [start, end) of `buffer` by `text`.
  static llvm::SMFixIt fixIt(const llvm::MemoryBuffer *buffer, size_t start,
                             size_t end, llvm::StringRef text) {
    const char *base = buffer->getBufferStart();
    return llvm::SMFixIt(
        llvm::SMRange(llvm::SMLoc::getFromPointer(base + start),
                      llvm::SMLoc::getFromPointer(base + end)),
        text);
  }

  /// The file's text now.
  static std::string contents(llvm::StringRef path) {
    auto buffer = llvm::MemoryBuffer::getFile(path);
    return buffer ? (*buffer)->getBuffer().str() : "<unreadable>";
  }

  ScopedTempDir dir;
  std::vector<std::unique_ptr<llvm::MemoryBuffer>> buffers;
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_FIXITSOURCES_H
