//===- TraitDecls.cpp - Trait declarations --------------------------------===//
//
// The signature and body steps of `trait` declarations: the head with its
// refinement list, the implicit `_Self` parameter, the convention and
// destruction message derived from the refined traits, the members a
// refining trait inherits from its ancestors, the copies of inherited
// methods made on demand, and the scope of a trait composition.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/ConformanceLists.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Parse/Decorators.h"
#include "Parse/ExplicitDestroy.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Resolves a `trait` in two steps. The signature step parses the head, gathers the refined traits,
// derives convention and destruction message from them, and ends by building `_Self` and the
// canonical trait. The body step parses the suite and then walks that canonical trait to enter
// records for inherited members, so it relies on the signature step. An inherited method's record
// first points at the ancestor's own op; resolving its signature later swaps in a retyped clone or
// disables the record. A trait composition builds no ops: its scope lists members found in the
// tables of its traits.
static TraitSymbolAttr traitSymbolOf(TraitDeclOp op) {
  return TraitSymbolAttr::get(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(op.getOperation())));
}

/// Whether the trait is the builtin trait `name` or refines it.
static bool conformsToBuiltin(TraitDeclOp op,
                              llvm::ArrayRef<TraitSymbolAttr> refined,
                              llvm::StringRef name) {
  // The signature step calls this before the trait has been added to `refined`, so its own name
  // needs a separate test. This is how the declaration of `RegisterPassable` itself gets that
  // convention.
  if (op.getSymName() == name)
    return true;
  return llvm::any_of(refined, [&](TraitSymbolAttr symbol) {
    // The comparison uses the last component of the symbol; the enclosing path plays no part.
    return symbol.getSymbol().getLeafReference().getValue() == name;
  });
}

/// A trait takes no decorator after its head but `@explicit_destroy`; each
/// other one is reported, all pointing at the whole list.
static void checkBodyDecorators(SharedState &state, const ASTDecl &decl) {
  llvm::ArrayRef<ExprNode *> decorators = decl.getBodyDecorators();
  if (decorators.empty())
    return;
  // Taking the front and back is valid because an empty list has already returned. The range runs
  // from the first decorator's start to the last one's end, and each report below reuses it.
  Q::SourceRange all(decorators.front()->getRangeStart(),
                     decorators.back()->getRangeEnd());
  for (ExprNode *decorator : decorators) {
    if (isPlainName(decorator, "explicit_destroy") ||
        asCallOf(decorator, "explicit_destroy"))
      continue;
    state.emitError(decorators.front()->getLoc(),
                    "unrecognized body decorators ")
        << all;
  }
}

/// The message `@explicit_destroy("...")` gives, if any; failure after a
/// report, with the trait erroneous for the bare form.
static mlir::FailureOr<std::optional<std::string>>
readExplicitDestroy(SharedState &state, ASTDecl &decl,
                    const DecoratorList &decorators) {
  // Each match overwrites the one before, so the decorator nearest the trait wins. With "a"
  // written above "b", the list holds b, a; the reversed walk reads a, then b, and returns "b".
  std::optional<std::string> message;
  // The parser lists the nearest decorator first; source order is reversed.
  for (const auto &entry : llvm::reverse(decorators)) {
    if (isPlainName(entry.first, "explicit_destroy")) {
      emitExplicitDestroyRequiresArgError(state, entry.first->getLoc(), decl);
      decl.setErroneous();
      return mlir::failure();
    }
    const CallNode *call = asCallOf(entry.first, "explicit_destroy");
    if (!call)
      continue;
    std::optional<std::string> text = parseExplicitDestroyMessage(state, *call);
    if (!text)
      return mlir::failure();
    // The loop goes on after a match, so a malformed `@explicit_destroy` nearer the trait still
    // makes the whole result a failure.
    message = std::move(text);
  }
  return message;
}

