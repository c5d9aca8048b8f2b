//===- CodeCompletionListener.cpp - Candidates at a cursor ----------------===//
//
// The front end asks its listener whether a location interests it before
// every import component, member access and unqualified lookup; the
// completion listener answers yes inside the range around the cursor and
// collects what is visible there. Candidates are not filtered here by the
// text already typed: a REPL request keeps those that continue it.
//
// At the first component of an import path every file and package on the
// search path is a candidate, and its documentation costs a parse of its
// own. Those parses share one temporary context per request, their results
// are kept per path in the parser context, and a request reads a bounded
// number of new entries.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnTooling/CodeCompletionListener.h"

#include "ParserContextImpl.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Support/FileUtils.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/CachedHashString.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"

#include <filesystem>
#include <optional>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::BROX::Zarn::CodeCompletionResult;

namespace {

using Kind = CodeCompletionResult::Kind;

/// How many files and packages a request reads for their documentation
/// when they are not known yet; the rest are offered without it.
constexpr unsigned kMaxImportDocumentationReads = 64;

bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '$';
}

Kind getKind(mlir::Operation *op) {
  if (llvm::isa<PackageOp>(op))
    return Kind::Package;
  if (llvm::isa<FileModuleOp, ImportOp>(op))
    return Kind::Module;
  if (llvm::isa<StructDeclOp>(op))
    return Kind::Struct;
  if (llvm::isa<FnOp>(op))
    return Kind::Function;
  if (llvm::isa<StructFieldOp>(op))
    return Kind::Field;
  if (llvm::isa<VarDeclOp>(op))
    return Kind::Variable;
  if (llvm::isa<TraitDeclOp>(op))
    return Kind::Trait;
  return Kind::Unknown;
}

/// The symbol name of a module or package declaration.
llvm::StringRef getModuleName(mlir::Operation *op) {
  if (auto module = llvm::dyn_cast<FileModuleOp>(op))
    return module.getSymName();
  if (auto package = llvm::dyn_cast<PackageOp>(op))
    return package.getSymName();
  return "";
}

class BaseCompletionListener : public ParserListener {
public:
  llvm::SourceMgr *sourceMgr = nullptr;
  llvm::SMLoc rangeStart;
  llvm::SMLoc rangeEnd;
  ZarnParserContext *context = nullptr;
  unsigned bufferID = 0;
};

class CodeCompletionListener : public BaseCompletionListener {
public:
  using Filter = llvm::function_ref<bool(mlir::Operation *)>;

  CodeCompletionListener(std::vector<CodeCompletionResult> &results,
                         llvm::StringMap<std::string> &importDocumentation)
      : results(&results), importDocumentation(importDocumentation) {}
  ~CodeCompletionListener() override = default;

  bool isInterestedInLoc(llvm::SMLoc loc) override {
    return loc.getPointer() >= rangeStart.getPointer() &&
           loc.getPointer() <= rangeEnd.getPointer();
  }
  void onImport(llvm::SMLoc loc) override;
  void onImport(DeclGetter module, llvm::SMLoc loc) override;
  void onMemberLookup(DeclGetter scope, llvm::SMLoc loc,
                      bool unqualified) override;
  void onImportedName(DeclGetter module, llvm::SMLoc loc) override;
  void onModuleDecl(ASTDecl *decl, llvm::SMLoc loc) override;

  void addCompletionForOp(llvm::StringRef name, ZarnASTDeclRef decl,
                          Filter filter);

private:
  SharedState &getState() const { return context->getSharedState(); }
  /// The kind of what an unresolved import names, when it can be found.
  std::optional<Kind> getImportTargetKind(UnresolvedImportOp import);
  void offerMembers(ASTDecl &decl);
  void offerExtensionMembers(ASTDecl &typeDecl, llvm::SMLoc loc);
  void offerLiteralTargetMembers(ASTDecl &typeDecl, llvm::SMLoc loc);
  std::string readDocumentation(const std::filesystem::path &path,
                                std::unique_ptr<mlir::MLIRContext> &mlirContext,
                                std::unique_ptr<ParserConfig> &config,
                                std::unique_ptr<ZarnParserContext> &reader,
                                unsigned &reads);

  llvm::DenseSet<std::pair<ASTDecl *, llvm::CachedHashStringRef>> offered;
  /// The module of the text being completed: the extensions a member
  /// lookup there finds are those visible from it.
  ASTDecl *completedModule = nullptr;
  std::vector<CodeCompletionResult> *results;
  llvm::StringMap<std::string> &importDocumentation;
};

} // namespace

