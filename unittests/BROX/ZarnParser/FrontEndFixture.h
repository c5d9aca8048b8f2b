//===- FrontEndFixture.h - A front-end run over hand-built declarations ---===//
//
// A shared state whose resolution steps are scripted by the test, over a
// builtin module holding one file module, with the declarations the tests
// build by hand: the parser of declarations and the module system are not
// needed to exercise lookups, names and mangling.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNPARSER_FRONTENDFIXTURE_H
#define UNITTESTS_BROX_ZARNPARSER_FRONTENDFIXTURE_H

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Q::BROX::LIT::Testing {

/// "line:column: kind: message", then " [fix start-end 'text']" per fix-it
/// (offsets into its buffer) and, with `withRanges`, " [range first-last]"
/// per highlighted column range.
inline std::string describeDiagnostic(const llvm::SMDiagnostic &diag,
                                      bool withRanges) {
  const char *kind = diag.getKind() == llvm::SourceMgr::DK_Note      ? "note"
                     : diag.getKind() == llvm::SourceMgr::DK_Warning ? "warning"
                                                                     : "error";
  std::string line = (llvm::Twine(diag.getLineNo()) + ":" +
                      llvm::Twine(diag.getColumnNo() + 1) + ": " + kind + ": " +
                      diag.getMessage())
                         .str();
  const llvm::SourceMgr &sources = *diag.getSourceMgr();
  for (const llvm::SMFixIt &fix : diag.getFixIts()) {
    const char *buffer = sources
                             .getMemoryBuffer(sources.FindBufferContainingLoc(
                                 fix.getRange().Start))
                             ->getBufferStart();
    line +=
        (" [fix " + llvm::Twine(fix.getRange().Start.getPointer() - buffer) +
         "-" + llvm::Twine(fix.getRange().End.getPointer() - buffer) + " '" +
         fix.getText() + "']")
            .str();
  }
  if (withRanges)
    for (const std::pair<unsigned, unsigned> &range : diag.getRanges())
      line += (" [range " + llvm::Twine(range.first + 1) + "-" +
               llvm::Twine(range.second + 1) + "]")
                  .str();
  return line;
}

/// Appends the description of every diagnostic `sourceMgr` reports to
/// `messages`, which must outlive the handler.
inline void recordDiagnostics(llvm::SourceMgr &sourceMgr,
                              std::vector<std::string> &messages,
                              bool withRanges) {
  auto record = [](const llvm::SMDiagnostic &diag, void *out) {
    static_cast<std::vector<std::string> *>(out)->push_back(
        describeDiagnostic(diag, /*withRanges=*/false));
  };
  auto recordWithRanges = [](const llvm::SMDiagnostic &diag, void *out) {
    static_cast<std::vector<std::string> *>(out)->push_back(
        describeDiagnostic(diag, /*withRanges=*/true));
  };
  sourceMgr.setDiagHandler(withRanges ? +recordWithRanges : +record, &messages);
}

/// Appends the message of every diagnostic `sourceMgr` reports to
/// `messages`, which must outlive the handler.
inline void recordMessages(llvm::SourceMgr &sourceMgr,
                           std::vector<std::string> &messages) {
  sourceMgr.setDiagHandler(
      [](const llvm::SMDiagnostic &diag, void *out) {
        static_cast<std::vector<std::string> *>(out)->push_back(
            diag.getMessage().str());
      },
      &messages);
}

/// Resolution steps as the test scripts them. Resolving a declaration marks
/// it resolved; resolving an import placeholder first runs `importStep`. A
/// declaration read from a package is resolved from its bytecode.
class ScriptedResolver : public DeclResolver {
public:
  using DeclResolver::DeclResolver;

  bool resolve(ASTDecl *decl, DeclResolvedness level,
               llvm::SMLoc loc) override {
    if (decl->isErroneous() || failing.contains(decl))
      return false;
    if (decl->getResolvedness() >= level)
      return true;
    if (decl->isFromBytecode())
      return DeclResolver::resolve(decl, level, loc);
    ProcessingScope scope(*this, decl);
    if (decl->getOpAs<UnresolvedImportOp>() && mlir::failed(importStep(decl)))
      return false;
    if (onResolve)
      onResolve(decl);
    decl->setResolvedness(level);
    return true;
  }

  mlir::FailureOr<ASTDecl *> bodyResolvePackageInit(ASTDecl *package,
                                                    llvm::SMLoc) override {
    return packageInits.lookup(package);
  }

  mlir::LogicalResult importWildcardDeclsFromModule(
      ASTDecl *scope, const UnresolvedWildcardImport &import) override {
    wildcardImportsDone.push_back(import.path);
    return wildcardStep ? wildcardStep(scope, import) : mlir::success();
  }

  mlir::LogicalResult resolveSignature(ASTDecl *decl, bool) override {
    if (mlir::failed(importStep(decl)))
      return mlir::failure();
    if (!importsStayUnparsed)
      decl->setResolvedness(DeclResolvedness::signature);
    return mlir::success();
  }

  /// By default an import resolves to itself: its entry stays.
  std::function<mlir::LogicalResult(ASTDecl *)> importStep = [](ASTDecl *) {
    return mlir::success();
  };
  bool importsStayUnparsed = false;
  std::function<mlir::LogicalResult(ASTDecl *,
                                    const UnresolvedWildcardImport &)>
      wildcardStep;
  /// Runs inside each resolution that is not done already.
  std::function<void(ASTDecl *)> onResolve;
  llvm::DenseMap<ASTDecl *, ASTDecl *> packageInits;
  llvm::SmallPtrSet<ASTDecl *, 4> failing;
  std::vector<ImportPathAttr> wildcardImportsDone;
};

class TestSharedState : public SharedState {
public:
  TestSharedState(llvm::SourceMgr &sourceMgr, const ParserConfig &config)
      : SharedState(sourceMgr, config) {
    auto scripted = std::make_unique<ScriptedResolver>(*this);
    resolver = scripted.get();
    replaceDeclResolver(std::move(scripted));
  }

  ScriptedResolver *resolver;
};

inline CompilationOptions
makeOptions(unsigned optimizationLevel = 0,
            CompilationOptions::DebugInfoLevel debugLevel =
                CompilationOptions::DebugInfoLevel::None,
            std::string searchPaths = "",
            llvm::ArrayRef<std::string> importPaths = {}) {
  return CompilationOptions(
      optimizationLevel, debugLevel, std::nullopt, Q::Sanitizers::None,
      "x86_64-unknown-linux-gnu", "x86-64", "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      CompilationOptions::DebugInfoLanguage::Zarn, searchPaths, importPaths);
}

/// Lays out under `root` an interactive session's import root: the standard
/// library from `stdlib` as `std` and the support module from
/// `supportModule` as the `kelvo` package.
inline void writeSessionImportRoot(const std::filesystem::path &root,
                                   const std::filesystem::path &stdlib,
                                   const std::filesystem::path &supportModule) {
  std::filesystem::create_directories(root / "kelvo");
  std::filesystem::copy(stdlib, root / "std",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(supportModule, root / "kelvo" / "__init__.zarn");
}

class FrontEndTest : public ::testing::Test {
protected:
  /// Starts a run, optionally with compilation options; `initialize` has
  /// run on a top-level declaration holding `module`.
  void start(const CompilationOptions *options = nullptr) {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(std::string(256, ' '), "t.zarn"),
        {});
    recordMessages(sourceMgr, messages);
    ParserConfig config;
    config.context = &context;
    config.options = options;
    config.enableBuiltins = enableBuiltins;
    config.diagnoseMissingDocStrings = diagnoseMissingDocStrings;
    state = std::make_unique<TestSharedState>(sourceMgr, config);
    resolver = state->resolver;

    mlir::OpBuilder builder(&context);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    top = resolver->addDecl(module->getOperation(), at(0), {}, nullptr, {}, {},
                            -1);
    state->initialize(top);
    builder.setInsertionPointToEnd(module->getBody());
    auto fileOp = FileModuleOp::create(builder, builder.getUnknownLoc(),
                                       builder.getStringAttr("main"));
    file = resolver->addDecl(fileOp.getOperation(), at(1), name("main"), top,
                             {}, {}, -1);
    file->setResolvedness(DeclResolvedness::body);
  }

  llvm::SMLoc at(unsigned offset) const {
    return llvm::SMLoc::getFromPointer(
        sourceMgr.getMemoryBuffer(1)->getBufferStart() + offset);
  }
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  }

  mlir::OpBuilder endOf(ASTDecl *parent) { return parent->getDeclEndBuilder(); }

  ASTDecl *addStruct(llvm::StringRef symName, ASTDecl *parent,
                     unsigned offset = 2) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = StructDeclOp::create(builder, builder.getUnknownLoc(), symName);
    return resolver->addDecl(op.getOperation(), at(offset), name(symName),
                             parent, {}, {}, -1);
  }
  ASTDecl *addTrait(llvm::StringRef symName, ASTDecl *parent) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = TraitDeclOp::create(builder, builder.getUnknownLoc(), symName);
    return resolver->addDecl(op.getOperation(), at(3), name(symName), parent,
                             {}, {}, -1);
  }
  FnOp createFn(llvm::StringRef symName, ASTDecl *parent) {
    auto generator = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
        &context));
    mlir::OpBuilder builder = endOf(parent);
    return FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                        name(symName), generator);
  }
  ASTDecl *addFn(llvm::StringRef symName, ASTDecl *parent,
                 unsigned offset = 4) {
    FnOp op = createFn(symName, parent);
    return resolver->addDecl(op.getOperation(), at(offset), name(symName),
                             parent, {}, {}, -1);
  }
  ASTDecl *addValue(llvm::StringRef valueName, mlir::TypedAttr value,
                    ASTDecl *parent, unsigned offset = 5) {
    return resolver->addFullyResolvedDecl(value, name(valueName), at(offset),
                                          parent);
  }
  ImportPathAttr path(llvm::StringRef component) {
    return ImportPathAttr::get(&context, 0, {component});
  }
  ASTDecl *addImport(llvm::StringRef importName, llvm::StringRef module,
                     ASTDecl *parent, unsigned offset = 6) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = UnresolvedImportOp::create(builder, builder.getUnknownLoc(),
                                         path(module), name(importName),
                                         name(importName), {}, {});
    return resolver->addDecl(op.getOperation(), at(offset), name(importName),
                             parent, {}, {}, -1);
  }
  mlir::TypedAttr intValue(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), value);
  }

  /// Off unless a test sets it before `start`: the hand-built runs have no
  /// standard library.
  bool enableBuiltins = false;
  bool diagnoseMissingDocStrings = false;
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::vector<std::string> messages;
  /// Before the state: the package readers the state owns settle their
  /// operations in the module when they go.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<TestSharedState> state;
  ScriptedResolver *resolver = nullptr;
  ASTDecl *top = nullptr;
  ASTDecl *file = nullptr;
};

