//===- PublicFunctions.cpp - Public functions and overload sets -----------===//

#include "BROX/ZarnTooling/PublicFunctions.h"

#include "BROX/ZarnTooling/DocSections.h"
#include "BROX/ZarnTooling/TypeMetadata.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/SignatureModel.h"
#include "BROX/ZarnParser/Parse/DocStrings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The special-method rows that make an initializer: static, constructing
/// `self` and initializing it.
static bool isInitializerRow(const SpecialFunctionInfo &info) {
  constexpr uint32_t kInitializerFlags = SpecialFunctionInfo::isStaticMethod |
                                         SpecialFunctionInfo::constructsSelf |
                                         SpecialFunctionInfo::isInit;
  return (info.flags & kInitializerFlags) == kInitializerFlags;
}

/// The self type of the members of `parent`, resolving the struct's
/// signature first when nothing has read it yet; none when that fails.
static mlir::Type getMethodSelfType(ZarnASTDeclRef parent) {
  if (!parent || !llvm::isa_and_present<StructDeclOp>(parent.getIfOperation()))
    return {};
  ASTDecl &decl = *parent.get();
  if (decl.getResolvedness() == DeclResolvedness::unparsed)
    decl.getState().getDeclResolver().resolve(
        &decl, DeclResolvedness::signature, decl.getLoc());
  if (decl.getResolvedness() == DeclResolvedness::unparsed ||
      decl.isErroneous())
    return {};
  return decl.getTypeDeclSelf();
}

PublicFunctionDecl::PublicFunctionDecl(ZarnASTDeclRef declRef)
    : PublicDecl(Kind::Function, declRef.getName().value_or("")),
      declRef(declRef),
      deprecation(declRef.getDeprecationWarning().value_or("")) {
  auto fn = llvm::dyn_cast_if_present<FnOp>(declRef.getIfOperation());
  if (!fn)
    llvm::report_fatal_error(
        "a public function is made from a 'lit.fn' declaration");
  isStatic = fn.getIsStatic();
  isImplicitConversion =
      fn.getImplicitConversion() != ImplicitConversionKind::none;
  isMethod =
      !isStatic && llvm::isa_and_present<StructDeclOp>(fn->getParentOp());
  isInitializer = isInitializerRow(fn.getSpecialFunctionInfo());
  hasDefaultImplementation = fn.getDefaultedTraitFn();
  stableInfo = computeStableInfo(fn);

  // An inspected method may not have been read yet: its signature is what
  // the public form shows.
  ASTDecl &decl = *declRef.get();
  if (decl.getResolvedness() == DeclResolvedness::unparsed)
    decl.getState().getDeclResolver().resolve(
        &decl, DeclResolvedness::signature, decl.getLoc());

  FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
  mlir::FunctionType type = fn.getFunctionType();
  if (!generator || !type)
    return;
  mlir::Type result =
      type.getResults().empty() ? mlir::Type() : type.getResults().front();
  if (generator.getBody().hasMemoryOnlyResult())
    result = getSignatureUserResultType(
        FnOrFnLiteralTypeGeneratorType::get(generator), type.getInputs(),
        result);
  initFromSignature(declRef, generator, type.getInputs(), result);
}

PublicFunctionDecl::PublicFunctionDecl(ZarnASTDeclRef declRef,
                                       FnTypeGeneratorType generator)
    : PublicDecl(Kind::Function, llvm::StringRef()), declRef(declRef) {
  if (!generator)
    return;
  FuncType body = generator.getBody();
  initFromSignature(declRef, generator, body.getArguments(),
                    body.getUserResultType());
}

PublicFunctionDecl::~PublicFunctionDecl() = default;

