//===- DeclFromBytecode.cpp - Declarations read from packages -------------===//
//
// Declarations of precompiled packages are resolved from their lazy
// bytecode readers: an operation is read when a use first needs it, its
// members are registered as the declarations of its scope, and what its
// types and attributes name is resolved through the reference walker. At
// the end of a run what was read but never needed is dropped, so that the
// output holds only what the run reached.
//
// The bytes come from outside: every operation read is verified before its
// properties are, and a package that breaks what the front end relies on is
// reported naming its file, never trusted.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "Modules/BytecodeRefWalker.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX::LIT;
using ModuleState = SharedState::ModuleState;
using Walker = BytecodeResolutionReferenceWalker;

static bool hasUsedResult(mlir::Operation *op) {
  return llvm::any_of(op->getResults(),
                      [](mlir::Value value) { return !value.use_empty(); });
}

mlir::LogicalResult SharedState::finalizeImportedBytecodeModules() {
  llvm::SmallVector<ModuleState *, 4> withReader;
  for (auto &entry : impl->moduleStates)
    if (entry.second->bytecodeReader)
      withReader.push_back(entry.second);

  // A declaration the run never needed must not keep pointing at an
  // operation that is about to disappear.
  llvm::SmallVector<mlir::Operation *, 8> toErase;
  mlir::TypedAttr inert = mlir::BoolAttr::get(getContext(), false);
  for (ASTDecl *decl : getDeclResolver().getAllDecls()) {
    if (!decl->isFromBytecode())
      continue;
    mlir::Operation *op = decl->getOp();
    bool heldLazily = op && llvm::any_of(withReader, [&](ModuleState *state) {
                        return state->bytecodeReader->isMaterializable(op);
                      });
    if (decl->getResolvedness() == DeclResolvedness::unparsed) {
      if (op && !heldLazily)
        toErase.push_back(op);
      decl->replaceValue(inert);
    } else if (heldLazily && !hasUsedResult(op)) {
      // A package resolved only to its signature still has its body unread;
      // the reader deletes the operation, which the declaration must not
      // outlive.
      decl->replaceValue(inert);
    }
  }

  for (ModuleState *state : withReader) {
    if (mlir::failed(state->bytecodeReader->finalize(hasUsedResult)))
      return mlir::failure();
    if (state->bytecodeModule) {
      state->bytecodeModule->erase();
      state->bytecodeModule = nullptr;
    }
  }
  for (mlir::Operation *op : toErase) {
    // Whatever still uses a result keeps the operation alive.
    if (hasUsedResult(op))
      continue;
    impl->symbolTables.invalidateSymbolTable(op->getParentOp());
    getDeclResolver().forgetOperation(op);
    op->erase();
  }
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

namespace {

/// Resolution of one declaration from its package's reader.
class BytecodeDeclResolution {
public:
  BytecodeDeclResolution(SharedState &state, ASTDecl &decl)
      : state(state), resolver(state.getDeclResolver()),
        walker(getReferenceWalker(state)), decl(decl) {}

  mlir::LogicalResult resolveSignature(mlir::Operation *op);
  mlir::LogicalResult resolveBody(mlir::Operation *op);

private:
  mlir::LogicalResult resolveConformance(Q::BROX::ConformanceOp conformance);
  mlir::LogicalResult resolveScope(mlir::Operation *op);
  mlir::LogicalResult
  registerMember(mlir::Operation *member,
                 llvm::SmallVectorImpl<mlir::Operation *> &collected);
  mlir::LogicalResult registerNestedModule(mlir::Operation *member,
                                           mlir::StringAttr name,
                                           bool isPackage);
  /// Reads `op` when it is still lazy and verifies what was read.
  mlir::LogicalResult materialize(mlir::Operation *op);
  mlir::LogicalResult verifyRead(mlir::Operation *op);
  /// The per-operation step of a walk over IR read from the package.
  mlir::WalkResult resolveOperation(mlir::Operation *op);
  mlir::LogicalResult broken(const llvm::Twine &message) {
    walker.reportBrokenPackage(&decl, message);
    return mlir::failure();
  }

  SharedState &state;
  DeclResolver &resolver;
  Walker &walker;
  ASTDecl &decl;
  ModuleState *readerState = nullptr;
};

/// The first error of what `fn` reports through the context, which is kept
/// from the run's own diagnostics.
template <typename Fn>
mlir::LogicalResult captureFirstError(mlir::MLIRContext *context,
                                      std::string &message, Fn &&fn) {
  mlir::ScopedDiagnosticHandler capture(context, [&](mlir::Diagnostic &diag) {
    if (message.empty() &&
        diag.getSeverity() == mlir::DiagnosticSeverity::Error)
      message = diag.str();
    return mlir::success();
  });
  return fn();
}

} // namespace

mlir::LogicalResult BytecodeDeclResolution::verifyRead(mlir::Operation *op) {
  std::string message;
  if (mlir::succeeded(captureFirstError(op->getContext(), message, [&] {
        return verifyMaterializedOp(*readerState->bytecodeReader, op);
      })))
    return mlir::success();
  return broken(message.empty() ? "an operation does not verify" : message);
}

mlir::LogicalResult BytecodeDeclResolution::materialize(mlir::Operation *op) {
  mlir::BytecodeReader &reader = *readerState->bytecodeReader;
  if (!reader.isMaterializable(op))
    return mlir::success();
  std::string message;
  if (mlir::failed(captureFirstError(op->getContext(), message, [&] {
        return materializeBody(reader, op);
      })))
    return broken("failed to materialize '" + op->getName().getStringRef() +
                  "'" + (message.empty() ? "" : ": " + message));
  return verifyRead(op);
}

mlir::WalkResult BytecodeDeclResolution::resolveOperation(mlir::Operation *op) {
  if (mlir::failed(materialize(op)))
    return mlir::WalkResult::interrupt();
  // What these name is needed by whoever uses the operation, not by the
  // declaration being resolved: failures here are left to that use.
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument argument : block.getArguments())
        (void)walker.walk(argument.getType());
  for (mlir::Type type : op->getOperandTypes())
    (void)walker.walk(type);
  for (mlir::Type type : op->getResultTypes())
    (void)walker.walk(type);
  (void)walker.walk(op->getAttrDictionary());
  return mlir::WalkResult::advance();
}

