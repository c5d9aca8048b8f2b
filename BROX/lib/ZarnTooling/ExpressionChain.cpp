//===- ExpressionChain.cpp - REPL expressions parsed one after another ----===//
//
// Each REPL expression becomes a module of its own, built from its wrapper
// text. A module makes the names of the one parsed before it visible, so
// the chain carries every earlier declaration forward; the generated
// declarations and the entry function stay each module's own.
//
//===----------------------------------------------------------------------===//

#include "ParserContextImpl.h"

#include "BROX/ZarnTooling/ModuleChain.h"
#include "BROX/ZarnTooling/REPLListener.h"
#include "BROX/ZarnTooling/REPLText.h"
#include "BROX/ZarnTooling/RepeatedExtensions.h"

#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/Location.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FormatVariadic.h"

#include <algorithm>
#include <cstring>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The prefix of every name the wrapper text generates.
static constexpr llvm::StringLiteral kGeneratedPrefix = "__zarn_repl";
static constexpr llvm::StringLiteral kImplName = "__zarn_repl_expr_impl__";
static constexpr llvm::StringLiteral kContextName = "__zarn_repl_context__";
static constexpr llvm::StringLiteral kBodyName = "__zarn_repl_expr_body__";

namespace {

/// Puts the source manager's diagnostic callback back on every path.
class DiagHandlerRestorer {
public:
  explicit DiagHandlerRestorer(llvm::SourceMgr &sourceMgr)
      : sourceMgr(sourceMgr), handler(sourceMgr.getDiagHandler()),
        context(sourceMgr.getDiagContext()) {}
  ~DiagHandlerRestorer() { sourceMgr.setDiagHandler(handler, context); }

private:
  llvm::SourceMgr &sourceMgr;
  llvm::SourceMgr::DiagHandlerTy handler;
  void *context;
};

/// The parts of one wrapper buffer: what the REPL generated comes before
/// the end marker, the user's declarations after it.
struct WrapperParts {
  const char *start;
  const char *marker;
  const char *end;

  bool isGenerated(llvm::SMLoc loc) const {
    return loc.getPointer() >= start && loc.getPointer() < marker;
  }
  bool isUserText(llvm::SMLoc loc) const {
    return loc.getPointer() >= marker && loc.getPointer() <= end;
  }
};

} // namespace

static WrapperParts getWrapperParts(llvm::StringRef wrapperText) {
  size_t marker = wrapperText.find(Q::detail::kEntryPointEndMarker);
  if (marker == llvm::StringRef::npos)
    marker = wrapperText.size();
  return {wrapperText.begin(), wrapperText.begin() + marker, wrapperText.end()};
}

/// The one declaration the wrapper generated under `name` in `scope`, held
/// by an `OpT`: found by where its text is, so that a user's declaration of
/// the same name never stands in for it. Null when there is not exactly one.
template <typename OpT>
static ASTDecl *findGeneratedDecl(ASTDecl &scope, llvm::StringRef name,
                                  const WrapperParts &parts) {
  ASTDecl *found = nullptr;
  for (ASTDecl *decl : scope.lookupInCurrentScope(name)) {
    if (decl->getParent() != &scope || !decl->getOpAs<OpT>() ||
        !parts.isGenerated(decl->getLoc()))
      continue;
    if (found)
      return nullptr;
    found = decl;
  }
  return found;
}

/// Reports the user's declarations whose names the REPL reserves: one of
/// them would take the place of a generated declaration. `isUsers` tells
/// the user's declarations of the scope from the generated ones.
static void rejectReservedNames(SharedState &state, ASTDecl &scope,
                                llvm::function_ref<bool(llvm::SMLoc)> isUsers) {
  const ASTDecl::NameTable *table = scope.getNameTable();
  if (!table)
    return;
  for (const auto &[name, decls] : *table) {
    if (!name.getValue().starts_with(kGeneratedPrefix))
      continue;
    for (ASTDecl *decl : decls)
      if (decl->getParent() == &scope && isUsers(decl->getLoc()))
        state.emitError(decl->getLoc(),
                        "the name '" + name.getValue() +
                            "' is reserved for the REPL; rename the "
                            "declaration");
  }
}

