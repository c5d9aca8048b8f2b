//===- StandardOutput.h - Failed writes to the standard output --*- C++ -*-===//
//
// Output lost to a full disk or a closed descriptor must not pass for
// success: the first failed write to the standard output is kept, said once
// on the standard error, and ends the process with a failing status, as a
// shell's tools do. A closed pipe is the exception they make too: the
// signal it raises ends the process before any of this runs.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_STANDARDOUTPUT_H
#define SUPPORT_STANDARDOUTPUT_H

#include "llvm/ADT/StringRef.h"

#include <cstddef>

namespace Q {

/// Gives each closed standard descriptor (0, 1, 2) to the null device
/// opened for the other direction: no file the process opens later takes
/// its number and receives its output, and reading or writing it still
/// fails as it did closed ("Bad file descriptor").
void holdClosedStandardDescriptors();

/// Writes all `length` bytes to the descriptor `fd`, going on after partial
/// and interrupted writes. The error of the write that failed, else 0.
int writeAllBytes(int fd, const char *data, size_t length);

/// Adds `length` bytes to C's buffered standard output. False when a write
/// failed; the failure is kept.
bool writeStandardOutput(const char *data, size_t length);

/// Writes out what C's standard output holds. The error of the first write
/// that failed, this one or any before it, else 0; a stream in error whose
/// failure nobody saw answers EIO.
int flushStandardOutput();

/// Keeps `error` as the failure of a write made without the two functions
/// above, unless one was kept before; 0 counts as EIO.
void noteStandardOutputFailure(int error);

/// Says once per process on the standard error, after `prefix`, that the
/// standard output cannot be written, with the reason `error`.
void reportStandardOutputFailure(llvm::StringRef prefix, int error);

/// Reports the failure as above and ends the process with the status 1.
/// LLVM's stream of the standard output is emptied and its error dropped
/// first, since it would end the process again on its way out.
[[noreturn]] void exitOnStandardOutputFailure(llvm::StringRef prefix,
                                              int error);

/// The same for a process whose other threads may still be running code
/// that its destructors would take away (a session's tasks): C's streams
/// are flushed and the handlers given to `at_quick_exit` run, but no
/// destructor and no `atexit` handler does.
[[noreturn]] void quickExitOnStandardOutputFailure(llvm::StringRef prefix,
                                                   int error);

} // namespace Q

#endif // SUPPORT_STANDARDOUTPUT_H
