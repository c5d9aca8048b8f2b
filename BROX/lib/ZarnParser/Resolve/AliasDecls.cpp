//===- AliasDecls.cpp - Compile-time alias declarations ------------------===//
//
// The signature step of a written `comptime` (or `alias`) declaration reads
// its head and initializer again, evaluates them in a parameter scope of
// their own and completes the `lit.alias.decl` the statement parser left
// open. An alias with compile-time parameters or constraints becomes a
// generator over them. All the work is in the signature step: the body step
// only records the level. Aliases the compiler made have no text: a
// struct's triviality alias is computed, a trait's default alias placed in
// a struct is completed by the struct's conformance, and an alias a trait
// inherits is copied from its ancestor with the ancestor's `Self` replaced.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Parse/Decorators.h"

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

/// Whether the declaration an alias stands in is a function: a local
/// compile-time alias, whose decorators the statement parser handled.
static bool isLocalAlias(AliasDeclOp alias) {
  for (mlir::Operation *at = alias->getParentOp(); at; at = at->getParentOp()) {
    if (llvm::isa<FnOp>(at))
      return true;
    if (llvm::isa<StructDeclOp, TraitDeclOp, ExtensionDeclOp, FileModuleOp>(at))
      return false;
  }
  return false;
}

/// A trait's own alias that redefines an ancestor's must stay usable where
/// the ancestor's member is: it converts to the ancestor member's type.
static mlir::LogicalResult checkParentTraitOverride(DeclResolver &resolver,
                                                    AliasDeclOp alias,
                                                    ASTDecl &decl) {
  auto parentRef = alias->getAttrOfType<mlir::SymbolRefAttr>("parentTraitRef");
  if (!parentRef)
    return mlir::success();
  alias->removeAttr("parentTraitRef");
  if (decl.isErroneous())
    return mlir::failure();

  ASTDecl *parentTrait = resolver.getDeclForTypeSymbol(parentRef);
  llvm::ArrayRef<ASTDecl *> found =
      parentTrait->lookupInCurrentScope(alias.getDeclName());
  if (found.size() != 1 || !found.front()->getOpAs<AliasDeclOp>())
    llvm::report_fatal_error(
        "an overridden alias needs exactly one alias of its name in its trait");
  ASTDecl &parentMember = *found.front();
  if (!resolver.resolve(&parentMember, DeclResolvedness::signature,
                        decl.getLoc()))
    return mlir::failure();

  SharedState &state = resolver.getState();
  ASTDecl &scope = *decl.getParent();
  ASTType parentType(parentMember.getOpAs<AliasDeclOp>().getType());
  ParamDeclAttr own = alias.getParamDecl();
  ASTExprAnd<CValue> reference{
      CValue(PValue(ParamDeclRefAttr::get(own.getName(), own.getType()))),
      state.allocPersistent<SyntheticNode>(scope.getLoc(), AnyValue())};
  if (IREmitter::canImplicitlyConvertToType(reference, parentType, scope, {}))
    return mlir::success();
  ZarnInflightDiag diag =
      state.emitError(alias.getLoc(), "invalid redefinition of '" +
                                          alias.getDeclName().getValue() +
                                          "': cannot convert ");
  diag << ASTType(own.getType()) << " to parent trait's member's type "
       << parentType;
  diag.attachNote(parentMember) << "parent trait's member defined here";
  return mlir::failure();
}