/// Whether later modules see a name of a REPL module: not the entry
/// function and not what the wrapper generates for each expression anew,
/// which would otherwise pile up into overload sets. The names the first
/// expression imports are what the later wrappers refer to, so they go on.
static bool isCarriedForward(mlir::StringAttr name,
                             mlir::StringAttr contextEntryName) {
  if (name == contextEntryName)
    return false;
  llvm::StringRef text = name.getValue();
  return !text.starts_with(kGeneratedPrefix) ||
         text == "__zarn_repl_UnsafePointer" || text == "__zarn_repl_Python";
}

void Q::addTypeAliasToModule(SharedState &state, ASTDecl &module,
                             llvm::StringRef aliasName, mlir::Type type) {
  (void)state.resolveDeclReferencesIn(llvm::SMLoc(), type);
  mlir::TypedAttr value = PValue(type).get();
  mlir::OpBuilder builder = module.getDeclEndBuilder();
  auto alias = AliasDeclOp::create(
      builder, mlir::UnknownLoc::get(state.getContext()),
      ParamDeclAttr::get(aliasName, value.getType()), value);
  state.getDeclResolver().addFullyResolvedDecl(alias.getOperation(), aliasName,
                                               llvm::SMLoc(), &module);
}

/// Offers each earlier function of `name` to the overload set `module`
/// declares anew, one by one: an earlier function that the module redefines
/// with its signature gives way, and only that one. Returns those.
static llvm::SmallVector<ASTDecl *, 1>
offerEarlierOverloads(DeclResolver &resolver, llvm::ArrayRef<ASTDecl *> decls,
                      mlir::StringAttr name, ASTDecl &module) {
  llvm::SmallVector<ASTDecl *, 1> redefined;
  for (ASTDecl *decl : decls)
    if (mlir::failed(
            resolver.tryAliasDecls(decl, name, llvm::SMLoc(), &module)))
      redefined.push_back(decl);
  return redefined;
}

void Q::inheritModuleNames(
    SharedState &state, ASTDecl &module, ASTDecl &previous,
    llvm::function_ref<bool(mlir::StringAttr)> isCarried) {
  DeclResolver &resolver = state.getDeclResolver();
  // A later declaration hides an earlier one of its name, except that
  // functions of both add up to one overload set.
  llvm::SmallVector<std::pair<mlir::StringAttr, ASTDecl::DeclList>, 4>
      overloads;
  llvm::StringRef extensionMarker = state.getExtensionName().getValue();
  if (const ASTDecl::NameTable *table = previous.getNameTable()) {
    // Every earlier name comes along: room for all of them at once.
    ASTDecl::NameTable &names = module.getOrCreateNameTable();
    names.reserve(names.size() + table->size());
    for (const auto &[name, oldDecls] : *table) {
      if (!isCarried(name))
        continue;
      llvm::ArrayRef<ASTDecl *> newDecls = module.lookupInCurrentScope(name);
      if (newDecls.empty()) {
        // A name the module does not list is listed as it was, which is
        // what the resolver does; an import not carried out yet, and a name
        // listed only with disabled declarations, take the resolver's way.
        if (oldDecls.empty() ||
            oldDecls.front()->getOpAs<UnresolvedImportOp>() ||
            !names.insert({name, oldDecls}).second)
          (void)resolver.aliasDecls(oldDecls, name, llvm::SMLoc(), &module);
        continue;
      }
      // Extensions hide nothing: the earlier ones come first, as one file
      // would list them.
      if (name.getValue().starts_with(extensionMarker)) {
        ASTDecl::DeclList &merged = names.find(name)->second;
        merged.insert(merged.begin(), oldDecls.begin(), oldDecls.end());
        continue;
      }
      if (newDecls.front()->getOpAs<FnOp>() && !oldDecls.empty() &&
          oldDecls.front()->getOpAs<FnOp>())
        overloads.emplace_back(name, oldDecls);
    }
  }
  for (const auto &[name, oldDecls] : overloads)
    (void)offerEarlierOverloads(resolver, oldDecls, name, module);
}

