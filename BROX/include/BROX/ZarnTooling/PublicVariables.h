//===- PublicVariables.h - Public variables, parameters, arguments -*- C++ -*-//
//
// The public views of single named values: a variable, made from its
// declaration; a compile-time parameter and a run-time argument, made from
// the signature model's records and held in lists by the functions, structs
// and aliases that declare them. Each shows its type with where the type is
// documented, a compound trait type part by part.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICVARIABLES_H
#define BROX_ZARNTOOLING_PUBLICVARIABLES_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/TypeMetadata.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/AST/SignatureModel.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>

namespace Q {

class PublicVariableDecl : public PublicDecl {
public:
  /// `decl` must hold an operation; only a `lit.var.decl` has a type.
  explicit PublicVariableDecl(ZarnASTDeclRef decl);

  /// "var ", the name and its type.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  llvm::StringRef getTypeText() const { return typeText; }
  const BROX::TypeMetadata &getTypeMetadata() const { return typeMetadata; }
  llvm::ArrayRef<BROX::TypeMetadata> getTraitMetadata() const {
    return traitMetadata;
  }
  llvm::StringRef getDeprecation() const { return deprecation; }

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Variable;
  }

private:
  std::string typeText;
  BROX::TypeMetadata typeMetadata;
  /// One entry per part of a compound trait type, resolved from the
  /// declaration like the whole type.
  llvm::SmallVector<BROX::TypeMetadata, 4> traitMetadata;
  llvm::StringRef deprecation;
};

class PublicParameterDecl : public PublicDecl {
public:
  /// `owner` is the declaration whose signature lists the parameter, the
  /// scope its type is resolved from; it may be null.
  PublicParameterDecl(BROX::ParameterInfo info, BROX::LIT::SharedState &state,
                      const ZarnASTDeclRef *owner);

  /// The parameter as a signature writes it.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;
  /// The description and a newline, or nothing.
  std::string getMarkdownDocString() const override;

  const BROX::ParameterInfo &getInfo() const { return info; }
  const BROX::TypeMetadata &getTypeMetadata() const { return typeMetadata; }
  llvm::ArrayRef<BROX::TypeMetadata> getTraitMetadata() const {
    return traitMetadata;
  }
  llvm::StringRef getDescription() const { return description; }
  /// Filled by the owner from its doc string.
  void setDescription(std::string text) { description = std::move(text); }

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Parameter;
  }

private:
  BROX::ParameterInfo info;
  BROX::TypeMetadata typeMetadata;
  llvm::SmallVector<BROX::TypeMetadata, 4> traitMetadata;
  std::string description;
};

class PublicArgumentDecl : public PublicDecl {
public:
  /// `owner` as for parameters.
  PublicArgumentDecl(BROX::ArgumentInfo info, BROX::LIT::SharedState &state,
                     const ZarnASTDeclRef *owner);

  /// The argument as a signature writes it.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;
  /// The description and a newline, or nothing.
  std::string getMarkdownDocString() const override;

  const BROX::ArgumentInfo &getInfo() const { return info; }
  const BROX::TypeMetadata &getTypeMetadata() const { return typeMetadata; }
  llvm::ArrayRef<BROX::TypeMetadata> getTraitMetadata() const {
    return traitMetadata;
  }
  llvm::StringRef getDescription() const { return description; }
  /// Filled by the owning function from its doc string.
  void setDescription(std::string text) { description = std::move(text); }

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Argument;
  }

private:
  BROX::ArgumentInfo info;
  BROX::TypeMetadata typeMetadata;
  llvm::SmallVector<BROX::TypeMetadata, 4> traitMetadata;
  std::string description;
};

/// The traits of a compound trait type joined by " & ", trimmed, without
/// empty ones; a text without the separator is its own only part.
llvm::SmallVector<std::string, 1> parseCompoundTraitType(llvm::StringRef text);

/// Appends one public parameter per listed parameter of a generator
/// signature; "conforms to" constraints on them join their types, the
/// others replace `*whereClause` (left alone without constraints).
/// Diagnostics meanwhile are the owning declaration's. Returns the
/// evaluator that writes the parameters by name.
BROX::ParameterEvaluator populatePublicParameterDecls(
    BROX::LIT::SharedState &state, llvm::ArrayRef<mlir::Type> inputTypes,
    BROX::PogListAttr parameterList,
    llvm::SmallVectorImpl<PublicParameterDecl> &out, mlir::Type selfType,
    llvm::ArrayRef<BROX::ConstraintAttr> constraints, std::string *whereClause,
    const ZarnASTDeclRef *decl);

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICVARIABLES_H
