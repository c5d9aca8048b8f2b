//===- EntryPoint.cpp - A source file or package in, one module out -------===//

#include "BROX/ZarnParser/Entry/EntryPoint.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Support/Context.h"
#include "Support/FileUtils.h"
#include "Support/Telemetry/Logger.h"

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Path.h"

#include <filesystem>
#include <optional>

using namespace Q::BROX::LIT;

namespace {
/// The debug-info file scope a module callback pushed, popped before the
/// shared state goes.
struct DebugFileSlot {
  // Non-null exactly while a scope pushed through this slot is open, which lets pop() run after an
  // import whose callback pushed nothing.
  Q::DebugInfo::DIBuilder *builder = nullptr;

  void push(SharedState &state, llvm::StringRef fileName) {
    Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
    // Without a debug-info builder nothing is pushed, and pop() then does nothing either.
    if (!debugInfo)
      return;
    debugInfo->pushScope(debugInfo->createFile(fileName, ""));
    builder = debugInfo;
  }
  void pop() {
    if (builder)
      builder->popScope();
    builder = nullptr;
  }
};
} // namespace

/// The last path component without its last extension, or "<input>".
static std::string moduleNameOf(llvm::StringRef fileName) {
  // `dir/a.b.zarn` gives `a.b`. A name such as `.zarn` has an empty stem and falls back to
  // `<input>`.
  llvm::StringRef stem = llvm::sys::path::stem(fileName);
  if (stem.empty())
    return "<input>";
  return stem.str();
}

// Shared by file and package imports, which differ in the `makeRoot` callback that sets up the
// state and creates the root declaration. Failure is reported as a pair of nulls, and the partly
// built module is destroyed with its owner on the way out.
std::pair<ASTDecl *, mlir::OwningOpRef<mlir::ModuleOp>>
Q::BROX::LIT::importZarnImpl(const Q::RCRef<Q::Context> &context,
                             llvm::StringRef fileName, llvm::SourceMgr &,
                             SharedState &state, mlir::TimingScope &,
                             std::vector<std::string> *includedFiles,
                             ModuleCallback makeRoot, bool prune) {
  // Keeps a reference to the context for the whole run. It may be null, in which case no telemetry
  // is looked up.
  Q::RCRef<Q::Context> hold = context;
  mlir::Location location = state.createLocation(fileName, 1, 1);
  // The parse time of every run, failed ones included, goes to the
  // process's telemetry when it has any.
  std::optional<Q::Telemetry::MillisecondTimer> parseTime;
  // The timer lives in an optional at function scope, so it covers every return below and costs
  // nothing without telemetry.
  if (auto *telemetry =
          hold ? hold->get<Q::Telemetry::TelemetryContext>() : nullptr)
    parseTime.emplace(
        telemetry->getMeter()->createUInt64Histogram("zarn.parser.compile.time",
                                                     "", "ms"),
        Q::Telemetry::TimerAttributes{
            {"filename",
             llvm::cast<mlir::FileLineColLoc>(location).getFilename().str()}});
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(location);
  // Has to come before resolution: the callbacks initialize the shared state and supply the root
  // from which references are followed.
  ASTDecl *root = makeRoot(*module);
  DeclResolver &resolver = state.getDeclResolver();
  // A run that keeps what nothing reached also keeps it unread.
  resolver.resolveAllReferencedFrom(root, /*eraseUnreferenced=*/prune);
  // Finalizing runs even if errors were already reported, because its result is taken before
  // hadError() is asked.
  bool finished = mlir::succeeded(state.finalizeImportedBytecodeModules());
  if (!finished || state.hadError())
    return {nullptr, nullptr};
  // Erasing comes first, so that the use lists are ordered by the operations that remain.
  if (prune) {
    eraseUnreachableDecls(root->getOp(), *module,
                          /*keepClosureTraitMethods=*/true);
    sortValueUses(*module);
  }
  // Names are appended to whatever the caller's vector holds, and only after a successful run.
  if (includedFiles)
    for (const std::string &file : state.getIncludedFiles())
      includedFiles->push_back(file);
  return {root, std::move(module)};
}

