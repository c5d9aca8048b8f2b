//===- ExtensionDecls.cpp - Extensions and conformance declarations -------===//
//
// An extension adds members and conformances to a struct declared
// elsewhere, seeing the struct's parameters by their names without
// repeating them. Its signature step finds the struct and reads the traits
// it adds; its body step reads the members, refuses those that clash with
// the struct's own and records a `brox.conformance` for each trait the
// struct did not have, with the trait's default methods among its members. A
// conformance's own body step, run when something needs it, has the conformance
// checked against the trait.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/ConformanceLists.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// Signature
//===----------------------------------------------------------------------===//

mlir::LogicalResult DeclResolver::resolveSignature(ExtensionDeclOp op,
                                                   Lexer &lexer,
                                                   ASTDecl &decl) {
  ParserBase parser(state, lexer);
  // The statement parser lets decorators through to every declaration; an
  // extension takes none.
  DecoratorList decorators =
      parser.parseDecorators(uint64_t(decl.getIndentation()));
  if (!decorators.empty()) {
    // The nearest decorator comes first.
    ExprNode *first = decorators.back().first;
    state.emitError(first->getLoc(), "decorator on this statement is "
                                     "unsupported; remove, replace, or "
                                     "correct the decorator")
        << first->getRange();
    return mlir::failure();
  }
  mlir::StringAttr name;
  SMLoc nameLoc;
  if (mlir::failed(parser.parseToken(
          Token::kw___extension, "internal error: checked by stmt parser")) ||
      mlir::failed(parser.parseIdentifier(
          name, "internal error: checked by extension parser", &nameLoc)))
    return mlir::failure();

  ASTDecl *parent = decl.getParent();
  if (!parent)
    llvm::report_fatal_error("an extension is written in a scope");
  DeclLookupResult found = state.lookupAllDeclsWithName(
      name.getValue(), nameLoc, parent, /*import=*/false);
  ASTDecl *structDecl = nullptr;
  for (ASTDecl *candidate : found.getDecls())
    if (candidate->getOpAs<StructDeclOp>()) {
      structDecl = candidate;
      break;
    }
  if (!structDecl) {
    state.emitError(nameLoc,
                    "can't find a struct named '" + name.getValue() + "'");
    return mlir::failure();
  }
  if (!resolve(structDecl, DeclResolvedness::signature, nameLoc))
    return mlir::failure();
  auto structOp = structDecl->getOpAs<StructDeclOp>();
  op.setTargetStructAttr(structDecl->getSymbolRef());
  decl.setTypeDeclSelf(ASTDecl::computeSelfTypeForStruct(structOp));

  llvm::DenseSet<TraitSymbolAttr> directTraits;
  if (mlir::failed(parseAndResolveUnconstrainedList(parser, *parent, decl,
                                                    state, directTraits)))
    return mlir::failure();

  llvm::SmallVector<TraitSymbolAttr, 4> parents(directTraits.begin(),
                                                directTraits.end());
  sortAndDeduplicateTraitSymbols(parents);
  op.setImmediateParents(parents);
  if (!parents.empty()) {
    llvm::SmallVector<TraitSymbolAttr, 4> symbols(parents);
    llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> noConstraints;
    op.setCanonicalTrait(getCanonicalTrait(symbols, noConstraints));
  }
  state.notifyListenerOnTraitDecl(decl, nameLoc);

  // The parameters are the struct's; a list here, before or after the
  // traits, would declare them again.
  if (parser.getToken().is(Token::l_square)) {
    parser.consumeToken();
    state.emitError(parser.getTokenLocOrEndOfPreviousLineIfOnNewLine(),
                    "cannot specify parameter declarations on extensions")
            .attachNote(structDecl->getLoc())
        << "extension already assumes these parameter declarations";
    return mlir::failure();
  }
  return parser.parseToken(Token::colon,
                           "expected ':' in extension definition");
}

