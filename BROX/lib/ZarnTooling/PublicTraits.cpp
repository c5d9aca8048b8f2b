//===- PublicTraits.cpp - Public traits and their members -----------------===//

#include "BROX/ZarnTooling/PublicTraits.h"

#include "BROX/ZarnTooling/PublicAliases.h"
#include "BROX/ZarnTooling/TypeMetadata.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/raw_ostream.h"

#include <tuple>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

unsigned Q::getChildSortRank(llvm::StringRef name) {
  auto kind = static_cast<unsigned>(SpecialFunctionInfo::lookupKind(name));
  // Ordinary names come after every special method.
  return kind == 0 ? kNumSpecialFunctionKinds : kind;
}

PublicTraitDecl::PublicTraitDecl(ZarnASTDeclRef declRef)
    : PublicDecl(Kind::Trait, declRef.getName().value_or("")),
      deprecation(declRef.getDeprecationWarning().value_or("")),
      declRef(declRef) {
  auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(declRef.getIfOperation());
  if (!trait)
    llvm::report_fatal_error(
        "a public trait is made from a 'lit.trait.decl' declaration");
  stableInfo = computeStableInfo(trait);
  // A trait separates no sections: its doc string is summary and text.
  if (DocStringAttr attr = declRef->getDocString()) {
    DocString doc(attr);
    summary = doc.getSummary();
    description = DocString::formatDescription(doc.getDescription());
  }
}

PublicTraitDecl::~PublicTraitDecl() = default;

std::string
PublicTraitDecl::getDeclarationSnippet(const ZarnParserContext &) const {
  return ("trait " + getName()).str();
}

std::string PublicTraitDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, description);
  return text;
}

/// A destructor the trait only inherits is its parent's to document.
static bool isInheritedDestructor(FnOp fn, llvm::StringRef) {
  return fn.getInheritedFrom().has_value() &&
         fn.getSpecialFunctionKind() == SpecialFunctionKind::kDeinit;
}

llvm::json::Object PublicTraitDecl::toJSON(const ZarnParserContext &ctx) const {
  auto trait = llvm::cast<TraitDeclOp>(declRef.getIfOperation());
  auto aliases =
      extractChildDecls<PublicAliasDecl, AliasDeclOp>(*declRef.get());
  auto functions = extractChildDecls<PublicFunctionDecl, FnOp>(
      *declRef.get(), isInheritedDestructor);
  llvm::json::Array setList =
      FunctionDeclOverloadSet::toJSONArray(ctx, std::move(functions));
  return llvm::json::Object{
      {"aliases", toJSONArray(ctx, aliases)},
      {"deprecated", toJSONText(deprecation)},
      {"description", toJSONText(description)},
      {"fields", llvm::json::Array()},
      {"functions", std::move(setList)},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(getName())},
      {"parentTraits", collectParentTraitsWithMetadata(
                           ctx, declRef, trait.getCanonicalTrait(), nullptr)},
      {"isStable", stableInfo.isStable},
      {"isStabilityTracked", stableInfo.isStabilityTracked},
      {"sinceVersion", toJSONText(stableInfo.sinceVersion)},
      {"summary", toJSONText(summary)},
  };
}

//===----------------------------------------------------------------------===//
// Parent traits
//===----------------------------------------------------------------------===//

ASTDecl *Q::resolveParentTrait(const ZarnParserContext &ctx,
                               ZarnASTDeclRef self, TraitSymbolAttr symbol) {
  ZarnASTDeclRef found = ctx.getDecl(ZarnASTTypeRef(
      mlir::Type(TraitType::get(symbol.getContext(), llvm::ArrayRef(symbol)))));
  if (!found || found == self || !found.getName() ||
      !llvm::isa_and_present<TraitDeclOp>(found.getIfOperation()))
    return nullptr;
  return found.get();
}

namespace {
struct TraitEntry {
  llvm::StringRef name;
  BROX::TypeMetadata metadata;
  llvm::StringRef condition;
};
} // namespace

/// The last component of a trait symbol's reference.
static llvm::StringRef getLeafName(TraitSymbolAttr symbol) {
  mlir::SymbolRefAttr ref = symbol.getSymbol();
  if (!ref.getNestedReferences().empty())
    return ref.getNestedReferences().back().getValue();
  return ref.getRootReference().getValue();
}

llvm::json::Array Q::collectParentTraitsWithMetadata(
    const ZarnParserContext &ctx, ZarnASTDeclRef self, TraitType traits,
    const llvm::DenseMap<TraitSymbolAttr, std::string> *conditions) {
  llvm::SmallVector<TraitEntry, 4> entries;
  llvm::DenseSet<TraitSymbolAttr> seen;
  SharedState &state = ctx.getSharedState();
  for (TraitSymbolAttr symbol :
       traits ? traits.getSymbols() : llvm::ArrayRef<TraitSymbolAttr>()) {
    if (!seen.insert(symbol).second)
      continue;
    llvm::StringRef condition;
    if (conditions) {
      auto it = conditions->find(symbol);
      if (it != conditions->end())
        condition = it->second;
    }
    llvm::StringRef name;
    if (ASTDecl *parent = resolveParentTrait(ctx, self, symbol)) {
      name = *ZarnASTDeclRef(parent).getName();
    } else {
      name = getLeafName(symbol);
      // An unresolved symbol of the trait's own name is the trait itself.
      if (name.empty() || self.getName() == name)
        continue;
    }
    // The documented declaration decides where names resolve, not the
    // parent.
    entries.push_back(
        {name,
         BROX::TypeExtractionUtils::extractLibraryInfo(name, &self, &state),
         condition});
  }
  // Two parents of one name from different modules keep a fixed order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TraitEntry &a, const TraitEntry &b) {
                     return std::forward_as_tuple(a.name, a.metadata.path) <
                            std::forward_as_tuple(b.name, b.metadata.path);
                   });
  llvm::json::Array result;
  for (const TraitEntry &entry : entries) {
    llvm::json::Object object{{"name", toJSONText(entry.name)}};
    if (!entry.metadata.path.empty())
      object["path"] = toJSONText(entry.metadata.path);
    if (!entry.condition.empty())
      object["condition"] = toJSONText(entry.condition);
    result.push_back(std::move(object));
  }
  return result;
}
