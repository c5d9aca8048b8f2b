//===- FunctionTypeExprs.cpp - Function types and lambdas -----------------===//
//
// Written function types, generator types and lambda expressions. A
// function type or generator type is checked in a scope of its own, so that
// the parameters it declares are seen only inside it, and becomes a type
// value; a lambda becomes an anonymous closure function.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX::LIT;
using Q::BROX::GeneratorType;

namespace {

/// The declaration scope of one function-type or generator-type expression:
/// nameless, without operation, counted as a level by parameter mangling.
/// It stays in the tree even when the expression fails.
ASTDecl &makeSignatureScope(const ExprNode *node, IREmitter &emitter) {
  DeclResolver &resolver = emitter.getSharedState().getDeclResolver();
  ASTDecl *scope = resolver.addFullyResolvedDecl(
      DeclValue(), mlir::StringAttr(), node->getLoc(), &emitter.getDecl());
  scope->setParamScope();
  return *scope;
}

} // namespace

AnyValue FunctionTypeNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  ASTDecl &scope = makeSignatureScope(this, emitter);

  ParsedParamList parsedParams;
  parsedParams.params.assign(params.begin(), params.end());
  parsedParams.constraints.assign(constraints.begin(), constraints.end());
  std::optional<TypeCheckedParamList> paramList =
      TypeCheckedParamList::create(parsedParams, scope);
  if (!paramList)
    return {};

  ParsedArgumentList argList;
  argList.args.assign(args.begin(), args.end());
  if (result)
    argList.result = *result;
  argList.effects = effects;
  argList.thin = thin;
  argList.raisesType = raisesType;
  TypeCheckedFnSignature signature(*paramList, argList, originExpr,
                                   /*fnDecl=*/nullptr, mlir::StringAttr());
  FnTypeGeneratorType generator = signature.getFnTypeGeneratorType();
  if (!generator)
    return {};
  // The argument's error was reported while it was read.
  for (const ParsedArgument &arg : argList.args)
    if (arg.erroneous)
      return {};

  scope.replaceValue(DeclValue(PValue(generator).get()));
  FnTypeGeneratorType indexed = generator.replaceImplicitOriginsWithIndexes(
      signature.getImplicitOriginParams());

  // A capturing or thin function type is the function type itself; a plain
  // one stands for the closure trait every closure of the signature has.
  if ((effects & static_cast<uint16_t>(Q::BROX::FnEffects::capturing)) || thin)
    return emitter.emitResult(AnyValue(PValue(mlir::Type(indexed))), this,
                              dest);

  SharedState &state = emitter.getSharedState();
  ASTDecl *module = emitter.getDecl().getNearestDeclOfType<FileModuleOp>();
  if (!module)
    llvm::report_fatal_error("an expression is emitted outside a file module");
  // No trait only after the missing builtin it needs was reported.
  ASTDecl *trait =
      state.getClosureEmitter().getClosureTraitFor(indexed, loc, *module);
  if (!trait)
    return {};
  ASTType self(trait->getTypeDeclSelf());
  return emitter.emitResult(AnyValue(PValue(self.extractMetaType())), this,
                            dest);
}

AnyValue GeneratorTypeNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  ASTDecl &scope = makeSignatureScope(this, emitter);

  ParsedParamList parsedParams;
  parsedParams.params.assign(params.begin(), params.end());
  std::optional<TypeCheckedParamList> paramList =
      TypeCheckedParamList::create(parsedParams, scope);
  if (!paramList)
    return {};

  // A type value is taken as it is: a parametric function type in the body
  // is a type here, not a run-time closure.
  IREmitter bodyEmitter(scope, EC_TypeSpecification);
  ASTType bodyType = bodyEmitter.emitExprType(body, /*allowUnbound=*/true);
  if (!bodyType)
    return {};

  // The generator refers to its own parameters by position.
  Q::BROX::NameToIndexRefRemapper<ParamDeclAttr, ParamDeclRefAttr> remapper(
      paramList->getParams(), /*indexShift=*/0);
  llvm::SmallVector<mlir::Type, 4> inputs;
  for (ParamDeclAttr param : paramList->getParams())
    inputs.push_back(remapper.replace(param.getType()));
  mlir::Type remappedBody = remapper.replace(bodyType.getMlirType());
  auto metadata = llvm::dyn_cast_if_present<Q::BROX::PogListAttr>(
      remapper.replace(mlir::Attribute(paramList->getParamListAttr())));
  auto generator = GeneratorType::get(emitter.getSharedState().getContext(),
                                      inputs, remappedBody, metadata);

  PValue value{mlir::Type(generator)};
  scope.replaceValue(DeclValue(value.get()));
  return emitter.emitResult(AnyValue(value), this, dest);
}

AnyValue LambdaNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  return emitter.getSharedState().getDeclResolver().resolveAnonymousClosure(
      this, emitter, dest);
}
