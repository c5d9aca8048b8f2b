//===- OutputFile.h - Where the compiler subcommands write ------*- C++ -*-===//
//
// An output path may name a regular file, nothing yet, a link, or a node that
// is no regular file (a device, a pipe). Only the first two may be replaced:
// a link's target is written in its place, and a node is written through, so
// that `-o /dev/null` or `-o` into a pipe never turns it into a file.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_OUTPUTFILE_H
#define BROX_ZARNDRIVER_OUTPUTFILE_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <string>

namespace Q {

/// The file an output path leads to.
struct OutputDestination {
  /// The path with every link followed; the path itself when it is none.
  std::string path;
  /// An existing file that is not a regular one: written through, never
  /// replaced or removed.
  bool writeThrough = false;
};

/// Follows the links of `path`. Fails, with a message naming `path`, when it
/// is empty, names a folder, or its links do not end.
ErrorOr<OutputDestination> resolveOutputDestination(llvm::StringRef path);

/// An output written as a stream: into a new file beside a regular (or new)
/// one, renamed over it once finished, and removed unless finished; a node
/// is written through and left in place.
class OutputStreamFile {
public:
  /// Opens `destination`; the message of the failure otherwise.
  static ErrorOr<std::unique_ptr<OutputStreamFile>>
  open(const OutputDestination &destination);

  /// A file that was not finished is closed and, unless it is a node,
  /// removed, leaving the file it was to replace as it was; a failed write
  /// to it is dropped without a message.
  ~OutputStreamFile();

  llvm::raw_fd_ostream &os() { return *stream; }

  /// Writes out what is buffered and closes the file; puts it in place when
  /// every write, the flush to the disk, the close and the rename succeeded,
  /// and otherwise fails with a message naming the file.
  ErrorOrSuccess finish();

private:
  std::string path;
  /// The new file beside `path`; empty for a node or the standard output.
  std::string temporary;
  /// Open until finished; never the standard output's.
  int fd = -1;
  std::unique_ptr<llvm::raw_fd_ostream> stream;
};

/// Writes `bytes` to `destination`: through a node, else to a temporary file
/// beside the file that is then renamed over it, with the permission to run
/// it when `executable`. Fails, with a message naming the file, on any write,
/// flush, close or rename that fails, and then leaves no part of the bytes.
ErrorOrSuccess writeOutputBytes(const OutputDestination &destination,
                                llvm::StringRef bytes, bool executable = false);

} // namespace Q

#endif // BROX_ZARNDRIVER_OUTPUTFILE_H
