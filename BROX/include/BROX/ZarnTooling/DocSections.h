//===- DocSections.h - Sections of a doc string's description ---*- C++ -*-===//
//
// The front end splits a doc string into its summary and description lines;
// here the description is taken apart further. "Args:" and "Parameters:"
// entries become the descriptions of the arguments and parameters they
// name, "Returns:", "Constraints:" and "Raises:" bodies free texts of their
// own, and the bodies of informal sections ("Note:", "Example:", ...) are
// shifted left so that markdown does not show them as code. Everything else
// is the description. Nothing here fails: what is not understood is text.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_DOCSECTIONS_H
#define BROX_ZARNTOOLING_DOCSECTIONS_H

#include "BROX/ZarnTooling/PublicVariables.h"

#include "BROX/ZarnParser/Parse/DocStrings.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q {

/// The declaration's doc string, parsed; none when it holds no declaration
/// operation with a doc string.
std::optional<BROX::LIT::DocString>
getParsedDocString(const BROX::LIT::ASTDecl &decl);

/// The names of the informal sections, whose bodies are re-indented.
llvm::ArrayRef<llvm::StringRef> getAdHocSectionNames();

// Each parser starts with `cursor` on the header (or line) that triggered
// it and leaves it on the last line it consumed; lines from `end` on are
// not read.

/// An entry list: each "name: text" entry, with its more indented
/// continuation lines, becomes the description of the first declaration of
/// that name. Ends on the blank line that ended the list, or at `end`.
void augmentDeclsWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines, uint64_t &cursor, uint64_t end,
    llvm::MutableArrayRef<PublicParameterDecl> decls);
void augmentDeclsWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines, uint64_t &cursor, uint64_t end,
    llvm::MutableArrayRef<PublicArgumentDecl> decls);

/// A free-text section's body: its lines trimmed and joined by newlines;
/// empty when no line after the header is more indented than it.
std::string parseDocStringSection(llvm::ArrayRef<llvm::StringRef> lines,
                                  uint64_t &cursor, uint64_t end);

/// One ordinary line, or an informal section's header with its body
/// shifted left, onto `out`.
void maybeParseDocStringAdHocSection(llvm::SmallVectorImpl<std::string> &out,
                                     llvm::ArrayRef<llvm::StringRef> lines,
                                     uint64_t &cursor, uint64_t end);

/// "#### title:" and the text, verbatim; nothing for an empty text.
void dumpMarkdownTextSection(llvm::raw_ostream &os, llvm::StringRef title,
                             llvm::StringRef text);

/// Where the sections a declaration recognises go; a header whose target
/// is absent is an ordinary line.
struct DocSectionTargets {
  /// "Args:"
  std::optional<llvm::MutableArrayRef<PublicArgumentDecl>> arguments;
  /// "Parameters:"
  std::optional<llvm::MutableArrayRef<PublicParameterDecl>> parameters;
  /// "Returns:", "Constraints:" and "Raises:"; a later section of the same
  /// header replaces an earlier one.
  std::string *returns = nullptr;
  std::string *constraints = nullptr;
  std::string *raises = nullptr;
  /// A function recognises "Returns:" and "Raises:" also when it has no
  /// result or does not raise: without a target the header is dropped and
  /// its body read as ordinary lines.
  bool isFunction = false;
};

/// Runs the section parsers over a doc string's description lines in the
/// order of the lines; returns the description made of what is left.
std::string applyDocStringSections(llvm::ArrayRef<llvm::StringRef> lines,
                                   const DocSectionTargets &targets);

} // namespace Q

#endif // BROX_ZARNTOOLING_DOCSECTIONS_H
