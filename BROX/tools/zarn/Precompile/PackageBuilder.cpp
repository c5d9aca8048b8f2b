//===- PackageBuilder.cpp - The module a precompiled package holds --------===//
//
// The parse of a source package holds more than the package: the packages
// its sources imported, and the thunks and closure traits the front end
// placed at the top level, which the package's code refers to. The package
// module keeps the package and those top-level declarations, still in the
// front end's un-elaborated form; other packages become link dependencies.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnDriver/Precompile.h"

#include "BROX/Compiler/BROXCompiler.h"
#include "BROX/ToolCommon/BitcodeLibraryFile.h"
#include "BROX/ToolCommon/PassManagerConfig.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOpInterfaces.h"
#include "IR/Diagnostics/MLIRUtils.h"
#include "Support/SourceFile.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/IRMapping.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Support/xxhash.h"

#include <deque>
#include <optional>
#include <string>
#include <variant>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
namespace DI = Q::DebugInfo;

namespace {
/// An operation still to copy, or the insertion point to return to once the
/// body of a copied shell is done.
using WorkItem = std::variant<mlir::Operation *, mlir::OpBuilder::InsertPoint>;
} // namespace

/// Clones `op` without its region at the builder, gives the clone one empty
/// block and continues there; the point to return to goes on the stack
/// first, then the body, so that its first operation is copied next.
static mlir::Operation *copyShell(mlir::Operation &op, mlir::OpBuilder &builder,
                                  mlir::IRMapping &mapping,
                                  std::deque<WorkItem> &stack) {
  stack.push_back(builder.saveInsertionPoint());
  mlir::Operation *shell = builder.cloneWithoutRegions(op, mapping);
  builder.setInsertionPointToEnd(&shell->getRegion(0).emplaceBlock());
  for (mlir::Operation &nested :
       llvm::reverse(op.getRegion(0).front().getOperations()))
    stack.push_back(&nested);
  return shell;
}

std::pair<mlir::OwningOpRef<mlir::ModuleOp>, PackageOp>
Q::buildPackageModule(mlir::ModuleOp parsed, PackageOp package) {
  mlir::OwningOpRef<mlir::ModuleOp> result =
      mlir::ModuleOp::create(package.getLoc());
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(result->getBody());
  mlir::IRMapping mapping;
  std::deque<WorkItem> stack;

  for (auto fn : parsed.getBody()->getOps<FnOp>()) {
    if (!fn.getThunkKeyAttr())
      llvm::report_fatal_error("top-level function must be a thunk");
    stack.push_back(fn.getOperation());
  }
  for (auto trait : parsed.getBody()->getOps<TraitDeclOp>())
    if (trait.getClosureSignature())
      stack.push_back(trait.getOperation());
  auto newPackage =
      llvm::cast<PackageOp>(copyShell(*package, builder, mapping, stack));

  while (!stack.empty()) {
    WorkItem item = stack.back();
    stack.pop_back();
    if (auto *point = std::get_if<mlir::OpBuilder::InsertPoint>(&item)) {
      builder.restoreInsertionPoint(*point);
      continue;
    }
    mlir::Operation *op = std::get<mlir::Operation *>(item);
    if (llvm::isa<PackageOp, FileModuleOp, StructDeclOp>(op)) {
      copyShell(*op, builder, mapping, stack);
      continue;
    }
    // What a package imports is its sources' business; its file modules
    // keep their own imports.
    if (llvm::isa<ImportOp, UnresolvedImportOp>(op) &&
        llvm::isa_and_present<PackageOp>(op->getParentOp()))
      continue;
    builder.clone(*op, mapping);
  }

  // Doc-string locations name files of the machine that built the package.
  newPackage->walk<mlir::WalkOrder::PostOrder>([](ASTDeclInterface decl) {
    DocStringAttr doc = decl.getDocStringAttr();
    if (doc && doc.getLocation())
      decl.setDocStringAttr(
          DocStringAttr::get(doc.getString(), mlir::FileLineColLoc()));
  });
  return {std::move(result), newPackage};
}

/// `text` with every "@old::" replaced by "@new::", except where it follows
/// "::" and so names a nested declaration of that name, not the package.
static std::string rewritePrefix(llvm::StringRef text,
                                 llvm::StringRef oldPrefix,
                                 llvm::StringRef newPrefix) {
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find(oldPrefix); at != llvm::StringRef::npos;
       at = text.find(oldPrefix, at + oldPrefix.size())) {
    result += text.slice(copied, at);
    bool nested = at >= 2 && text.substr(at - 2, 2) == "::";
    result += nested ? oldPrefix : newPrefix;
    copied = at + oldPrefix.size();
  }
  result += text.substr(copied);
  return result;
}

