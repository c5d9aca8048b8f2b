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

class PublicModuleDecl : public PublicDecl {
public:
  /// Any declaration: an inspected import shows as a module too.
  explicit PublicModuleDecl(ZarnASTDeclRef declRef);
  PublicModuleDecl(const PublicModuleDecl &) = default;
  PublicModuleDecl(PublicModuleDecl &&) = default;
  PublicModuleDecl &operator=(const PublicModuleDecl &) = default;
  PublicModuleDecl &operator=(PublicModuleDecl &&) = default;
  ~PublicModuleDecl() override;

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Module;
  }

  /// Empty: a module has no one-line form.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  std::string getMarkdownDocString() const override;
  /// The members are collected anew on every call.
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::StringRef getDescription() const { return description; }
  llvm::StringRef getSummary() const { return summary; }

private:
  std::string description;
  std::string summary;
  ZarnASTDeclRef declRef;
};

class PublicPackageDecl : public PublicDecl {
public:
  explicit PublicPackageDecl(ZarnASTDeclRef declRef);
  PublicPackageDecl(const PublicPackageDecl &) = default;
  PublicPackageDecl(PublicPackageDecl &&) = default;
  PublicPackageDecl &operator=(const PublicPackageDecl &) = default;
  PublicPackageDecl &operator=(PublicPackageDecl &&) = default;
  ~PublicPackageDecl() override;

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Package;
  }

  /// Empty: a package has no one-line form.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  std::string getMarkdownDocString() const override;
  /// The modules and sub-packages, recursively, collected anew on every
  /// call.
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::StringRef getDescription() const { return description; }
  llvm::StringRef getSummary() const { return summary; }

private:
  std::string description;
  std::string summary;
  ZarnASTDeclRef declRef;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICMODULES_H
