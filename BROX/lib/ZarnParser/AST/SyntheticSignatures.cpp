//===- SyntheticSignatures.cpp - Signatures shown by notes ---------------===//
//
// A note at a declaration that has no source line to show (read from a
// package, made by the compiler) shows the declaration's signature instead.
// The printers take what they need from the declaration's operation and
// leave anything of an unexpected shape out rather than stop.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/SignatureModel.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The listed parameters and the where clause of a parameter signature.
static std::string collectParameters(SharedState &state,
                                     llvm::ArrayRef<mlir::Type> paramTypes,
                                     PogListAttr list,
                                     llvm::SmallVectorImpl<ParameterInfo> &out,
                                     mlir::Type selfType) {
  // Fills `out` and yields the evaluator that the constraints are then worked out with.
  ParameterEvaluator evaluator =
      populateParameterInfos(state, paramTypes, list, out, selfType);
  // An empty string stands for having no where clause.
  if (!list || list.getBodyConstraints().empty())
    return {};
  // Receives the parameters as well as the constraints, so it can run only after they have been
  // filled in.
  return mergeConformsToConstraints(list.getBodyConstraints(), &evaluator,
                                    state, out);
}

/// The type `Self` stands for in the members of `parent`, or null; a
/// declaration whose parameters and signature disagree (read from a
/// package, still being resolved) has none to offer.
static mlir::Type computeSelfType(mlir::Operation *parent) {
  if (auto structOp = llvm::dyn_cast_if_present<StructDeclOp>(parent)) {
    TypeSignatureType signature = structOp.getSignature();
    // Counts that differ, say two types in the signature but one parameter on the operation, mean
    // that no self type can be formed yet.
    if (!signature ||
        signature.getParamTypes().size() != structOp.getParams().size())
      return {};
    return ASTDecl::computeSelfTypeForStruct(structOp);
  }
  if (auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(parent)) {
    // A trait needs its input parameters before its self type is asked for.
    if (trait.getInputParams().empty())
      return {};
    return ASTDecl::computeSelfTypeForTrait(trait);
  }
  return {};
}

// Builds parameters, arguments and result in that order, because the evaluator made with the
// parameters is used for the other two, and then prints them in one call. Without a function type
// nothing is written.
void Q::BROX::printFunctionSignature(FnOp op, SharedState &state,
                                     llvm::raw_string_ostream &os,
                                     ASTDecl *decl, SignatureOffsets offsets) {
  // Has to be a named local: it stays in force until the function returns and so covers all the
  // printing below.
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  FuncTypeGeneratorType generator = op.getFuncTypeGenerator();
  if (!generator)
    return;
  mlir::Operation *parent = op->getParentOp();
  // Only a struct or trait directly around the function makes it a method; the parent may be null.
  bool isMethod = !op.getIsStatic() &&
                  llvm::isa_and_present<StructDeclOp, TraitDeclOp>(parent);
  mlir::Type selfType = computeSelfType(parent);

  const SpecialFunctionInfo &special = op.getSpecialFunctionInfo();
  // All three flags are required. The constructsSelf flag alone is not enough to be an
  // initializer, though it is all that the argument step below asks about.
  bool isInitializer = special.hasFlag(SpecialFunctionInfo::isStaticMethod) &&
                       special.hasFlag(SpecialFunctionInfo::constructsSelf) &&
                       special.hasFlag(SpecialFunctionInfo::isInit);

  llvm::SmallVector<ParameterInfo, 4> params;
  PogListAttr list = generator.getParamListAttrs();
  // Does the work of collectParameters in place, because the evaluator is still needed for the
  // arguments and the result.
  ParameterEvaluator evaluator = populateParameterInfos(
      state, generator.getInputParamTypes(), list, params, selfType);
  std::string whereClause;
  if (list && !list.getBodyConstraints().empty())
    whereClause = mergeConformsToConstraints(list.getBodyConstraints(),
                                             &evaluator, state, params);

  // `__new__` and the initializers hand their result back through the
  // slot that is their self argument.
  llvm::SmallVector<ArgumentInfo, 4> args;
  // The argument types come from the operation's function type, while the generator supplies the
  // rest of the signature. The order of `args` matters, as the result step looks at its last
  // entry.
  populateArgumentInfos(
      state, generator, op.getFunctionType().getInputs(), selfType, evaluator,
      [&] { return special.hasFlag(SpecialFunctionInfo::constructsSelf); },
      args);

  std::string resultText;
  FuncType body = generator.getBody();
  // The result the user sees, from a result slot that is a reference as
  // verified signatures have it.
  mlir::Type result;
  // A memory-only result travels through the last argument, so the type shown is the one that
  // reference points to. If there are no arguments or the last is not a reference, the result
  // stays null and is left out.
  if (body.hasMemoryOnlyResult()) {
    if (auto slot = llvm::dyn_cast_if_present<RefType>(
            body.getArguments().empty() ? mlir::Type()
                                        : body.getArguments().back()))
      result = slot.getElementType();
  } else if (!body.getResults().empty()) {
    result = body.getResults().front();
  }
  // A last argument with the `out` convention already shows the result, so printing a result type
  // as well would show it twice.
  bool outResult =
      !args.empty() && args.back().convention == ArgumentConvention::out;
  // The null test comes first because the later ones look into the type. A result of None is not
  // printed.
  if (result && !outResult && !ASTType(result).isNoneType()) {
    // Replacement may yield null; the type as declared is then shown instead.
    mlir::Type substituted = evaluator.replace(result);
    if (!substituted)
      substituted = result;
    std::optional<ArgConvention> convention;
    if (bitEnumContainsAny(body.getFnEffects(), FnEffects::refresult)) {
      // Sugar is stripped only to find the reference; the type printed below is still the
      // unstripped one. If no reference is found, the result is printed without `ref`.
      if (auto ref = llvm::dyn_cast<RefType>(SugarAttr::strip(substituted))) {
        std::string prefix = getRefPrefixAsString(state, ref, generator,
                                                  /*showOriginAlways=*/true);
        // An empty prefix still needs a space, so that the text reads "ref " before the type and
        // the two words do not run together.
        resultText = "ref" + (prefix.empty() ? std::string(" ") : prefix);
        convention = ArgConvention::ref;
      }
    }
    // Appends, so a `ref` written above stays in front of the type.
    resultText += generateTypeString(
        state, substituted, VariadicKind::not_vararg, selfType, convention);
  }

  // The source name may carry its argument types; cut at the first parenthesis, "foo(Int)" gives
  // "foo". A function without a source name is printed with an empty one.
  llvm::StringRef name = op.getSourceName().value_or("");
  name = name.take_until([](char c) { return c == '('; });
  printFunctionSignatureFromInfos(name, args, params, resultText, whereClause,
                                  isInitializer, isMethod, &state, os, offsets);
}

