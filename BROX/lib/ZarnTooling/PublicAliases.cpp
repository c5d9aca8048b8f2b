//===- PublicAliases.cpp - Public compile-time aliases --------------------===//

#include "BROX/ZarnTooling/PublicAliases.h"

#include "BROX/ZarnTooling/DocSections.h"
#include "BROX/ZarnTooling/TypeMetadata.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/SignatureModel.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

PublicAliasDecl::PublicAliasDecl(ZarnASTDeclRef decl)
    : PublicDecl(Kind::Alias, decl.getName().value_or(llvm::StringRef())),
      declRef(decl) {
  auto alias = llvm::dyn_cast_if_present<AliasDeclOp>(decl.getIfOperation());
  if (!alias)
    llvm::report_fatal_error("a public alias needs a lit.alias.decl");
  deprecation = decl.getDeprecationWarning().value_or(llvm::StringRef());
  SharedState &state = *decl.getShared();

  // Binds nothing until the alias turns out to be parametric.
  ParameterEvaluator evaluator{llvm::ArrayRef<mlir::TypedAttr>()};
  mlir::Type type = alias.getType();
  if (!type)
    llvm::report_fatal_error("an alias parameter must have a type");
  if (auto generator = llvm::dyn_cast<GeneratorType>(type)) {
    evaluator = populatePublicParameterDecls(
        state, generator.getInputParamTypes(), generator.getParamListAttrs(),
        parameters, mlir::Type(), generator.getBodyConstraints(), &whereText,
        &declRef);
    mlir::Type body = generator.getBody();
    mlir::Type named = evaluator.replace(body);
    if (named || body)
      typeText = generateTypeString(state, named ? named : body,
                                    VariadicKind::not_vararg, mlir::Type());
  }

  if (mlir::TypedAttr aliased = alias.getValueAttr()) {
    if (auto generatorValue = llvm::dyn_cast<GeneratorAttr>(aliased)) {
      mlir::TypedAttr body = generatorValue.getBody();
      mlir::TypedAttr named = evaluator.replace(body);
      aliased = named ? named : body;
    }
    if (aliased)
      value = generatePValueString(state, aliased);
  }

  std::string modulePath = TypeExtractionUtils::extractModulePathFromDecl(decl);
  if (!modulePath.empty())
    path = TypeExtractionUtils::generateDocPath(
        modulePath, getName(), state.getDocPathPrefix(), /*anchor=*/true);

  stability = computeStableInfo(
      llvm::cast<StabilityDecoratorInterface>(alias.getOperation()));

  if (std::optional<DocString> doc = getParsedDocString(*decl.get())) {
    summary = doc->getSummary();
    augmentWithDocumentation(doc->getDescription());
  }
}

void PublicAliasDecl::augmentWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines) {
  DocSectionTargets targets;
  targets.parameters = llvm::MutableArrayRef<PublicParameterDecl>(parameters);
  description = applyDocStringSections(lines, targets);
}

/// The records of the parameters, for the signature printer.
static llvm::SmallVector<ParameterInfo, 2>
getInfos(llvm::ArrayRef<PublicParameterDecl> parameters) {
  llvm::SmallVector<ParameterInfo, 2> infos;
  for (const PublicParameterDecl &parameter : parameters)
    infos.push_back(parameter.getInfo());
  return infos;
}

std::string
PublicAliasDecl::getDeclarationSnippet(const ZarnParserContext &ctx,
                                       Ranges *parameterRanges) const {
  std::string text = "comptime ";
  llvm::raw_string_ostream os(text);
  SignatureOffsets offsets;
  offsets.parameterRanges = parameterRanges;
  printAliasSignatureFromInfos(getName(), typeText, getInfos(parameters),
                               whereText, &ctx.getSharedState(), os, offsets);
  if (!value.empty())
    os << " = " << value;
  return text;
}

std::string PublicAliasDecl::getSignature(const ZarnParserContext &ctx,
                                          Ranges *parameterRanges) const {
  std::string text = "comptime ";
  llvm::raw_string_ostream os(text);
  SignatureOffsets offsets;
  offsets.parameterRanges = parameterRanges;
  printAliasSignatureFromInfos(getName(), "", getInfos(parameters), whereText,
                               &ctx.getSharedState(), os, offsets);
  return text;
}

std::string PublicAliasDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, description);
  dumpMarkdownDeclListSection(os, "Parameters", parameters);
  return text;
}

llvm::json::Object PublicAliasDecl::toJSON(const ZarnParserContext &ctx) const {
  llvm::json::Object object{
      {"deprecated", toJSONText(deprecation)},
      {"description", toJSONText(description)},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(getName())},
      {"isStable", stability.isStable},
      {"isStabilityTracked", stability.isStabilityTracked},
      {"sinceVersion", toJSONText(stability.sinceVersion)},
      {"summary", toJSONText(summary)},
      {"parameters", toJSONArray(ctx, parameters)},
      {"signature", toJSONText(getSignature(ctx, nullptr))},
      {"value", toJSONText(value)}};
  if (!typeText.empty())
    object["type"] = toJSONText(typeText);
  if (!path.empty())
    object["path"] = toJSONText(path);
  return object;
}
