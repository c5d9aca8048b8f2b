//===- REPLCompletion.cpp - Completing a REPL expression not run yet ------===//
//
// A completion request must see what earlier REPL expressions declared, but
// its parse must not leave anything in the session's context, whose module
// chain and diagnostics belong to executed code. So the declarations of the
// earlier expressions are parsed once more into a private context, the
// completion cache, and each request parses its wrapped expression after
// the last of them. Every request leaves its module behind there, so the
// cache is made anew after a bounded number of requests.
//
//===----------------------------------------------------------------------===//

#include "ParserContextImpl.h"

#include "BROX/ZarnTooling/REPLText.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::BROX::Zarn::CodeCompletionResult;

namespace {

constexpr llvm::StringLiteral kCompletionMarker = "<#COMPLETION_MARKER#>";
constexpr llvm::StringLiteral kCompletionEntryName =
    "__zarn_repl_code_complete_fn";
constexpr llvm::StringLiteral kGeneratedPrefix = "__zarn_repl";
constexpr int32_t kDefaultRebuildThreshold = 50;

void ignoreDiagnostic(const llvm::SMDiagnostic &, void *) {}

bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '$';
}

/// The wrapper of `exprText` with the cursor at `offset`, which is moved to
/// the cursor's place in the wrapper.
std::string prepareCompletionExpr(
    size_t &offset, llvm::StringRef exprText,
    REPLLocMapper::ExprLocMapper &mapper,
    llvm::ArrayRef<ZarnParserContext::PersistentVariable> persistentVars,
    bool isFirstExpression) {
  if (offset > exprText.size())
    llvm::report_fatal_error("a completion offset lies beyond its text");
  std::string marked = (exprText.take_front(offset) + kCompletionMarker +
                        exprText.drop_front(offset))
                           .str();
  std::string wrapper = Q::detail::wrapExpressionText(
      mapper, kCompletionEntryName, marked, persistentVars, isFirstExpression);
  size_t marker = wrapper.find(kCompletionMarker);
  if (marker == std::string::npos)
    llvm::report_fatal_error("the completion wrapper lost its marker");
  wrapper.erase(marker, kCompletionMarker.size());
  offset = marker;
  return wrapper;
}

/// The REPL modules `contextDecl` was parsed after, oldest first; every
/// module so far for the null handle.
llvm::SmallVector<ASTDecl *, 6> getModuleChain(ZarnParserContext::Impl &impl,
                                               ZarnASTDeclRef contextDecl) {
  if (!contextDecl)
    return impl.replModuleDecls;
  llvm::SmallVector<ASTDecl *, 6> chain;
  for (auto found = impl.replModuleParents.find(contextDecl.get());
       found != impl.replModuleParents.end();
       found = impl.replModuleParents.find(found->second))
    chain.push_back(found->second);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

/// The buffer of the session's source manager holding `decl`.
unsigned findSessionBuffer(llvm::SourceMgr &sourceMgr, ASTDecl &decl) {
  unsigned id = sourceMgr.FindBufferContainingLoc(decl.getLoc());
  if (id == 0)
    llvm::report_fatal_error("a REPL module lies outside every buffer");
  return id;
}

} // namespace

namespace Q::detail {

int32_t parseCompletionCacheLimit(const char *text) {
  if (!text)
    return kDefaultRebuildThreshold;
  auto value = static_cast<int32_t>(std::strtoll(text, nullptr, 10));
  return value > 0 ? value : kDefaultRebuildThreshold;
}

} // namespace Q::detail

static int32_t getCompletionCacheRebuildThreshold() {
  static const int32_t threshold = Q::detail::parseCompletionCacheLimit(
      std::getenv("ZARN_REPL_COMPLETION_CACHE_LIMIT"));
  return threshold;
}