mlir::LogicalResult
DeclResolver::resolveSignature(AliasDeclOp alias, Lexer &lexer, ASTDecl &decl) {
  ParserBase parser(state, lexer);
  ASTDecl *parent = decl.getParent();
  uint64_t indentation = uint64_t(decl.getIndentation());
  DecoratorList decorators = parser.parseDecorators(indentation);
  if (!isLocalAlias(alias))
    Decorators(state, decl, /*reportUnconsumed=*/true)
        .applySignatureDecorators(decorators);

  static constexpr llvm::StringLiteral kCheckedByStmtParser =
      "internal error: checked by stmt parser";
  if (!parser.getToken().isAny(Token::kw_alias, Token::kw_comptime)) {
    parser.emitError(parser.getToken().getLoc(), kCheckedByStmtParser);
    return mlir::failure();
  }
  parser.consumeToken();
  SMLoc nameLoc;
  if (mlir::failed(parser.parseIdentifier(kCheckedByStmtParser, &nameLoc)))
    return mlir::failure();

  ParsedParamList params;
  if (mlir::failed(
          params.parseParametersIfPresent(parser, ArgListKind::ParamList)))
    return mlir::failure();
  ExprNode *typeExpr = nullptr;
  if (parser.getToken().is(Token::colon)) {
    parser.consumeToken();
    if (mlir::failed(parser.parseExpression(typeExpr, indentation,
                                            ParserBase::kFullExpr)))
      return mlir::failure();
  }
  if (mlir::failed(params.parseTrailingConstraintsIfPresent(parser)))
    return mlir::failure();

  ASTDecl *scope = addFullyResolvedDecl(
      alias.getOperation(), mlir::StringAttr(), decl.getLoc(), parent);
  scope->setParamScope();
  std::optional<TypeCheckedParamList> paramList =
      TypeCheckedParamList::create(params, *scope);
  if (!paramList)
    return mlir::failure();
  paramList->emitBodyConstraints();
  bool parametric =
      !paramList->getParams().empty() || !paramList->getConstraints().empty();

  ASTType declaredType;
  if (typeExpr) {
    declaredType = IREmitter(*scope, EC_TypeSpecification)
                       .emitExprType(typeExpr, /*allowUnbound=*/true);
    if (!declaredType)
      return mlir::failure();
  }

  mlir::TypedAttr value;
  mlir::Type type;
  if (parser.getToken().is(Token::equal)) {
    parser.consumeToken();
    ExprNode *valueExpr;
    if (mlir::failed(parser.parseVarInitExpression(valueExpr, indentation)))
      return mlir::failure();
    // The initializer ends the declaration; what follows on its line would
    // otherwise vanish unread.
    const Token &rest = parser.getToken();
    if (rest.isNot(Token::eof) &&
        !ParserBase::isStatementBoundary(rest, indentation)) {
      if (rest.is(Token::identifier) && rest.getSpelling() == "where")
        parser.emitError(rest.getLoc(),
                         "'where' clause must precede the initializer of a "
                         "comptime declaration; move it before the '='");
      else
        parser.emitError(rest.getLoc(),
                         "statements must start at the beginning of a line");
      return mlir::failure();
    }
    ASTType expected = declaredType;
    if (declaredType && declaredType.hasUnboundParameters()) {
      if (!parametric) {
        state.emitError(valueExpr->getLoc(),
                        "cannot construct a value with parametric type: ")
            << declaredType << valueExpr->getRange();
        return mlir::failure();
      }
      expected = ASTType();
    }
    PValue emitted =
        IREmitter(*scope, EC_ComptimeInitializer)
            .emitExprPValue(valueExpr, EC_ComptimeInitializer, expected);
    if (!emitted ||
        !checkComptimeValueSize(state, emitted.get(), valueExpr->getLoc(),
                                valueExpr->getRange()))
      return mlir::failure();
    value = emitted.get();
    // A declared type only steers the conversion.
    type = value.getType();
  } else {
    if (!parent || !parent->getOpAs<TraitDeclOp>()) {
      state.emitError(nameLoc, "only traits may contain a comptime member "
                               "without an initializer");
      return mlir::failure();
    }
    if (!declaredType) {
      state.emitError(nameLoc,
                      "comptime value without an initializer must have a type");
      return mlir::failure();
    }
    type = declaredType.getMlirType();
  }

  if (parametric) {
    ParamDeclRemapper remapper(paramList->getParams(), /*indexShift=*/0);
    llvm::SmallVector<mlir::Type, 4> inputs;
    for (ParamDeclAttr param : paramList->getParams())
      inputs.push_back(remapper.replace(param.getType()));
    PogListAttr list = remapper.replace(paramList->getParamListAttr());
    mlir::Type body = remapper.replace(type);
    type = GeneratorType::get(state.getContext(), inputs, body, list);
    if (value)
      value = GeneratorAttr::get(inputs, remapper.replace(value), list);
  }

  if (value)
    alias.setValueAttr(value);
  decl.takeDecls(*scope);
  alias.setParamDeclAttr(ParamDeclAttr::get(alias.getName(), type));
  parser.parseDocString(decl);

  if (mlir::failed(checkParentTraitOverride(*this, alias, decl)))
    return mlir::failure();
  state.notifyListenerOnAliasDecl(decl, nameLoc);
  return mlir::success();
}