/// A run whose resolver reads the test library from disk: one import root
/// below the test inputs, and a main module over a source of its own. The
/// messages are the diagnostics' texts.
class LibraryRunTest : public ::testing::Test {
protected:
  void startLibraryRun(llvm::StringRef root, llvm::StringRef mainText) {
    std::string path = KELVO_ZARN_TEST_INPUTS;
    if (!root.empty())
      path += "/" + root.str();
    options =
        makeOptions(0, CompilationOptions::DebugInfoLevel::None, "", {path});
    recordMessages(sourceMgr, messages);
    ParserConfig config;
    config.context = &context;
    config.options = &*options;
    state = std::make_unique<SharedState>(sourceMgr, config);
    mlir::OpBuilder builder(&context);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    ASTDecl *top = state->getDeclResolver().addDecl(module->getOperation(), {},
                                                    {}, nullptr, {}, {}, -1);
    state->initialize(top);
    auto buffer = llvm::MemoryBuffer::getMemBufferCopy(mainText, "main.zarn");
    source = buffer.get();
    sourceMgr.AddNewSourceBuffer(std::move(buffer), {});
    main = state->createModule("main", source,
                               state->createLocation("main.zarn", 1, 1));
  }

  llvm::SMLoc at(unsigned offset) const {
    return llvm::SMLoc::getFromPointer(source->getBufferStart() + offset);
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::vector<std::string> messages;
  std::optional<CompilationOptions> options;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<SharedState> state;
  const llvm::MemoryBuffer *source = nullptr;
  ASTDecl *main = nullptr;
};

} // namespace Q::BROX::LIT::Testing

#endif // UNITTESTS_BROX_ZARNPARSER_FRONTENDFIXTURE_H