void CodeCompletionListener::addCompletionForOp(llvm::StringRef name,
                                                ZarnASTDeclRef decl,
                                                Filter filter) {
  if (!offered.insert({decl.get(), llvm::CachedHashStringRef(name)}).second)
    return;
  mlir::Operation *op = decl.get()->getOp();
  if (!op || (filter && !filter(op)))
    return;
  Kind kind = getKind(op);
  if (auto import = llvm::dyn_cast<UnresolvedImportOp>(op))
    if (std::optional<Kind> target = getImportTargetKind(import))
      kind = *target;

  CodeCompletionResult result;
  result.name = name.str();
  result.kind = kind;
  if (std::unique_ptr<PublicDecl> publicDecl = decl.getDecl())
    result.documentation = publicDecl->getFullMarkdownString(*context);
  results->push_back(std::move(result));
}

std::optional<Kind>
CodeCompletionListener::getImportTargetKind(UnresolvedImportOp import) {
  SharedState &state = getState();
  SharedState::ImportPath path =
      SharedState::ImportPath::fromAttr(import.getModulePath());
  PackageOp package = import->getParentOfType<PackageOp>();
  llvm::SMLoc loc = state.convertLocToSMLoc(import.getLoc());
  ASTDecl *module = state.importModule(path, package, loc);
  if (!module)
    return std::nullopt;
  ASTDecl *target = module;
  if (std::optional<llvm::StringRef> member = import.getDeclName()) {
    DeclLookupResult found = state.lookupAndResolveDecl(
        *member, loc, module, /*lookInParents=*/false,
        /*resolveAllFound=*/false);
    target = found.isFound() && !found.getDecls().empty()
                 ? found.getDecls().front()
                 : state.tryImportSubModule(module, *member, loc);
  }
  if (!target || !target->getOp())
    return std::nullopt;
  return getKind(target->getOp());
}

void CodeCompletionListener::offerMembers(ASTDecl &decl) {
  // Adding may resolve declarations, which changes the table.
  llvm::SmallVector<std::pair<mlir::StringAttr, ASTDecl *>> members;
  if (ASTDecl::NameTable *table = decl.getNameTable())
    for (auto &[name, decls] : *table)
      if (!decls.empty())
        members.push_back({name, decls.front()});
  bool inPackage = llvm::isa_and_present<PackageOp>(decl.getOp());
  for (auto [name, child] : members) {
    if (inPackage &&
        llvm::isa_and_present<FileModuleOp, PackageOp>(child->getOp()))
      continue;
    addCompletionForOp(name.getValue(), child, [](mlir::Operation *op) {
      return !llvm::isa<Q::BROX::ConformanceOp>(op);
    });
  }
}

void CodeCompletionListener::onModuleDecl(ASTDecl *decl, llvm::SMLoc loc) {
  if (decl && sourceMgr && loc.isValid() &&
      sourceMgr->FindBufferContainingLoc(loc) == bufferID)
    completedModule = decl;
}

void CodeCompletionListener::offerExtensionMembers(ASTDecl &typeDecl,
                                                   llvm::SMLoc loc) {
  if (!completedModule ||
      !llvm::isa_and_present<StructDeclOp, TraitDeclOp>(typeDecl.getOp()))
    return;
  for (ASTDecl *extension :
       completedModule->collectTypeAndExtensions(&typeDecl, loc)) {
    // A lookup searches no body that failed; the struct's own members and
    // parameters were offered already.
    if (extension == &typeDecl || extension->isErroneous())
      continue;
    llvm::SmallVector<std::pair<mlir::StringAttr, ASTDecl *>> members;
    if (ASTDecl::NameTable *table = extension->getNameTable())
      for (auto &[name, decls] : *table)
        if (!decls.empty())
          members.push_back({name, decls.front()});
    for (auto [name, member] : members)
      addCompletionForOp(name.getValue(), member, [](mlir::Operation *op) {
        return !llvm::isa<Q::BROX::ConformanceOp>(op);
      });
  }
}

