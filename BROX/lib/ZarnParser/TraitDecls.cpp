//===- TraitDecls.cpp - Trait declarations --------------------------------===//
//---------------------------------===//
//
// The signature and body steps of `trait` declarations: the head with its
// refinement list, the implicit `_Self` parameter, the convention and
// destruction message derived from the refined traits, and the aliases a
// refining trait meets in its ancestors.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/Lexer.h"
#include "BROX/ZarnParser/ParserBase.h"
#include "BROX/ZarnParser/SharedState.h"
#include "BROX/ZarnParser/ZarnDiags.h"

#include "Decorators.h"

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

static TraitSymbolAttr traitSymbolOf(TraitDeclOp op) {
  return TraitSymbolAttr::get(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(op.getOperation())));
}

/// The refinement list `(Parent, ...)` of a trait head: each entry names a
/// trait visible from the trait's parent scope, whose own refinements come
/// with it. Entries that name no trait are reported and make the trait's
/// scope erroneous; the list itself fails only when it cannot be read.
static mlir::LogicalResult
parseRefinementList(ParserBase &parser, SharedState &state, ASTDecl &decl,
                    llvm::DenseSet<TraitSymbolAttr> &directParents) {
  if (parser.getToken().isNot(Token::l_paren))
    return mlir::success();
  parser.consumeToken();
  ASTDecl *scope = decl.getParent();
  auto entry = [&]() -> mlir::ParseResult {
    mlir::StringAttr name;
    llvm::SMLoc loc;
    if (mlir::failed(
            parser.parseIdentifier(name, "expected a trait name", &loc)))
      return mlir::failure();
    DeclLookupResult found = state.lookupAndResolveDecl(
        name.getValue(), loc, scope, /*lookInParents=*/true,
        /*resolveAllFound=*/true);
    if (found.isFailed()) {
      decl.setErroneous();
      return mlir::success();
    }
    if (found.isNotFound()) {
      state.emitError(loc,
                      "use of unknown declaration '" + name.getValue() + "'");
      decl.setErroneous();
      return mlir::success();
    }
    ASTDecl *parent = found.getDecls().front();
    auto parentOp = parent->getOpAs<TraitDeclOp>();
    if (!parentOp) {
      state.emitError(loc, "'" + name.getValue() + "' is not a trait")
              .attachNote(parent->getLoc())
          << "'" << name.getValue() << "' declared here";
      decl.setErroneous();
      return mlir::success();
    }
    if (!state.getDeclResolver().resolve(parent, DeclResolvedness::signature,
                                         loc) ||
        !parentOp.getCanonicalTraitAttr()) {
      decl.setErroneous();
      return mlir::success();
    }
    TraitSymbolAttr direct = traitSymbolOf(parentOp);
    directParents.insert(direct);
    ASTDecl::ConformanceLineage &lineage =
        *decl.getTraitConformanceLineage(/*create=*/true);
    for (TraitSymbolAttr symbol : parentOp.getCanonicalTrait().getSymbols())
      lineage.try_emplace(symbol, direct, loc);
    return mlir::success();
  };
  if (parser.getToken().is(Token::r_paren)) {
    parser.consumeToken();
    return mlir::success();
  }
  if (mlir::failed(parser.parseCommaSeparatedList(entry, {Token::r_paren},
                                                  std::nullopt)))
    return mlir::failure();
  return parser.parseToken(Token::r_paren,
                           "expected ')' after the refined traits");
}

/// Whether the trait is the builtin trait `name` or refines it.
static bool conformsToBuiltin(TraitDeclOp op,
                              llvm::ArrayRef<TraitSymbolAttr> refined,
                              llvm::StringRef name) {
  if (op.getSymName() == name)
    return true;
  return llvm::any_of(refined, [&](TraitSymbolAttr symbol) {
    return symbol.getSymbol().getLeafReference().getValue() == name;
  });
}