mlir::LogicalResult DeclResolver::resolveSignature(TraitDeclOp op, Lexer &lexer,
                                                   ASTDecl &decl) {
  ParserBase parser(state, lexer);
  DecoratorList decorators =
      parser.parseDecorators(uint64_t(decl.getIndentation()));
  // Leftover decorators are not reported at this point, because `@explicit_destroy` is read from
  // the same list further down, once the refined traits are known.
  Decorators(state, decl, /*reportUnconsumed=*/false)
      .applySignatureDecorators(decorators);
  checkBodyDecorators(state, decl);

  if (mlir::failed(parser.parseToken(Token::kw_trait,
                                     "internal error: checked by stmt parser")))
    return mlir::failure();
  llvm::SMLoc nameLoc;
  if (mlir::failed(parser.parseIdentifier(
          "internal error: checked by trait parser", &nameLoc)))
    return mlir::failure();
  if (parser.getToken().is(Token::l_square)) {
    // Consuming the bracket first places the error at the token after it, or at the end of the
    // previous line when that token starts a new one.
    parser.consumeToken();
    parser.emitError(parser.getTokenLocOrEndOfPreviousLineIfOnNewLine(),
                     "trait declarations do not support parameters; remove "
                     "the parameter list");
    return mlir::failure();
  }

  // Two results come out of the refinement list: `directParents`, which ends up as the op's
  // immediate parents, and the lineage stored on `decl`, which is read back next for everything
  // derived from refinement.
  ASTDecl *scope = decl.getParent();
  llvm::DenseSet<TraitSymbolAttr> directParents;
  if (mlir::failed(parseAndResolveUnconstrainedList(parser, *scope, decl, state,
                                                    directParents)))
    return mlir::failure();

  llvm::SmallVector<TraitSymbolAttr, 6> refined;
  // With `create` false, a trait that has no lineage is not given an empty one; `refined` then
  // stays empty and the `AnyType` default below applies.
  if (ASTDecl::ConformanceLineage *lineage =
          decl.getTraitConformanceLineage(/*create=*/false))
    for (auto &entry : *lineage)
      refined.push_back(entry.first);
  // The lineage is a hash map: its order must not reach the IR or the
  // diagnostics.
  sortAndDeduplicateTraitSymbols(refined);

  // The flag is inherited: a trait whose own flag is false becomes true as soon as one refined
  // trait has it set. A symbol without a trait declaration contributes nothing.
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

  // A trait that refines nothing gets `AnyType` as its ancestor; `AnyType` itself is excluded, or
  // it would refine itself. The symbol goes into `refined` and not into `directParents`, so the
  // canonical trait is built with it while the immediate parents do not list it.
  if (refined.empty() && op.getSymName() != "AnyType")
    if (ASTDecl *anyType = state.lookupBuiltinTrait("AnyType", nameLoc))
      if (auto anyTypeOp = anyType->getOpAs<TraitDeclOp>())
        refined.push_back(traitSymbolOf(anyTypeOp));

  if (conformsToBuiltin(op, refined, "RegisterPassable"))
    op.setConvention(TypeConvention::register_passable);
  // This test must come second: a trait that conforms to both builtins is first set to
  // `register_passable` and then overwritten with the trivial convention. A trait that conforms to
  // neither keeps the convention it had.
  if (conformsToBuiltin(op, refined, "TrivialRegisterPassable"))
    op.setConvention(TypeConvention::register_passable_trivial);

  mlir::FailureOr<std::optional<std::string>> explicitDestroy =
      readExplicitDestroy(state, decl, decorators);
  if (mlir::failed(explicitDestroy))
    return mlir::failure();
  if (conformsToBuiltin(op, refined, "Deinitable")) {
    // The test is whether a message was given, not whether it has text, so `@explicit_destroy("")`
    // would count as present if parsed to an empty string.
    if (*explicitDestroy) {
      state.emitError(decl.getLoc(), "@explicit_destroy cannot be used on a "
                                     "trait that conforms to Deinitable");
      return mlir::failure();
    }
  } else {
    // Without a `Deinitable` ancestor the op gets a message in every case. For a trait `Foo` with
    // no decorator it reads "unhandled explicitly destroyed type 'Foo'".
    op.setLinearTypeErrorMsg(explicitDestroy->value_or(
        ("unhandled explicitly destroyed type '" + op.getSymName() + "'")
            .str()));
  }

  if (!addSelfTypeToTrait(op, decl, refined, directParents))
    return mlir::failure();
  // Listeners are told last, when the op already has its canonical trait, parameters, signature
  // and `Self` type.
  state.notifyListenerOnTraitDecl(decl, nameLoc);
  return mlir::success();
}

