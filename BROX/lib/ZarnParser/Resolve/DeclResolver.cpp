//===- DeclResolver.cpp - Declaration records and their names -------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "AST/ASTDeclLookups.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/DeclReachability.h"
#include "BROX/ZarnParser/Resolve/EntryExport.h"
#include "BROX/ZarnParser/State/CrashReporter.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Support/Threading/FixedStack.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <deque>
#include <utility>

using namespace Q::BROX::LIT;
using detail::canMergeSingleNamespaceDecls;
using detail::isSingleNamespaceKind;

DeclResolver::DeclResolver(SharedState &state) : state(state) {}

DeclResolver::~DeclResolver() {
  // The nodes live in the shared state's allocator, which frees no object.
  for (ASTDecl *decl : allDecls)
    decl->~ASTDecl();
}

ASTDecl *DeclResolver::createUnlistedDecl(DeclValue value, llvm::SMLoc loc,
                                          ASTDecl *parent,
                                          const LexerCursor &begin,
                                          const LexerCursor &end,
                                          int64_t indentation) {
  ASTDecl *decl;
  if (releasedDecls.empty()) {
    decl = state.allocPersistent<ASTDecl>(state, std::move(value), loc, parent,
                                          begin, end, indentation);
  } else {
    decl = releasedDecls.back();
    releasedDecls.pop_back();
    decl->~ASTDecl();
    new (decl)
        ASTDecl(state, std::move(value), loc, parent, begin, end, indentation);
  }
  allDecls.push_back(decl);
  state.noteDeclsChanged();
  if (auto placeholder = decl->getOpAs<UnresolvedImportOp>())
    placeholderDecls[placeholder.getOperation()].push_back(decl);
  // The value of an earlier error stays silent.
  if (mlir::TypedAttr attr = decl->getCompiledValue())
    if (llvm::isa<TypeCheckErrorType>(attr.getType()))
      decl->setErroneous();
  return decl;
}

ASTDecl *DeclResolver::addDecl(DeclValue value, llvm::SMLoc loc,
                               mlir::StringAttr name, ASTDecl *parent,
                               const LexerCursor &begin, const LexerCursor &end,
                               int64_t indentation) {
  ASTDecl *decl = createUnlistedDecl(std::move(value), loc, parent, begin, end,
                                     indentation);
  if (name)
    attachDeclToParentNameTable(decl, name);
  return decl;
}

ASTDecl *DeclResolver::addBytecodeDecl(mlir::Operation *op,
                                       mlir::StringAttr name, ASTDecl *parent,
                                       DeclResolvedness level) {
  llvm::SMLoc loc = state.convertLocToSMLoc(op->getLoc());
  ASTDecl *decl = createUnlistedDecl(op, loc, parent, {}, {}, -1);
  if (name)
    attachDeclToParentNameTable(decl, name);
  decl->setResolvedness(DeclResolvedness(uint8_t(level) & 0x7));
  decl->setFromBytecode();
  return decl;
}

ASTDecl *DeclResolver::addFullyResolvedDecl(DeclValue value,
                                            mlir::StringAttr name,
                                            llvm::SMLoc loc, ASTDecl *parent) {
  ASTDecl *decl = createUnlistedDecl(std::move(value), loc, parent, {}, {}, 0);
  if (name)
    attachDeclToParentNameTable(decl, name);
  decl->setResolvedness(DeclResolvedness::body);
  return decl;
}

ASTDecl *DeclResolver::addFullyResolvedDecl(DeclValue value,
                                            llvm::StringRef name,
                                            llvm::SMLoc loc, ASTDecl *parent) {
  return addFullyResolvedDecl(std::move(value),
                              mlir::StringAttr::get(state.getContext(), name),
                              loc, parent);
}

ASTDecl *DeclResolver::addErroneousDecl(llvm::StringRef name, llvm::SMLoc loc,
                                        ASTDecl *parent, bool unlisted) {
  auto value = llvm::cast<mlir::TypedAttr>(
      mlir::BoolAttr::get(state.getContext(), true));
  ASTDecl *decl;
  if (unlisted) {
    decl = createUnlistedDecl(value, loc, parent, {}, {}, 0);
    decl->setResolvedness(DeclResolvedness::body);
  } else {
    decl = addFullyResolvedDecl(value, name, loc, parent);
  }
  decl->setErroneous();
  return decl;
}

//===----------------------------------------------------------------------===//
// Name tables
//===----------------------------------------------------------------------===//

static void reportConflict(SharedState &state, ASTDecl *decl,
                           const llvm::Twine &message, ASTDecl *previous,
                           const llvm::Twine &note) {
  state.emitError(decl->getLoc(), message).attachNote(*previous) << note;
  decl->setErroneous();
  previous->setErroneous();
}