void Q::BROX::printStructSignature(StructDeclOp op, SharedState &state,
                                   llvm::raw_string_ostream &os, ASTDecl *decl,
                                   SignatureOffsets offsets) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  llvm::SmallVector<ParameterInfo, 4> params;
  std::string whereClause;
  // A struct with no signature yet is still printed, by name and without parameters.
  if (TypeSignatureType signature = op.getSignature())
    whereClause =
        collectParameters(state, signature.getParamTypes(),
                          signature.getParamListAttrs(), params, mlir::Type());
  printStructSignatureFromInfos(op.getSymName(), params, whereClause, &state,
                                os, offsets);
}

void Q::BROX::printAliasSignature(AliasDeclOp op, SharedState &state,
                                  llvm::raw_string_ostream &os, ASTDecl *decl,
                                  SignatureOffsets offsets) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  // Only an alias whose value is a generator has parameters to show; for any other value, or none,
  // nothing is written.
  auto value = llvm::dyn_cast_if_present<GeneratorAttr>(op.getValueAttr());
  if (!value)
    return;
  auto generator = llvm::dyn_cast<GeneratorType>(value.getType());
  if (!generator)
    return;
  llvm::SmallVector<ParameterInfo, 4> params;
  // As for structs, no self type is passed, so null stands in its place.
  std::string whereClause =
      collectParameters(state, generator.getInputParamTypes(),
                        generator.getParamListAttrs(), params, mlir::Type());
  llvm::StringRef name = demangleParameterName(
      op.getParamDecl().getName().getValue(), /*dropQualifier=*/true);
  printAliasSignatureFromInfos(name, "", params, whereClause, &state, os,
                               offsets);
}

// Writes the keyword and the name only; the state and the offsets go unused and are taken to match
// the other printers.
void Q::BROX::printTraitSignature(TraitDeclOp op, SharedState &,
                                  llvm::raw_string_ostream &os, ASTDecl *decl,
                                  SignatureOffsets) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  os << "trait " << demangleParameterName(op.getSymName(), true);
}

// Picks the printer by the kind of operation. The text is empty for a null operation, for a kind
// not listed here, and when the printer finds nothing it can show, so callers must expect an empty
// signature.
std::string Q::BROX::synthesizeDeclSignature(mlir::Operation *op,
                                             SharedState &state,
                                             ASTDecl *decl) {
  std::string text;
  if (!op)
    return text;
  // Writes into `text`, which is declared first and so outlives the stream.
  llvm::raw_string_ostream os(text);
  if (auto fn = llvm::dyn_cast<FnOp>(op))
    printFunctionSignature(fn, state, os, decl, {});
  else if (auto structOp = llvm::dyn_cast<StructDeclOp>(op))
    printStructSignature(structOp, state, os, decl, {});
  else if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
    printAliasSignature(alias, state, os, decl, {});
  else if (auto trait = llvm::dyn_cast<TraitDeclOp>(op))
    printTraitSignature(trait, state, os, decl, {});
  return text;
}