mlir::LogicalResult DeclResolver::resolveSignature(TraitDeclOp op, Lexer &lexer,
                                                   ASTDecl &decl) {
  ParserBase parser(state, lexer);
  DecoratorList decorators =
      parser.parseDecorators(uint64_t(decl.getIndentation()));
  Decorators(state, decl, /*reportUnconsumed=*/false)
      .applySignatureDecorators(decorators);

  if (mlir::failed(parser.parseToken(Token::kw_trait,
                                     "internal error: checked by stmt parser")))
    return mlir::failure();
  llvm::SMLoc nameLoc;
  if (mlir::failed(parser.parseIdentifier(
          "internal error: checked by trait parser", &nameLoc)))
    return mlir::failure();
  if (parser.getToken().is(Token::l_square)) {
    parser.consumeToken();
    parser.emitError(parser.getTokenLocOrEndOfPreviousLineIfOnNewLine(),
                     "trait declarations do not support parameters; remove "
                     "the parameter list");
    return mlir::failure();
  }

  llvm::DenseSet<TraitSymbolAttr> directParents;
  if (mlir::failed(parseRefinementList(parser, state, decl, directParents)))
    return mlir::failure();

  llvm::SmallVector<TraitSymbolAttr, 6> refined;
  if (ASTDecl::ConformanceLineage *lineage =
          decl.getTraitConformanceLineage(/*create=*/false))
    for (auto &entry : *lineage)
      refined.push_back(entry.first);
  // The lineage is a hash map: its order must not reach the IR or the
  // diagnostics.
  sortAndDeduplicateTraitSymbols(refined);

  bool definesClosure = op.getDefinesClosure();
  for (TraitSymbolAttr symbol : refined) {
    ASTDecl *refinedDecl = getDeclForTypeSymbolIfExists(symbol.getSymbol());
    auto refinedOp =
        refinedDecl ? refinedDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
    definesClosure |= refinedOp && refinedOp.getDefinesClosure();
  }
  op.setDefinesClosure(definesClosure);

  if (mlir::failed(
          parser.parseToken(Token::colon, "expected ':' in trait definition")))
    return mlir::failure();

  if (refined.empty() && op.getSymName() != "AnyType")
    if (ASTDecl *anyType = state.lookupBuiltinTrait("AnyType", nameLoc))
      if (auto anyTypeOp = anyType->getOpAs<TraitDeclOp>())
        refined.push_back(traitSymbolOf(anyTypeOp));

  if (conformsToBuiltin(op, refined, "RegisterPassable"))
    op.setConvention(TypeConvention::register_passable);
  if (conformsToBuiltin(op, refined, "TrivialRegisterPassable"))
    op.setConvention(TypeConvention::register_passable_trivial);

  if (!conformsToBuiltin(op, refined, "Deinitable"))
    op.setLinearTypeErrorMsg(
        ("unhandled explicitly destroyed type '" + op.getSymName() + "'")
            .str());

  if (!addSelfTypeToTrait(op, decl, refined, directParents))
    return mlir::failure();
  state.notifyListenerOnTraitDecl(decl, nameLoc);
  return mlir::success();
}

bool DeclResolver::addSelfTypeToTrait(
    TraitDeclOp op, ASTDecl &decl,
    llvm::SmallVector<TraitSymbolAttr, 6> &refined,
    llvm::DenseSet<TraitSymbolAttr> &directParents) {
  mlir::MLIRContext *context = op.getContext();
  refined.push_back(traitSymbolOf(op));
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> noConstraints;
  TraitType canonical = getCanonicalTrait(refined, noConstraints);
  op.setCanonicalTrait(canonical);

  auto self =
      ParamDeclAttr::get(decl.mangleParamName("_Self"), mlir::Type(canonical));
  auto params = ParamDeclArrayAttr::get(context, {self});
  auto list =
      PogListAttr::get(context, {mlir::StringAttr::get(context, "_Self")},
                       {PassingKind::implicit});
  TypeSignatureType signature = TypeSignatureType::remapToSignature(
      [&] { return mlir::emitError(op.getLoc()); }, params, list);
  if (!signature)
    return false;
  op.setParams({self});
  op.setSignature(signature);

  llvm::SmallVector<TraitSymbolAttr, 6> parents(directParents.begin(),
                                                directParents.end());
  sortAndDeduplicateTraitSymbols(parents);
  op.setImmediateParents(parents);
  decl.setTypeDeclSelf(ASTDecl::computeSelfTypeForTrait(op));
  return true;
}

mlir::ParseResult DeclResolver::resolveBody(TraitDeclOp op, Lexer &lexer,
                                            ASTDecl &decl) {
  decl.setResolvedness(DeclResolvedness::body);
  ParserBase parser(state, lexer);
  if (!parser.parseSuite(&decl))
    return mlir::failure();
  addParentDeclsToTrait(op, decl);
  return mlir::success();
}

void DeclResolver::addParentDeclsToTrait(TraitDeclOp op, ASTDecl &decl) {
  TraitSymbolAttr own = traitSymbolOf(op);
  for (TraitSymbolAttr symbol : op.getCanonicalTrait().getSymbols()) {
    if (symbol == own)
      continue;
    ASTDecl *ancestor = getDeclForTypeSymbolIfExists(symbol.getSymbol());
    if (!ancestor || !resolve(ancestor, DeclResolvedness::body, decl.getLoc()))
      continue;
    ASTDecl::NameTable *table = ancestor->getNameTable();
    if (!table)
      continue;
    for (auto &[name, decls] : *table) {
      if (decls.empty())
        continue;
      auto alias = decls.front()->getOpAs<AliasDeclOp>();
      // Inherited methods are not copied into refining traits yet.
      if (!alias || alias.getInheritedFrom() ||
          alias->getParentOp() != ancestor->getOp())
        continue;
      llvm::ArrayRef<ASTDecl *> found = decl.lookupInCurrentScope(name);
      if (found.empty())
        continue;
      ASTDecl *clash = found.front();
      if (auto ownAlias = clash->getOpAs<AliasDeclOp>()) {
        if (ownAlias->getParentOp() == op.getOperation())
          ownAlias->setAttr("parentTraitRef", symbol.getSymbol());
        continue;
      }
      state.emitError(clash->getLoc(),
                      "invalid redefinition of '" + name.getValue() + "'")
              .attachNote(*decls.front())
          << "cannot overload comptime alias with a non-comptime definition";
    }
  }
}