void DeclResolver::attachDeclToParentNameTable(ASTDecl *decl,
                                               mlir::StringAttr name) {
  ASTDecl::NameTable &table = decl->getParent()->getOrCreateNameTable();
  ASTDecl::DeclList &list = table[name];
  auto quoted = [&] { return ("'" + name.getValue() + "'").str(); };

  if (decl->getOpAs<FnOp>()) {
    for (ASTDecl *entry : list)
      if (!entry->getOpAs<FnOp>())
        return reportConflict(state, decl,
                              "invalid redefinition of " + quoted(), entry,
                              "cannot overload with this non-function "
                              "definition");
    list.push_back(decl);
    return;
  }

  bool isStruct = bool(decl->getOpAs<StructDeclOp>());
  if (isStruct || decl->getOpAs<ExtensionDeclOp>()) {
    llvm::StringRef label = isStruct ? "a struct" : "an extension";
    for (ASTDecl *entry : list) {
      mlir::Operation *op = entry->getOp();
      if (!isStruct) {
        if (isSingleNamespaceKind(entry))
          continue;
        return reportConflict(
            state, decl,
            "cannot define " + label + " here with name " + quoted(), entry,
            "conflicts with this previous declaration");
      }
      if (llvm::isa_and_present<ExtensionDeclOp>(op))
        continue;
      if (llvm::isa_and_present<StructDeclOp>(op))
        return reportConflict(
            state, decl, "invalid redefinition of " + quoted(), entry,
            "conflicts with this previous struct declaration");
      return reportConflict(state, decl,
                            "cannot define a struct here with name " + quoted(),
                            entry, "conflicts with this previous declaration");
    }
    if (!llvm::isa<mlir::SymbolOpInterface>(decl->getOp()))
      llvm::report_fatal_error(
          "a struct or extension declaration is no symbol");
    list.push_back(decl);
    registerDeclSymbol(decl);
    return;
  }

  if (list.empty()) {
    list.push_back(decl);
    registerDeclSymbol(decl);
    return;
  }
  if (auto import = decl->getOpAs<UnresolvedImportOp>()) {
    bool duplicate = llvm::any_of(list, [&](ASTDecl *entry) {
      auto other = entry->getOpAs<UnresolvedImportOp>();
      return other && other.getModulePath() == import.getModulePath() &&
             other.getDeclNameAttr() == import.getDeclNameAttr();
    });
    if (duplicate)
      return;
    if (canMergeSingleNamespaceDecls(decl, list)) {
      list.push_back(decl);
      return;
    }
  }
  reportConflict(state, decl, "invalid redefinition of " + quoted(),
                 list.back(), "previous definition here");
  for (ASTDecl *entry : list)
    entry->setErroneous();
}

void DeclResolver::aliasDeclInParent(ASTDecl *decl, mlir::StringAttr name) {
  ASTDecl::DeclList &list = decl->getParent()->getOrCreateNameTable()[name];
  if (!llvm::is_contained(list, decl))
    list.push_back(decl);
}

void DeclResolver::attachDeclToTraitCompositionDecl(ASTDecl *composition,
                                                    ASTDecl *member,
                                                    mlir::StringAttr name) {
  composition->getOrCreateNameTable()[name].push_back(member);
}

void DeclResolver::registerDeclSymbol(ASTDecl *decl) {
  mlir::Operation *op = decl->getOp();
  if (!llvm::isa_and_present<mlir::SymbolOpInterface>(op))
    return;
  (void)state.uniquifyNameAndAddToParentSymbolTable(op);
  mlir::SymbolRefAttr symbol = decl->getSymbolRef();
  if (!declForTypeSymbol.try_emplace(symbol, decl).second)
    llvm::report_fatal_error("!declForTypeSymbol.count(symbol) && \"Symbol "
                             "redefinition/collision\"");
}

mlir::Operation *DeclResolver::finalizeFuncSignature(FnOp fn, ASTDecl *decl) {
  mlir::Operation *clash = state.uniquifyNameAndAddToParentSymbolTable(fn);
  declForFuncSymbol[decl->getSymbolRef()] = decl;
  return clash;
}

ASTDecl *DeclResolver::getDeclForTypeSymbol(mlir::SymbolRefAttr symbol) const {
  if (ASTDecl *decl = declForTypeSymbol.lookup(symbol))
    return decl;
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "unknown decl symbol: " << symbol;
  llvm::report_fatal_error(llvm::StringRef(text));
}

ASTDecl *
DeclResolver::getDeclForTypeSymbolIfExists(mlir::SymbolRefAttr symbol) const {
  return declForTypeSymbol.lookup(symbol);
}

ASTDecl *DeclResolver::getDeclForFuncSymbol(mlir::SymbolRefAttr symbol) const {
  return declForFuncSymbol.lookup(symbol);
}

void DeclResolver::setDeclForFuncSymbol(mlir::SymbolRefAttr symbol,
                                        ASTDecl *decl) {
  declForFuncSymbol[symbol] = decl;
}

DeclResolver::DiagnosticDeclContextChanger::DiagnosticDeclContextChanger(
    ASTDecl *decl) {
  if (!decl)
    return;
  resolver = &decl->getState().getDeclResolver();
  previous = resolver->diagnosticDeclContext;
  resolver->diagnosticDeclContext = decl;
}

DeclResolver::DiagnosticDeclContextChanger::~DiagnosticDeclContextChanger() {
  if (resolver)
    resolver->diagnosticDeclContext = previous;
}

//===----------------------------------------------------------------------===//
// Trait compositions
//===----------------------------------------------------------------------===//

TraitType DeclResolver::getCanonicalTrait(TraitType trait) {
  if (TraitType cached = canonicalTraits.lookup(trait))
    return cached;
  llvm::SmallVector<TraitSymbolAttr, 4> symbols(trait.getSymbols());
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> constraints;
  llvm::ArrayRef<ConstraintAttr> given = trait.getConstraints();
  if (!given.empty()) {
    if (given.size() != symbols.size())
      llvm::report_fatal_error(
          "a trait type has not one constraint per symbol");
    for (auto [symbol, constraint] : llvm::zip_equal(symbols, given))
      constraints[symbol] = constraint;
  }
  TraitType canonical = getCanonicalTrait(symbols, constraints);
  canonicalTraits[trait] = canonical;
  return canonical;
}

