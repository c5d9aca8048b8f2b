//===- SessionOptions.h - Session options and cell records ------*- C++ -*-===//
//
// The options of one interactive session, taken off the command line, and
// the records in which a cell's output, display data, runtime error and
// diagnostics travel back to the kernel or the REPL.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SESSION_SESSIONOPTIONS_H
#define BROX_SESSION_SESSIONOPTIONS_H

#include <optional>
#include <string>

namespace kelvo {

struct SessionOptions;

/// Removes the session options and their values from `argv` (compacting it
/// and lowering `argc`); the error text when one lacks its value.
std::optional<std::string> extractSessionOptions(int &argc, char **argv,
                                                 SessionOptions &options);

} // namespace kelvo

#endif // BROX_SESSION_SESSIONOPTIONS_H
