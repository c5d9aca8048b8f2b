//===- SourceFile.h - Reading a source file whole ---------------*- C++ -*-===//
//
// A source is read into memory whole, so it must be a file whose size is
// known before reading: a regular file of bounded size. A device, a pipe or
// a folder is refused at once rather than read without end.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_SOURCEFILE_H
#define SUPPORT_SOURCEFILE_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Q {

/// The most bytes a source file may hold.
inline constexpr uint64_t kMaxSourceFileSize = uint64_t(256) << 20;

/// Reads the file at `path` (links followed), null-terminated. The error says
/// what is wrong with it ("it is a folder", the system's reason, ...) without
/// naming it: the caller does.
ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
readSourceFile(llvm::StringRef path);

/// Reads the regular file at `path` (links followed) whole, as a source is
/// read: anything else (a pipe, a device, a folder) and a file of more than
/// `maxSize` bytes are refused at once. For what the process stored itself,
/// where a damaged entry must cost a recomputation, never a hang or all of
/// memory. The error says what is wrong without naming the file.
ErrorOr<std::string> readRegularFile(llvm::StringRef path, uint64_t maxSize);

/// What the entry at `path` is when it is no regular file that could be read
/// whole: "a named pipe, not a regular file", "a folder, not a regular file",
/// "a link to nothing, not a regular file" and the like; nothing for a
/// regular file or no entry at all. Only looked at, never opened, so a pipe
/// never waits for a writer.
std::optional<llvm::StringRef> describeNonRegularFile(llvm::StringRef path);

/// `llvm::SourceMgr::AddIncludeFile` with `readSourceFile`: looks for `path`
/// as given, then below each include folder; adds the first file that reads
/// and returns its buffer's identifier with `foundPath` set, or 0.
unsigned addSourceFile(llvm::SourceMgr &sourceMgr, llvm::StringRef path,
                       llvm::SMLoc includeLoc, std::string &foundPath);

} // namespace Q

#endif // SUPPORT_SOURCEFILE_H