void PublicFunctionDecl::initFromSignature(ZarnASTDeclRef declRef,
                                           FnTypeGeneratorType generator,
                                           llvm::ArrayRef<mlir::Type> argTypes,
                                           mlir::Type resultType) {
  DeclResolver::DiagnosticDeclContextChanger scope(declRef.get());
  SharedState &state = *declRef.getShared();

  FuncType body = generator.getBody();
  FnEffects effects = body.getFnEffects();
  raises = bitEnumContainsAny(effects, FnEffects::throws);
  isAsync = bitEnumContainsAny(effects, FnEffects::async);

  mlir::Type selfType = getMethodSelfType(declRef.getParent());

  PogListAttr list = generator.getParamListAttrs();
  llvm::ArrayRef<ConstraintAttr> constraints;
  if (list)
    constraints = list.getBodyConstraints();
  ParameterEvaluator evaluator = populatePublicParameterDecls(
      state, generator.getInputParamTypes(), list, parameters, selfType,
      constraints, &whereText, &declRef);

  // `__new__` and the initializers hand their result back through the slot
  // that is their self argument.
  auto fn = llvm::dyn_cast_if_present<FnOp>(declRef.getIfOperation());
  llvm::SmallVector<ArgumentInfo, 4> infos;
  populateArgumentInfos(
      state, generator, argTypes, selfType, evaluator,
      [&] {
        return fn && fn.getSpecialFunctionInfo().hasFlag(
                         SpecialFunctionInfo::constructsSelf);
      },
      infos);
  arguments.reserve(infos.size());
  for (ArgumentInfo &info : infos)
    arguments.emplace_back(std::move(info), state, &declRef);

  // A signature without a result (a generator that names none) reads as
  // returning None.
  if (resultType && !ASTType(resultType).isNoneType()) {
    std::string text;
    std::optional<ArgConvention> convention;
    mlir::Type substituted = evaluator.replace(resultType);
    if (!substituted)
      substituted = resultType;
    if (bitEnumContainsAny(effects, FnEffects::refresult)) {
      if (auto ref = llvm::dyn_cast<RefType>(SugarAttr::strip(substituted))) {
        std::string prefix = getRefPrefixAsString(state, ref, generator,
                                                  /*showOriginAlways=*/true);
        // Without an origin to show the keyword still needs its blank.
        text = "ref" + (prefix.empty() ? std::string(" ") : prefix);
        convention = ArgConvention::ref;
      }
    }
    text += generateTypeString(state, substituted, VariadicKind::not_vararg,
                               selfType, convention);
    resultText = std::move(text);
  }

  if (DocStringAttr attr = declRef->getDocString()) {
    DocString doc(attr);
    summary = doc.getSummary();
    augmentWithDocumentation(doc.getDescription());
  }
}

void PublicFunctionDecl::augmentWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines) {
  DocSectionTargets targets;
  targets.arguments = llvm::MutableArrayRef<PublicArgumentDecl>(arguments);
  targets.parameters = llvm::MutableArrayRef<PublicParameterDecl>(parameters);
  // Without a result or an error there is nothing for those sections to
  // document.
  targets.returns = resultText ? &returnsDoc : nullptr;
  targets.constraints = &constraintsDoc;
  targets.raises = raises ? &raisesDoc : nullptr;
  targets.isFunction = true;
  description = applyDocStringSections(lines, targets);
}

std::string PublicFunctionDecl::getSignature(const ZarnParserContext &ctx,
                                             Ranges *parameterRanges,
                                             Ranges *argumentRanges,
                                             uint32_t *argumentsEnd) const {
  SharedState &state = ctx.getSharedState();
  std::string text;
  llvm::raw_string_ostream os(text);
  SignatureOffsets offsets{parameterRanges, argumentRanges, argumentsEnd};
  if (declRef)
    if (auto fn = llvm::dyn_cast_if_present<FnOp>(declRef.getIfOperation())) {
      printFunctionSignature(fn, state, os, declRef.get(), offsets);
      return text;
    }

  llvm::SmallVector<ArgumentInfo, 4> args;
  for (const PublicArgumentDecl &argument : arguments)
    args.push_back(argument.getInfo());
  llvm::SmallVector<ParameterInfo, 4> params;
  for (const PublicParameterDecl &parameter : parameters)
    params.push_back(parameter.getInfo());
  llvm::StringRef shownName =
      getName().take_until([](char c) { return c == '('; });
  printFunctionSignatureFromInfos(shownName, args, params,
                                  resultText.value_or(""), whereText,
                                  isInitializer, isMethod, &state, os, offsets);
  return text;
}

std::string
PublicFunctionDecl::getDeclarationSnippet(const ZarnParserContext &ctx) const {
  return getDeclarationSnippet(ctx, nullptr, nullptr);
}

