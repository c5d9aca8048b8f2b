//===- PublicTraits.h - Public traits and their members ---------*- C++ -*-===//
//
// The documentation view of a trait, and what structs and modules list the
// same way: the documented children of one operation kind in one fixed
// order (special methods first by their kind, everything else as the name
// table holds it), and the parent traits with the place each is documented.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICTRAITS_H
#define BROX_ZARNTOOLING_PUBLICTRAITS_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Parse/DocStrings.h"

#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/JSON.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

namespace Q {

class ZarnParserContext;

class PublicTraitDecl : public PublicDecl {
public:
  /// `declRef` holds a `lit.trait.decl`.
  explicit PublicTraitDecl(ZarnASTDeclRef declRef);
  PublicTraitDecl(const PublicTraitDecl &) = default;
  PublicTraitDecl(PublicTraitDecl &&) = default;
  PublicTraitDecl &operator=(const PublicTraitDecl &) = default;
  PublicTraitDecl &operator=(PublicTraitDecl &&) = default;
  ~PublicTraitDecl() override;

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Trait;
  }

  /// "trait " and the name.
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  std::string getMarkdownDocString() const override;
  /// The members are collected anew on every call.
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::StringRef getDeprecation() const { return deprecation; }
  llvm::StringRef getDescription() const { return description; }
  llvm::StringRef getSummary() const { return summary; }
  const StableInfo &getStableInfo() const { return stableInfo; }

private:
  llvm::StringRef deprecation;
  std::string description;
  StableInfo stableInfo;
  std::string summary;
  ZarnASTDeclRef declRef;
};

/// The kind a child list sorts by: special methods by their kind, every
/// ordinary name after all of them.
unsigned getChildSortRank(llvm::StringRef name);

/// Sorts `decls` stably into the child order: special-method names first by
/// kind, all other names keep their order.
template <typename T> void sortChildDecls(llvm::SmallVectorImpl<T> &decls) {
  std::stable_sort(decls.begin(), decls.end(), [](const T &a, const T &b) {
    return getChildSortRank(a.getName()) < getChildSortRank(b.getName());
  });
}

namespace detail {
/// Whether the synthetic children of `OpT` are left out when undocumented.
template <typename OpT> constexpr bool hidesUndocumentedSynthetic() {
  return std::is_same_v<OpT, BROX::LIT::FnOp> ||
         std::is_same_v<OpT, BROX::LIT::StructDeclOp>;
}
} // namespace detail

/// The documented children of `parent` whose operation is an `OpT`, as
/// public declarations of class `T`, in the child order. `exclude` may
/// leave more out.
template <typename T, typename OpT>
llvm::SmallVector<T, 2> extractChildDecls(
    const BROX::LIT::ASTDecl &parent,
    llvm::function_ref<bool(OpT, llvm::StringRef)> exclude = nullptr) {
  llvm::SmallVector<T, 2> result;
  const BROX::LIT::ASTDecl::NameTable *table = parent.getNameTable();
  if (!table)
    return result;
  llvm::SmallPtrSet<mlir::Operation *, 8> seen;
  for (const auto &[nameAttr, decls] : *table) {
    if (decls.empty() || !decls.front()->template getOpAs<OpT>())
      continue;
    llvm::StringRef name = nameAttr.getValue();
    for (BROX::LIT::ASTDecl *decl : decls) {
      auto op = decl->template getOpAs<OpT>();
      if (!op || BROX::LIT::shouldHideDeclInDocGen(*decl, name) ||
          decl->getParent() != &parent || !seen.insert(op).second)
        continue;
      if constexpr (detail::hidesUndocumentedSynthetic<OpT>())
        if (op.isSynthetic() && !op.getDocStringAttr())
          continue;
      if (exclude && exclude(op, name))
        continue;
      std::unique_ptr<PublicDecl> made = ZarnASTDeclRef(decl).getDecl();
      if (!made || !T::classof(made.get()))
        llvm::report_fatal_error(
            "a child declaration has no public form of its kind");
      result.push_back(static_cast<const T &>(*made));
    }
  }
  sortChildDecls(result);
  return result;
}

/// The parent traits in `traits` as JSON objects sorted by name, each with
/// its documentation path and, from `conditions`, the condition under which
/// `self` conforms. `self` itself is never listed.
llvm::json::Array collectParentTraitsWithMetadata(
    const ZarnParserContext &ctx, ZarnASTDeclRef self,
    BROX::LIT::TraitType traits,
    const llvm::DenseMap<BROX::TraitSymbolAttr, std::string> *conditions);

/// The declaration of the one trait `symbol` names, when it is a named
/// trait declaration other than `self`; else null.
BROX::LIT::ASTDecl *resolveParentTrait(const ZarnParserContext &ctx,
                                       ZarnASTDeclRef self,
                                       BROX::TraitSymbolAttr symbol);

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICTRAITS_H