mlir::OwningOpRef<mlir::ModuleOp> Q::BROX::LIT::importZarnFile(
    const Q::RCRef<Q::Context> &context, llvm::SourceMgr &sourceMgr,
    const ParserConfig &config, mlir::TimingScope &timing,
    std::vector<std::string> *includedFiles, bool prune) {
  // getMainFileID() below needs at least one buffer, so an empty source manager is a caller's
  // error and not a diagnostic.
  if (sourceMgr.getNumBuffers() == 0)
    llvm::report_fatal_error("importZarnFile needs a source manager holding "
                             "the file to compile");
  SharedState state(sourceMgr, config);
  const llvm::MemoryBuffer *buffer =
      sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID());
  llvm::StringRef fileName = buffer->getBufferIdentifier();
  // Declared after `state`, so the slot never outlives the builder's owner; the explicit pop()
  // below closes the scope on success and failure alike.
  DebugFileSlot slot;
  auto [root, module] = importZarnImpl(
      context, fileName, sourceMgr, state, timing, includedFiles,
      [&](mlir::ModuleOp moduleOp) -> ASTDecl * {
        // The module's own lexer reports what the first token holds.
        Lexer lexer(state, buffer->getBuffer(), buffer->getBufferStart(),
                    /*silent=*/true);
        LexerCursor end;
        // The declaration spans from the lexer's cursor to the end of the buffer, which is the
        // text to be parsed for it.
        end.curPtr = buffer->getBufferEnd();
        ASTDecl *top = state.getDeclResolver().addDecl(
            moduleOp.getOperation(), lexer.getToken().getLoc(), {}, nullptr,
            lexer.getCursor(), end, -1);
        // The top declaration must exist before the state is initialized with it, and both precede
        // the debug scope and the module itself.
        state.initialize(top);
        slot.push(state, state.getCanonicalFilename(fileName));
        return state.createModule(moduleNameOf(fileName), buffer,
                                  moduleOp.getLoc());
      },
      prune);
  slot.pop();
  // A structured binding isn't moved implicitly on return, and the owning reference can't be
  // copied. After a failed import it is null.
  return std::move(module);
}

std::pair<mlir::OwningOpRef<mlir::ModuleOp>, PackageOp>
Q::BROX::LIT::importZarnPackage(
    const Q::RCRef<Q::Context> &context, llvm::StringRef packagePath,
    llvm::StringRef packageName, llvm::SourceMgr &sourceMgr,
    const ParserConfig &config, mlir::TimingScope &timing,
    std::vector<std::string> *includedFiles, bool prune) {
  // Checked before any shared state exists, so the error is printed through the source manager
  // directly.
  if (!Q::Filesystem::isZarnSourcePackagePath(
          std::filesystem::path(packagePath.str()))) {
    sourceMgr.PrintMessage(llvm::SMLoc(), llvm::SourceMgr::DK_Error,
                           "provided path '" + packagePath +
                               "' does not correspond to a package");
    return {nullptr, PackageOp()};
  }
  SharedState state(sourceMgr, config);
  DebugFileSlot slot;
  auto [root, module] = importZarnImpl(
      context, packagePath, sourceMgr, state, timing, includedFiles,
      [&](mlir::ModuleOp moduleOp) -> ASTDecl * {
        // A package has no single buffer to read, so the top declaration gets empty locations and
        // cursors.
        ASTDecl *top = state.getDeclResolver().addDecl(
            moduleOp.getOperation(), {}, {}, nullptr, {}, {}, -1);
        state.initialize(top);
        slot.push(state, packagePath);
        return state.createPackage(packagePath, packageName);
      },
      prune);
  slot.pop();
  // A null root is how importZarnImpl signals failure; it must be tested before the root is asked
  // for its operation.
  if (!root)
    return {nullptr, PackageOp()};
  auto package = root->getOpAs<PackageOp>();
  if (!package)
    llvm::report_fatal_error("the root of a package import is no lit.package");
  // `package` is a handle to an operation inside the module, so it stays valid only as long as the
  // caller keeps the returned module.
  return {std::move(module), package};
}
