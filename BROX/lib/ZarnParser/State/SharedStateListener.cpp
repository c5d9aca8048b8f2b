//===- SharedStateListener.cpp - Notifying the listener of a run ----------===//
//
// The parser and the emitters notify unconditionally; these functions hide
// a missing listener, ask it about the location first, and compute what is
// costly only when the listener asks for it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/Support/Casting.h"

using namespace Q::BROX::LIT;

/// The listener when it is interested in `loc`, else null.
static ParserListener *interested(ParserListener *listener, llvm::SMLoc loc) {
  // The null test must come first, since a run may have no listener. Returning the pointer lets
  // callers test and use it in one step.
  return listener && listener->isInterestedInLoc(loc) ? listener : nullptr;
}

// Does nothing without an interested listener, so callers need no check of their own. The other
// declaration notifications follow the same path.
void SharedState::notifyListenerOnAliasDecl(ASTDecl &decl, llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onAliasDecl(&decl, loc);
}

void SharedState::notifyListenerOnArgumentDecl(ASTDecl &decl,
                                               llvm::StringRef name,
                                               llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onArgumentDecl(&decl, name, loc);
}

void SharedState::notifyListenerOnFunctionDecl(ASTDecl &decl, llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onFunctionDecl(&decl, loc);
}

void SharedState::notifyListenerOnParameterDecl(ASTDecl &decl,
                                                llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onParameterDecl(&decl, loc);
}

void SharedState::notifyListenerOnStructDecl(ASTDecl &decl, llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onStructDecl(&decl, loc);
}

void SharedState::notifyListenerOnStructFieldDecl(ASTDecl &decl,
                                                  llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onStructFieldDecl(&decl, loc);
}

void SharedState::notifyListenerOnTraitDecl(ASTDecl &decl, llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onTraitDecl(&decl, loc);
}

void SharedState::notifyListenerOnVariableDecl(ASTDecl &decl, llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onVariableDecl(&decl, loc);
}

// Prepares a declaration so a listener can list its names: first its body, then the members in its
// name table, then its wildcard imports. The first failure ends the work quietly; if the second of
// three names fails, the third and the wildcard imports are left alone. Callers are not told and
// still hand out the declaration.
void SharedState::resolveDeclForListenerLookup(ASTDecl &decl, llvm::SMLoc loc) {
  if (!declResolver->resolve(&decl, DeclResolvedness::body, loc))
    return;
  // Resolving a member may add names to the table: walk it by position.
  if (ASTDecl::NameTable *table = decl.getNameTable())
    for (size_t i = 0; i < table->size(); ++i) {
      // Fetched anew from the table's start on each round, because resolving the previous member
      // may have moved the entries. The reference must not be used after the resolve call below.
      ASTDecl::DeclList &decls = (table->begin() + i)->second;
      // Only the first declaration under a name is resolved here, so further ones sharing the name
      // may still be unresolved.
      if (!decls.empty() &&
          !declResolver->resolve(decls.front(), DeclResolvedness::body, loc))
        return;
    }
  (void)declResolver->resolveAllWildcardImports(&decl);
}

void SharedState::notifyListenerOnImport(llvm::SMLoc loc) {
  if (ParserListener *l = interested(listener, loc))
    l->onImport(loc);
}

// The declaration is fetched and resolved only if the listener calls the function it is given.
void SharedState::notifyListenerOnImport(llvm::SMLoc loc, DeclGetter getDecl) {
  ParserListener *l = interested(listener, loc);
  if (!l)
    return;
  // The function captures this frame by reference, so the listener must call it before onImport
  // returns and must not keep it.
  l->onImport(
      [&]() -> ASTDecl * {
        ASTDecl &decl = getDecl();
        resolveDeclForListenerLookup(decl, loc);
        return &decl;
      },
      loc);
}

void SharedState::notifyListenerOnImportedName(
    llvm::SMLoc loc, llvm::function_ref<ASTDecl *()> getModule) {
  ParserListener *l = interested(listener, loc);
  if (!l)
    return;
  l->onImportedName(
      [&]() -> ASTDecl * {
        // A null module is passed on to the listener, which has to expect it; only a real one is
        // resolved.
        ASTDecl *module = getModule();
        if (module)
          resolveDeclForListenerLookup(*module, loc);
        return module;
      },
      loc);
}

// Resolution waits until the listener asks for the declaration. With `includeEnclosingScopes`,
// each parent is resolved too, from the nearest outward, and a failure in one scope does not keep
// the next from being tried.
void SharedState::notifyListenerOnMemberLookup(ASTDecl &decl, llvm::SMLoc loc,
                                               bool includeEnclosingScopes) {
  ParserListener *l = interested(listener, loc);
  if (!l)
    return;
  l->onMemberLookup(
      [&]() -> ASTDecl * {
        resolveDeclForListenerLookup(decl, loc);
        if (includeEnclosingScopes)
          for (ASTDecl *scope = decl.getParent(); scope;
               scope = scope->getParent())
            resolveDeclForListenerLookup(*scope, loc);
        return &decl;
      },
      loc, includeEnclosingScopes);
}

// Here `getDecl` runs as soon as the listener is interested, since the other overload needs a
// declaration to start from. Resolving its members still waits for the listener to ask.
void SharedState::notifyListenerOnMemberLookup(llvm::SMLoc loc,
                                               DeclGetter getDecl,
                                               bool includeEnclosingScopes) {
  if (!interested(listener, loc))
    return;
  // Finding the declaration may take the listener's interest away.
  notifyListenerOnMemberLookup(getDecl(), loc, includeEnclosingScopes);
}

