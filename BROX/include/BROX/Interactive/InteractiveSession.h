//===- InteractiveSession.h - Compiling and running cells -------*- C++ -*-===//
//
// The object through which the notebook kernel and the line REPL run cells:
// each cell is wrapped and parsed by the cell parser, compiled into an
// archive, added to the session's JIT library and called on the calling
// thread. Variables a cell declares with a top-level `var` outlive the cell
// and are destroyed when the session ends.
//
// One thread at a time drives a session.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERACTIVE_INTERACTIVESESSION_H
#define BROX_INTERACTIVE_INTERACTIVESESSION_H

#include "BROX/CellParser/InteractiveParser.h"
#include "BROX/Session/SessionOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <memory>
#include <optional>
#include <vector>

namespace kelvo {

/// The outcome of one cell that got as far as producing a result.
struct ExecutionResult {
  /// The cell compiled, ran to its end without reporting an error, and every
  /// variable it declared registered its storage and destroy function.
  bool success = false;
  /// The cell parser's diagnostics, then at most one compiler diagnostic.
  std::vector<Diagnostic> diagnostics;
  /// The error the cell reported while it ran.
  std::optional<RuntimeError> runtimeError;
};

class InteractiveSession {
public:
  class Impl;

  /// Prepares the process (LLVM targets, the GPU runtime of an accelerator
  /// session, the process context) and the session's tools.
  static Q::ErrorOr<std::unique_ptr<InteractiveSession>>
  create(SessionOptions options);

  explicit InteractiveSession(std::unique_ptr<Impl> impl);
  /// Destroys the variables cells left behind, then the tools.
  ~InteractiveSession();
  InteractiveSession(const InteractiveSession &) = delete;
  InteractiveSession &operator=(const InteractiveSession &) = delete;

  /// Compiles and runs one cell. An error means the session is unusable
  /// from now on; everything about the cell itself comes back as a value.
  Q::ErrorOr<ExecutionResult> execute(llvm::StringRef text);

  /// The cell parser's completeness answer; compiles nothing and answers
  /// even when the session is no longer usable.
  /// The cell parser's completions at byte `cursor` of `text`.
  CompletionResult complete(llvm::StringRef text, size_t cursor);
  /// The cell parser's documentation of the name at byte `cursor`.
  InspectionResult inspect(llvm::StringRef text, size_t cursor);

  CompletenessResult isComplete(llvm::StringRef text);

  Impl &getImpl() { return *impl; }

private:
  std::unique_ptr<Impl> impl;
};

} // namespace kelvo

#endif // BROX_INTERACTIVE_INTERACTIVESESSION_H
