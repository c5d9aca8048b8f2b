//===- PublicModules.h - Public modules and packages ------------*- C++ -*-===//
//
// The documentation views of a source module and of a package. Their JSON
// is the documentation model of a whole library: a package nests its
// modules and sub-packages, a module its aliases, functions, structs and
// traits, each with its complete JSON.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICMODULES_H
#define BROX_ZARNTOOLING_PUBLICMODULES_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <string>

namespace Q {

class ZarnParserContext;

/// What a module and a package share: a doc string of a summary and one
/// description, no one-line form, and the declaration whose members their
/// JSON collects.
class PublicNamespaceDecl : public PublicDecl {
public:
  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Module || decl->getKind() == Kind::Package;
  }

  /// Empty: a module or package has no one-line form.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  std::string getMarkdownDocString() const override;

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::StringRef getDescription() const { return description; }
  llvm::StringRef getSummary() const { return summary; }

protected:
  PublicNamespaceDecl(Kind kind, ZarnASTDeclRef declRef);
  PublicNamespaceDecl(const PublicNamespaceDecl &) = default;
  PublicNamespaceDecl(PublicNamespaceDecl &&) = default;
  PublicNamespaceDecl &operator=(const PublicNamespaceDecl &) = default;
  PublicNamespaceDecl &operator=(PublicNamespaceDecl &&) = default;
  ~PublicNamespaceDecl() override;

  std::string description;
  std::string summary;
  ZarnASTDeclRef declRef;
};

class PublicModuleDecl : public PublicNamespaceDecl {
public:
  /// Any declaration: an inspected import shows as a module too.
  explicit PublicModuleDecl(ZarnASTDeclRef declRef);

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Module;
  }

  /// The members are collected anew on every call.
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;
};

class PublicPackageDecl : public PublicNamespaceDecl {
public:
  explicit PublicPackageDecl(ZarnASTDeclRef declRef);

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Package;
  }

  /// The modules and sub-packages, recursively, collected anew on every
  /// call.
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICMODULES_H
