//===- ExplicitDestroy.h - The @explicit_destroy decorator ------*- C++ -*-===//
//
// Structs and traits both read the message of `@explicit_destroy("...")` and
// refuse the bare form the same way.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_PARSE_EXPLICITDESTROY_H
#define BROX_LIB_ZARNPARSER_PARSE_EXPLICITDESTROY_H

#include "llvm/Support/SMLoc.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {

class ASTDecl;
class CallNode;
class SharedState;

/// The text of an `@explicit_destroy("...")` call; nothing after a report.
std::optional<std::string> parseExplicitDestroyMessage(SharedState &state,
                                                       const CallNode &call);

/// Reports a bare `@explicit_destroy` at `loc`, with a note at `decl`.
void emitExplicitDestroyRequiresArgError(SharedState &state, llvm::SMLoc loc,
                                         const ASTDecl &decl);

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_PARSE_EXPLICITDESTROY_H
