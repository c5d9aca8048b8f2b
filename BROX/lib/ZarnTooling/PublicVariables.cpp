//===- PublicVariables.cpp - Public variables, parameters, arguments ------===//

#include "BROX/ZarnTooling/PublicVariables.h"

#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

static constexpr llvm::StringLiteral kWhitespace = " \t\n\v\f\r";
static constexpr llvm::StringLiteral kTraitSeparator = " & ";

llvm::SmallVector<std::string, 1>
Q::parseCompoundTraitType(llvm::StringRef text) {
  llvm::SmallVector<std::string, 1> parts;
  if (!text.contains(kTraitSeparator)) {
    parts.push_back(text.str());
    return parts;
  }
  llvm::SmallVector<llvm::StringRef, 4> pieces;
  text.split(pieces, kTraitSeparator, /*MaxSplit=*/-1, /*KeepEmpty=*/true);
  for (llvm::StringRef piece : pieces) {
    piece = piece.trim(kWhitespace);
    if (!piece.empty())
      parts.push_back(piece.str());
  }
  return parts;
}

/// The metadata of each trait of a compound trait type; none for a type
/// that is not one.
static llvm::SmallVector<TypeMetadata, 4>
extractTraitMetadata(llvm::StringRef typeText, const ZarnASTDeclRef *owner,
                     SharedState *state) {
  llvm::SmallVector<TypeMetadata, 4> traits;
  llvm::SmallVector<std::string, 1> parts = parseCompoundTraitType(typeText);
  if (parts.size() < 2)
    return traits;
  for (const std::string &part : parts)
    traits.push_back(
        TypeExtractionUtils::extractLibraryInfo(part, owner, state));
  return traits;
}

/// A single type shows its metadata's members; a compound trait type, or
/// one made only of separators, its whole text and one entry per trait.
static void addTypeMembers(llvm::json::Object &object, llvm::StringRef typeText,
                           const TypeMetadata &metadata,
                           llvm::ArrayRef<TypeMetadata> traits) {
  if (parseCompoundTraitType(typeText).size() == 1) {
    for (auto &member : metadata.toJSON())
      object[member.first] = std::move(member.second);
    return;
  }
  object["type"] = toJSONText(typeText);
  llvm::json::Array array;
  for (const TypeMetadata &trait : traits)
    array.push_back(trait.toJSON());
  object["traits"] = std::move(array);
}

//===----------------------------------------------------------------------===//
// Variables
//===----------------------------------------------------------------------===//

PublicVariableDecl::PublicVariableDecl(ZarnASTDeclRef decl)
    : PublicDecl(Kind::Variable, decl.getName().value_or(llvm::StringRef())) {
  mlir::Operation *op = decl.getIfOperation();
  if (!op)
    llvm::report_fatal_error("a public variable needs a declaration operation");
  deprecation = decl.getDeprecationWarning().value_or(llvm::StringRef());
  if (!llvm::isa<VarDeclOp>(op))
    return;
  SharedState *state = decl.getShared();
  typeText = ZarnASTTypeRef(decl.getType().getReferenceElementType())
                 .getAsString(*state);
  // The variable's own scope resolves its type; the JSON shows what was
  // found here rather than resolving again without a scope.
  typeMetadata =
      TypeExtractionUtils::extractLibraryInfo(typeText, &decl, state);
  traitMetadata = extractTraitMetadata(typeText, &decl, state);
}

std::string
PublicVariableDecl::getDeclarationSnippet(const ZarnParserContext &) const {
  std::string text = "var ";
  llvm::raw_string_ostream os(text);
  dumpIdentifierWithType(os, getName(), typeText, VariadicKind::not_vararg,
                         /*omitType=*/false);
  return text;
}

llvm::json::Object PublicVariableDecl::toJSON(const ZarnParserContext &) const {
  llvm::json::Object object{{"deprecated", toJSONText(deprecation)},
                            {"kind", getKindName(getKind())},
                            {"name", toJSONText(getName())}};
  addTypeMembers(object, typeText, typeMetadata, traitMetadata);
  return object;
}