// The canonical order of symbols and constraints together belongs to the
// signature steps of traits, which do not exist yet; until they do, the
// symbols take the order and expansion of trait compositions and each
// keeps its own constraint (none for a trait the expansion added).
TraitType DeclResolver::getCanonicalTrait(
    llvm::SmallVectorImpl<TraitSymbolAttr> &symbols,
    llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &constraints) {
  mlir::MLIRContext *context = state.getContext();
  if (symbols.empty())
    return TraitType::get(context, {}, {});
  canonicalizeTraitCompositionSymbols(
      symbols, [&](mlir::SymbolRefAttr symbol) -> TraitDeclOp {
        ASTDecl *decl = getDeclForTypeSymbolIfExists(symbol);
        auto trait = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
        // A trait whose signature is not resolved composes nothing yet.
        return trait && trait.getCanonicalTraitAttr() ? trait : TraitDeclOp();
      });
  llvm::SmallVector<ConstraintAttr, 4> ordered;
  if (!constraints.empty())
    for (TraitSymbolAttr symbol : symbols)
      ordered.push_back(constraints.lookup(symbol));
  return TraitType::get(context, symbols, ordered);
}

ASTDecl *DeclResolver::getTraitDecl(TraitType trait) {
  llvm::SmallVector<TraitSymbolAttr, 4> reduced =
      reduceTraitCompositionSymbols(state, trait.getSymbols());
  if (reduced.size() == 1)
    return getDeclForTypeSymbol(reduced.front().getSymbol());
  if (getCanonicalTrait(trait) != trait)
    llvm::report_fatal_error("getCanonicalTrait(trait) == trait && \"a trait "
                             "composition must be canonical\"");
  ASTDecl *&decl = traitCompositionDecls[trait];
  if (!decl) {
    auto value = llvm::cast<mlir::TypedAttr>(
        Q::BROX::TypeParamAttr::get(trait, trait.getMetaType()));
    // The composition has no text of its own: it is placed at the
    // declaration that first needs it, where its body step reports.
    ASTDecl *user = detail::getDiagnosticContextDecl(state);
    decl = createUnlistedDecl(value, user ? user->getLoc() : llvm::SMLoc(),
                              nullptr, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::signature);
  }
  return decl;
}

//===----------------------------------------------------------------------===//
// The processing set
//===----------------------------------------------------------------------===//

bool DeclResolver::CurrentProcessingSet::insert(ASTDecl *decl,
                                                llvm::SMLoc loc) {
  if (!uses.try_emplace(decl, loc).second)
    return false;
  stack.push_back(decl);
  return true;
}

void DeclResolver::CurrentProcessingSet::pop() {
  if (stack.empty())
    llvm::report_fatal_error("!stack.empty() && \"nothing is being "
                             "processed\"");
  uses.erase(stack.pop_back_val());
}

llvm::SMLoc
DeclResolver::CurrentProcessingSet::getUse(const ASTDecl *decl) const {
  auto it = uses.find(decl);
  if (it == uses.end())
    llvm::report_fatal_error("the declaration is not being processed");
  return it->second;
}

DeclResolver::ProcessingScope::ProcessingScope(DeclResolver &resolver,
                                               ASTDecl *decl, llvm::SMLoc loc)
    : resolver(resolver) {
  if (!resolver.processing.insert(decl, loc))
    llvm::report_fatal_error("the declaration is being processed already");
}

DeclResolver::ProcessingScope::~ProcessingScope() { resolver.processing.pop(); }

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

bool DeclResolver::resolve(ASTDecl *decl, DeclResolvedness level,
                           llvm::SMLoc loc) {
  // What failed in an earlier run fails this one too, with its errors,
  // where this run needs what the failure left out: any use of an erroneous
  // declaration, whose uses report nothing more, and a body. A use of a
  // function whose body failed that needs only its signature is sound; a
  // run that goes on to compile the function asks for its failure itself.
  if (!failures.empty() &&
      (decl->isErroneous() || level == DeclResolvedness::body))
    (void)retellEarlierFailure(decl);
  if (decl->getResolvedness() >= level)
    return !decl->isErroneous();
  return resolveFurther(decl, level, loc);
}

static std::string quotedDeclName(const ASTDecl *decl);

/// The stack the resolution of one declaration may take before the next
/// one it asks for continues on a new stack: a signature's initializer is
/// emitted within it up to the emitter's own limit.
static constexpr size_t kResolutionStackReserve = size_t(64) << 20;
/// Without a new stack (a cap on memory refuses one), resolution goes on
/// with the one it has down to this much; the emitter stops an expression
/// at its own limit before that runs out.
static constexpr size_t kResolutionStackFloor = size_t(2) << 20;

/// The debug scope a declaration outside every function is located in when
/// it is resolved on demand: its file's, as in the order of the file. The
/// scope open at the use that asked for it may be a function's, whose
/// signature names that function's parameters; a constraint or a member
/// located there would name them where nothing binds them. A declaration
/// nested in a function keeps the scope it is asked in.
static Q::DebugInfo::DIBuilder::ScopeGuard
openDeclarationScope(SharedState &state, ASTDecl *decl) {
  Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
  if (!debugInfo || decl->getOpAs<FileModuleOp>())
    return {};
  for (ASTDecl *parent = decl->getParent(); parent;
       parent = parent->getParent())
    if (parent->getOpAs<FnOp>())
      return {};
  mlir::Location location = state.ZarnDiags::translateLocation(decl->getLoc());
  auto position = llvm::dyn_cast<mlir::FileLineColRange>(location);
  if (!position)
    return {};
  return Q::DebugInfo::DIBuilder::ScopeGuard(
      *debugInfo, debugInfo->createFile(position.getFilename().getValue(), ""));
}

