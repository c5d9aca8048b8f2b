//===- DocStrings.h - Doc strings and their checks --------------*- C++ -*-===//
//
// A declaration's doc string split into its summary and description, the
// description as documentation output shows it, and the style and
// completeness checks of a doc string against the declaration it documents.
// The checks only warn.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_PARSE_DOCSTRINGS_H
#define BROX_ZARNPARSER_PARSE_DOCSTRINGS_H

#include "Dialect/LIT/IR/LITAttrs.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q::BROX::LIT {

class ASTDecl;

class DocString {
public:
  static constexpr llvm::StringLiteral kSectionConstraints = "Constraints";
  static constexpr llvm::StringLiteral kSectionArgs = "Args";
  static constexpr llvm::StringLiteral kSectionParameters = "Parameters";
  static constexpr llvm::StringLiteral kSectionReturns = "Returns";
  static constexpr llvm::StringLiteral kSectionRaises = "Raises";
  static constexpr uint64_t kNoIndentation = ~uint64_t(0);

  explicit DocString(DocStringAttr attr);
  /// Parses `text`, which must outlive the result: the description views it.
  explicit DocString(llvm::StringRef text, mlir::LocationAttr location = {});

  const std::string &getSummary() const { return summary; }
  llvm::ArrayRef<llvm::StringRef> getDescription() const { return description; }
  /// Null for text parsed without a place.
  mlir::LocationAttr getLocation() const { return location; }
  /// The indentation taken from the lines after the first; `kNoIndentation`
  /// when none of them has text.
  uint64_t getIndentation() const { return indentation; }

  /// `lines` as documentation output shows them: the example lines a
  /// "```zarn" block hides with a leading "%" are left out.
  static std::string formatDescription(llvm::ArrayRef<llvm::StringRef> lines);

private:
  void parse(llvm::StringRef text);

  std::string summary;
  llvm::SmallVector<llvm::StringRef, 3> description;
  mlir::LocationAttr location;
  uint64_t indentation = kNoIndentation;
};

/// What the checks need of the declaration a doc string documents.
struct DocStringSubject {
  enum class Kind { function, structDecl, alias, other };
  Kind kind = Kind::other;
  /// The run arguments and compile-time parameters, in declaration order.
  llvm::SmallVector<std::string, 4> arguments;
  llvm::SmallVector<std::string, 4> parameters;
  /// The parameters that calls infer; their names are among `parameters`.
  llvm::SmallVector<std::string, 2> inferredParameters;
  bool hasResults = false;
  /// Initializers and `__new__` need no "Returns" section.
  bool resultsNeedNoDoc = false;
  bool throws = false;
  bool requiresDocString = false;
  /// Missing doc strings and sections are reported.
  bool diagnoseMissing = false;
};

/// One finding. Offsets count bytes into the doc string's text; none means
/// at the doc string, or at the declaration for the missing-section
/// warnings (`atDeclaration`).
struct DocStringFinding {
  std::string message;
  std::optional<size_t> offset;
  bool atDeclaration = false;
  /// "see previous definition here" at this offset (a duplicate section).
  std::optional<size_t> noteOffset;
  bool hasNote = false;
  /// Text to insert at `fixItOffset`.
  std::optional<size_t> fixItOffset;
  std::string fixItText;
};

/// Checks `text` (as a doc string attribute holds it) against `subject`.
void checkDocString(llvm::StringRef text, const DocStringSubject &subject,
                    llvm::function_ref<void(DocStringFinding &&)> report);

/// A name documentation treats as private: it begins with "_" and is no
/// dunder name.
bool isPrivateDocName(llvm::StringRef name);

/// Whether documentation output leaves the declaration out.
bool shouldHideDeclInDocGen(const ASTDecl &decl, llvm::StringRef name);

/// Warns about the doc string of a resolved declaration, or its absence.
void validateDocString(ASTDecl &decl);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_PARSE_DOCSTRINGS_H
