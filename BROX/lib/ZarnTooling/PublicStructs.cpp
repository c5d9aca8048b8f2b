//===- PublicStructs.cpp - Public structs ---------------------------------===//

#include "BROX/ZarnTooling/PublicStructs.h"

#include "BROX/ZarnTooling/DocSections.h"
#include "BROX/ZarnTooling/PublicAliases.h"
#include "BROX/ZarnTooling/PublicFields.h"
#include "BROX/ZarnTooling/PublicTraits.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/SignatureModel.h"
#include "BROX/ZarnParser/Parse/DocStrings.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

llvm::StringRef Q::getConventionKeyword(TypeConvention convention) {
  switch (convention) {
  case TypeConvention::memory_only:
    return "memory_only";
  case TypeConvention::register_passable:
    return "register_passable";
  case TypeConvention::register_passable_trivial:
    return "register_passable_trivial";
  case TypeConvention::unspecified:
    return "";
  }
  llvm::report_fatal_error("unknown type convention");
}

PublicStructDecl::PublicStructDecl(ZarnASTDeclRef declRef)
    : PublicDecl(Kind::Struct, declRef.getName().value_or("")),
      deprecation(declRef.getDeprecationWarning().value_or("")),
      declRef(declRef) {
  auto op = llvm::dyn_cast_if_present<StructDeclOp>(declRef.getIfOperation());
  if (!op)
    llvm::report_fatal_error(
        "a public struct is made from a 'lit.struct.decl' declaration");
  convention = op.getConvention();
  stableInfo = computeStableInfo(op);

  SharedState &state = *declRef.getShared();
  ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  if (TypeSignatureType signature = op.getSignature()) {
    PogListAttr list = signature.getParamListAttrs();
    llvm::ArrayRef<ConstraintAttr> constraints;
    if (list)
      constraints = list.getBodyConstraints();
    evaluator = populatePublicParameterDecls(state, signature.getParamTypes(),
                                             list, parameters, mlir::Type(),
                                             constraints, &whereText, &declRef);
  }

  if (TraitType traits = op.getCanonicalTrait()) {
    llvm::ArrayRef<TraitSymbolAttr> symbols = traits.getSymbols();
    llvm::ArrayRef<ConstraintAttr> constraints = traits.getConstraints();
    if (!constraints.empty() && constraints.size() != symbols.size())
      llvm::report_fatal_error(
          "a struct's trait list has one constraint per trait or none");
    for (auto [symbol, constraint] : llvm::zip_equal(
             constraints.empty() ? llvm::ArrayRef<TraitSymbolAttr>() : symbols,
             constraints)) {
      if (isTriviallyTrueConstraint(constraint))
        continue;
      // The first condition of a trait listed twice is the one shown.
      conformanceConditions.try_emplace(
          symbol, renderConstraintProposition(constraint.getProposition(),
                                              &evaluator, state));
    }
  }

  if (DocStringAttr attr = declRef->getDocString()) {
    DocString doc(attr);
    summary = doc.getSummary();
    augmentWithDocumentation(doc.getDescription());
  }
}

PublicStructDecl::~PublicStructDecl() = default;

void PublicStructDecl::augmentWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines) {
  DocSectionTargets targets;
  targets.parameters = llvm::MutableArrayRef<PublicParameterDecl>(parameters);
  targets.constraints = &constraintsDoc;
  description = applyDocStringSections(lines, targets);
}

std::string PublicStructDecl::getSignature(const ZarnParserContext &ctx,
                                           Ranges *parameterRanges) const {
  llvm::SmallVector<ParameterInfo, 4> params;
  for (const PublicParameterDecl &parameter : parameters)
    params.push_back(parameter.getInfo());
  std::string text;
  llvm::raw_string_ostream os(text);
  printStructSignatureFromInfos(getName(), params, whereText,
                                &ctx.getSharedState(), os,
                                SignatureOffsets{parameterRanges});
  return text;
}