bool DeclResolver::resolveFurther(ASTDecl *decl, DeclResolvedness level,
                                  llvm::SMLoc loc) {
  // What the step makes may be new to the kept walk.
  if (reached)
    changedDecls.push_back(decl);
  // An erroneous declaration moves up without being parsed again, so that
  // every later request fails at once.
  if (decl->isErroneous()) {
    decl->setResolvedness(level);
    return false;
  }
  // Each declaration resolved on demand nests the resolver once more: a
  // chain of them, each using the next, continues on a new stack rather
  // than running out of this one.
  if (size_t remaining = Q::getRemainingStack();
      remaining < kResolutionStackReserve) {
    bool resolved = false;
    if (Q::tryRunOnStackOf(Q::kCompilerStackBytes, [&] {
          resolved = resolveFurther(decl, level, loc);
        }))
      return resolved;
    if (remaining < kResolutionStackFloor) {
      state.emitError(loc, "declarations use one another too deeply to "
                           "resolve; declare" +
                               quotedDeclName(decl) + " before its use");
      decl->setErroneous();
      return false;
    }
  }
  if (!processing.insert(decl, loc)) {
    reportRecursion(decl, loc);
    decl->setErroneous();
    return false;
  }
  IndependentEmissionDepth independent;
  ParserBase::IndependentNesting independentNesting(state,
                                                    decl->getNestingBase());
  llvm::scope_exit done([&] { processing.pop(); });
  RecordingMark recording = beginStepRecording();
  llvm::scope_exit recorded([&] { endStepRecording(decl, recording); });

  if (decl->isFromBytecode()) {
    // The loader sets the level itself.
    if (mlir::failed(state.resolveDeclFromBytecode(*decl, level)))
      decl->setErroneous();
    return !decl->isErroneous();
  }
  Q::DebugInfo::DIBuilder::ScopeGuard declarationScope =
      openDeclarationScope(state, decl);
  if (decl->getResolvedness() == DeclResolvedness::unparsed) {
    if (mlir::failed(runSignatureStep(decl)))
      decl->setErroneous();
    if (decl->getResolvedness() < DeclResolvedness::signature)
      decl->setResolvedness(DeclResolvedness::signature);
  }
  if (level == DeclResolvedness::body &&
      decl->getResolvedness() == DeclResolvedness::signature) {
    runBodyStep(decl, loc);
    decl->setResolvedness(DeclResolvedness::body);
  }
  return !decl->isErroneous();
}

/// The name of a declaration in a recursion report: a blank and the name
/// in single quotes, a method's with its struct's; nothing without one.
static std::string quotedDeclName(const ASTDecl *decl) {
  std::optional<std::string> name = decl->getUserNameIfOperation();
  if (!name)
    return "";
  std::string text = " '";
  if (ASTDecl *parent = decl->getParent())
    if (auto structOp = parent->getOpAs<StructDeclOp>())
      text += (structOp.getSymName() + ".").str();
  return text + *name + "'";
}

void DeclResolver::reportRecursion(ASTDecl *decl, llvm::SMLoc loc) {
  ZarnInflightDiag diag = state.emitError(
      decl->getLoc(), "attempt to resolve a recursive reference to "
                      "declaration" +
                          quotedDeclName(decl));
  diag.attachNote(loc) << "referenced from here";
  for (ASTDecl *on : llvm::reverse(processing.getStack())) {
    diag.attachNote(*on) << "by declaration" << quotedDeclName(on);
    diag.attachNote(processing.getUse(on)) << "referenced through this use";
    if (on == decl)
      break;
  }
}

template <typename StepT>
auto DeclResolver::runSourceStep(ASTDecl *decl, llvm::StringRef description,
                                 StepT step) {
  CrashReporter crashEntry(decl->getLoc(), description, state);
  Lexer lexer(state, decl->getCursor());
  // The statement parser lexed a nested declaration's text when it skipped
  // it and reported its lexical errors then.
  if (!decl->getOpAs<FileModuleOp>())
    lexer.setSilent(true);
  auto result = step(lexer);
  decl->setCursor(lexer.getCursor());
  return result;
}