void CodeCompletionListener::offerLiteralTargetMembers(ASTDecl &typeDecl,
                                                       llvm::SMLoc loc) {
  // A name a literal's type lacks is looked up in the type its values
  // become, with that type's extensions: `(3).twice()` calls an extension
  // of 'Int'. Names the literal's type has stay its own.
  auto literal = typeDecl.getOpAs<StructDeclOp>();
  mlir::TypeAttr target =
      literal ? literal.getNonmaterializableTargetAttr() : mlir::TypeAttr();
  ASTDecl *targetDecl =
      target ? ZarnASTTypeRef(target.getValue()).getDecl(getState()) : nullptr;
  if (!targetDecl || targetDecl == &typeDecl ||
      !targetDecl->getOpAs<StructDeclOp>())
    return;
  getState().getDeclResolver().resolve(targetDecl, DeclResolvedness::body, loc);
  size_t literalsEnd = results->size();
  offerMembers(*targetDecl);
  offerExtensionMembers(*targetDecl, loc);
  llvm::StringSet<> own;
  for (size_t i = 0; i < literalsEnd; ++i)
    own.insert((*results)[i].name);
  results->erase(std::remove_if(results->begin() + literalsEnd, results->end(),
                                [&](const CodeCompletionResult &result) {
                                  return !own.insert(result.name).second;
                                }),
                 results->end());
}

void CodeCompletionListener::onMemberLookup(DeclGetter scope, llvm::SMLoc loc,
                                            bool unqualified) {
  ASTDecl *decl = scope();
  if (!decl)
    return;
  SharedState &state = getState();
  if (auto import = llvm::dyn_cast_if_present<ImportOp>(decl->getOp())) {
    offerMembers(*decl);
    ASTDecl *module = state.importModule(
        SharedState::ImportPath::fromAttr(import.getModulePath()), PackageOp(),
        decl->getLoc());
    if (!module)
      return;
    (void)state.getDeclResolver().resolve(module, DeclResolvedness::body,
                                          decl->getLoc());
    decl = module;
  }
  if (llvm::isa_and_present<PackageOp>(decl->getOp())) {
    mlir::FailureOr<ASTDecl *> init =
        state.getDeclResolver().bodyResolvePackageInit(decl, decl->getLoc());
    if (mlir::succeeded(init) && *init)
      decl = *init;
  }
  offerMembers(*decl);
  if (!unqualified) {
    offerExtensionMembers(*decl, loc);
    offerLiteralTargetMembers(*decl, loc);
    return;
  }
  // Inner scopes first; the package or top-level module that ends the walk
  // is not offered.
  for (decl = decl->getParent(); decl; decl = decl->getParent()) {
    mlir::Operation *op = decl->getOp();
    if (llvm::isa_and_present<PackageOp>(op) ||
        (llvm::isa_and_present<mlir::ModuleOp>(op) && !op->getParentOp()))
      break;
    offerMembers(*decl);
  }
}

void CodeCompletionListener::onImport(DeclGetter module, llvm::SMLoc) {
  ASTDecl *decl = module();
  if (!decl)
    return;
  if (auto package = llvm::dyn_cast_if_present<PackageOp>(decl->getOp())) {
    for (ASTDecl *nested : getState().getNestedModuleDecls(package)) {
      mlir::Operation *op = nested->getOp();
      if (!llvm::isa_and_present<FileModuleOp, PackageOp>(op) ||
          getModuleName(op) == "__init__")
        continue;
      addCompletionForOp(getModuleName(op), nested, nullptr);
    }
    return;
  }
  ASTDecl::NameTable *table = decl->getNameTable();
  if (!table)
    return;
  llvm::SmallVector<std::pair<mlir::StringAttr, ASTDecl *>> members;
  for (auto &[name, decls] : *table)
    if (!decls.empty())
      members.push_back({name, decls.front()});
  for (auto [name, child] : members)
    addCompletionForOp(name.getValue(), child, [](mlir::Operation *op) {
      return llvm::isa<FileModuleOp, PackageOp>(op);
    });
}

void CodeCompletionListener::onImportedName(DeclGetter module,
                                            llvm::SMLoc loc) {
  ASTDecl *decl = module();
  if (!decl)
    return;
  // What the module (or the package's init) declares, then the package's
  // own modules.
  auto known = [decl]() { return decl; };
  onMemberLookup(known, loc, /*unqualified=*/false);
  ParserListener &self = *this;
  self.onImport(known, loc);
}

