//===- REPLText.h - The REPL wrapper text and its diagnostics ---*- C++ -*-===//
//
// The pure text pieces of REPL parsing, reached by the parser context, the
// completion engine, the tests and the fuzzer: the rewriting of a REPL
// expression into a module source (the wrapper text) and the handler that
// collects the mapped diagnostics of one parse and decides its outcome.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_REPLTEXT_H
#define BROX_ZARNTOOLING_REPLTEXT_H

#include "BROX/ZarnTooling/REPLListener.h"
#include "BROX/ZarnTooling/REPLLocMapper.h"

#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Q::detail {

/// The line between the generated entry point and the user's declarations.
extern const char *const kEntryPointEndMarker;

/// The imports only the first expression of a chain writes; the later ones
/// see their names through the chain.
extern const char *const kFirstExpressionImports;

/// True when some prefix is no longer than `text` and equals its start; the
/// prefixes are tried in order.
bool matchesAnyPrefix(llvm::StringRef text,
                      std::initializer_list<const char *> prefixes);

/// True for a line that opens a function, struct, trait or extension.
bool isFunctionOrStructDeclaration(llvm::StringRef line);

/// Splits `text` at every line end of the lexer ("\n", "\v", "\f", "\r" or
/// "\r\n") outside string literals, keeping empty pieces, and removes the
/// indentation common to the non-empty lines (spaces and tabs). A string that
/// goes on past its line (triple-quoted, or over a backslash at the line's end)
/// keeps its later lines in the line that opened it, untouched: their line ends
/// and indentation are its text. Every line stays a view into `text`.
std::vector<llvm::StringRef> splitDedentedLines(llvm::StringRef text);

/// The position just past the string literal whose opening quote (one, or
/// three in a row) is at `open` in `text`: past its closing quote, at the
/// line end that cuts off a single-quoted one, or at the end of `text`. A
/// backslash keeps the character after it, a line end too, in the string.
size_t skipStringLiteral(llvm::StringRef text, size_t open);

/// Rewrites a REPL expression into a module source: the user's statements
/// run inside a generated body function, called by the entry function
/// `entryName` with the persistent variables, and the user's declarations
/// follow `kEntryPointEndMarker` at top level. Every copied user line is
/// recorded in `mapper`. Only the variables' names are written; each type is
/// named through the alias "__zarn_repl_persistent_var_type_<name>".
std::string wrapExpressionText(
    REPLLocMapper::ExprLocMapper &mapper, llvm::StringRef entryName,
    llvm::StringRef exprText,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::Type>> persistentVars,
    bool isFirstExpression);

/// Collects the diagnostics of one REPL parse, mapped to the user's text,
/// and afterwards reports them and the fix-it-corrected text.
class REPLDiagnosticHandler {
public:
  REPLDiagnosticHandler(ZarnParserREPLListener &listener,
                        const REPLLocMapper &locMapper,
                        llvm::StringRef exprText)
      : listener(listener), locMapper(locMapper), exprText(exprText) {}

  /// The source manager's diagnostic callback during a parse; `context` is
  /// the handler.
  static void handleDiagnostic(const llvm::SMDiagnostic &diag, void *context);

  /// Reports what was collected to the listener. True when the parse counts
  /// as successful: every diagnostic passed and none of them is an error.
  /// An error whose fix-its all apply passes, so the listener hears the fixed
  /// text, but the parse still failed.
  bool processDiagnostics();

  llvm::ArrayRef<llvm::SMDiagnostic> getDiagnostics() const {
    return diagnostics;
  }

private:
  ZarnParserREPLListener &listener;
  const REPLLocMapper &locMapper;
  llvm::StringRef exprText;
  std::vector<llvm::SMDiagnostic> diagnostics;
};

} // namespace Q::detail

#endif // BROX_ZARNTOOLING_REPLTEXT_H