mlir::LogicalResult DeclResolver::runSignatureStep(ASTDecl *decl) {
  mlir::Operation *op = decl->getOp();
  if (!op) {
    // A record that declares nothing (a disabled or erased one) has no
    // signature to resolve.
    if (std::holds_alternative<std::monostate>(decl->getValue()))
      return mlir::success();
    auto composition =
        llvm::dyn_cast_if_present<TraitType>(decl->getIfTypeValue());
    if (!composition)
      llvm::report_fatal_error(
          "do not know how to resolve the signature of this decl!");
    return resolveSignature(composition, *decl);
  }
  // Alias declarations
  if (auto alias = llvm::dyn_cast<AliasDeclOp>(op);
      alias && decl->hasSourceText())
    return runSourceStep(decl, "resolving decl signature", [&](Lexer &lexer) {
      return resolveSignature(alias, lexer, *decl);
    });
  if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
    return resolveSyntheticSignature(alias, *decl);
  return llvm::TypeSwitch<mlir::Operation *, mlir::LogicalResult>(op)
      .Case([&](FnOp fn) -> mlir::LogicalResult {
        // A trait's method listed in another scope is inherited, or a
        // trait default placed in a struct; any other function without
        // text is made by the compiler with its signature final.
        if (!decl->hasSourceText()) {
          mlir::Operation *trait = fn->getParentOp();
          ASTDecl *parent = decl->getParent();
          if (llvm::isa<TraitDeclOp>(trait) && parent &&
              parent->getOp() != trait)
            return resolveSyntheticSignature(fn, *decl);
          return mlir::success();
        }
        return runSourceStep(
            decl, "resolving decl signature",
            [&](Lexer &lexer) { return resolveSignature(fn, lexer, *decl); });
      })
      // Struct declarations
      .Case([&](StructDeclOp structOp) -> mlir::LogicalResult {
        if (!decl->hasSourceText())
          return mlir::success();
        return runSourceStep(decl, "resolving decl signature",
                             [&](Lexer &lexer) {
                               return resolveSignature(structOp, lexer, *decl);
                             });
      })
      .Case([&](StructFieldOp field) -> mlir::LogicalResult {
        if (!decl->hasSourceText())
          return mlir::success();
        return runSourceStep(decl, "resolving decl signature",
                             [&](Lexer &lexer) {
                               return resolveSignature(field, lexer, *decl);
                             });
      })
      // Extensions and conformances
      .Case([&](ExtensionDeclOp extension) -> mlir::LogicalResult {
        if (!decl->hasSourceText())
          return mlir::success();
        return runSourceStep(decl, "resolving decl signature",
                             [&](Lexer &lexer) {
                               return resolveSignature(extension, lexer, *decl);
                             });
      })
      // Trait declarations
      .Case([&](TraitDeclOp trait) -> mlir::LogicalResult {
        if (!decl->hasSourceText())
          return mlir::success();
        return runSourceStep(decl, "resolving decl signature",
                             [&](Lexer &lexer) {
                               return resolveSignature(trait, lexer, *decl);
                             });
      })
      .Case<StructDeclOp, StructFieldOp, AliasDeclOp>(
          [](mlir::Operation *) { return mlir::success(); })
      .Case([&](UnresolvedImportOp) {
        return resolveSignature(decl, /*resolveAllFound=*/true);
      })
      .Case<FileModuleOp, mlir::ModuleOp, PackageOp, ImportOp,
            UnresolvedWildcardImportOp>(
          [](mlir::Operation *) { return mlir::success(); })
      .Default([](mlir::Operation *) -> mlir::LogicalResult {
        llvm::report_fatal_error(
            "do not know how to resolve the signature of this decl!");
      });
}

void DeclResolver::runBodyStep(ASTDecl *decl, llvm::SMLoc loc) {
  if (decl->isErroneous())
    return;
  mlir::Operation *op = decl->getOp();
  if (!op) {
    if (std::holds_alternative<std::monostate>(decl->getValue()))
      return;
    auto composition =
        llvm::dyn_cast_if_present<TraitType>(decl->getIfTypeValue());
    if (!composition)
      llvm::report_fatal_error(
          "do not know how to resolve the body of this decl!");
    if (mlir::failed(resolveBody(composition, *decl, loc)))
      decl->setErroneous();
    return;
  }
  if (auto module = llvm::dyn_cast<FileModuleOp>(op)) {
    if (!decl->hasSourceText() &&
        mlir::failed(state.materializeDeferredModule(decl, loc))) {
      decl->setErroneous();
      return;
    }
    runSourceStep(decl, "resolving decl body", [&](Lexer &lexer) {
      if (mlir::succeeded(resolveBody(module, lexer, *decl)))
        checkDeclarationEnd(lexer, decl);
      return 0;
    });
    return;
  }
  if (auto package = llvm::dyn_cast<PackageOp>(op)) {
    (void)resolveBody(package, *decl);
    return;
  }
  // Structs and extensions: a body that fails leaves its members partial,
  // so the declaration is erroneous and its uses report nothing further.
  // Without text there is nothing to read.
  if (llvm::isa<StructDeclOp, ExtensionDeclOp>(op)) {
    if (!decl->hasSourceText())
      return;
    runSourceStep(decl, "resolving decl body", [&](Lexer &lexer) {
      mlir::LogicalResult result =
          llvm::TypeSwitch<mlir::Operation *, mlir::LogicalResult>(op)
              .Case([&](StructDeclOp structOp) {
                return resolveBody(structOp, lexer, *decl);
              })
              .Case([&](ExtensionDeclOp extension) {
                return resolveBody(extension, lexer, *decl);
              });
      if (mlir::failed(result))
        decl->setErroneous();
      else
        checkDeclarationEnd(lexer, decl);
      return 0;
    });
    return;
  }
  // Trait declarations
  if (auto trait = llvm::dyn_cast<TraitDeclOp>(op);
      trait && decl->hasSourceText()) {
    runSourceStep(decl, "resolving decl body", [&](Lexer &lexer) {
      if (mlir::failed(resolveBody(trait, lexer, *decl)))
        decl->setErroneous();
      else
        checkDeclarationEnd(lexer, decl);
      return 0;
    });
    return;
  }
  // A conformance that does not hold is erroneous, so that its uses report
  // nothing further.
  if (auto conformance = llvm::dyn_cast<Q::BROX::ConformanceOp>(op)) {
    if (mlir::failed(resolveBody(conformance, *decl)))
      decl->setErroneous();
    return;
  }
  // A trait without text came from a package with its members.
  if (llvm::isa<TraitDeclOp>(op))
    return;
  if (auto fn = llvm::dyn_cast<FnOp>(op)) {
    if (!decl->hasSourceText()) {
      if (fn.isSynthetic() && mlir::failed(resolveSyntheticBody(fn, *decl)))
        decl->setErroneous();
      return;
    }
    runSourceStep(decl, "resolving decl body", [&](Lexer &lexer) {
      if (mlir::succeeded(resolveBody(fn, lexer, *decl)))
        checkDeclarationEnd(lexer, decl);
      return 0;
    });
    return;
  }
  // Alias declarations
  if (auto alias = llvm::dyn_cast<AliasDeclOp>(op);
      alias && decl->hasSourceText()) {
    (void)runSourceStep(decl, "resolving decl body", [&](Lexer &lexer) {
      return resolveBody(alias, lexer, *decl);
    });
    return;
  }
  if (auto field = llvm::dyn_cast<StructFieldOp>(op)) {
    if (!decl->hasSourceText())
      return;
    runSourceStep(decl, "resolving decl body", [&](Lexer &lexer) {
      if (mlir::failed(resolveBody(field, lexer, *decl)))
        decl->setErroneous();
      return 0;
    });
    return;
  }
  // An alias without text came from a package with its value.
  if (llvm::isa<AliasDeclOp>(op))
    return;
  if (llvm::isa<mlir::ModuleOp, ImportOp, UnresolvedImportOp,
                UnresolvedWildcardImportOp>(op))
    return;
  llvm::report_fatal_error("do not know how to resolve the body of this decl!");
}

