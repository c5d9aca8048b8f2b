//===- LineREPL.h - Zarn from a terminal ------------------------*- C++ -*-===//
//
// The line REPL runs Zarn code through one interactive session: entered at
// numbered prompts, each input ended by a blank line, or once, given with
// `-e CODE` or read from a FILE.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERACTIVE_LINEREPL_H
#define BROX_INTERACTIVE_LINEREPL_H

#include "BROX/Session/SessionOptions.h"

namespace kelvo {

/// `argv` is the whole argument vector without the session options, the
/// program name included. Returns the exit code.
int runREPL(int argc, char **argv, SessionOptions options);

} // namespace kelvo

#endif // BROX_INTERACTIVE_LINEREPL_H