TraitType
PublicStructDecl::getConformedTraits(const ZarnParserContext &ctx) const {
  ASTDecl *decl = declRef.get();
  auto op = llvm::cast<StructDeclOp>(declRef.getIfOperation());
  TraitType declared = op.getCanonicalTrait();
  ASTDecl *scope = ctx.getLastREPLModule();
  if (!scope)
    scope = decl->getParent();
  if (!scope)
    return declared;
  llvm::SmallVector<TraitSymbolAttr, 8> symbols;
  if (declared)
    llvm::append_range(symbols, declared.getSymbols());
  size_t own = symbols.size();
  // An extension whose body failed adds nothing; one run again is listed
  // in its last version only.
  for (ASTDecl *extension :
       scope->collectTypeAndExtensions(decl, decl->getLoc())) {
    auto extensionOp = extension->getOpAs<ExtensionDeclOp>();
    if (!extensionOp || extension->isErroneous())
      continue;
    if (std::optional<TraitType> added = extensionOp.getCanonicalTrait();
        added && *added)
      for (TraitSymbolAttr symbol : added->getSymbols())
        if (!llvm::is_contained(symbols, symbol))
          symbols.push_back(symbol);
  }
  if (symbols.size() == own)
    return declared;
  // Conditions stay in `conformanceConditions`, keyed by symbol: an
  // extension's conformance has none.
  return TraitType::get(op.getContext(), symbols);
}

std::string
PublicStructDecl::getDeclarationSnippet(const ZarnParserContext &ctx) const {
  return getDeclarationSnippet(ctx, nullptr);
}

std::string
PublicStructDecl::getDeclarationSnippet(const ZarnParserContext &ctx,
                                        Ranges *parameterRanges) const {
  std::string text = getSignature(ctx, parameterRanges);
  TraitType traits = getConformedTraits(ctx);
  if (!traits)
    return text;
  // Only traits that resolve to a declaration are named here; the JSON
  // lists the others by their symbol.
  llvm::SmallVector<std::string, 4> items;
  llvm::DenseSet<TraitSymbolAttr> seen;
  for (TraitSymbolAttr symbol : traits.getSymbols()) {
    if (!seen.insert(symbol).second)
      continue;
    ASTDecl *trait = resolveParentTrait(ctx, declRef, symbol);
    if (!trait)
      continue;
    std::string item = ZarnASTDeclRef(trait).getName()->str();
    auto condition = conformanceConditions.find(symbol);
    if (condition != conformanceConditions.end() && !condition->second.empty())
      item += " (where " + condition->second + ")";
    items.push_back(std::move(item));
  }
  llvm::sort(items);
  if (!items.empty())
    text += "\n# Traits: " + llvm::join(items, ", ");
  return text;
}

std::string PublicStructDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, description);
  dumpMarkdownDeclListSection(os, "Parameters", parameters);
  dumpMarkdownTextSection(os, "Constraints", constraintsDoc);
  return text;
}

llvm::json::Object
PublicStructDecl::toJSON(const ZarnParserContext &ctx) const {
  auto aliases =
      extractChildDecls<PublicAliasDecl, AliasDeclOp>(*declRef.get());
  auto fields =
      extractChildDecls<PublicStructFieldDecl, StructFieldOp>(*declRef.get());
  llvm::json::Array setList = FunctionDeclOverloadSet::toJSONArray(
      ctx, extractChildDecls<PublicFunctionDecl, FnOp>(*declRef.get()));
  return llvm::json::Object{
      {"aliases", toJSONArray(ctx, aliases)},
      {"constraints", toJSONText(constraintsDoc)},
      {"deprecated", toJSONText(deprecation)},
      {"description", toJSONText(description)},
      {"fields", toJSONArray(ctx, fields)},
      {"functions", std::move(setList)},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(getName())},
      {"parameters", toJSONArray(ctx, parameters)},
      {"parentTraits",
       collectParentTraitsWithMetadata(ctx, declRef, getConformedTraits(ctx),
                                       &conformanceConditions)},
      {"signature", toJSONText(getSignature(ctx, nullptr))},
      {"isStable", stableInfo.isStable},
      {"isStabilityTracked", stableInfo.isStabilityTracked},
      {"sinceVersion", toJSONText(stableInfo.sinceVersion)},
      {"summary", toJSONText(summary)},
      {"convention", getConventionKeyword(convention)},
  };
}