void DeclResolver::checkDeclarationEnd(const Lexer &lexer, ASTDecl *decl) {
  if (lexer.getCursor().curPtr == decl->getEndPosition() || decl->isErroneous())
    return;
  const Token &token = lexer.getToken();
  // A line whose indentation mixes tabs and spaces ends the declaration
  // where no indentation is right; the lexer said why.
  if (lexer.isIndentationMixed())
    return;
  if (token.isAny(Token::kw_class, Token::kw_def, Token::kw_struct,
                  Token::kw_trait, Token::kw_var)) {
    state.emitError(token.getLoc(), "definition isn't on its own line at the "
                                    "correct indentation");
    return;
  }
  if (token.isNot(Token::eof)) {
    state.emitError(token.getLoc(),
                    "unknown tokens at the end of a declaration");
    return;
  }
  state.emitError(token.getLoc(), "internal error: decl parsing skipped beyond "
                                  "end of declaration")
          .attachNote(decl->getLoc())
      << "declaration started here";
}

void DeclResolver::resolveAllWithin(ASTDecl *decl) {
  // A declaration listed under several names is walked once.
  llvm::SetVector<ASTDecl *, std::deque<ASTDecl *>> queue;
  queue.insert(decl);
  for (size_t next = 0; next < queue.size(); ++next) {
    ASTDecl *current = queue[next];
    if (std::holds_alternative<std::monostate>(current->getValue()))
      continue;
    (void)resolve(current, DeclResolvedness::body, current->getLoc());
    if (ASTDecl::NameTable *table = current->getNameTable())
      for (auto &entry : *table)
        for (ASTDecl *member : entry.second)
          if (member->getParent() == current)
            queue.insert(member);
  }
}

/// Whether an unparsed declaration of this kind waits until something
/// needs it.
static bool isParsedOnlyWhenNeeded(mlir::Operation *op) {
  return llvm::isa<FnOp, FileModuleOp, PackageOp, ImportOp, UnresolvedImportOp,
                   UnresolvedWildcardImportOp, StructDeclOp, TraitDeclOp,
                   AliasDeclOp>(op);
}

/// Whether the body of `decl` waits until what a root reaches uses it: an
/// imported function's does, and the check of an imported conformance, so
/// that a library function nothing calls is never read and a conformance of
/// a struct nothing uses never checked, while every declaration of the root
/// gets its body and its errors are reported whether or not anything uses
/// it.
static bool waitsForUse(const ASTDecl *decl, const ASTDecl *root) {
  mlir::Operation *op = decl->getOp();
  auto fn = llvm::dyn_cast_if_present<FnOp>(op);
  if (!root || !(fn || llvm::isa_and_present<Q::BROX::ConformanceOp>(op)) ||
      decl->getResolvedness() != DeclResolvedness::signature ||
      decl->isErroneous() || (fn && isRuntimeLifecycleDefault(fn)))
    return false;
  for (const ASTDecl *at = decl; at; at = at->getParent())
    if (at == root)
      return false;
  return true;
}

void DeclResolver::forgetReachedDecls() {
  reached.reset();
  for (auto &[op, decl] : waitingForUse)
    declsShortOfBody.push_back(decl);
  waitingForUse.clear();
  changedDecls.clear();
  declsSeenByReach = 0;
}

size_t DeclResolver::getReachWalkCount() const {
  return reached ? reached->getVisitedCount() : 0;
}

size_t DeclResolver::getReachRebuiltSymbolCount() const {
  return reached ? reached->getRebuiltSymbolCount() : 0;
}

void DeclResolver::forgetOperation(mlir::Operation *op) {
  if (!reached)
    return;
  reached->forget(op);
  if (!waitingForUse.empty())
    op->walk([&](mlir::Operation *nested) { waitingForUse.erase(nested); });
}