//===----------------------------------------------------------------------===//
// Body
//===----------------------------------------------------------------------===//

/// "method" for a declaration of a function, "declaration" otherwise.
static llvm::StringRef describeMember(const ASTDecl *decl) {
  return decl->getOpAs<FnOp>() ? "method" : "declaration";
}

/// Members of the extension named like members of the struct, except
/// methods that overload methods: the first such name is reported at each
/// of its declarations in the extension, which become erroneous.
static mlir::LogicalResult checkMemberClashes(SharedState &state,
                                              ASTDecl &extension,
                                              ASTDecl &structDecl) {
  ASTDecl::NameTable *own = extension.getNameTable();
  ASTDecl::NameTable *structTable = structDecl.getNameTable();
  if (!own || !structTable)
    return mlir::success();
  for (auto &[name, decls] : *own) {
    if (decls.empty())
      continue;
    ASTDecl *first = decls.front();
    // The struct's parameters, seen here under their own names.
    if (llvm::isa_and_present<ParamDeclRefAttr>(first->getCompiledValue()))
      continue;
    auto it = structTable->find(name);
    if (it == structTable->end() || it->second.empty())
      continue;
    ASTDecl *structFirst = it->second.front();
    if (first->getOpAs<FnOp>() && structFirst->getOpAs<FnOp>())
      continue;
    for (ASTDecl *clash : decls) {
      ZarnInflightDiag diag =
          state.emitError(clash->getLoc(), "invalid redefinition of ");
      diag << name;
      diag.attachNote(*structFirst)
          << "extension " << describeMember(first) << " conflicts with struct "
          << describeMember(structFirst);
      clash->setErroneous();
    }
    return mlir::failure();
  }
  return mlir::success();
}

/// The conformance to `trait` that another extension of the same struct,
/// visible from `extension`'s scope and already read, records.
static ASTDecl *findConformanceInOtherExtension(SharedState &state,
                                                ASTDecl &extension,
                                                mlir::SymbolRefAttr target,
                                                mlir::StringAttr traitName) {
  std::string marker = (state.getExtensionName().getValue() +
                        target.getLeafReference().getValue())
                           .str();
  DeclLookupResult found = state.lookupAllDeclsWithName(
      marker, extension.getLoc(), extension.getParent(), /*import=*/false);
  for (ASTDecl *other : found.getDecls()) {
    auto otherOp = other->getOpAs<ExtensionDeclOp>();
    if (other == &extension || !otherOp ||
        otherOp.getTargetStructAttr() != target ||
        other->getResolvedness() != DeclResolvedness::body)
      continue;
    ASTDecl::NameTable *table = other->getNameTable();
    if (!table)
      continue;
    auto it = table->find(traitName);
    if (it == table->end())
      continue;
    for (ASTDecl *entry : it->second)
      if (entry->getOpAs<ConformanceOp>())
        return entry;
  }
  return nullptr;
}

