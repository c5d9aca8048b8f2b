//===- SharedStateCaches.cpp - Closure capture tables and answer caches ---===//
//
// Tables that carry closure facts between the parser and the emitters, and
// memos of repeatable results. They only grow during a run and hold no
// ownership.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "State/SharedStateImpl.h"

#include "llvm/Support/Debug.h"

// Keeps the closure facts the parser hands to the emitters, and remembers answers that are costly
// to compute again. Captures are recorded per declaration and spread outward through enclosing
// closures, while parameter captures are recorded per operation and found by walking up from a
// nested one. The memos differ in how they go stale: literal bindings and plain conversions are
// dropped when the declaration generation passed in changes, whereas conformance and
// convertibility answers stay until they are explicitly forgotten.
#define DEBUG_TYPE "zarn-parser"

using namespace Q::BROX::LIT;

// With a variable declared in f, a closure g in f and a closure h in g, a capture by h is recorded
// for h and then for g. The walk stops there because g and the variable share the parent f, so f
// gets no entry.
void SharedState::addCaptureToScope(const ASTDecl &scope,
                                    const ASTDecl *declaring,
                                    const Capture &capture) {
  // Each closure between the variable's scope and the capturing one takes
  // the capture too, innermost first.
  for (const ASTDecl *current = &scope; current;
       current = current->getParent()) {
    // An entry already held under the name stays as it is, and the walk still goes on outward.
    getCaptureRangeInScope(*current).try_emplace(capture.name, capture);
    const ASTDecl *parent = current->getParent();
    if (!parent || !declaring || declaring->getParent() == parent)
      return;
    // The search starts at `current` itself, so a function counts as being inside one. Without any
    // function up the chain, the capture goes no further out.
    bool insideFunction = false;
    for (const ASTDecl *up = current; up && !insideFunction;
         up = up->getParent())
      insideFunction = static_cast<bool>(up->getOpAs<FnOp>());
    if (!insideFunction)
      return;
  }
}

SharedState::CaptureMap &
SharedState::getCaptureRangeInScope(const ASTDecl &scope) {
  // The map sits behind a pointer so that the returned reference survives the table growing when
  // other scopes are added.
  std::unique_ptr<CaptureMap> &captures = impl->scopeCaptures[&scope];
  if (!captures)
    captures = std::make_unique<CaptureMap>();
  return *captures;
}

// Uses find, so asking creates no empty table for the scope. Only this scope is consulted, not the
// ones around it.
bool SharedState::captureInstanceExistsInScope(const ASTDecl &scope,
                                               llvm::StringRef name) const {
  auto it = impl->scopeCaptures.find(&scope);
  return it != impl->scopeCaptures.end() && it->second->contains(name);
}

void SharedState::setDefaultCaptureForScope(const ASTDecl &scope,
                                            CaptureConvention convention) {
  impl->defaultCaptureConventions[&scope] = convention;
}

// A scope that was never given a default reads as Unwritten, the same as one set to it explicitly.
CaptureConvention
SharedState::defaultCaptureConventionInScope(const ASTDecl &scope) const {
  auto it = impl->defaultCaptureConventions.find(&scope);
  return it == impl->defaultCaptureConventions.end()
             ? CaptureConvention::Unwritten
             : it->second;
}

// Replaces the closure's whole table, including lists added one by one before. The key is the
// operation, not the declaration, because the lookup climbs through parent operations.
void SharedState::setClosureParamCaptures(const ASTDecl &closure,
                                          ParamCaptureMap captures) {
  impl->closureParamCaptures[closure.getOp()] = std::move(captures);
}

// Replaces just the list under `name` and leaves the closure's other names alone; the table is
// made if there is none.
void SharedState::addClosureParamCaptures(const ASTDecl &closure,
                                          mlir::StringAttr name,
                                          ParamCaptureList params) {
  impl->closureParamCaptures[closure.getOp()][name] = std::move(params);
}

// The nearest enclosing function with a non-empty list wins, even when a struct lies closer to
// `op`. The innermost struct is tried only after every function up the chain had nothing. The
// result owns no storage, so do not hold it across a change to the tables.
llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::Type>>
SharedState::lookupClosureCaptureFromOp(mlir::Operation *op,
                                        mlir::StringAttr name) const {
  auto recorded = [&](mlir::Operation *owner)
      -> llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::Type>> {
    auto it = impl->closureParamCaptures.find(owner);
    if (it == impl->closureParamCaptures.end())
      return {};
    auto list = it->second.find(name);
    if (list == it->second.end())
      return {};
    return list->second;
  };
  mlir::Operation *innermostStruct = nullptr;
  for (mlir::Operation *current = op; current;
       current = current->getParentOp()) {
    if (llvm::isa<FnOp>(current)) {
      // An empty list counts as no record, so the search continues outward.
      if (auto found = recorded(current); !found.empty())
        return found;
    } else if (!innermostStruct && llvm::isa<StructDeclOp>(current)) {
      innermostStruct = current;
    }
  }
  return innermostStruct
             ? recorded(innermostStruct)
             : llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::Type>>();
}