std::vector<ASTDecl *> DeclResolver::forgetModule(ASTDecl *module) {
  mlir::Operation *moduleOp = module->getOp();
  if (!moduleOp)
    return {};
  // What the module holds was made after it: the search and the sweep go
  // through the declarations made since, not through the session's.
  auto made = llvm::find(llvm::reverse(allDecls), module);
  if (made == allDecls.rend())
    return {};
  size_t start = allDecls.rend() - made - 1;
  // Declared in the module, such as what its wildcard imports listed in
  // its scopes, or made for an operation inside it.
  auto inside = [&](ASTDecl *decl) {
    for (ASTDecl *scope = decl; scope; scope = scope->getParent())
      if (scope == module)
        return true;
    mlir::Operation *op = decl->getOp();
    return op && moduleOp->isAncestor(op);
  };
  llvm::SmallPtrSet<ASTDecl *, 32> gone;
  std::vector<ASTDecl *> released;
  for (size_t index = start; index < allDecls.size(); ++index)
    if (inside(allDecls[index]) && gone.insert(allDecls[index]).second)
      released.push_back(allDecls[index]);

  for (ASTDecl *decl : released) {
    // Only the symbols of the module's own operations lead to it.
    mlir::Operation *op = decl->getOp();
    if (llvm::isa_and_present<mlir::SymbolOpInterface>(op) &&
        moduleOp->isAncestor(op)) {
      mlir::SymbolRefAttr symbol = decl->getSymbolRef();
      for (auto *map : {&declForTypeSymbol, &declForFuncSymbol})
        if (auto found = map->find(symbol);
            found != map->end() && found->second == decl)
          map->erase(found);
    }
    failures.erase(decl);
  }
  auto isGone = [&](ASTDecl *decl) { return gone.contains(decl); };
  // An index into the list counts what stays before it.
  auto keptBefore = [&](size_t index) {
    if (index <= start)
      return index;
    return start +
           llvm::count_if(llvm::make_range(allDecls.begin() + start,
                                           allDecls.begin() + index),
                          [&](ASTDecl *decl) { return !gone.contains(decl); });
  };
  walkedDecls = keptBefore(walkedDecls);
  declsSeenByReach = keptBefore(declsSeenByReach);
  allDecls.erase(
      std::remove_if(allDecls.begin() + start, allDecls.end(), isGone),
      allDecls.end());
  llvm::erase_if(declsShortOfBody, isGone);
  llvm::erase_if(changedDecls, isGone);
  llvm::erase_if(failedDecls, isGone);
  moduleOp->walk([&](mlir::Operation *op) {
    opsToErase.erase(op);
    placeholderDecls.erase(op);
  });
  forgetOperation(moduleOp);
  return released;
}

void DeclResolver::reuseStorageOf(llvm::ArrayRef<ASTDecl *> decls) {
  for (ASTDecl *decl : decls) {
    decl->release();
    releasedDecls.push_back(decl);
  }
}

void DeclResolver::takeInChangedDecls() {
  mlir::ModuleOp module = reached->getModule();
  llvm::SmallPtrSet<mlir::Operation *, 16> noted;
  auto note = [&](mlir::Operation *op) {
    if (op && op != module.getOperation() && noted.insert(op).second)
      reached->noteChanged(op);
  };
  // A declaration changes what it holds, and its resolution may place
  // members in the declaration around it, such as a struct's copy of a
  // trait's default for one of its conformances.
  auto take = [&](ASTDecl *decl) {
    if (mlir::Operation *op = decl->getOp()) {
      note(op);
      note(op->getParentOp());
    }
  };
  for (; declsSeenByReach < allDecls.size(); ++declsSeenByReach)
    take(allDecls[declsSeenByReach]);
  for (ASTDecl *decl : std::exchange(changedDecls, {}))
    take(decl);
}

