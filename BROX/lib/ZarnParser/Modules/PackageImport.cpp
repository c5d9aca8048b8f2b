//===- PackageImport.cpp - Opening precompiled packages -------------------===//
//
// A precompiled package is read lazily: only the shells of its isolated
// operations exist after import, and one declaration stands for the whole
// package. The function thunks and closure traits are adopted at once,
// because the rest of the run shares them by key.
//
// The bytes come from outside, so every operation is verified (its lazy
// children left alone) before anything of it is read, and the import either
// completes or leaves the run as it found it, apart from the error state and
// the listed file.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "State/SharedStateImpl.h"

#include "BROX/Support/PackageFile.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Verifier.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

using namespace Q::BROX::LIT;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;

namespace {

/// Verifies `op` alone: nested operations, lazy shells among them, are left
/// to their own turn. The verifier's first error becomes `message`.
mlir::LogicalResult verifyBytecodeOp(mlir::Operation *op,
                                     std::string &message) {
  std::string first;
  mlir::ScopedDiagnosticHandler capture(
      op->getContext(), [&](mlir::Diagnostic &diag) {
        if (first.empty() &&
            diag.getSeverity() == mlir::DiagnosticSeverity::Error)
          first = diag.str();
        return mlir::success();
      });
  if (mlir::succeeded(mlir::verify(op, /*verifyRecursively=*/false)))
    return mlir::success();
  message = first.empty() ? "an operation does not verify" : first;
  return mlir::failure();
}

/// What one import appended to the top-level body, taken back on failure.
class AppendedOps {
public:
  explicit AppendedOps(mlir::Block &block)
      : block(block), last(block.empty() ? nullptr : &block.back()) {}

  /// The operation appended first, or null.
  mlir::Operation *firstAppended() const {
    mlir::Operation *first =
        last ? last->getNextNode() : (block.empty() ? nullptr : &block.front());
    return first;
  }

  void eraseAll() {
    while (!block.empty() && &block.back() != last)
      block.back().erase();
  }

private:
  mlir::Block &block;
  mlir::Operation *last;
};

llvm::StringRef symbolText(FnOp fn) {
  mlir::StringAttr name = fn.getSymNameAttr();
  return name ? name.getValue() : "";
}

ModuleState &requireRootModuleState(const SharedState &state) {
  ModuleState *root = state.getRootModuleState();
  if (!root)
    llvm::report_fatal_error(
        "impl->rootModuleState && \"the shared state is not initialized\"");
  return *root;
}

} // namespace

