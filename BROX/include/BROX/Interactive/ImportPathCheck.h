//===- ImportPathCheck.h - The cells' modules on the path -------*- C++ -*-===//
//
// Every cell imports 'std' and 'kelvo' from the folders of the import path.
// Without them each cell would fail with a page of messages about code it
// never wrote, so the REPL and the notebook kernel look first and say what
// is wrong once, naming the variable and its folders.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERACTIVE_IMPORTPATHCHECK_H
#define BROX_INTERACTIVE_IMPORTPATHCHECK_H

#include "BROX/Session/SessionOptions.h"

#include <optional>
#include <string>

namespace kelvo {

/// What keeps the cells of a session with `options` from importing 'std'
/// and 'kelvo', as one sentence; none when the configuration cannot be read
/// (the session reports that itself) or nothing is wrong.
std::optional<std::string> findImportPathProblem(const SessionOptions &options);

} // namespace kelvo

#endif // BROX_INTERACTIVE_IMPORTPATHCHECK_H
