//===- ImportSuggestions.h - Choosing the package to import from -*- C++
//-*-===//
//
// The choice at the end of the search for the standard-library package that
// makes a name available, kept apart so that it can be tested on its own.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_MODULES_IMPORTSUGGESTIONS_H
#define BROX_LIB_ZARNPARSER_MODULES_IMPORTSUGGESTIONS_H

#include "llvm/ADT/ArrayRef.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {

/// The dotted package path to suggest: from `declaring` (packages that
/// declare the name or re-export it from inside themselves) when it is not
/// empty, else from `reexporting` (packages that import it from elsewhere).
/// The chosen paths must form one chain of nested packages; the shallowest
/// is the answer, and nothing when they do not.
std::optional<std::string>
uniqueImportPath(llvm::ArrayRef<std::string> declaring,
                 llvm::ArrayRef<std::string> reexporting);

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_MODULES_IMPORTSUGGESTIONS_H