std::string CodeCompletionListener::readDocumentation(
    const std::filesystem::path &path,
    std::unique_ptr<mlir::MLIRContext> &mlirContext,
    std::unique_ptr<ParserConfig> &config,
    std::unique_ptr<ZarnParserContext> &reader, unsigned &reads) {
  auto known = importDocumentation.find(path.string());
  if (known != importDocumentation.end())
    return known->second;
  if (reads == kMaxImportDocumentationReads)
    return "";
  ++reads;
  if (!reader) {
    mlirContext = std::make_unique<mlir::MLIRContext>(
        mlir::MLIRContext::Threading::DISABLED);
    mlir::DialectRegistry registry;
    registerAllBROXDialects(registry);
    mlirContext->appendDialectRegistry(registry);
    config = std::make_unique<ParserConfig>();
    config->context = mlirContext.get();
    config->options = &context->getCompilationOptions();
    config->fixItHandler = nullptr;
    config->maxNotesPerDiagnostic = 10;
    reader = std::make_unique<ZarnParserContext>(*sourceMgr, *config);
  }
  std::string documentation;
  if (ASTDecl *decl = reader->parseFileOrPackageNonRecursive(path))
    if (std::unique_ptr<PublicDecl> publicDecl = ZarnASTDeclRef(decl).getDecl())
      documentation = publicDecl->getFullMarkdownString(*context);
  importDocumentation[path.string()] = documentation;
  return documentation;
}

void CodeCompletionListener::onImport(llvm::SMLoc loc) {
  llvm::StringSet<> seen;
  seen.insert("std");
  ParserListener &self = *this;
  self.onImport(
      [&]() -> ASTDecl * {
        SharedState::ImportPath path;
        path.components.push_back("std");
        return getState().importModule(path, PackageOp(), llvm::SMLoc());
      },
      loc);
  for (const CodeCompletionResult &result : *results)
    seen.insert(result.name);

  // One temporary context serves every file this request reads; the
  // documentation it renders is copied out before it goes.
  std::unique_ptr<mlir::MLIRContext> mlirContext;
  std::unique_ptr<ParserConfig> config;
  std::unique_ptr<ZarnParserContext> reader;
  unsigned reads = 0;
  namespace fs = std::filesystem;
  for (const std::string &directory :
       context->getModuleSearchDirectories(bufferID)) {
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
      const fs::path &path = it->path();
      bool isSource = Filesystem::isZarnSourceFile(path);
      if (!isSource && !Filesystem::isZarnBinaryPackagePath(path) &&
          !Filesystem::isZarnSourcePackagePath(path) &&
          !fs::is_directory(path, error))
        continue;
      std::string name = path.stem().string();
      if (!seen.insert(name).second)
        continue;
      CodeCompletionResult result;
      result.name = name;
      result.kind = isSource ? Kind::Module : Kind::Package;
      result.documentation =
          readDocumentation(path, mlirContext, config, reader, reads);
      results->push_back(std::move(result));
    }
  }
  reader.reset();
  config.reset();
  mlirContext.reset();
}

namespace {

/// The range of locations around the cursor whose callbacks count: from the
/// start of the word before it (past trailing blanks) to the start of the
/// next token.
void computeCompletionRange(SharedState &state, llvm::StringRef text,
                            size_t offset, BaseCompletionListener &listener) {
  llvm::StringRef prefix = text.take_front(offset).rtrim(" \t\n\v\f\r");
  size_t start = prefix.size();
  while (start > 0 && isIdentifierChar(prefix[start - 1]))
    --start;
  listener.rangeStart = llvm::SMLoc::getFromPointer(text.data() + start);
  listener.rangeEnd = findStartOfNextToken(state, text.drop_front(offset));
}

} // namespace

std::vector<CodeCompletionResult> ZarnParserContext::codeCompleteInContext(
    ZarnParserContext &context, llvm::MemoryBufferRef buffer, size_t offset,
    llvm::function_ref<void(int)> parse) {
  std::vector<CodeCompletionResult> results;
  CodeCompletionListener listener(results, context.impl->importDocumentation);
  listener.sourceMgr = &context.getSourceMgr();
  if (offset > buffer.getBufferSize())
    return results;

  llvm::SourceMgr &sourceMgr = context.getSourceMgr();
  listener.bufferID = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(buffer.getBuffer(),
                                           buffer.getBufferIdentifier()),
      llvm::SMLoc());
  // The session's handler comes back afterwards, so that later parses in
  // this context are reported again.
  llvm::SourceMgr::DiagHandlerTy handler = sourceMgr.getDiagHandler();
  void *handlerContext = sourceMgr.getDiagContext();
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});

  SharedState &state = context.getSharedState();
  ParserListener *saved = state.getListener();
  state.setListener(&listener);
  listener.context = &context;
  computeCompletionRange(
      state, sourceMgr.getMemoryBuffer(listener.bufferID)->getBuffer(), offset,
      listener);
  parse(listener.bufferID);
  state.setListener(saved);
  sourceMgr.setDiagHandler(handler, handlerContext);
  return results;
}