bool DeclResolver::addSelfTypeToTrait(
    TraitDeclOp op, ASTDecl &decl,
    llvm::SmallVector<TraitSymbolAttr, 6> &refined,
    llvm::DenseSet<TraitSymbolAttr> &directParents) {
  mlir::MLIRContext *context = op.getContext();
  // The trait becomes part of its own canonical composition, which is why walks over the ancestors
  // have to skip it. `refined` is a reference, so the caller's list grows too.
  refined.push_back(traitSymbolOf(op));
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> noConstraints;
  TraitType canonical = getCanonicalTrait(refined, noConstraints);
  op.setCanonicalTrait(canonical);

  // The parameter is unique among nested scopes; the signature names it as
  // users write it.
  auto self =
      ParamDeclAttr::get(decl.mangleParamName("_Self"), mlir::Type(canonical));
  auto params = ParamDeclArrayAttr::get(context, {self});
  auto list =
      PogListAttr::get(context, {mlir::StringAttr::get(context, "_Self")},
                       {PassingKind::implicit});
  TypeSignatureType signature = TypeSignatureType::remapToSignature(
      [&] { return mlir::emitError(op.getLoc()); }, params, list);
  // At this point the canonical trait is already set on the op, but the parameters, signature,
  // immediate parents and `Self` type are not.
  if (!signature)
    return false;
  op.setParams({self});
  op.setSignature(signature);

  // A hash set has no stable order, so the parents are sorted before they are stored in the IR.
  llvm::SmallVector<TraitSymbolAttr, 6> parents(directParents.begin(),
                                                directParents.end());
  sortAndDeduplicateTraitSymbols(parents);
  op.setImmediateParents(parents);
  // Computed from the op once its parameters and signature are in place. Cloning inherited methods
  // later requires this type to be a reference to `_Self`; see `getSelfReference`.
  decl.setTypeDeclSelf(ASTDecl::computeSelfTypeForTrait(op));
  return true;
}

mlir::ParseResult DeclResolver::resolveBody(TraitDeclOp op, Lexer &lexer,
                                            ASTDecl &decl) {
  // Set before the suite is parsed, so code that asks for this trait's state during parsing
  // already sees `body`.
  decl.setResolvedness(DeclResolvedness::body);
  // Declared outside the `if` so that the debug scope lasts until the function returns, covering
  // the suite and the inherited members.
  Q::DebugInfo::DIBuilder::ScopeGuard scope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    scope = Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, op.getLocScope());
  ParserBase parser(state, lexer);
  if (!parser.parseSuite(&decl))
    return mlir::failure();
  // Runs after the suite so that the trait's own members are already listed: the alias lookup for
  // each ancestor must find them to tell an override or a clash from a plain inheritance.
  addParentDeclsToTrait(op, decl);
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Inherited members
//===----------------------------------------------------------------------===//

/// The first declaration of a name that still holds something.
static ASTDecl *firstHolding(llvm::ArrayRef<ASTDecl *> decls) {
  for (ASTDecl *decl : decls)
    if (decl->getOp())
      return decl;
  return nullptr;
}