ModuleState &SharedState::createBinaryPackageState(llvm::SMLoc importLoc,
                                                   const ModuleSpec &spec,
                                                   ModuleState &parent) {
  mlir::StringAttr name = mlir::StringAttr::get(getContext(), spec.name);
  const std::string &path = spec.path;
  ASTDecl *topLevel = getTopLevelDecl();
  auto fail = [&](const llvm::Twine &message,
                  const llvm::Twine &note = "") -> ModuleState & {
    return createErrorModuleState(importLoc, name, parent.decl, message, false,
                                  note);
  };
  // Errors whose own text does not name the file get a note that does.
  auto failInFile = [&](const llvm::Twine &message) -> ModuleState & {
    return fail(message, "in package file '" + path + "'");
  };
  auto failShape = [&](const llvm::Twine &reason) -> ModuleState & {
    return fail("invalid package file '" + path + "': " + reason);
  };

  if (parent.decl != topLevel) {
    std::string mount = moduleMountPath(requireRootModuleState(*this), parent);
    if (!mount.empty())
      mount += ".";
    mount += spec.name;
    return fail("precompiled package '" + path +
                "' must be imported directly from an import root, not as '" +
                mount + "'");
  }

  // A file that does not start as a package, or is larger than its header
  // allows, is refused before it is read whole, which for a large file in a
  // package's place (a sparse file of 20 GB) cost all of memory first.
  uint64_t fileSize = 0;
  if (std::error_code error = llvm::sys::fs::file_size(path, fileSize))
    return fail("unable to open package file '" + path +
                "': " + error.message());
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> start =
      llvm::MemoryBuffer::getFileSlice(
          path,
          std::min<uint64_t>(fileSize, Q::BROX::kPrecompiledFileHeaderReadSize),
          /*Offset=*/0, /*IsVolatile=*/true);
  if (!start)
    return fail("unable to open package file '" + path +
                "': " + start.getError().message());
  if (!Q::BROX::startsAsPrecompiledFile((*start)->getBuffer()))
    return failInFile("invalid Zarn precompiled file '" + path +
                      "': invalid magic bytes");
  // A header that does not fit the slice is read, and refused, whole below.
  if (Q::ErrorOr<Q::BROX::ZarnPrecompiledFileHeader> header =
          Q::BROX::readPrecompiledFileHeader((*start)->getMemBufferRef()))
    if (std::optional<uint64_t> largest =
            Q::BROX::getLargestPrecompiledFileSize(*header);
        largest && fileSize > *largest)
      return failInFile("invalid Zarn precompiled file '" + path +
                        "': the file has " + llvm::Twine(fileSize) +
                        " bytes, more than the " + llvm::Twine(*largest) +
                        " its header allows");

  // Read, not mapped: a package rewritten while it is imported must give
  // the old bytes or an error, never a bus error.
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
      llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/true,
                                  /*IsVolatile=*/true);
  if (!file)
    return fail("unable to open package file '" + path +
                "': " + file.getError().message());

  mlir::Operation *topOp = topLevel->getOp();
  if (!topOp || topOp->getNumRegions() != 1 || topOp->getRegion(0).empty())
    llvm::report_fatal_error("the top-level declaration has no body");
  mlir::Block &body = topOp->getRegion(0).front();
  auto sourceMgr = std::make_shared<llvm::SourceMgr>();
  unsigned fileId = sourceMgr->AddNewSourceBuffer(std::move(*file), {});

  bool skipCheck = options && options->ignoreIncompatiblePrecompiledFileErrors;
  Q::ErrorOr<Q::BROX::ZarnPrecompiledFileMLIRBuffer> contents =
      Q::BROX::getMLIRBufferFromPrecompiledFile(
          sourceMgr->getMemoryBuffer(fileId)->getMemBufferRef(), skipCheck);
  if (!contents)
    return failInFile(contents.getError());
  llvm::MemoryBufferRef bytecode = contents->buffer;
  if (contents->ownedBuffer)
    sourceMgr->AddNewSourceBuffer(std::move(contents->ownedBuffer), {});

  if (!impl->bytecodeParserConfig)
    impl->bytecodeParserConfig.emplace(getContext(),
                                       /*verifyAfterParse=*/false);
  auto reader = std::make_unique<mlir::BytecodeReader>(
      bytecode, *impl->bytecodeParserConfig, /*lazyLoad=*/true, sourceMgr);
  AppendedOps appended(body);
  {
    // The reader's own complaints would name no file; the error below does.
    mlir::ScopedDiagnosticHandler silence(
        getContext(), [](mlir::Diagnostic &) { return mlir::success(); });
    if (mlir::failed(reader->readTopLevel(
            &body, [](mlir::Operation *) { return false; }))) {
      appended.eraseAll();
      return fail("unable to load package '" + path + "'");
    }
  }
  impl->includedFiles.push_back(path);

  // From here on a failure settles the reader, deleting what it still holds
  // lazily, and takes back whatever the import appended.
  auto rollback = [&](auto &&report) -> ModuleState & {
    // The report may name operations that are about to go.
    ModuleState &errorState = report();
    (void)reader->finalize([](mlir::Operation *) { return false; });
    appended.eraseAll();
    return errorState;
  };
  auto materialize = [&](mlir::Operation *op) {
    mlir::ScopedDiagnosticHandler silence(
        getContext(), [](mlir::Diagnostic &) { return mlir::success(); });
    return !reader->isMaterializable(op) ||
           mlir::succeeded(materializeBody(*reader, op));
  };
  std::string verifyMessage;

  mlir::Operation *first = appended.firstAppended();
  auto topModule = llvm::dyn_cast_if_present<mlir::ModuleOp>(first);
  if (!topModule || first != &body.back())
    return rollback([&]() -> ModuleState & {
      return failShape("expected one top-level 'builtin.module'");
    });
  if (!materialize(topModule))
    return rollback([&]() -> ModuleState & {
      return failInFile("failed to materialize top-level module");
    });
  if (mlir::failed(verifyBytecodeOp(topModule, verifyMessage)))
    return rollback(
        [&]() -> ModuleState & { return failShape(verifyMessage); });

  mlir::Block &moduleBody = *topModule.getBody();
  auto package = llvm::dyn_cast_if_present<PackageOp>(
      moduleBody.empty() ? nullptr : &moduleBody.front());
  if (!package)
    return rollback([&]() -> ModuleState & {
      return failShape("expected 'lit.package' as the first operation of the "
                       "top-level module");
    });

  // Every check and every read happens before anything is registered, so
  // that a failure has nothing to take back but operations. Shells of lazy
  // operations carry only properties, which the reader has type-checked;
  // each is verified once materialised.
  llvm::SmallVector<FnOp, 4> thunks;
  llvm::SmallPtrSet<mlir::Attribute, 4> keysTaken;
  for (FnOp thunk : moduleBody.getOps<FnOp>()) {
    mlir::Attribute key = thunk.getThunkKeyAttr();
    if (!key)
      return rollback([&]() -> ModuleState & {
        return failShape("top-level function '" + symbolText(thunk) +
                         "' has no thunk key");
      });
    if (impl->functionThunks.contains(key) || !keysTaken.insert(key).second)
      continue;
    if (!materialize(thunk))
      return rollback([&]() -> ModuleState & {
        return failInFile("failed to materialize function thunk");
      });
    if (mlir::failed(verifyBytecodeOp(thunk, verifyMessage)))
      return rollback(
          [&]() -> ModuleState & { return failShape(verifyMessage); });
    if (!thunk.getSourceNameAttr())
      return rollback([&]() -> ModuleState & {
        return failShape("function thunk '" + symbolText(thunk) +
                         "' has no source name");
      });
    thunks.push_back(thunk);
  }
  llvm::SmallVector<std::pair<TraitDeclOp, FuncTypeGeneratorType>, 2>
      closureTraits;
  for (TraitDeclOp trait : moduleBody.getOps<TraitDeclOp>()) {
    mlir::TypeAttr signature = trait.getClosureSignatureAttr();
    if (!signature)
      continue;
    auto key = llvm::dyn_cast<FuncTypeGeneratorType>(signature.getValue());
    if (!key)
      return rollback([&]() -> ModuleState & {
        return failShape("closure trait '" + trait.getSymName() +
                         "' has no function signature");
      });
    closureTraits.emplace_back(trait, key);
  }

  package->moveAfter(topModule);
  DeclResolver &resolver = getDeclResolver();
  for (FnOp thunk : thunks) {
    impl->functionThunks[thunk.getThunkKeyAttr()] = thunk;
    thunk->moveBefore(&body, body.end());
    ASTDecl *decl = resolver.addBytecodeDecl(thunk, thunk.getSourceNameAttr(),
                                             topLevel, DeclResolvedness::body);
    resolver.finalizeFuncSignature(thunk, decl);
  }
  for (auto [trait, key] : closureTraits) {
    (void)getClosureEmitter().getOrCreateClosureTrait(key, [&]() -> ASTDecl * {
      if (!materialize(trait))
        return nullptr;
      std::string ignored;
      if (mlir::failed(verifyBytecodeOp(trait, ignored)))
        return nullptr;
      llvm::SmallVector<FnOp, 4> methods;
      for (mlir::Region &region : trait->getRegions())
        for (mlir::Block &block : region)
          for (FnOp method : block.getOps<FnOp>()) {
            // A method is still a shell; only its name is read here.
            if (!method.getSourceNameAttr())
              return nullptr;
            methods.push_back(method);
          }
      // The Self type comes from the trait's last parameter.
      if (methods.empty() || trait.getInputParams().empty())
        return nullptr;
      trait->moveBefore(&body, body.end());
      ASTDecl *traitDecl = resolver.addBytecodeDecl(
          trait, trait.getSymNameAttr(), topLevel, DeclResolvedness::body);
      traitDecl->setTypeDeclSelf(ASTDecl::computeSelfTypeForTrait(trait));
      for (FnOp method : methods)
        resolver.addBytecodeDecl(method, method.getSourceNameAttr(), traitDecl,
                                 DeclResolvedness::body);
      return traitDecl;
    });
  }

  ASTDecl *packageDecl = resolver.createUnlistedDecl(
      package.getOperation(), convertLocToSMLoc(package->getLoc()), parent.decl,
      {}, {}, -1);
  packageDecl->setResolvedness(DeclResolvedness::signature);
  packageDecl->setFromBytecode();
  resolver.registerDeclSymbol(packageDecl);

  ModuleState &state = parent.insertNestedModule(
      name, std::make_unique<ModuleState>(packageDecl, spec));
  state.importLoc = importLoc;
  state.bytecodeReader = std::move(reader);
  state.bytecodeSourceMgr = std::move(sourceMgr);
  state.bytecodeModule = topModule;
  impl->moduleStates[packageDecl] = &state;
  impl->packageModuleStates[package.getOperation()] = &state;
  return state;
}

ASTDecl *SharedState::createBinaryPackage(llvm::StringRef path,
                                          llvm::StringRef name) {
  ModuleSpec spec{name.str(), path.str(), ModuleSpec::Kind::BinaryPackage, {}};
  return createBinaryPackageState(llvm::SMLoc(), spec,
                                  requireRootModuleState(*this))
      .decl;
}