/// The entries of `names` that the parse `record` describes listed or
/// changed, and those of extensions, which a search for a struct's
/// extensions in the module reads: what the module keeps once the table
/// moves on.
static ASTDecl::NameTable collectOwnEntries(const ASTDecl::NameTable &names,
                                            const AdoptedNames &record) {
  ASTDecl::NameTable own;
  size_t appended =
      names.size() - std::min(names.size(), record.inheritedCount);
  own.reserve(record.replaced.size() + record.extensionLengths.size() +
              appended);
  auto keep = [&](mlir::StringAttr name) {
    if (auto it = names.find(name); it != names.end())
      own.insert(*it);
  };
  for (const auto &entry : record.replaced)
    keep(entry.first);
  for (const auto &entry : record.extensionLengths)
    keep(entry.first);
  for (size_t index = record.inheritedCount; index < names.size(); ++index)
    own.insert(*(names.begin() + index));
  return own;
}

AdoptedNames Q::adoptModuleNames(SharedState &state, ASTDecl &module,
                                 const AdoptedNames &previousRecord) {
  DeclResolver &resolver = state.getDeclResolver();
  ASTDecl &previous = *previousRecord.module;
  ASTDecl::NameTable &previousNames = previous.getOrCreateNameTable();
  ASTDecl::NameTable &names = module.getOrCreateNameTable();
  ASTDecl::NameTable declared = std::exchange(names, std::move(previousNames));
  previousNames = collectOwnEntries(names, previousRecord);

  // Only the entries the previous parse wrote can hold an import it has
  // not carried out yet: every earlier one was carried into it.
  llvm::SmallVector<mlir::StringAttr, 4> pendingImports;
  for (const auto &[name, decls] : previousNames)
    if (!decls.empty() && decls.front()->getOpAs<UnresolvedImportOp>())
      pendingImports.push_back(name);

  AdoptedNames record;
  record.module = &module;
  record.previous = &previous;
  record.inheritedCount = names.size();
  // The previous module keeps every entry of extensions.
  llvm::StringRef extensionMarker = state.getExtensionName().getValue();
  for (const auto &[name, decls] : previousNames)
    if (name.getValue().starts_with(extensionMarker))
      record.extensionLengths.emplace_back(name, decls.size());

  // The resolver's part comes after the merge, in the order of the earlier
  // names, as a pass over them would meet them.
  struct Carried {
    size_t index;
    mlir::StringAttr name;
    ASTDecl::DeclList decls;
  };
  llvm::SmallVector<Carried, 4> aliased, overloads;
  for (auto &[name, newDecls] : declared) {
    for (ASTDecl *decl : newDecls)
      if (decl->getParent() == &module)
        record.ownDecls.push_back(decl);
    auto [it, inserted] = names.insert({name, ASTDecl::DeclList()});
    if (inserted) {
      it->second = std::move(newDecls);
      continue;
    }
    size_t index = it - names.begin();
    ASTDecl::DeclList oldDecls = std::exchange(it->second, std::move(newDecls));
    // Extensions hide nothing: the earlier modules' go on adding to the
    // struct, before the module's own, as one file would list them.
    if (name.getValue().starts_with(extensionMarker)) {
      it->second.insert(it->second.begin(), oldDecls.begin(), oldDecls.end());
      record.replaced.emplace_back(name, std::move(oldDecls));
      continue;
    }
    // A later declaration hides an earlier one of its name, except that
    // functions of both add up to one overload set; a name listed only
    // with disabled declarations takes the resolver's way.
    if (module.lookupInCurrentScope(name).empty()) {
      if (!oldDecls.empty())
        aliased.push_back({index, name, oldDecls});
    } else if (it->second.front()->getOpAs<FnOp>() && !oldDecls.empty() &&
               oldDecls.front()->getOpAs<FnOp>()) {
      overloads.push_back({index, name, oldDecls});
    }
    record.replaced.emplace_back(name, std::move(oldDecls));
  }
  // An import not carried out yet becomes one of the new module, which
  // binds there once it is.
  for (mlir::StringAttr name : pendingImports) {
    if (declared.count(name))
      continue;
    auto it = names.find(name);
    ASTDecl::DeclList oldDecls = std::exchange(it->second, {});
    aliased.push_back({size_t(it - names.begin()), name, oldDecls});
    record.replaced.emplace_back(name, std::move(oldDecls));
  }

  auto byIndex = [](const Carried &lhs, const Carried &rhs) {
    return lhs.index < rhs.index;
  };
  llvm::sort(aliased, byIndex);
  for (const Carried &carried : aliased)
    (void)resolver.aliasDecls(carried.decls, carried.name, llvm::SMLoc(),
                              &module);
  for (const Carried &carried : aliased)
    if (!declared.count(carried.name))
      for (ASTDecl *decl : names.find(carried.name)->second)
        if (decl->getParent() == &module)
          record.ownDecls.push_back(decl);
  llvm::sort(overloads, byIndex);
  for (const Carried &carried : overloads)
    for (ASTDecl *decl :
         offerEarlierOverloads(resolver, carried.decls, carried.name, module))
      record.redefinedFunctions.emplace_back(carried.name, decl);
  return record;
}