void DeclResolver::addParentDeclsToTrait(TraitDeclOp op, ASTDecl &decl) {
  TraitSymbolAttr own = traitSymbolOf(op);
  // The canonical trait lists the whole ancestry flat, so members are taken from the trait that
  // declares them and not through intermediate traits.
  for (TraitSymbolAttr symbol : op.getCanonicalTrait().getSymbols()) {
    if (symbol == own)
      continue;
    ASTDecl *ancestor = getDeclForTypeSymbolIfExists(symbol.getSymbol());
    // An ancestor that cannot be resolved is passed over, and the members of the remaining
    // ancestors are still entered.
    if (!ancestor || !resolve(ancestor, DeclResolvedness::body, decl.getLoc()))
      continue;
    ASTDecl::NameTable *table = ancestor->getNameTable();
    if (!table)
      continue;
    mlir::Operation *ancestorOp = ancestor->getOp();
    for (auto &[name, decls] : *table) {
      // The first record that holds an op decides how the whole name is treated: as a set of
      // method overloads, each entered separately, or as a single alias. Other kinds of member are
      // not inherited here.
      ASTDecl *first = firstHolding(decls);
      if (!first)
        continue;
      if (first->getOpAs<FnOp>()) {
        for (ASTDecl *member : decls) {
          // Suppose `Leaf` refines `Mid`, `Mid` refines `Base`, and `Base` declares `f`. `Mid`'s
          // record for `f` either still points at the op inside `Base` or holds a clone marked as
          // inherited. Both are skipped, and `Leaf` gets `f` once, from `Base`.
          auto fn = member->getOpAs<FnOp>();
          // Copies an ancestor inherited itself come from their own trait.
          if (!fn || fn.getInheritedFrom() || fn->getParentOp() != ancestorOp)
            continue;
          // Entered unchecked: a clash with one of this trait's own members
          // is reported when the record is resolved, at that member.
          ASTDecl *inherited =
              createUnlistedDecl(fn.getOperation(), member->getLoc(), &decl,
                                 LexerCursor(), LexerCursor(), -1);
          // Lists the record under the ancestor's name for it. The op is still the ancestor's; the
          // empty cursors carry no source to parse, and `resolveSyntheticSignature` makes the copy
          // when the signature is needed. That step finds the name again by searching this table.
          aliasDeclInParent(inherited, name);
        }
        continue;
      }
      auto alias = first->getOpAs<AliasDeclOp>();
      if (!alias)
        continue;
      // `first` is an alias, so the count is at least one and the fatal error means two or more.
      if (llvm::count_if(decls, [](ASTDecl *member) {
            return bool(member->getOpAs<AliasDeclOp>());
          }) != 1)
        llvm::report_fatal_error("a scope holds several aliases of one name");
      if (alias.getInheritedFrom() || alias->getParentOp() != ancestorOp)
        continue;
      llvm::ArrayRef<ASTDecl *> found = decl.lookupInCurrentScope(name);
      // An alias is inherited without a copy: the new record shares the ancestor's op. If two
      // ancestors declare the same alias name, the first in symbol order is entered, and the
      // second then finds it here and leaves it alone.
      if (found.empty()) {
        addDecl(alias.getOperation(), first->getLoc(), name, &decl,
                LexerCursor(), LexerCursor(), -1);
        continue;
      }
      if (found.size() == 1)
        if (auto ownAlias = found.front()->getOpAs<AliasDeclOp>()) {
          // The trait redeclares the alias itself, so its op records which ancestor it answers to.
          // With several such ancestors, each overwrites the attribute and the last in symbol
          // order remains. An alias shared from another ancestor fails the parent test and is not
          // touched.
          if (ownAlias->getParentOp() == op.getOperation())
            ownAlias->setAttr("parentTraitRef", symbol.getSymbol());
          continue;
        }
      // Reached when the name has several entries or its single entry is no alias. Each entry that
      // is not an alias gets its own error, with a note at the ancestor's alias.
      for (ASTDecl *clash : found) {
        if (clash->getOpAs<AliasDeclOp>())
          continue;
        state.emitError(clash->getLoc(),
                        "invalid redefinition of '" + name.getValue() + "'")
                .attachNote(*first)
            << "cannot overload comptime alias with a non-comptime definition";
      }
    }
  }
}

