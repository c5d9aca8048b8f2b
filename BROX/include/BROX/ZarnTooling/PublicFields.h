//===- PublicFields.h - Public struct fields --------------------*- C++ -*-===//
//
// The public view of one stored field of a struct: its name, its declared
// type in source syntax and its doc string's summary and description.
// Fields recognise no doc-string sections.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICFIELDS_H
#define BROX_ZARNTOOLING_PUBLICFIELDS_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include <string>

namespace Q {

class PublicStructFieldDecl : public PublicDecl {
public:
  /// `decl` must hold a `lit.struct.field`.
  explicit PublicStructFieldDecl(ZarnASTDeclRef decl);

  /// "var ", the name and its type.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;
  std::string getMarkdownDocString() const override;

  llvm::StringRef getTypeText() const { return typeText; }
  llvm::StringRef getDescription() const { return description; }
  llvm::StringRef getSummary() const { return summary; }

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::StructField;
  }

private:
  std::string typeText;
  std::string description;
  std::string summary;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICFIELDS_H
