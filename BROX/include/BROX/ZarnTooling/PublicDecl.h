//===- PublicDecl.h - The public view of a declaration ----------*- C++ -*-===//
//
// The documentation view of a front-end declaration, made from a handle by
// `ZarnASTDeclRef::getDecl`: its kind and name, a one-line source snippet,
// the markdown an inspection shows and a JSON model of the same data. This
// header holds the base class and what the concrete classes share: kind
// names, the markdown section writers, JSON lists and texts, and the
// stability record.
//
// A public declaration views names owned by the parser context's shared
// state, so it never outlives the context whose declarations it describes.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICDECL_H
#define BROX_ZARNTOOLING_PUBLICDECL_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <string>

namespace Q::BROX::LIT {
class StabilityDecoratorInterface;
} // namespace Q::BROX::LIT

namespace Q {

class ZarnParserContext;

class PublicDecl {
public:
  /// The concrete class; LLVM-style casts compare it.
  enum class Kind : uint32_t {
    Alias = 0,
    Argument = 1,
    Function = 2,
    Module = 3,
    Package = 4,
    Parameter = 5,
    Struct = 6,
    StructField = 7,
    Trait = 8,
    Variable = 9,
  };

  virtual ~PublicDecl();

  /// The declaration as one piece of source text.
  virtual std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const = 0;
  virtual llvm::json::Object toJSON(const ZarnParserContext &ctx) const = 0;
  /// The markdown of the declaration's documentation; empty by default.
  virtual std::string getMarkdownDocString() const;

  /// The heading, the documentation section when there is documentation
  /// and the snippet in a fenced block; texts are inserted verbatim.
  std::string getFullMarkdownString(const ZarnParserContext &ctx) const;

  Kind getKind() const { return kind; }
  /// Empty when the declaration has no name.
  llvm::StringRef getName() const { return name; }

protected:
  PublicDecl(Kind kind, llvm::StringRef name) : kind(kind), name(name) {}
  PublicDecl(const PublicDecl &) = default;
  PublicDecl(PublicDecl &&) = default;
  PublicDecl &operator=(const PublicDecl &) = default;
  PublicDecl &operator=(PublicDecl &&) = default;

private:
  Kind kind;
  llvm::StringRef name;
};

/// The text of headings and of every JSON "kind" member; a value that is
/// no kind stops the process.
llvm::StringRef getKindName(PublicDecl::Kind kind);

//===----------------------------------------------------------------------===//
// Markdown
//===----------------------------------------------------------------------===//

/// `summary` and a newline, then a blank line, `description` and a newline;
/// each only when its text is not empty.
void dumpMarkdownDocumentationHeader(llvm::raw_ostream &os,
                                     llvm::StringRef summary,
                                     llvm::StringRef description);

/// A titled list of the entries that have a description (parameters, in
/// practice), one per line with hard line breaks between them; nothing when
/// none has one.
template <typename RangeT>
void dumpMarkdownDeclListSection(llvm::raw_ostream &os, llvm::StringRef title,
                                 const RangeT &decls) {
  bool first = true;
  for (const auto &decl : decls) {
    llvm::StringRef description = decl.getDescription();
    if (description.empty())
      continue;
    if (first)
      os << "\n#### " << title << ":\n";
    else
      os << "\\\n";
    first = false;
    os << "&nbsp;&nbsp;" << decl.getName() << ": " << description << "\n";
  }
}

//===----------------------------------------------------------------------===//
// JSON
//===----------------------------------------------------------------------===//

/// A JSON string of `text`; bytes that are not UTF-8 become U+FFFD, which
/// the JSON library requires of every text it holds.
llvm::json::Value toJSONText(llvm::StringRef text);

/// One `toJSON` object per entry, in order.
template <typename RangeT>
llvm::json::Array toJSONArray(const ZarnParserContext &ctx,
                              const RangeT &list) {
  llvm::json::Array array;
  for (const auto &entry : list)
    array.push_back(static_cast<const PublicDecl &>(entry).toJSON(ctx));
  return array;
}

//===----------------------------------------------------------------------===//
// Stability
//===----------------------------------------------------------------------===//

struct StableInfo {
  bool isStable = false;
  /// An enclosing package opts into stability markers.
  bool isStabilityTracked = false;
  /// The version given to the stable decorator; empty when none.
  std::string sinceVersion;
};

/// Tracked when a package around the operation opts in; stable when the
/// operation carries the stable decorator.
StableInfo computeStableInfo(BROX::LIT::StabilityDecoratorInterface op);

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICDECL_H