/// The name under which `member` is listed in `scope`.
static mlir::StringAttr findListedName(const ASTDecl &scope,
                                       const ASTDecl *member) {
  // Matches by record and not by the op's symbol name, since the name a method is listed under is
  // the table's key. The cost is a walk over the table.
  if (ASTDecl::NameTable *table = scope.getNameTable())
    for (auto &[name, decls] : *table)
      if (llvm::is_contained(decls, member))
        return name;
  llvm::report_fatal_error("an inherited member is not listed in its trait");
}

/// The reference to a trait's `_Self` that its `Self` type holds.
static ParamDeclRefAttr getSelfReference(mlir::Type selfType) {
  auto param = llvm::dyn_cast_if_present<ParamType>(selfType);
  auto ref =
      param ? llvm::dyn_cast<ParamDeclRefAttr>(param.getParam()) : nullptr;
  if (!ref)
    llvm::report_fatal_error("a trait's Self is no reference to its _Self");
  return ref;
}

/// Rewrites, in `fn`'s signature and entry block, the ancestor's `Self` as
/// the refining trait's `Self` seen as the ancestor.
static void replaceTraitMethodSelfTypes(FnOp fn, mlir::Type parentSelfType,
                                        mlir::Type traitSelfType) {
  ParamDeclRefAttr parentSelf = getSelfReference(parentSelfType);
  ParamDeclRefAttr traitSelf = getSelfReference(traitSelfType);
  // The upcast has the type of the ancestor's `_Self`, so each place that expected the old
  // reference gets a value of the same type.
  auto upcast = UpcastAttr::get(parentSelf.getType(), traitSelf);
  mlir::AttrTypeReplacer replacer;
  // Trait names and unconstrained compositions hold no parameter: walking
  // them would make each inherited copy cost as much as the trait's whole
  // ancestry, so a chain of refinements would build in cubic time.
  replacer.addReplacement([](TraitSymbolAttr symbol)
                              -> std::pair<mlir::Attribute, mlir::WalkResult> {
    return {symbol, mlir::WalkResult::skip()};
  });
  replacer.addReplacement(
      [](TraitType trait)
          -> std::optional<std::pair<mlir::Type, mlir::WalkResult>> {
        // A constrained composition is walked as usual, because its constraints may mention
        // `_Self` and would otherwise keep the ancestor's reference.
        if (!trait.getConstraints().empty())
          return std::nullopt;
        return std::make_pair(mlir::Type(trait), mlir::WalkResult::skip());
      });
  replacer.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        // The whole reference is compared, so references to other parameters stay as they are.
        if (ref != parentSelf)
          return std::nullopt;
        return upcast;
      });
  fn.setFuncTypeGeneratorAttr(llvm::cast<mlir::TypeAttr>(
      replacer.replace(fn.getFuncTypeGeneratorAttr())));
  fn.setFunctionTypeAttr(
      llvm::cast<mlir::TypeAttr>(replacer.replace(fn.getFunctionTypeAttr())));
  // The entry block must agree with the rewritten function type, so its arguments go through the
  // same replacer. `front()` needs a block to exist; the caller adds one before calling.
  for (mlir::BlockArgument argument : fn.getBodyRegion().front().getArguments())
    argument.setType(replacer.replace(argument.getType()));
}