mlir::LogicalResult
BytecodeDeclResolution::resolveSignature(mlir::Operation *op) {
  // The walks of this phase name what the signature refers to; one that
  // fails is reported by the import or resolution that failed and is left
  // to the use that needs it.
  if (auto fn = llvm::dyn_cast<FnOp>(op)) {
    if (fn.getSymNameAttr())
      resolver.setDeclForFuncSymbol(decl.getSymbolRef(), &decl);
    (void)walker.walk(op->getAttrDictionary());
    return mlir::success();
  }
  if (auto structDecl = llvm::dyn_cast<StructDeclOp>(op)) {
    (void)walker.walk(structDecl.getParamsAttr());
    (void)walker.walk(structDecl.getCanonicalTraitAttr());
    if (mlir::TypeAttr target = structDecl.getNonmaterializableTargetAttr())
      (void)walker.walk(target);
    return mlir::success();
  }
  if (auto trait = llvm::dyn_cast<TraitDeclOp>(op)) {
    (void)walker.walk(trait.getCanonicalTraitAttr());
    return mlir::success();
  }
  if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(op)) {
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    if (!target)
      return broken("extension doesn't have target");
    (void)walker.walk(MetaType::get(
        StructType::get(target, {}, TypeSignatureType::get(op->getContext()))));
    ASTDecl *targetDecl = resolver.getDeclForTypeSymbolIfExists(target);
    auto targetStruct =
        targetDecl ? targetDecl->getOpAs<StructDeclOp>() : StructDeclOp();
    if (!targetStruct)
      return broken("extension target is not a struct");
    decl.setTypeDeclSelf(ASTDecl::computeSelfTypeForStruct(targetStruct));
    return mlir::success();
  }
  if (llvm::isa<UnresolvedImportOp>(op))
    return resolver.resolveSignature(&decl, /*import=*/true);
  if (auto alias = llvm::dyn_cast<AliasDeclOp>(op)) {
    (void)walker.walk(alias.getParamDecl().getType());
    if (mlir::Attribute value = alias.getValueAttr())
      (void)walker.walk(value);
    return mlir::success();
  }
  if (auto field = llvm::dyn_cast<StructFieldOp>(op)) {
    (void)walker.walk(field.getTypeAttr());
    return mlir::success();
  }
  return mlir::success();
}

mlir::LogicalResult BytecodeDeclResolution::resolveBody(mlir::Operation *op) {
  readerState = walker.findReaderState(&decl);
  if (!readerState)
    return broken("bytecode decl doesn't have a bytecode reader");
  if (auto conformance = llvm::dyn_cast<Q::BROX::ConformanceOp>(op))
    return resolveConformance(conformance);
  if (llvm::isa<FileModuleOp, PackageOp, StructDeclOp, TraitDeclOp,
                ExtensionDeclOp>(op))
    return resolveScope(op);
  // A function's body is read here, with every lazy operation in it, in the
  // order met.
  return mlir::failure(
      op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
          return resolveOperation(nested);
        }).wasInterrupted());
}

