//===- OutputCapture.h - What a running cell writes to 1 and 2 --*- C++ -*-===//
//
// A cell runs inside the kernel's process, so what it writes to standard
// output and standard error, through the library's `print` or through C
// functions it calls, lands on the kernel's own descriptors. While an
// `OutputCapture` lives, descriptors 1 and 2 are pipes whose text goes to a
// sink, in the order each stream was written.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_OUTPUTCAPTURE_H
#define BROX_KERNEL_OUTPUTCAPTURE_H

#include "BROX/Session/SessionOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/StringRef.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo {

class OutputCapture {
public:
  /// Receives captured text: never empty, and never the first bytes of a
  /// UTF-8 sequence whose rest has not arrived yet (unless the capture
  /// ends there).
  using Sink = llvm::unique_function<void(OutputStream, llvm::StringRef)>;

  /// Points descriptors 1 and 2 at new pipes, after flushing what C's
  /// streams hold for the old ones. Fails (with nothing changed) when a
  /// pipe or a descriptor cannot be made.
  static Q::ErrorOr<std::unique_ptr<OutputCapture>> start(Sink sink);

  /// Hands everything written so far to the sink, C's buffered streams
  /// included, before returning. Any thread may call it.
  void flush();

  /// Flushes, gives descriptors 1 and 2 back and hands the sink what was
  /// still on its way.
  ~OutputCapture();

  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

private:
  struct Stream {
    OutputStream kind;
    int target;     // 1 or 2
    int saved = -1; // the descriptor that was there before
    int readEnd = -1;
    bool ended = false;
    std::string pending; // an unfinished UTF-8 sequence
  };

  explicit OutputCapture(Sink sink);

  /// Reads what the pipe holds without waiting; false at its end.
  bool drain(Stream &stream);
  void deliver(Stream &stream, llvm::StringRef bytes, bool last);
  void readLoop();

  Sink sink;
  Stream streams[2];
  int wakeRead = -1, wakeWrite = -1;
  /// Orders reads and deliveries between the reader thread and `flush`.
  std::mutex lock;
  std::atomic<bool> stopping = false;
  std::thread reader;
};

} // namespace kelvo

#endif // BROX_KERNEL_OUTPUTCAPTURE_H