mlir::LogicalResult DeclResolver::resolveSyntheticSignature(FnOp op,
                                                            ASTDecl &decl) {
  // `op` still sits in the trait that declares it, while `decl` is the record in the inheriting
  // scope. The op's parent therefore gives the ancestor, and the record's parent gives the
  // refining trait, struct or extension.
  auto ancestorOp = llvm::dyn_cast<TraitDeclOp>(op->getParentOp());
  if (!ancestorOp)
    llvm::report_fatal_error("a synthetic method outside of a trait");
  ASTDecl *parent = decl.getParent();
  if (op.getDefaultedTraitFn() && parent &&
      (parent->getOpAs<StructDeclOp>() || parent->getOpAs<ExtensionDeclOp>()))
    return resolveDefaultedOpFromTrait(*this, op, parent);
  auto traitOp = parent ? parent->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!traitOp)
    llvm::report_fatal_error("an inherited method outside of a trait");

  mlir::StringAttr name = findListedName(*parent, &decl);
  ASTDecl *ancestor = getDeclForTypeSymbol(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(ancestorOp.getOperation())));
  ASTDecl *original = nullptr;
  // Overloads share a name, so the ancestor's own record is picked by op identity. Its signature
  // is resolved before the op's symbol name is compared with the trait's members.
  for (ASTDecl *candidate : ancestor->lookupInCurrentScope(name)) {
    if (candidate->getOp() != op.getOperation())
      continue;
    if (!resolve(candidate, DeclResolvedness::signature, decl.getLoc()))
      return mlir::failure();
    original = candidate;
  }
  if (!original)
    llvm::report_fatal_error("an inherited method has no declaration in its "
                             "trait");

  // Looks for a member of this trait that takes the method's place. Records whose op lies in
  // another trait are skipped, but a clone made earlier for a different ancestor is already inside
  // this trait and counts. If two ancestors declare methods with equal symbol names, the one
  // resolved first is kept and the other is disabled.
  for (ASTDecl *member : parent->lookupInCurrentScope(name)) {
    mlir::Operation *memberOp = member->getOp();
    if (member == &decl || !memberOp ||
        memberOp->getParentOp() != traitOp.getOperation())
      continue;
    auto fn = llvm::dyn_cast<FnOp>(memberOp);
    if (!fn) {
      // A method cannot be inherited under a name the trait gives to
      // something else; the trait keeps its own member.
      state.emitError(member->getLoc(),
                      "invalid redefinition of '" + name.getValue() + "'")
              .attachNote(decl)
          << "inherited method declared here";
      // Success is returned although an error was reported: the inherited record is disabled and
      // the trait's own member stays.
      decl.markDisabled();
      return mlir::success();
    }
    if (!resolve(member, DeclResolvedness::signature, decl.getLoc()))
      return mlir::failure();
    // Equal symbol names mean that the trait already has this method. A different symbol name
    // under the same listed name is another overload, so the search goes on.
    if (fn.getSymNameAttr() == op.getSymNameAttr()) {
      decl.markDisabled();
      return mlir::success();
    }
  }

  // Both `Self` types read next are set by the signature steps, hence the check on the two traits
  // as well as on the method.
  if (!resolve(original, DeclResolvedness::body, decl.getLoc()) ||
      ancestor->getResolvedness() < DeclResolvedness::signature ||
      parent->getResolvedness() < DeclResolvedness::signature)
    return mlir::failure();
  mlir::Type parentSelf = ancestor->getTypeDeclSelf();
  mlir::Type traitSelf = parent->getTypeDeclSelf();

  // The copy takes the attributes and leaves its region empty; the ancestor's default body is not
  // duplicated. The block created here is owned by the region once pushed.
  auto clone = llvm::cast<FnOp>(op->cloneWithoutRegions());
  mlir::Block *entry = new mlir::Block();
  clone.getBodyRegion().push_back(entry);
  // The arguments start out with the ancestor's types, since the function type has not been
  // rewritten yet. The replacement below updates both together.
  for (mlir::Type input : clone.getFunctionType().getInputs())
    entry->addArgument(input, op.getLoc());
  // The entry block needs a terminator, and the copy has no code of its own to run.
  mlir::OpBuilder::atBlockEnd(entry).create<UnreachableOp>(
      op.getLoc(), /*isAfterUnreachableCall=*/false);
  replaceTraitMethodSelfTypes(clone, parentSelf, traitSelf);
  // This mark keeps the clone from being inherited again by further refining traits and from being
  // listed in compositions.
  clone.setInheritedFromAttr(traitSymbolOf(ancestorOp));
  traitOp.getBody()->push_front(clone);

  // From here on the record stands for the clone and no longer for the ancestor's op. Its body is
  // complete and there is no source to parse, so it goes straight to `body`.
  decl.replaceValue(clone.getOperation());
  decl.setResolvedness(DeclResolvedness::body);
  (void)finalizeFuncSignature(clone, &decl);
  return mlir::success();
}