mlir::LogicalResult
BytecodeDeclResolution::resolveConformance(Q::BROX::ConformanceOp conformance) {
  if (mlir::failed(materialize(conformance)))
    return mlir::failure();
  (void)walker.walk(conformance->getAttrDictionary());
  // A witness table needs only the signatures of the functions it names.
  for (auto witness : conformance.getBody().getOps<Q::BROX::WitnessOp>()) {
    mlir::Attribute value = witness.getValueAttr();
    if (walker.processBytecodeSignatureReferences(value).wasInterrupted())
      return mlir::failure();
    bool resolved = true;
    value.walkImmediateSubElements(
        [&](mlir::Attribute sub) {
          resolved = resolved && walker.walkSignaturesOnly(sub);
        },
        [&](mlir::Type sub) {
          resolved = resolved && walker.walkSignaturesOnly(sub);
        });
    if (!resolved)
      return mlir::failure();
  }
  return mlir::success();
}

mlir::LogicalResult BytecodeDeclResolution::resolveScope(mlir::Operation *op) {
  if (auto package = llvm::dyn_cast<PackageOp>(op)) {
    if (Q::BROX::LinkDependencyArrayAttr dependencies =
            package.getDependenciesAttr())
      for (mlir::FlatSymbolRefAttr dependency : dependencies.getValue())
        if (!walker.importAndResolveRoot(dependency.getAttr(), decl.getLoc()))
          return mlir::failure();
  }
  if (mlir::failed(materialize(op)))
    return mlir::failure();
  state.getImpl().symbolTables.invalidateSymbolTable(op);

  llvm::SmallVector<mlir::Operation *, 8> collected;
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &member : block)
        if (mlir::failed(registerMember(&member, collected)))
          return mlir::failure();

  for (mlir::Operation *member : collected)
    if (member
            ->walk<mlir::WalkOrder::PostOrder>([&](mlir::Operation *nested) {
              return resolveOperation(nested);
            })
            .wasInterrupted())
      return mlir::failure();
  (void)walker.walk(op->getAttrDictionary());
  return mlir::success();
}

mlir::LogicalResult BytecodeDeclResolution::registerNestedModule(
    mlir::Operation *member, mlir::StringAttr name, bool isPackage) {
  ModuleState *packageState = state.getModuleState(&decl);
  if (!decl.getOpAs<PackageOp>() || !packageState)
    return broken("FileModule or Package nested in non-package");
  ASTDecl *memberDecl =
      resolver.addBytecodeDecl(member, name, &decl, DeclResolvedness::unparsed);
  state.recordImportedFileIncludeLoc(member->getLoc(), readerState->importLoc);
  std::optional<SharedState::ModuleSpec> spec;
  if (packageState->spec) {
    spec = *packageState->spec;
    spec->name = name.str();
  }
  ModuleState &nested = packageState->insertNestedModule(
      name, std::make_unique<ModuleState>(memberDecl, std::move(spec)));
  state.getImpl().moduleStates[memberDecl] = &nested;
  if (isPackage)
    state.getImpl().packageModuleStates[member] = &nested;
  return mlir::success();
}

/// Whether a lazy declaration's properties hold what building its Self
/// type reads; its verifier checks the rest once it is read. `message` is
/// why not.
static mlir::LogicalResult checkSignature(mlir::Operation *op,
                                          std::string &message) {
  return captureFirstError(op->getContext(), message, [&] {
    if (auto structDecl = llvm::dyn_cast<StructDeclOp>(op))
      return mlir::success(llvm::isa<TypeSignatureType>(
                               structDecl.getSignatureAttr().getValue()) &&
                           mlir::succeeded(structDecl.verify()));
    auto trait = llvm::cast<TraitDeclOp>(op);
    return mlir::success(
        llvm::isa<TypeSignatureType>(trait.getSignatureAttr().getValue()) &&
        !trait.getInputParams().empty() && mlir::succeeded(trait.verify()));
  });
}

