//===- PublicStructs.h - Public structs -------------------------*- C++ -*-===//
//
// The documentation view of a struct: its compile-time parameters with
// their documentation, the traits it conforms to with the conditions under
// which it does, its fields, methods and aliases, its passing convention,
// stability markers and doc string.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICSTRUCTS_H
#define BROX_ZARNTOOLING_PUBLICSTRUCTS_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/PublicVariables.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Q {

class ZarnParserContext;

class PublicStructDecl : public PublicDecl {
public:
  using Ranges = llvm::SmallVectorImpl<std::pair<uint32_t, uint32_t>>;

  /// `declRef` holds a `lit.struct.decl`.
  explicit PublicStructDecl(ZarnASTDeclRef declRef);
  PublicStructDecl(const PublicStructDecl &) = default;
  PublicStructDecl(PublicStructDecl &&) = default;
  PublicStructDecl &operator=(const PublicStructDecl &) = default;
  PublicStructDecl &operator=(PublicStructDecl &&) = default;
  ~PublicStructDecl() override;

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Struct;
  }

  /// "struct ", the name, the bracketed parameters and the where clause;
  /// `parameterRanges`, when given, receives one range per parameter.
  std::string getSignature(const ZarnParserContext &ctx,
                           Ranges *parameterRanges) const;
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  /// The signature and a comment line naming the traits.
  std::string getDeclarationSnippet(const ZarnParserContext &ctx,
                                    Ranges *parameterRanges) const;
  std::string getMarkdownDocString() const override;
  /// The members are collected anew on every call.
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::ArrayRef<PublicParameterDecl> getParameters() const {
    return parameters;
  }
  llvm::StringRef getWhereText() const { return whereText; }
  const llvm::DenseMap<BROX::TraitSymbolAttr, std::string> &
  getConformanceConditions() const {
    return conformanceConditions;
  }
  BROX::LIT::TypeConvention getConvention() const { return convention; }
  llvm::StringRef getDeprecation() const { return deprecation; }
  llvm::StringRef getConstraintsDoc() const { return constraintsDoc; }
  llvm::StringRef getDescription() const { return description; }
  const StableInfo &getStableInfo() const { return stableInfo; }
  llvm::StringRef getSummary() const { return summary; }

  /// The traits the struct conforms to: those it declares, then those its
  /// extensions that `ctx` sees add (the later expressions' of a REPL
  /// session, or its own module's).
  BROX::LIT::TraitType getConformedTraits(const ZarnParserContext &ctx) const;

private:
  void augmentWithDocumentation(llvm::ArrayRef<llvm::StringRef> lines);

  llvm::SmallVector<PublicParameterDecl, 2> parameters;
  std::string whereText;
  /// The rendered condition of every conformance that is not trivially
  /// true.
  llvm::DenseMap<BROX::TraitSymbolAttr, std::string> conformanceConditions;
  BROX::LIT::TypeConvention convention = BROX::LIT::TypeConvention::unspecified;
  llvm::StringRef deprecation;
  std::string constraintsDoc;
  std::string description;
  StableInfo stableInfo;
  std::string summary;
  ZarnASTDeclRef declRef;
};

/// The keyword of a passing convention; empty for the unspecified one.
llvm::StringRef getConventionKeyword(BROX::LIT::TypeConvention convention);

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICSTRUCTS_H