void DeclResolver::resolveReferencedDecls(ASTDecl *root) {
  if (ASTDecl *deinitable = state.lookupBuiltinTrait("Deinitable", {}))
    resolveAllWithin(deinitable);
  mlir::Operation *rootOp = root ? root->getOp() : nullptr;
  mlir::ModuleOp module;
  if (rootOp)
    module = llvm::isa<mlir::ModuleOp>(rootOp)
                 ? llvm::cast<mlir::ModuleOp>(rootOp)
                 : rootOp->getParentOfType<mlir::ModuleOp>();
  if (!module)
    root = nullptr;
  if (root && (!reached || reached->getModule() != module)) {
    forgetReachedDecls();
    reached = std::make_unique<KeptReachability>(module,
                                                 state.getImpl().symbolTables);
  }

  // A declaration whose body an earlier walk resolved needs nothing more:
  // the walk goes through those left short of their bodies, then those
  // made since, in the order they were made.
  std::vector<ASTDecl *> walked = std::exchange(declsShortOfBody, {});
  llvm::SetVector<ASTDecl *> pending;
  // Those of this walk whose bodies wait for a use, and those the roots
  // were found to reach, whose bodies are resolved next.
  llvm::DenseSet<ASTDecl *> deferred;
  std::vector<ASTDecl *> needed;
  auto resolveBodyOf = [&](ASTDecl *decl) {
    if (!waitsForUse(decl, root)) {
      (void)resolve(decl, DeclResolvedness::body, decl->getLoc());
      return;
    }
    if (!deferred.insert(decl).second)
      return;
    mlir::Operation *op = decl->getOp();
    if (reached->isReachable(op))
      needed.push_back(decl);
    else
      waitingForUse.try_emplace(op, decl);
  };
  if (root)
    reached->onReach = [&](mlir::Operation *op) {
      auto found = waitingForUse.find(op);
      if (found == waitingForUse.end())
        return;
      // A declaration that moved to another operation waits there.
      ASTDecl *decl = found->second;
      waitingForUse.erase(found);
      if (decl->getOp() == op)
        needed.push_back(decl);
      else
        walked.push_back(decl);
    };
  auto walk = [&](ASTDecl *decl) {
    // A declaration that failed in an earlier run got as far as it goes;
    // only a use tells its failure again.
    if (failedInEarlierRun(decl))
      return;
    mlir::Operation *op = decl->getOp();
    if (decl->getResolvedness() == DeclResolvedness::unparsed && op &&
        isParsedOnlyWhenNeeded(op)) {
      pending.insert(decl);
      return;
    }
    resolveBodyOf(decl);
  };
  for (ASTDecl *decl : walked)
    walk(decl);
  if (root)
    reached->beginRun(rootOp);
  size_t index = walkedDecls;
  while (true) {
    // Resolution appends declarations while the walk runs, and raises
    // pending ones to their signatures: a needed conformance read from a
    // package brings its witnessed functions there only now.
    do {
      for (; index < allDecls.size(); ++index) {
        walked.push_back(allDecls[index]);
        walk(allDecls[index]);
      }
      bool resolvedAny = true;
      while (resolvedAny) {
        resolvedAny = false;
        for (size_t i = 0; i < pending.size(); ++i) {
          ASTDecl *decl = pending[i];
          if (decl->getResolvedness() != DeclResolvedness::signature ||
              deferred.contains(decl))
            continue;
          resolveBodyOf(decl);
          resolvedAny = true;
        }
      }
    } while (index < allDecls.size());
    if (!root)
      break;
    // What was made or resolved since the last walk may hold or name more
    // than the walk of what was reached saw; the walk finds the waiting
    // declarations that the roots reach now.
    takeInChangedDecls();
    reached->walk();
    if (needed.empty())
      break;
    for (ASTDecl *decl : std::exchange(needed, {})) {
      (void)resolve(decl, DeclResolvedness::body, decl->getLoc());
      changedDecls.push_back(decl);
    }
  }
  if (root)
    reached->onReach = nullptr;
  walkedDecls = allDecls.size();
  // A declaration waiting for a use is looked at again only once reached.
  for (ASTDecl *decl : walked)
    if (decl->getResolvedness() != DeclResolvedness::body &&
        !(decl->getOp() && waitingForUse.lookup(decl->getOp()) == decl))
      declsShortOfBody.push_back(decl);
}

void DeclResolver::resolveAllReferencedFrom(ASTDecl *root,
                                            bool eraseUnreferenced) {
  // A declaration met again, under another name or through a package, is
  // walked and its doc string checked once.
  llvm::SetVector<ASTDecl *, std::deque<ASTDecl *>> queue;
  queue.insert(root);
  for (size_t next = 0; next < queue.size(); ++next) {
    ASTDecl *decl = queue[next];
    (void)resolve(decl, DeclResolvedness::body, decl->getLoc());
    if (std::holds_alternative<std::monostate>(decl->getValue()))
      continue;
    validateDocString(decl);
    if (auto package = decl->getOpAs<PackageOp>())
      for (ASTDecl *child : state.getNestedModuleDecls(package)) {
        (void)resolve(child, DeclResolvedness::body, decl->getLoc());
        queue.insert(child);
      }
    if (ASTDecl::NameTable *table = decl->getNameTable())
      for (auto &entry : *table)
        for (ASTDecl *member : entry.second)
          if (member->getParent() == decl)
            queue.insert(member);
  }
  // After an error, the bodies signatures need are left alone: they would
  // only repeat what was reported.
  if (!state.hadError())
    resolveReferencedDecls(root);
  // The placeholders imports replaced go first: none holds another
  // operation, while an unread declaration may hold one of them. They go
  // also from a run that keeps what nothing read: what replaced them is the
  // binding.
  eraseReplacedImports();
  if (eraseUnreferenced)
    eraseUnreadDecls();
}

void DeclResolver::eraseReplacedImports() {
  if (!opsToErase.empty()) {
    for (mlir::Operation *op : opsToErase) {
      auto holders = placeholderDecls.find(op);
      if (holders == placeholderDecls.end())
        continue;
      for (ASTDecl *decl : holders->second)
        if (decl->getOp() == op)
          decl->replaceValue(std::monostate());
      placeholderDecls.erase(holders);
    }
    for (mlir::Operation *op : opsToErase) {
      state.getImpl().symbolTables.invalidateSymbolTable(op->getParentOp());
      forgetOperation(op);
      op->erase();
    }
    opsToErase.clear();
  }
}

void DeclResolver::eraseUnreadDecls() {
  // What nothing needed leaves no trace in the output; an import
  // placeholder stays for the pruning to drop.
  llvm::SmallPtrSet<mlir::Operation *, 8> unread;
  for (ASTDecl *decl : allDecls) {
    mlir::Operation *op = decl->getOp();
    if (!op || !decl->hasSourceText() || decl->isFromBytecode() ||
        decl->getResolvedness() != DeclResolvedness::unparsed ||
        llvm::isa<UnresolvedImportOp>(op))
      continue;
    unread.insert(op);
    decl->replaceValue(std::monostate());
  }
  auto insideAnother = [&](mlir::Operation *op) {
    for (mlir::Operation *at = op->getParentOp(); at; at = at->getParentOp())
      if (unread.contains(at))
        return true;
    return false;
  };
  llvm::SmallVector<mlir::Operation *, 8> outermost;
  for (mlir::Operation *op : unread)
    if (!insideAnother(op))
      outermost.push_back(op);
  for (mlir::Operation *op : outermost) {
    state.getImpl().symbolTables.invalidateSymbolTable(op->getParentOp());
    forgetOperation(op);
    op->erase();
  }
}
