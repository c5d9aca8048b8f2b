//===- SessionOptions.h - Session options and cell records ------*- C++ -*-===//
//
// The options of one interactive session, taken off the command line, and
// the records in which a cell's output, display data, runtime error and
// diagnostics travel back to the kernel or the REPL.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SESSION_SESSIONOPTIONS_H
#define BROX_SESSION_SESSIONOPTIONS_H

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

/// The two text streams of a running cell; receivers name them "stdout" and
/// "stderr".
enum class OutputStream : int32_t {
  Stdout = 0,
  Stderr = 1,
};

/// One representation of a displayed value; `data` is not interpreted here.
struct MimeData {
  std::string mimeType;
  std::string data;
};

/// One display request of a cell, its items in the order they were added.
struct DisplayEvent {
  /// 0 for display data, 1 for an execution result.
  int32_t kind = 0;
  std::vector<MimeData> items;
};

/// An error the running cell reported; `detail` may be empty.
struct RuntimeError {
  std::string message;
  std::string detail;
};

/// One diagnostic of a cell, as its producer printed it (possibly several
/// lines).
struct Diagnostic {
  /// 0 note or remark, 1 warning, 2 error.
  int32_t severity = 0;
  std::string message;
};

/// Receives what a running cell prints; the text is only borrowed.
using OutputCallback =
    llvm::unique_function<void(OutputStream stream, llvm::StringRef text)>;

/// Receives each finished display event of a running cell.
using DisplayCallback = llvm::unique_function<void(DisplayEvent event)>;

/// The options of one interactive session. Moved, never shared: a move
/// leaves the source with every field empty.
struct SessionOptions {
  SessionOptions() = default;
  SessionOptions(SessionOptions &&other) noexcept;
  SessionOptions &operator=(SessionOptions &&other) noexcept;
  SessionOptions(const SessionOptions &) = delete;
  SessionOptions &operator=(const SessionOptions &) = delete;

  /// Extra import folders, searched after the configured import path.
  std::vector<std::string> importPaths;
  /// The accelerator of a GPU session; empty for a CPU-only session.
  std::string targetAccelerator;
  /// The GPU runtime library a GPU session loads.
  std::string gpuRuntimeLibrary;
  /// The GPU artifact cache folder; empty for the default.
  std::string gpuCacheDirectory;
  /// The standalone compiler that builds GPU kernels; empty for the default.
  std::string zarnCompiler;
  /// The installation home handed to that compiler; empty for the default.
  std::string vantrelHome;
  /// Receives a running cell's output; empty in the REPL.
  OutputCallback outputCallback;
  /// Receives a running cell's display events; empty in the REPL.
  DisplayCallback displayCallback;
  /// The session runs one input (a file or `-e`) and ends: it leaves the
  /// heap's arenas as many as the program's threads may want, where a
  /// session of many cells shares a few among its threads.
  bool singleInput = false;
};

/// Removes the session options and their values from `argv` (compacting it
/// and lowering `argc`); the error text when one lacks its value, in which
/// case `argc` is left as it was.
std::optional<std::string> extractSessionOptions(int &argc, char **argv,
                                                 SessionOptions &options);

} // namespace kelvo

#endif // BROX_SESSION_SESSIONOPTIONS_H
