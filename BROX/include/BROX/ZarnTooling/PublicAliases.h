//===- PublicAliases.h - Public compile-time aliases ------------*- C++ -*-===//
//
// The public view of a `comptime` alias: a name bound to a compile-time
// value, parametric or not. It shows as a snippet beginning with
// "comptime", has a signature with the ranges of its parameters, and takes
// its parameters' descriptions from the "Parameters:" section of its doc
// string.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICALIASES_H
#define BROX_ZARNTOOLING_PUBLICALIASES_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/PublicVariables.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Q {

class PublicAliasDecl : public PublicDecl {
public:
  using Ranges = llvm::SmallVectorImpl<std::pair<uint32_t, uint32_t>>;

  /// `decl` must hold a `lit.alias.decl`.
  explicit PublicAliasDecl(ZarnASTDeclRef decl);

  /// "comptime ", the name, the parameters, ": " and the result type, the
  /// where clauses and " = " with the value; `parameterRanges`, when given,
  /// receives the (start, end) of each parameter in the text.
  std::string getDeclarationSnippet(const ZarnParserContext &ctx,
                                    Ranges *parameterRanges) const;
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override {
    return getDeclarationSnippet(ctx, nullptr);
  }
  /// The snippet without the result type and the value.
  std::string getSignature(const ZarnParserContext &ctx,
                           Ranges *parameterRanges) const;
  std::string getMarkdownDocString() const override;
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  /// Takes the "Parameters:" entries and the description from a doc
  /// string's description lines.
  void augmentWithDocumentation(llvm::ArrayRef<llvm::StringRef> lines);

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::ArrayRef<PublicParameterDecl> getParameters() const {
    return parameters;
  }
  llvm::StringRef getWhereText() const { return whereText; }
  llvm::StringRef getValue() const { return value; }
  llvm::StringRef getTypeText() const { return typeText; }
  llvm::StringRef getPath() const { return path; }
  llvm::StringRef getDeprecation() const { return deprecation; }
  llvm::StringRef getDescription() const { return description; }
  const StableInfo &getStableInfo() const { return stability; }
  llvm::StringRef getSummary() const { return summary; }

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Alias;
  }

private:
  ZarnASTDeclRef declRef;
  llvm::SmallVector<PublicParameterDecl, 2> parameters;
  std::string whereText;
  std::string value;
  /// The result type of a parametric alias.
  std::string typeText;
  std::string path;
  llvm::StringRef deprecation;
  std::string description;
  StableInfo stability;
  std::string summary;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICALIASES_H