// Pairs each path component with its declaration and source position. For a relative level of 2
// and the components a and b, a is reported at offset 2 from `loc` and b at offset 4, with
// `module` standing for b and its parent for a.
void SharedState::notifyListenerOnModuleImport(ASTDecl &module,
                                               const ImportPath &path,
                                               llvm::SMLoc loc) {
  // Columns are counted from the location, so there must be one.
  if (!module.getOp() || !loc.isValid())
    return;
  ParserListener *l = interested(listener, loc);
  if (!l)
    return;
  // The module names the last component, its parents the ones before it.
  // A chain shorter than the path leaves the leading components unreported.
  size_t count = path.components.size();
  // Starts out null so that components the parent chain does not reach can be told apart. For
  // three components and a chain of two, slot 0 stays null and is skipped below.
  llvm::SmallVector<ASTDecl *, 4> decls(count, nullptr);
  ASTDecl *decl = &module;
  // Filled from the back, because the chain runs from the last component outward. A chain longer
  // than the path is cut off once slot 0 is filled.
  for (size_t i = count; i > 0 && decl; --i, decl = decl->getParent())
    decls[i - 1] = decl;
  const char *position = loc.getPointer() + path.relativeLevel;
  for (size_t i = 0; i < count; ++i) {
    llvm::StringRef component = path.components[i];
    if (decls[i])
      l->onModuleImport(decls[i], component,
                        llvm::SMLoc::getFromPointer(position));
    // Advances past the component and one separator even when nothing was reported, so that later
    // components keep their right positions.
    position += component.size() + 1;
  }
}

void SharedState::notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                                      llvm::StringRef name, llvm::SMLoc loc) {
  // The end is computed from the location's pointer, so an invalid location must be turned away
  // before that. For a name of three bytes the range ends three bytes after `loc`.
  if (!loc.isValid())
    return;
  notifyListenerOnRef(
      decls, name,
      Q::SourceRange::getByteLevel(
          loc, llvm::SMLoc::getFromPointer(loc.getPointer() + name.size())));
}

void SharedState::notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                                      llvm::StringRef name,
                                      const Q::SourceRange &range) {
  // Interest is decided by the start of the range alone, not by its whole extent.
  if (ParserListener *l = interested(listener, range.getStart()))
    l->onRef(decls, name, convertToSMRange(range));
}

/// The range a reference through `node` names.
static Q::SourceRange getReferenceRange(const ExprNode *node) {
  // Calls and subscripts are peeled off until the expression that names something remains: for
  // a.b[i](x) the call gives a.b[i], and the subscript gives a.b. The range is then that of b
  // alone.
  while (true) {
    if (auto *call = llvm::dyn_cast<CallNode>(node))
      node = call->callee;
    else if (auto *subscript = llvm::dyn_cast<SubscriptNode>(node))
      node = subscript->base;
    else
      break;
  }
  if (auto *attribute = llvm::dyn_cast<AttributeRefNode>(node)) {
    const Identifier &member = attribute->attr;
    // The end is taken from the name's own characters, so they must lie in the source buffer. A
    // name in backticks ends one byte later, to take in the closing one.
    const char *end =
        member.name.data() + member.name.size() + (member.isBacktick ? 1 : 0);
    return Q::SourceRange::getByteLevel(member.getLoc(),
                                        llvm::SMLoc::getFromPointer(end));
  }
  return node->getRange();
}

void SharedState::notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                                      llvm::StringRef name,
                                      const ExprNode *node) {
  // Spares the walk through the expression when nobody listens. Interest in the location is asked
  // later, once the range is known.
  if (!listener)
    return;
  notifyListenerOnRef(decls, name, getReferenceRange(node));
}

void SharedState::notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                                      llvm::StringRef name,
                                      const ExprNode *node, CallSyntax syntax) {
  (void)getCallSyntaxName(syntax); // Any other value stops the process.
  // Only these three forms report a reference through `node`; a call of another form is passed
  // over without a word to the listener.
  switch (syntax) {
  case CallSyntax::kDirectCall:
  case CallSyntax::kMethodCall:
  case CallSyntax::kAttribute:
    notifyListenerOnRef(decls, name, node);
    return;
  default:
    return;
  }
}

void SharedState::notifyListenerOnParameterBinding(
    llvm::ArrayRef<ASTDecl *> decls, llvm::SMLoc loc,
    llvm::ArrayRef<Operand> bindings) {
  ParserListener *l = interested(listener, loc);
  if (!l)
    return;
  // The expressions are gathered only for an interested listener, in the order of the bindings.
  // The list lives in this frame, so a listener that needs it later must copy it.
  llvm::SmallVector<ExprNode *, 6> exprs;
  for (const Operand &operand : bindings)
    exprs.push_back(operand.expr);
  l->onParameterBinding(decls, loc, exprs);
}

void SharedState::notifyListenerOnCall(llvm::ArrayRef<ASTDecl *> decls,
                                       llvm::SMLoc loc, CallSyntax syntax,
                                       const CallOperands &operands) {
  // Implicit conversions, copies and moves and synthetic method calls return before the listener
  // is consulted. Every other form goes on to be reported, unlike in the reference overload above,
  // which names the forms it accepts.
  switch (syntax) {
  case CallSyntax::kImplicitConvert:
  case CallSyntax::kImplicitCopy:
  case CallSyntax::kImplicitMove:
  case CallSyntax::kMethodCallSynthetic:
    return;
  default:
    break;
  }
  (void)getCallSyntaxName(syntax); // Any other value stops the process.
  if (ParserListener *l = interested(listener, loc))
    l->onCall(decls, loc, operands);
}