mlir::LogicalResult DeclResolver::resolveBody(AliasDeclOp, Lexer &,
                                              ASTDecl &decl) {
  decl.setResolvedness(DeclResolvedness::body);
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Aliases the compiler made
//===----------------------------------------------------------------------===//

/// The special function whose triviality the struct alias `name` tells.
static std::optional<SpecialFunctionKind>
getTrivialityAliasKind(llvm::StringRef name) {
  return llvm::StringSwitch<std::optional<SpecialFunctionKind>>(name)
      .Case("__move_ctor_is_trivial", SpecialFunctionKind::kMoveInit)
      .Case("__copy_ctor_is_trivial", SpecialFunctionKind::kCopyInit)
      .Case("__del__is_trivial", SpecialFunctionKind::kDeinit)
      .Default(std::nullopt);
}

/// The `_Self` reference a trait's members are written against.
static ParamDeclRefAttr getTraitSelfRef(ASTDecl &traitDecl) {
  auto self = llvm::dyn_cast_if_present<ParamType>(traitDecl.getTypeDeclSelf());
  auto ref = self ? llvm::dyn_cast<ParamDeclRefAttr>(self.getParam())
                  : ParamDeclRefAttr();
  if (!ref)
    llvm::report_fatal_error(
        "a trait's Self type is not a parameter reference");
  return ref;
}

mlir::LogicalResult DeclResolver::resolveSyntheticSignature(AliasDeclOp alias,
                                                            ASTDecl &decl) {
  ASTDecl *parent = decl.getParent();
  if (std::optional<SpecialFunctionKind> kind =
          getTrivialityAliasKind(alias.getName().getValue());
      kind && parent && parent->getOpAs<StructDeclOp>()) {
    // No answer leaves the alias erroneous without a report: whatever kept
    // the computation from an answer has been reported where it happened.
    if (mlir::TypedAttr value =
            StructEmitter(*parent).populateSpecialFnIsTrivial(*kind)) {
      alias.setParamDeclAttr(
          ParamDeclAttr::get(alias.getName(), value.getType()));
      alias.setValueAttr(value);
    } else {
      decl.setErroneous();
    }
    decl.setResolvedness(DeclResolvedness::body);
    return mlir::success();
  }

  auto ownTrait = alias->getParentOfType<TraitDeclOp>();
  if (!ownTrait)
    llvm::report_fatal_error("a synthetic alias outside a trait");
  if (alias.getDefaultedAssociatedAlias() && parent &&
      parent->getOpAs<StructDeclOp>())
    return resolveDefaultedOpFromTrait(*this, alias, parent);

  // Inherited by the trait `parent` from the trait the operation lies in.
  auto refining = parent ? parent->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!refining)
    llvm::report_fatal_error("an inherited alias outside a refining trait");
  auto ancestorSymbol =
      TraitSymbolAttr::get(getFullyResolvedSymbolRef(ownTrait));
  ASTDecl *ancestor = getDeclForTypeSymbol(ancestorSymbol.getSymbol());
  llvm::ArrayRef<ASTDecl *> original =
      ancestor->lookupInCurrentScope(alias.getDeclName());
  if (original.size() != 1 || !original.front()->getOpAs<AliasDeclOp>())
    llvm::report_fatal_error(
        "an inherited alias needs exactly one alias of its name in its trait");
  if (!resolve(original.front(), DeclResolvedness::body, decl.getLoc()))
    return mlir::failure();
  // Both traits' signatures are resolved once the ancestor's member is.
  ParamDeclRefAttr ancestorSelf = getTraitSelfRef(*ancestor);
  ParamDeclRefAttr refiningSelf = getTraitSelfRef(*parent);

  auto clone = llvm::cast<AliasDeclOp>(alias->clone());
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        if (ref != ancestorSelf)
          return std::nullopt;
        return refiningSelf;
      });
  clone.setParamDeclAttr(ParamDeclAttr::get(
      clone.getName(), replacer.replace(clone.getParamDecl().getType())));
  if (mlir::TypedAttr value = clone.getValueAttr())
    clone.setValueAttr(llvm::cast<mlir::TypedAttr>(replacer.replace(value)));
  clone.setInheritedFromAttr(ancestorSymbol);
  mlir::Region &body = refining->getRegion(0);
  if (body.empty())
    body.emplaceBlock();
  body.front().push_front(clone);
  decl.replaceValue(clone.getOperation());
  decl.setResolvedness(DeclResolvedness::body);
  return mlir::success();
}