//===----------------------------------------------------------------------===//
// Parameters and arguments
//===----------------------------------------------------------------------===//

PublicParameterDecl::PublicParameterDecl(ParameterInfo info, SharedState &state,
                                         const ZarnASTDeclRef *owner)
    : PublicDecl(Kind::Parameter, info.name), info(std::move(info)) {
  typeMetadata =
      TypeExtractionUtils::extractLibraryInfo(this->info.type, owner, &state);
  traitMetadata = extractTraitMetadata(this->info.type, owner, &state);
}

std::string
PublicParameterDecl::getDeclarationSnippet(const ZarnParserContext &ctx) const {
  std::string text;
  llvm::raw_string_ostream os(text);
  renderParameterInfo(info, &ctx.getSharedState(), os);
  return text;
}

std::string PublicParameterDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, description, "");
  return text;
}

/// The name with the marker of its variadic kind in front.
static std::string variadicName(llvm::StringRef name, VariadicKind kind) {
  return prependVariadicIdentifiers(name, kind).str();
}

llvm::json::Object
PublicParameterDecl::toJSON(const ZarnParserContext &ctx) const {
  llvm::json::Object object{
      {"kind", getKindName(getKind())},
      {"name", toJSONText(variadicName(getName(), info.variadicKind))},
      {"passingKind", stringifyPassingKind(info.passingKind)},
      {"description", toJSONText(description)}};
  addTypeMembers(object, info.type, typeMetadata, traitMetadata);
  if (info.defaultValue)
    object["default"] = toJSONText(
        getDefaultValueString(info.defaultValue, &ctx.getSharedState()));
  return object;
}

PublicArgumentDecl::PublicArgumentDecl(ArgumentInfo info, SharedState &state,
                                       const ZarnASTDeclRef *owner)
    : PublicDecl(Kind::Argument, info.name), info(std::move(info)) {
  typeMetadata =
      TypeExtractionUtils::extractLibraryInfo(this->info.type, owner, &state);
  traitMetadata = extractTraitMetadata(this->info.type, owner, &state);
}

std::string
PublicArgumentDecl::getDeclarationSnippet(const ZarnParserContext &ctx) const {
  std::string text;
  llvm::raw_string_ostream os(text);
  renderArgumentInfo(info, &ctx.getSharedState(), os);
  return text;
}

std::string PublicArgumentDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, description, "");
  return text;
}

llvm::json::Object
PublicArgumentDecl::toJSON(const ZarnParserContext &ctx) const {
  llvm::json::Object object{
      {"description", toJSONText(description)},
      {"convention", getConventionString(info.convention)},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(variadicName(getName(), info.variadicKind))},
      {"passingKind", stringifyPassingKind(info.passingKind)}};
  addTypeMembers(object, info.type, typeMetadata, traitMetadata);
  if (info.defaultValue)
    object["default"] = toJSONText(
        getDefaultValueString(info.defaultValue, &ctx.getSharedState()));
  return object;
}

//===----------------------------------------------------------------------===//
// Parameter lists
//===----------------------------------------------------------------------===//

ParameterEvaluator Q::populatePublicParameterDecls(
    SharedState &state, llvm::ArrayRef<mlir::Type> inputTypes,
    PogListAttr parameterList, llvm::SmallVectorImpl<PublicParameterDecl> &out,
    mlir::Type selfType, llvm::ArrayRef<ConstraintAttr> constraints,
    std::string *whereClause, const ZarnASTDeclRef *decl) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl ? decl->get()
                                                        : nullptr);
  llvm::SmallVector<ParameterInfo, 2> infos;
  ParameterEvaluator evaluator =
      populateParameterInfos(state, inputTypes, parameterList, infos, selfType);
  if (!constraints.empty()) {
    std::string where =
        mergeConformsToConstraints(constraints, &evaluator, state, infos);
    if (whereClause)
      *whereClause = std::move(where);
  }
  out.reserve(out.size() + infos.size());
  for (ParameterInfo &info : infos)
    out.emplace_back(std::move(info), state, decl);
  return evaluator;
}