mlir::LogicalResult Q::BROX::LIT::resolveDefaultedOpFromTrait(
    DeclResolver &resolver, mlir::Operation *op, ASTDecl *structDecl) {
  auto trait = op->getParentOfType<TraitDeclOp>();
  if (!trait)
    llvm::report_fatal_error("a trait default outside of a trait");
  // A struct lists its conformance to a trait under the trait's flattened symbol name. Resolving
  // the body of that conformance is what deals with the default, so nothing is cloned here.
  std::string name = Q::getFlattenedSymbolName(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())));
  llvm::ArrayRef<ASTDecl *> conformances =
      structDecl->lookupInCurrentScope(name);
  if (conformances.empty())
    llvm::report_fatal_error("a trait default in a struct without its "
                             "conformance");
  return mlir::success(resolver.resolve(
      conformances.front(), DeclResolvedness::body, structDecl->getLoc()));
}

//===----------------------------------------------------------------------===//
// Trait compositions
//===----------------------------------------------------------------------===//

mlir::LogicalResult DeclResolver::resolveSignature(TraitType, ASTDecl &) {
  // A composition has no head to parse, so there is nothing to do before the body step.
  return mlir::success();
}

mlir::LogicalResult DeclResolver::resolveBody(TraitType trait, ASTDecl &decl,
                                              llvm::SMLoc loc) {
  decl.setResolvedness(DeclResolvedness::body);
  // Aliases of one name must agree on their type, unless all are traits.
  llvm::DenseMap<mlir::StringAttr, mlir::Type> aliasTypes;
  for (TraitSymbolAttr symbol : trait.getSymbols()) {
    ASTDecl *traitDecl = getDeclForTypeSymbol(symbol.getSymbol());
    if (!resolve(traitDecl, DeclResolvedness::body, loc))
      return mlir::failure();
    ASTDecl::NameTable *table = traitDecl->getNameTable();
    if (!table)
      continue;
    // Resolving members may add to other tables, never to this one.
    for (auto &[name, members] : *table) {
      for (ASTDecl *member : members) {
        if (!resolve(member, DeclResolvedness::signature, loc))
          return mlir::failure();
        // The op must be read after the signature is resolved: resolving an inherited method
        // replaces the ancestor's op in the record with a clone.
        mlir::Operation *memberOp = member->getOp();
        if (!memberOp)
          continue;
        if (auto fn = llvm::dyn_cast<FnOp>(memberOp)) {
          // A clone is left out so that it does not appear beside the declaration it was copied
          // from.
          if (!fn.getInheritedFrom())
            attachDeclToTraitCompositionDecl(&decl, member, name);
          continue;
        }
        if (auto alias = llvm::dyn_cast<AliasDeclOp>(memberOp)) {
          mlir::Type type = alias.getParamDecl().getType();
          // The first type seen for a name stays in the map and later ones are compared with it.
          // If two traits give `T` the same type, the second alias is dropped; if the types differ
          // but both are traits, both are attached; if they differ and one is no trait, the
          // composition is rejected.
          auto [it, inserted] = aliasTypes.try_emplace(name, type);
          if (!inserted && it->second == type)
            continue;
          if (!inserted && !(llvm::isa<TraitType>(it->second) &&
                             llvm::isa<TraitType>(type))) {
            state.emitError(loc,
                            "trait composition has conflicting types for '" +
                                name.getValue() + "'");
            return mlir::failure();
          }
          attachDeclToTraitCompositionDecl(&decl, member, name);
          continue;
        }
        // Methods and aliases are the two kinds of member a composition accepts; anything else
        // that holds an op ends the step here.
        state.emitError(traitDecl->getLoc(), "unexpected decl in trait")
                .attachNote(member->getLoc())
            << " declared here";
        return mlir::failure();
      }
    }
  }
  return mlir::success();
}