CompletionCache::CompletionCache(llvm::SourceMgr &sessionSourceMgr,
                                 mlir::MLIRContext *context,
                                 const BROX::CompilationOptions &options) {
  sourceMgr.setIncludeDirs(sessionSourceMgr.getIncludeDirs());
  sourceMgr.setDiagHandler(ignoreDiagnostic);
  config.context = context;
  config.options = &options;
  config.fixItHandler = nullptr;
  config.listener = nullptr;
  config.maxNotesPerDiagnostic = 0;
  config.docPathPrefix.clear();
  parserContext = std::make_unique<ZarnParserContext>(sourceMgr, config);
}

CompletionCache::~CompletionCache() { parserContext.reset(); }

llvm::StringRef
ZarnParserContext::prepareCompletionCache(ZarnASTDeclRef contextDecl) {
  llvm::SmallVector<ASTDecl *, 6> chain = getModuleChain(*impl, contextDecl);
  std::unique_ptr<CompletionCache> &cache = impl->completionCache;
  if (!cache || cache->contextDecl.get() != contextDecl.get() ||
      cache->completionCount >=
          static_cast<uint64_t>(getCompletionCacheRebuildThreshold())) {
    cache.reset();
    cache = std::make_unique<CompletionCache>(
        impl->sourceMgr, impl->state.getContext(), getCompilationOptions());
    cache->contextDecl = contextDecl;
  }

  // A module removed or replaced since the last request: the chain is
  // rebuilt, as the modules rebuilt here handed their names on to the ones
  // after them.
  size_t same = 0;
  while (same < chain.size() && same < cache->sessionModules.size() &&
         chain[same] == cache->sessionModules[same])
    ++same;
  if (same < cache->sessionModules.size()) {
    cache.reset();
    cache = std::make_unique<CompletionCache>(
        impl->sourceMgr, impl->state.getContext(), getCompilationOptions());
    cache->contextDecl = contextDecl;
    same = 0;
  }
  cache->sessionModules.truncate(same);
  cache->cachedModules.truncate(same);
  cache->lastModuleDecl = same ? cache->cachedModules.back() : nullptr;

  SharedState &privateState = cache->parserContext->getSharedState();
  for (ASTDecl *module : llvm::drop_begin(chain, same)) {
    const llvm::MemoryBuffer *sessionBuffer = impl->sourceMgr.getMemoryBuffer(
        findSessionBuffer(impl->sourceMgr, *module));
    llvm::StringRef text = sessionBuffer->getBuffer();
    size_t marker = text.find(Q::detail::kEntryPointEndMarker);
    llvm::StringRef declarations =
        marker == llvm::StringRef::npos
            ? llvm::StringRef()
            : text.drop_front(marker +
                              std::strlen(Q::detail::kEntryPointEndMarker));
    llvm::StringRef name = sessionBuffer->getBufferIdentifier();
    // The first module of a chain imported what the later wrappers name and
    // what later expressions may use, above its marker; the rebuilt chain
    // needs the same imports, or completions would miss those names. The
    // others are views of the session's buffers, which outlive the cache.
    std::unique_ptr<llvm::MemoryBuffer> rebuilt =
        cache->lastModuleDecl
            ? llvm::MemoryBuffer::getMemBuffer(declarations, name,
                                               /*RequiresNullTerminator=*/false)
            : llvm::MemoryBuffer::getMemBufferCopy(
                  (Q::detail::kFirstExpressionImports + declarations).str(),
                  name);
    unsigned id =
        cache->sourceMgr.AddNewSourceBuffer(std::move(rebuilt), llvm::SMLoc());
    cache->lastModuleDecl = buildAndResolveREPLModule(
        *cache->sourceMgr.getMemoryBuffer(id), name, privateState,
        cache->lastModuleDecl, /*forLSP=*/false, {}, mlir::StringAttr(),
        &cache->chainNames);
    cache->sessionModules.push_back(module);
    cache->cachedModules.push_back(cache->lastModuleDecl);
  }

  if (!contextDecl)
    return "";
  return impl->sourceMgr
      .getMemoryBuffer(findSessionBuffer(impl->sourceMgr, *contextDecl.get()))
      ->getBufferIdentifier();
}

