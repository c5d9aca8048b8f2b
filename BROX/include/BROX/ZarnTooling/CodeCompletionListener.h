//===- CodeCompletionListener.h - Completion candidates ---------*- C++ -*-===//
//
// Completion runs the ordinary front end over a buffer holding the text
// being completed; a parser listener hears every import path, member access
// and unqualified lookup at the cursor and turns what is visible there into
// candidates.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_CODECOMPLETIONLISTENER_H
#define BROX_ZARNTOOLING_CODECOMPLETIONLISTENER_H

#include <cstdint>
#include <string>

namespace Q::BROX::Zarn {

/// One completion candidate.
struct CodeCompletionResult {
  enum class Kind : uint32_t {
    Unknown = 0,
    Package = 1,
    Module = 2,
    Struct = 3,
    Function = 4,
    Field = 5,
    Variable = 6,
    Trait = 7,
  };

  /// The text to insert: a declaration's name, or a file or folder stem.
  std::string name;
  /// The declaration's markdown; empty when it has no public form.
  std::string documentation;
  Kind kind = Kind::Unknown;
};

} // namespace Q::BROX::Zarn

#endif // BROX_ZARNTOOLING_CODECOMPLETIONLISTENER_H