std::string
PublicFunctionDecl::getDeclarationSnippet(const ZarnParserContext &ctx,
                                          Ranges *parameterRanges,
                                          Ranges *argumentRanges) const {
  std::string text = isAsync ? "async " : "";
  uint32_t argumentsEnd = 0;
  std::string signature =
      getSignature(ctx, parameterRanges, argumentRanges, &argumentsEnd);
  auto shift = static_cast<uint32_t>(text.size());
  for (Ranges *ranges : {parameterRanges, argumentRanges})
    if (ranges)
      for (auto &[start, end] : *ranges) {
        start += shift;
        end += shift;
      }
  llvm::StringRef view = signature;
  text += view.take_front(argumentsEnd);
  if (raises)
    text += " raises";
  text += view.drop_front(argumentsEnd);
  return text;
}

std::string PublicFunctionDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, "");
  dumpMarkdownDeclListSection(os, "Parameters", parameters);
  bool first = true;
  for (const PublicArgumentDecl &argument : arguments) {
    if (argument.getDescription().empty())
      continue;
    os << (first ? "\n#### Args:\n" : "\\\n");
    first = false;
    os << "&nbsp;&nbsp;" << argument.getName() << ": "
       << argument.getDescription() << "\n";
  }
  dumpMarkdownTextSection(os, "Returns", returnsDoc);
  dumpMarkdownTextSection(os, "Constraints", constraintsDoc);
  dumpMarkdownTextSection(os, "Raises", raisesDoc);
  if (!description.empty())
    os << "\n" << description << "\n";
  return text;
}

llvm::json::Object
PublicFunctionDecl::toJSON(const ZarnParserContext &ctx) const {
  llvm::json::Array args;
  for (const PublicArgumentDecl &argument : arguments)
    args.push_back(argument.toJSON(ctx));
  llvm::json::Object object{
      {"args", std::move(args)},
      {"async", isAsync},
      {"constraints", toJSONText(constraintsDoc)},
      {"deprecated", toJSONText(deprecation)},
      {"description", toJSONText(description)},
      {"hasDefaultImplementation", hasDefaultImplementation},
      {"isStatic", isStatic},
      {"isImplicitConversion", isImplicitConversion},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(getName())},
      {"parameters", toJSONArray(ctx, parameters)},
      {"raises", raises},
      {"raisesDoc", toJSONText(raisesDoc)},
      {"signature", toJSONText(getSignature(ctx, nullptr, nullptr, nullptr))},
      {"isStable", stableInfo.isStable},
      {"isStabilityTracked", stableInfo.isStabilityTracked},
      {"sinceVersion", toJSONText(stableInfo.sinceVersion)},
      {"summary", toJSONText(summary)},
  };
  if (resultText && !resultText->empty()) {
    llvm::json::Object returns =
        BROX::TypeExtractionUtils::extractLibraryInfo(*resultText, nullptr,
                                                      &ctx.getSharedState())
            .toJSON();
    if (!returnsDoc.empty())
      returns["doc"] = toJSONText(returnsDoc);
    object["returns"] = std::move(returns);
  }
  return object;
}

//===----------------------------------------------------------------------===//
// Overload sets
//===----------------------------------------------------------------------===//

llvm::SmallVector<FunctionDeclOverloadSet, 2>
FunctionDeclOverloadSet::fromSortedFunctions(
    llvm::SmallVector<PublicFunctionDecl, 2> functions) {
  llvm::SmallVector<FunctionDeclOverloadSet, 2> sets;
  for (PublicFunctionDecl &function : functions) {
    if (sets.empty() || sets.back().name != function.getName()) {
      sets.emplace_back();
      sets.back().name = function.getName().str();
    }
    sets.back().overloads.push_back(std::move(function));
  }
  return sets;
}

llvm::json::Object
FunctionDeclOverloadSet::toJSON(const ZarnParserContext &ctx) const {
  llvm::json::Array list;
  for (const PublicFunctionDecl &overload : overloads)
    list.push_back(overload.toJSON(ctx));
  return llvm::json::Object{{"kind", "function"},
                            {"name", toJSONText(name)},
                            {"overloads", std::move(list)}};
}

llvm::json::Array FunctionDeclOverloadSet::toJSONArray(
    const ZarnParserContext &ctx,
    llvm::SmallVector<PublicFunctionDecl, 2> functions) {
  llvm::json::Array sets;
  for (const FunctionDeclOverloadSet &set :
       fromSortedFunctions(std::move(functions)))
    sets.push_back(set.toJSON(ctx));
  return sets;
}