/// Renames every mention of the package `oldName` inside `module` to
/// `newName`: symbol references rooted at it, debug source names and
/// absolute import paths.
static void renamePackage(mlir::ModuleOp module, llvm::StringRef oldName,
                          llvm::StringRef newName) {
  mlir::MLIRContext *context = module.getContext();
  auto oldAttr = mlir::StringAttr::get(context, oldName);
  auto newAttr = mlir::StringAttr::get(context, newName);
  std::string oldPrefix = ("@" + oldName + "::").str();
  std::string newPrefix = ("@" + newName + "::").str();
  auto rewrite = [&](mlir::StringAttr text) {
    if (!text.getValue().contains(oldPrefix))
      return text;
    return mlir::StringAttr::get(
        context, rewritePrefix(text.getValue(), oldPrefix, newPrefix));
  };

  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([&](mlir::SymbolRefAttr ref)
                              -> std::pair<mlir::Attribute, mlir::WalkResult> {
    if (ref.getRootReference() != oldAttr)
      return {ref, mlir::WalkResult::skip()};
    return {mlir::SymbolRefAttr::get(newAttr, ref.getNestedReferences()),
            mlir::WalkResult::skip()};
  });
  replacer.addReplacement([&](DI::SourceNameAttr name)
                              -> std::pair<mlir::Attribute, mlir::WalkResult> {
    mlir::StringAttr newText = name.getKind() == DI::SourceNameKind::pkg &&
                                       !name.getParent() &&
                                       name.getName() == oldAttr
                                   ? newAttr
                                   : rewrite(name.getName());
    bool changed = newText != name.getName();
    llvm::SmallVector<mlir::StringAttr> values;
    for (mlir::StringAttr value : name.getParamValues()) {
      values.push_back(rewrite(value));
      changed |= values.back() != value;
    }
    if (!changed)
      return {name, mlir::WalkResult::advance()};
    return {DI::SourceNameAttr::get(
                newText, name.getParamTypes(), name.getArgTypes(), values,
                name.getParent(), name.getKind(), name.getDecorators()),
            mlir::WalkResult::advance()};
  });
  replacer.addReplacement(
      [&](ImportPathAttr path) -> std::pair<mlir::Attribute, mlir::WalkResult> {
        llvm::ArrayRef<mlir::StringAttr> components = path.getComponents();
        if (path.getRelativeLevel() != 0 || components.empty() ||
            components.front() != oldAttr)
          return {path, mlir::WalkResult::advance()};
        llvm::SmallVector<mlir::StringAttr> renamed(components);
        renamed.front() = newAttr;
        return {ImportPathAttr::get(context, 0, renamed),
                mlir::WalkResult::advance()};
      });
  replacer.recursivelyReplaceElementsIn(module, /*replaceAttrs=*/true,
                                        /*replaceLocs=*/true,
                                        /*replaceTypes=*/true);
}

/// The resources of the bitcode libraries at `paths`, each named after the
/// hash of its bytes.
static ErrorOr<DenseResourceElementsArrayAttr>
loadBitcodeLibraries(mlir::MLIRContext *context,
                     llvm::ArrayRef<std::string> paths) {
  llvm::SmallVector<mlir::DenseResourceElementsAttr> resources;
  for (const std::string &path : paths) {
    if (std::optional<std::string> unfit = describeUnfitBitcodeLibrary(path))
      return Error("failed to load bitcode library: " + path + ": " + *unfit);
    // Read through a descriptor opened without waiting and judged itself,
    // so that an entry replaced since it was looked at is refused as well.
    ErrorOr<std::string> file = readRegularFile(path, kMaxBitcodeLibrarySize);
    if (!file)
      return Error("failed to load bitcode library: " + path);
    llvm::StringRef bytes = *file;
    uint64_t hash = llvm::xxh3_64bits(bytes);
    std::string name;
    llvm::raw_string_ostream os(name);
    os << "llvm_bitcode_" << llvm::format_hex_no_prefix(hash, 16);
    mlir::DenseResourceElementsAttr resource = Q::createResourceAttr(
        context, llvm::ArrayRef<char>(bytes.data(), bytes.size()), name);
    if (!resource)
      return Error("failed to load bitcode library: " + path);
    resources.push_back(resource);
  }
  return DenseResourceElementsArrayAttr::get(context, resources);
}

ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
Q::buildPackage(const PrecompileArgs &args, mlir::ModuleOp parsed,
                PackageOp package, Korvo::CPUDevice &) {
  mlir::MLIRContext *context = parsed.getContext();

  // The other packages the parse loaded are linked with, not copied.
  llvm::SmallVector<mlir::FlatSymbolRefAttr> dependencies;
  for (auto other : parsed.getBody()->getOps<PackageOp>()) {
    llvm::StringRef name = other.getSymName();
    if (other == package || name == args.directoryName ||
        name == args.packageName)
      continue;
    dependencies.push_back(mlir::FlatSymbolRefAttr::get(context, name));
  }
  if (!dependencies.empty())
    package.setDependenciesAttr(
        LinkDependencyArrayAttr::get(context, dependencies));

  auto [module, newPackage] = buildPackageModule(parsed, package);

  if (args.packageName != args.directoryName) {
    renamePackage(*module, args.directoryName, args.packageName);
    newPackage.setSymName(args.packageName);
  }

  llvm::ArrayRef<std::string> bitcodeLibs =
      args.compilationOptions.bitcodeLibPaths;
  if (!bitcodeLibs.empty()) {
    ErrorOr<DenseResourceElementsArrayAttr> resources =
        loadBitcodeLibraries(context, bitcodeLibs);
    if (!resources)
      return resources.takeError();
    newPackage.setExternLLVMBitcodeModulesAttr(*resources);
  }

  // The check only decides and reports; the copy was taken before it.
  BROXCompiler compiler(*context, args.compilationOptions,
                        PassManagerConfigOptions());
  if (mlir::failed(compiler.runCheckLITPipeline(parsed)))
    return Error("errors occurred during compilation");
  return std::move(module);
}