FnOp SharedState::getOrCreateFunctionThunk(mlir::Attribute key,
                                           ThunkBuilder builder,
                                           llvm::SMLoc loc) {
  if (FnOp cached = impl->functionThunks.lookup(key))
    return cached;
  // A builder may make other thunks, which would move a slot taken before.
  FnOp thunk = builder(key, *getTopLevelDecl(), loc);
  // A null thunk is not stored, so the next request with this key runs the builder again.
  if (thunk)
    impl->functionThunks.try_emplace(key, thunk);
  return thunk;
}

// The order matters: the symbol is unlinked while `decl` still has its value, and the parent's
// cached symbol table and the resolver's record are dropped while the operation still exists.
// Erasing comes last because both steps before it read the thunk.
void SharedState::discardFunctionThunk(FnOp thunk, ASTDecl *decl) {
  if (decl) {
    getDeclResolver().setDeclForFuncSymbol(decl->getSymbolRef(), nullptr);
    decl->replaceValue(std::monostate());
  }
  impl->symbolTables.invalidateSymbolTable(thunk->getParentOp());
  getDeclResolver().forgetOperation(thunk);
  thunk.erase();
}

mlir::Type SharedState::Impl::bindLiteralType(uint64_t declGeneration,
                                              const ASTDecl *decl,
                                              StructDeclOp structOp,
                                              mlir::TypedAttr value) {
  // If the table holds for generation 6 and the call passes 7, all bindings are dropped and 7
  // becomes the new mark.
  if (boundLiteralGeneration != declGeneration) {
    boundLiteralTypes.clear();
    boundLiteralGeneration = declGeneration;
  }
  auto [it, inserted] = boundLiteralTypes.try_emplace({decl, value});
  if (inserted)
    it->second = structOp.bindReference({value});
  return it->second;
}

// False means only that no such finding is remembered, so the caller has to work it out. The key
// is directional: a finding for A to B says nothing about B to A.
bool SharedState::Impl::isPlainConversion(uint64_t declGeneration,
                                          mlir::Type source, mlir::Type target,
                                          const ASTDecl *scope) {
  if (plainConversionGeneration != declGeneration) {
    plainConversions.clear();
    plainConversionGeneration = declGeneration;
  }
  return plainConversions.contains({source, target, scope});
}

void SharedState::Impl::rememberPlainConversion(uint64_t declGeneration,
                                                mlir::Type source,
                                                mlir::Type target,
                                                const ASTDecl *scope) {
  // Repeated here because a finding may arrive before any query in a new generation. Moving the
  // mark without clearing would pass old findings off as current.
  if (plainConversionGeneration != declGeneration) {
    plainConversions.clear();
    plainConversionGeneration = declGeneration;
  }
  plainConversions.insert({source, target, scope});
}

/// Records `answer` under `key`. A stored answer that differs means the key
/// misses something the answer depends on; the first answer stays, so that
/// every question asked with the key gets the same one, and stopping the
/// compiler would help no one.
template <typename Map, typename Key>
static void recordAnswer(Map &cache, const Key &key, bool answer,
                         llvm::StringRef what) {
  auto [it, inserted] = cache.try_emplace(key, answer);
  if (inserted || it->second == answer)
    return;
  LLVM_DEBUG(llvm::dbgs() << "the " << what
                          << " cache disagrees with the actual computation; "
                             "keeping the first answer\n");
}

template <typename Map, typename Key>
static std::optional<bool> lookupAnswer(const Map &cache, const Key &key) {
  // No value means the question was never answered, which differs from a stored false. Test the
  // optional before its content.
  auto it = cache.find(key);
  if (it == cache.end())
    return std::nullopt;
  return it->second;
}

std::optional<bool>
SharedState::getCachedImplicitConvertibility(mlir::Type source,
                                             mlir::Type target) const {
  return lookupAnswer(impl->implicitConvertibilityCache,
                      std::make_pair(source, target));
}

void SharedState::cacheImplicitConvertibility(mlir::Type source,
                                              mlir::Type target, bool answer) {
  recordAnswer(impl->implicitConvertibilityCache,
               std::make_pair(source, target), answer,
               "implicit convertibility");
}

std::optional<bool> SharedState::getCachedNominalConformance(
    const ASTDecl *nominal, TraitType trait, mlir::Type type) const {
  // The key holds two plain types, so swapping trait and type would still compile; keep the order
  // the same as in cacheNominalConformance.
  return lookupAnswer(impl->nominalConformanceCache,
                      std::make_tuple(nominal, mlir::Type(trait), type));
}

// These two tables carry no generation, and recordAnswer never replaces an answer, so clearing
// them here is what lets a changed answer in.
void SharedState::forgetConformanceAnswers() {
  impl->nominalConformanceCache.clear();
  impl->implicitConvertibilityCache.clear();
}

void SharedState::cacheNominalConformance(const ASTDecl *nominal,
                                          TraitType trait, mlir::Type type,
                                          bool answer) {
  recordAnswer(impl->nominalConformanceCache,
               std::make_tuple(nominal, mlir::Type(trait), type), answer,
               "nominal conformance");
}