mlir::ParseResult DeclResolver::resolveBody(ExtensionDeclOp op, Lexer &lexer,
                                            ASTDecl &decl) {
  mlir::SymbolRefAttr target = op.getTargetStructAttr();
  if (!target)
    llvm::report_fatal_error("an extension's body is read after its target "
                             "struct is found");
  ASTDecl *structDecl = getDeclForTypeSymbol(target);
  auto structOp = structDecl->getOpAs<StructDeclOp>();
  if (!structOp)
    llvm::report_fatal_error("an extension's target is a struct");

  llvm::ArrayRef<ParamDeclAttr> params = structOp.getParams();
  for (ParamDeclAttr param : params)
    addFullyResolvedDecl(
        llvm::cast<mlir::TypedAttr>(ParamDeclRefAttr::get(param)),
        demangleParameterName(param.getName().getValue(),
                              /*dropQualifier=*/false),
        decl.getLoc(), &decl);
  if (!params.empty()) {
    op.setParamsAttr(structOp.getParamsAttr());
    op.setSignature(structOp.getSignature());
  }

  // The members are located in the struct's scope.
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, structOp.getLocScope());

  ParserBase parser(state, lexer);
  if (!parser.parseSuite(&decl))
    return mlir::failure();
  if (mlir::failed(checkMemberClashes(state, decl, *structDecl)))
    return mlir::failure();

  std::optional<TraitType> canonical = op.getCanonicalTrait();
  if (!canonical || !*canonical)
    return mlir::success();
  TraitType structTraits = structOp.getCanonicalTrait();
  llvm::ArrayRef<TraitSymbolAttr> listed = op.getImmediateParents().getValue();
  mlir::MLIRContext *context = op.getContext();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(op.getBody());
  bool redundant = false;
  for (TraitSymbolAttr trait : canonical->getSymbols()) {
    if (structTraits && llvm::is_contained(structTraits.getSymbols(), trait))
      continue;
    auto name = mlir::StringAttr::get(
        context, Q::getFlattenedSymbolName(trait.getSymbol()));
    // Another extension gave the struct this trait already: a trait this
    // one lists is an error, an ancestor it only brings along is not.
    if (ASTDecl *previous =
            findConformanceInOtherExtension(state, decl, target, name)) {
      if (llvm::is_contained(listed, trait)) {
        ZarnInflightDiag diag =
            state.emitError(decl.getLoc(), "redundant conformance of ");
        diag << structOp.getSymNameAttr() << " to "
             << trait.getSymbol().getLeafReference();
        diag.attachNote(*previous) << "previous conformance here";
        redundant = true;
      }
      continue;
    }
    ASTDecl *traitDecl = getDeclForTypeSymbol(trait.getSymbol());
    auto traitOp = traitDecl->getOpAs<TraitDeclOp>();
    if (!traitOp)
      llvm::report_fatal_error("an extension conforms to something that is "
                               "no trait");
    auto conformance = ConformanceOp::create(builder, op.getLoc(), trait,
                                             traitOp.getImmediateParentsAttr());
    conformance.getBody().emplaceBlock();
    ASTDecl *record = addDecl(conformance.getOperation(), decl.getLoc(), name,
                              &decl, {}, {}, -1);
    record->setResolvedness(DeclResolvedness::signature);

    // The trait's defaults become members where the extension is seen, as
    // they do for a struct that lists the trait itself.
    if (!resolve(traitDecl, DeclResolvedness::body, decl.getLoc())) {
      decl.setErroneous();
      return mlir::failure();
    }
    addDefaultTraitFnStubs(*this, decl, *traitDecl, trait);
  }
  return mlir::failure(redundant);
}

//===----------------------------------------------------------------------===//
// Conformance bodies
//===----------------------------------------------------------------------===//

mlir::ParseResult DeclResolver::resolveBody(ConformanceOp op, ASTDecl &decl) {
  decl.setResolvedness(DeclResolvedness::body);
  ASTDecl *parent = decl.getParent();
  ASTDecl *structDecl = nullptr;
  if (parent && parent->getOpAs<StructDeclOp>()) {
    structDecl = parent;
  } else if (auto extension = parent ? parent->getOpAs<ExtensionDeclOp>()
                                     : ExtensionDeclOp()) {
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    if (!target)
      llvm::report_fatal_error("an extension with conformances has its "
                               "target struct");
    structDecl = getDeclForTypeSymbol(target);
  } else {
    llvm::report_fatal_error(
        "ConformanceOps are only created inside structs or extensions");
  }
  TraitSymbolAttr trait = op.getTraitSymbolAttr();
  if (!trait)
    llvm::report_fatal_error("a conformance keeps its trait symbol until "
                             "the front end is done");
  std::optional<ZarnInflightDiag> diag;
  bool verified = verifyAndBuildConformance(*structDecl, trait, diag, op, decl);
  // The checker's pending error goes out with its notes complete.
  diag.reset();
  return mlir::success(verified);
}