mlir::LogicalResult BytecodeDeclResolution::registerMember(
    mlir::Operation *member,
    llvm::SmallVectorImpl<mlir::Operation *> &collected) {
  constexpr DeclResolvedness unparsed = DeclResolvedness::unparsed;
  mlir::MLIRContext *context = member->getContext();
  if (auto fn = llvm::dyn_cast<FnOp>(member)) {
    resolver.addBytecodeDecl(member, fn.getSourceNameAttr(), &decl, unparsed);
  } else if (auto import = llvm::dyn_cast<ImportOp>(member)) {
    resolver.addBytecodeDecl(member, import.getSymNameAttr(), &decl, unparsed);
  } else if (auto import = llvm::dyn_cast<UnresolvedImportOp>(member)) {
    resolver.addBytecodeDecl(member, import.getImportNameAttr(), &decl,
                             unparsed);
  } else if (auto import = llvm::dyn_cast<UnresolvedWildcardImportOp>(member)) {
    decl.addUnresolvedWildcardImport(
        {import.getModulePathAttr(), decl.getLoc(), import.getFullImport()});
  } else if (auto structDecl = llvm::dyn_cast<StructDeclOp>(member)) {
    std::string why;
    if (mlir::failed(checkSignature(member, why)))
      return broken("struct '" + structDecl.getSymName() +
                    "' has a malformed signature" + (why.empty() ? "" : ": ") +
                    why);
    ASTDecl *structAST = resolver.addBytecodeDecl(
        member, structDecl.getSymNameAttr(), &decl, unparsed);
    structAST->setTypeDeclSelf(ASTDecl::computeSelfTypeForStruct(structDecl));
    bool synthetic = structDecl.getSynthetic();
    for (Q::BROX::ParamDeclAttr param : structDecl.getParams()) {
      llvm::StringRef name = param.getName().getValue();
      if (!synthetic)
        name = Q::BROX::demangleParameterName(name, false);
      resolver.addFullyResolvedDecl(
          llvm::cast<mlir::TypedAttr>(Q::BROX::ParamDeclRefAttr::get(param)),
          name, structAST->getLoc(), structAST);
    }
  } else if (auto trait = llvm::dyn_cast<TraitDeclOp>(member)) {
    std::string why;
    if (mlir::failed(checkSignature(member, why)))
      return broken("trait '" + trait.getSymName() +
                    "' has a malformed signature" + (why.empty() ? "" : ": ") +
                    why);
    ASTDecl *traitAST = resolver.addBytecodeDecl(member, trait.getSymNameAttr(),
                                                 &decl, unparsed);
    traitAST->setTypeDeclSelf(ASTDecl::computeSelfTypeForTrait(trait));
  } else if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(member)) {
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    if (!target)
      return broken("extension doesn't have target");
    mlir::StringAttr extensionName = state.getExtensionName();
    ASTDecl *extensionAST = resolver.addBytecodeDecl(
        member,
        mlir::StringAttr::get(context,
                              extensionName.getValue() +
                                  target.getLeafReference().getValue()),
        &decl, unparsed);
    resolver.aliasDeclInParent(extensionAST, extensionName);
  } else if (auto alias = llvm::dyn_cast<AliasDeclOp>(member)) {
    llvm::StringRef name = Q::BROX::demangleParameterName(
        alias.getParamDecl().getName().getValue(), false);
    resolver.addBytecodeDecl(member, mlir::StringAttr::get(context, name),
                             &decl, unparsed);
  } else if (auto field = llvm::dyn_cast<StructFieldOp>(member)) {
    resolver.addBytecodeDecl(member, field.getNameAttr(), &decl, unparsed);
  } else if (auto module = llvm::dyn_cast<FileModuleOp>(member)) {
    return registerNestedModule(member, module.getSymNameAttr(), false);
  } else if (auto package = llvm::dyn_cast<PackageOp>(member)) {
    return registerNestedModule(member, package.getSymNameAttr(), true);
  } else if (auto conformance =
                 llvm::dyn_cast<Q::BROX::ConformanceOp>(member)) {
    std::string name =
        Q::getFlattenedSymbolName(conformance.getTraitSymbol().getSymbol());
    resolver.addBytecodeDecl(member, mlir::StringAttr::get(context, name),
                             &decl, DeclResolvedness::signature);
  } else {
    collected.push_back(member);
  }
  return mlir::success();
}

mlir::LogicalResult
SharedState::resolveDeclFromBytecode(ASTDecl &decl, DeclResolvedness level) {
  Walker &walker = getReferenceWalker(*this);
  Walker::LocationScope location(walker, decl.getLoc());
  BytecodeDeclResolution resolution(*this, decl);
  mlir::Operation *op = decl.getOp();
  if (!op) {
    walker.reportBrokenPackage(&decl, "bytecode decl is not an operation");
    return mlir::failure();
  }
  // The level is raised before the work, so that IR referring back to the
  // declaration finds it resolved that far.
  if (decl.getResolvedness() == DeclResolvedness::unparsed) {
    decl.setResolvedness(DeclResolvedness::signature);
    if (mlir::failed(resolution.resolveSignature(op)))
      return mlir::failure();
  }
  if (level == DeclResolvedness::signature)
    return mlir::success();
  decl.setResolvedness(DeclResolvedness::body);
  return resolution.resolveBody(op);
}