void Q::returnAdoptedNames(AdoptedNames &record) {
  ASTDecl::NameTable &names = record.module->getOrCreateNameTable();
  ASTDecl::NameTable own = collectOwnEntries(names, record);
  while (names.size() > record.inheritedCount)
    names.pop_back();
  // An entry a failed import's placeholder left may have gone since; the
  // others are given back.
  for (auto &[name, oldDecls] : llvm::reverse(record.replaced))
    if (auto it = names.find(name); it != names.end())
      it->second = std::move(oldDecls);
  for (const auto &[name, length] : record.extensionLengths)
    if (auto it = names.find(name);
        it != names.end() && it->second.size() > length)
      it->second.truncate(length);
  record.previous->getOrCreateNameTable() = std::move(names);
  names = std::move(own);
  record.replaced.clear();
  record.redefinedFunctions.clear();
}

/// The variables an expression declares, as (name, declaration) pairs in
/// name order: those of the implementation function and of its body.
static llvm::SmallVector<std::pair<llvm::StringRef, ASTDecl *>, 4>
collectPersistenceCandidates(ASTDecl &implDecl, ASTDecl &bodyDecl) {
  llvm::SmallVector<std::pair<llvm::StringRef, ASTDecl *>, 4> candidates;
  // Names shared by the two scopes keep the order they were found in.
  for (ASTDecl *scope : {&implDecl, &bodyDecl}) {
    const ASTDecl::NameTable *table = scope->getNameTable();
    if (!table)
      continue;
    for (const auto &[name, decls] : *table)
      if (decls.size() == 1 && decls.front()->getOpAs<VarDeclOp>())
        candidates.emplace_back(name.getValue(), decls.front());
  }
  llvm::SmallVector<size_t, 4> order(candidates.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  llvm::sort(order, [&](size_t lhs, size_t rhs) {
    return std::make_pair(candidates[lhs].first, lhs) <
           std::make_pair(candidates[rhs].first, rhs);
  });
  llvm::SmallVector<std::pair<llvm::StringRef, ASTDecl *>, 4> sorted;
  for (size_t i : order)
    sorted.push_back(candidates[i]);
  return sorted;
}

/// Moves each variable the listener keeps into heap storage whose address
/// goes through a slot pointer the caller puts into a new field of the
/// context struct, so that the variable outlives the expression.
static void processVariablesForPersistence(ZarnParserREPLListener &listener,
                                           ASTDecl &implDecl, ASTDecl &bodyDecl,
                                           ASTDecl &contextDecl) {
  auto implFn = implDecl.getOpAs<FnOp>();
  mlir::Region &implBody = implFn.getBodyRegion();
  if (implBody.empty() || implBody.front().getNumArguments() == 0)
    llvm::report_fatal_error(
        "the REPL implementation function has no context argument");
  mlir::Value contextArg = implBody.front().getArgument(0);
  mlir::MLIRContext *context = implFn.getContext();
  mlir::Type typeType = TypeType::get(context);
  mlir::Type indexType = mlir::IndexType::get(context);
  mlir::TypedAttr currentTarget = ParamOperatorAttr::get(
      context, POC::current_target, {}, TargetType::get(context));
  mlir::OpBuilder fieldBuilder = contextDecl.getDeclEndBuilder();

  for (const auto &[candidateName, decl] :
       collectPersistenceCandidates(implDecl, bodyDecl)) {
    VarDeclOp var = decl->getOpAs<VarDeclOp>();
    auto refType = llvm::cast<RefType>(var.getResult().getType());
    mlir::Type elementType = refType.getElementType();
    llvm::StringRef name = var.getName();
    if (!listener.shouldPersistVariable(name, elementType))
      continue;

    mlir::Location loc = var.getLoc();
    auto storageType = PointerType::get(elementType, 0u);
    auto slotType = PointerType::get(storageType, 0u);
    auto field = StructFieldOp::create(
        fieldBuilder, loc, ("__new_repl_var_" + name).str(), slotType,
        /*docString=*/nullptr,
        /*isDocHidden=*/false, /*allowLegacyAnyOrigin=*/false);

    mlir::OpBuilder builder(var);
    auto fieldRef = RefStructGEROp::create(builder, loc, contextArg, field);
    auto slot = RefLoadOp::create(builder, loc, fieldRef.getResult());
    mlir::TypedAttr typeValue = TypeParamAttr::get(elementType, typeType);
    auto size = ParamConstantOp::create(
        builder, loc,
        ParamOperatorAttr::get(context, POC::get_sizeof,
                               {typeValue, currentTarget}, indexType));
    auto alignment = ParamConstantOp::create(
        builder, loc,
        ParamOperatorAttr::get(context, POC::get_alignof,
                               {typeValue, currentTarget}, indexType));
    auto storage = POP::AlignedAllocOp::create(
        builder, loc, storageType, alignment.getResult(), size.getResult());
    POP::StoreOp::create(builder, loc, storage.getResult(), slot.getResult(),
                         /*alignment=*/std::nullopt, /*isVolatile=*/false,
                         /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic,
                         /*syncscope=*/mlir::StringAttr());
    ParamDeclareOp::create(builder, loc, var.getParamDecl(),
                           AnyOriginAttr::get(refType.getOriginType()));
    auto persistent = RefFromPointerREPLOp::create(builder, loc, refType,
                                                   storage.getResult(), name);

    var.getResult().replaceAllUsesWith(persistent.getResult());
    var.erase();
    decl->replaceValue(CValue(MRValue(persistent.getResult())));
  }
}

ASTDecl *Q::buildAndResolveREPLModule(
    const llvm::MemoryBuffer &buffer, llvm::StringRef moduleName,
    SharedState &state, ZarnASTDeclRef context, bool forLSP,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::Type>> persistentVars,
    mlir::StringAttr contextEntryName, AdoptedNames *chainNames) {
  DeclResolver &resolver = state.getDeclResolver();
  mlir::MLIRContext *mlirContext = state.getContext();

  DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
  if (debugInfo)
    debugInfo->pushScope(
        debugInfo->createFile(buffer.getBufferIdentifier(), ""));
  ASTDecl *module =
      state.createModule(moduleName, &buffer,
                         mlir::FileLineColLoc::get(
                             mlirContext, buffer.getBufferIdentifier(), 1, 1));
  resolver.resolve(module, DeclResolvedness::body, llvm::SMLoc());
  if (debugInfo)
    debugInfo->popScope();

  // The wrapper names each persistent variable's type through an alias.
  for (const auto &[name, type] : persistentVars)
    addTypeAliasToModule(
        state, *module,
        llvm::formatv("__zarn_repl_persistent_var_type_{0}", name).str(), type);

  if (chainNames) {
    if (context) {
      *chainNames = adoptModuleNames(state, *module, *chainNames);
    } else {
      *chainNames = AdoptedNames();
      chainNames->module = module;
    }
  } else if (ASTDecl *previous = context.get()) {
    inheritModuleNames(state, *module, *previous, [&](mlir::StringAttr name) {
      return isCarriedForward(name, contextEntryName);
    });
  }

  if (forLSP) {
    resolveForLSP(resolver, *module);
    if (!state.hadError())
      resolveSignaturesForLSP(resolver);
  } else {
    resolver.resolveAllReferencedFrom(module, /*eraseUnreferenced=*/false);
  }
  (void)resolver.resolveAllWildcardImports(module);
  return module;
}

ZarnParserContext::ParsedREPLExpr ZarnParserContext::parseREPLExpression(
    ZarnParserREPLListener &listener, unsigned bufferId,
    llvm::StringRef entryName,
    llvm::ArrayRef<PersistentVariable> persistentVars) {
  llvm::SourceMgr &sourceMgr = impl->sourceMgr;
  if (bufferId == 0 || bufferId > sourceMgr.getNumBuffers())
    llvm::report_fatal_error(
        "a REPL expression must be a buffer of the context's source manager");
  ZarnASTDeclRef context =
      impl->replModuleDecls.empty() ? nullptr : impl->replModuleDecls.back();
  return parseREPLExpression(listener, bufferId,
                             sourceMgr.getMemoryBuffer(bufferId)->getBuffer(),
                             entryName, persistentVars, context,
                             /*forLSP=*/false);
}

ZarnParserContext::ParsedREPLExpr ZarnParserContext::parseREPLExpression(
    ZarnParserREPLListener &listener, unsigned bufferId,
    llvm::StringRef exprText, llvm::StringRef entryName,
    llvm::ArrayRef<PersistentVariable> persistentVars, ZarnASTDeclRef context,
    bool forLSP) {
  llvm::SourceMgr &sourceMgr = impl->sourceMgr;
  SharedState &state = impl->state;
  if (bufferId == 0 || bufferId > sourceMgr.getNumBuffers())
    llvm::report_fatal_error(
        "a REPL expression must be a buffer of the context's source manager");
  const llvm::MemoryBuffer *exprFileBuf = sourceMgr.getMemoryBuffer(bufferId);
  if (exprText.begin() < exprFileBuf->getBufferStart() ||
      exprText.end() > exprFileBuf->getBufferEnd())
    llvm::report_fatal_error(
        "expected exprText to be a substring of exprFileBuf");

  REPLLocMapper::ExprLocMapper &exprMapper =
      impl->replLocMapper.addExprMapper(exprText);
  Q::detail::REPLDiagnosticHandler handler(listener, impl->replLocMapper,
                                           exprText);
  DiagHandlerRestorer restorer(sourceMgr);
  sourceMgr.setDiagHandler(&Q::detail::REPLDiagnosticHandler::handleDiagnostic,
                           &handler);

  std::string wrapperText = Q::detail::wrapExpressionText(
      exprMapper, entryName, exprText, persistentVars,
      /*isFirstExpression=*/!context);
  listener.notifyWrappedExpr(wrapperText);

  llvm::StringRef identifier = exprFileBuf->getBufferIdentifier();
  size_t offset = exprText.begin() - exprFileBuf->getBufferStart();
  std::string wrapperName =
      offset == 0
          ? (identifier + " wrapper").str()
          : (identifier + " wrapper_at(" + llvm::Twine(offset) + ") ").str();
  auto ownedBuffer =
      llvm::MemoryBuffer::getMemBufferCopy(wrapperText, wrapperName);
  const llvm::MemoryBuffer *wrapperBuf = ownedBuffer.get();
  unsigned wrapperId =
      sourceMgr.AddNewSourceBuffer(std::move(ownedBuffer), llvm::SMLoc());
  state.registerWrapperBuffer(wrapperId, identifier);
  exprMapper.setWrapperText(wrapperBuf->getBuffer());

  mlir::StringAttr contextEntryName =
      context ? impl->replEntryNames.lookup(context.get()) : mlir::StringAttr();
  // After a tool's copy of a session, the expression takes the chain's
  // names over and gives them back once it is dropped, rather than copying
  // every earlier name.
  bool adopts = context && impl->declarationNames.module == context.get() &&
                !impl->replModuleDecls.empty() &&
                impl->replModuleDecls.back() == context.get();
  AdoptedNames adopted = adopts ? impl->declarationNames : AdoptedNames();
  ASTDecl *module = buildAndResolveREPLModule(
      *wrapperBuf, wrapperName, state, context, forLSP, persistentVars,
      contextEntryName, adopts ? &adopted : nullptr);
  auto fail = [&](ParsedREPLExpr result) {
    if (adopts)
      returnAdoptedNames(adopted);
    return result;
  };
  WrapperParts parts = getWrapperParts(wrapperBuf->getBuffer());
  // The user's declarations follow the marker; the generated body holds
  // nothing but the user's statements.
  rejectReservedNames(state, *module,
                      [&](llvm::SMLoc loc) { return parts.isUserText(loc); });
  ASTDecl *implDecl = findGeneratedDecl<FnOp>(*module, kImplName, parts);
  if (ASTDecl *body = implDecl
                          ? findGeneratedDecl<FnOp>(*implDecl, kBodyName, parts)
                          : nullptr)
    rejectReservedNames(state, *body, [](llvm::SMLoc) { return true; });

  if (context)
    impl->replModuleParents.insert({module, context.get()});
  state.clearEmittedFlags();

  ParsedREPLExpr failed{module, nullptr};
  if (!handler.processDiagnostics())
    return fail(failed);
  // A successful parse has its generated declarations; when they cannot be
  // told apart from the user's, the parse failed all the same.
  ASTDecl *contextDecl =
      findGeneratedDecl<StructDeclOp>(*module, kContextName, parts);
  ASTDecl *entryDecl = findGeneratedDecl<FnOp>(*module, entryName, parts);
  ASTDecl *bodyDecl =
      implDecl ? findGeneratedDecl<FnOp>(*implDecl, kBodyName, parts) : nullptr;
  if (!implDecl || !bodyDecl || !contextDecl || !entryDecl)
    return fail(failed);
  processVariablesForPersistence(listener, *implDecl, *bodyDecl, *contextDecl);
  if (adopts)
    impl->expressionNames = std::move(adopted);

  impl->replModuleDecls.push_back(module);
  impl->replEntryNames[module] =
      mlir::StringAttr::get(state.getContext(), entryName);
  return {module, entryDecl};
}

namespace {

/// Counts the errors a parse reports, and reports none.
struct ErrorCounter {
  static void handle(const llvm::SMDiagnostic &diagnostic, void *context) {
    if (diagnostic.getKind() == llvm::SourceMgr::DK_Error)
      ++static_cast<ErrorCounter *>(context)->errors;
  }
  size_t errors = 0;
};

} // namespace

AdoptedNames ZarnParserContext::Impl::getChainRecord() const {
  ASTDecl *last = replModuleDecls.empty() ? nullptr : replModuleDecls.back();
  if (!last || declarationNames.module == last)
    return last ? declarationNames : AdoptedNames();
  // A module another parse put last holds a whole table of its own; it
  // keeps a copy of it once, when it hands it on.
  AdoptedNames whole;
  whole.module = last;
  return whole;
}

ZarnParserContext::REPLDeclarations
ZarnParserContext::parseAcceptedREPLDeclarations(llvm::StringRef exprText,
                                                 llvm::StringRef bufferName) {
  REPLLocMapper::ExprLocMapper mapper(exprText);
  std::string wrapper = Q::detail::wrapExpressionText(
      mapper, kImplName, exprText, {}, /*isFirstExpression=*/false);
  llvm::StringRef declarations = llvm::StringRef(wrapper).drop_front(
      getWrapperParts(wrapper).marker - wrapper.data() +
      std::strlen(Q::detail::kEntryPointEndMarker));
  if (declarations.trim().empty())
    return {true, nullptr};

  bool first = impl->replModuleDecls.empty();
  // The first module imports what the later wrappers name.
  std::string text =
      ((first ? Q::detail::kFirstExpressionImports : "") + declarations).str();
  size_t userStart = text.size() - declarations.size();
  llvm::SourceMgr &sourceMgr = impl->sourceMgr;
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(
          text, (bufferName + " declarations").str()),
      llvm::SMLoc());
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(id);
  const char *userText = buffer.getBufferStart() + userStart;

  SharedState &state = impl->state;
  ErrorCounter counter;
  DiagHandlerRestorer restorer(sourceMgr);
  sourceMgr.setDiagHandler(&ErrorCounter::handle, &counter);
  DeclResolver &resolver = state.getDeclResolver();
  ASTDecl *module = state.createModule(
      buffer.getBufferIdentifier(), &buffer,
      mlir::FileLineColLoc::get(state.getContext(),
                                buffer.getBufferIdentifier(), 1, 1));
  resolver.resolve(module, DeclResolvedness::body, llvm::SMLoc());
  AdoptedNames names;
  names.module = module;
  if (!first)
    names = adoptModuleNames(state, *module, impl->getChainRecord());
  rejectReservedNames(state, *module, [&](llvm::SMLoc loc) {
    return loc.getPointer() >= userText;
  });
  // What the session says of a repeated extension, it said when the cell
  // ran.
  RepeatedExtensions repeated;
  if (!first)
    replaceRepeatedExtensions(state, *module, names.ownDecls,
                              impl->declarationModules, repeated);

  // The bodies are resolved while the module holds the names: a body
  // resolved later would look its names up in the few the module keeps.
  resolver.resolveAllReferencedFrom(module, /*eraseUnreferenced=*/false);
  (void)resolver.resolveAllWildcardImports(module);
  state.clearEmittedFlags();

  if (counter.errors) {
    restoreReplacedExtensions(state, repeated);
    if (names.previous)
      returnAdoptedNames(names);
    return {false, module};
  }
  impl->declarationNames = std::move(names);
  impl->replModuleDecls.push_back(module);
  impl->declarationModules.insert(module);
  return {true, module};
}

void ZarnParserContext::removeLastREPLExpression() {
  if (impl->replModuleDecls.empty())
    llvm::report_fatal_error("expected at least one REPL module");
  if (impl->expressionNames.module == impl->replModuleDecls.back()) {
    returnAdoptedNames(impl->expressionNames);
    impl->expressionNames = AdoptedNames();
  }
  impl->replModuleDecls.pop_back();
}

ASTDecl *ZarnParserContext::getLastREPLModule() const {
  return impl->replModuleDecls.empty() ? nullptr : impl->replModuleDecls.back();
}

ZarnParserContext::REPLLocMapper &ZarnParserContext::getREPLLocMapper() const {
  return impl->replLocMapper;
}