/// The results that fit at the partial name `partial`: the generated
/// frame's names are left out.
static void keepContinuations(std::vector<CodeCompletionResult> &results,
                              llvm::StringRef partial) {
  llvm::erase_if(results, [&](const CodeCompletionResult &result) {
    llvm::StringRef name = result.name;
    return name.starts_with(kGeneratedPrefix) || !name.starts_with(partial);
  });
}

/// The partial name that ends at `offset` of `text`.
static std::string getPartialName(llvm::StringRef text, size_t offset) {
  size_t start = offset;
  while (start > 0 && isIdentifierChar(text[start - 1]))
    --start;
  return text.slice(start, offset).str();
}

std::vector<CodeCompletionResult>
ZarnParserContext::codeCompleteNextREPLExpression(
    llvm::StringRef exprText, size_t offset,
    llvm::ArrayRef<PersistentVariable> persistentVars) {
  offset = std::min(offset, exprText.size());
  std::string partial = getPartialName(exprText, offset);
  REPLLocMapper::ExprLocMapper mapper(exprText);
  std::string wrapper = prepareCompletionExpr(
      offset, exprText, mapper, persistentVars,
      /*isFirstExpression=*/impl->replModuleDecls.empty());
  ASTDecl *last =
      impl->replModuleDecls.empty() ? nullptr : impl->replModuleDecls.back();
  std::vector<CodeCompletionResult> results = codeCompleteInContext(
      *this, llvm::MemoryBufferRef(wrapper, "Zarn completion"), offset,
      [&](int bufferId) {
        const llvm::MemoryBuffer &buffer =
            *impl->sourceMgr.getMemoryBuffer(bufferId);
        AdoptedNames names = impl->getChainRecord();
        (void)buildAndResolveREPLModule(
            buffer, buffer.getBufferIdentifier(), impl->state, last,
            /*forLSP=*/false, persistentVars, mlir::StringAttr(), &names);
        // The names go back before anything else parses: the module keeps
        // its own entries only.
        if (last)
          returnAdoptedNames(names);
        impl->state.clearEmittedFlags();
      });
  keepContinuations(results, partial);
  return results;
}

std::vector<CodeCompletionResult> ZarnParserContext::codeCompleteREPLExpression(
    llvm::StringRef exprText, size_t offset,
    llvm::ArrayRef<PersistentVariable> persistentVars) {
  return codeCompleteREPLExpression(exprText, offset, persistentVars,
                                    ZarnASTDeclRef());
}

std::vector<CodeCompletionResult> ZarnParserContext::codeCompleteREPLExpression(
    llvm::StringRef exprText, size_t offset,
    llvm::ArrayRef<PersistentVariable> persistentVars,
    ZarnASTDeclRef contextDecl) {
  // Clamped here as the wrapper and the range both read it.
  offset = std::min(offset, exprText.size());
  // Only names that continue the partial one before the cursor fit there.
  std::string partial = getPartialName(exprText, offset);
  REPLLocMapper::ExprLocMapper mapper(exprText);
  std::string bufferName = prepareCompletionCache(contextDecl).str();
  CompletionCache &cache = *impl->completionCache;
  std::string wrapper =
      prepareCompletionExpr(offset, exprText, mapper, persistentVars,
                            /*isFirstExpression=*/!cache.lastModuleDecl);

  ZarnParserContext &privateContext = *cache.parserContext;
  std::vector<CodeCompletionResult> results = codeCompleteInContext(
      privateContext, llvm::MemoryBufferRef(wrapper, bufferName), offset,
      [&](int bufferId) {
        const llvm::MemoryBuffer &buffer =
            *cache.sourceMgr.getMemoryBuffer(bufferId);
        (void)buildAndResolveREPLModule(
            buffer, buffer.getBufferIdentifier(),
            privateContext.getSharedState(), cache.lastModuleDecl,
            /*forLSP=*/false, persistentVars, mlir::StringAttr());
        ++cache.completionCount;
      });
  keepContinuations(results, partial);
  return results;
}
