//===- PublicDeclFactory.cpp - The public form of any declaration ---------===//

#include "BROX/ZarnTooling/PublicDeclFactory.h"

#include "BROX/ZarnTooling/PublicAliases.h"
#include "BROX/ZarnTooling/PublicFields.h"
#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/PublicModules.h"
#include "BROX/ZarnTooling/PublicStructs.h"
#include "BROX/ZarnTooling/PublicTraits.h"
#include "BROX/ZarnTooling/PublicVariables.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

std::unique_ptr<PublicDecl>
Q::createPublicArgumentDecl(ZarnASTDeclRef argumentDecl, unsigned index) {
  ZarnASTDeclRef parent = argumentDecl.getParent();
  if (!parent)
    return nullptr;
  std::unique_ptr<PublicDecl> function = createPublicDecl(parent);
  auto *publicFunction =
      llvm::dyn_cast_if_present<PublicFunctionDecl>(function.get());
  if (!publicFunction || index >= publicFunction->getArguments().size())
    return nullptr;
  return std::make_unique<PublicArgumentDecl>(
      publicFunction->getArguments()[index]);
}

/// A variable that holds an argument the body owns is shown as that
/// argument of its function when the function lists it by name.
static std::unique_ptr<PublicDecl> createForVariable(ZarnASTDeclRef decl,
                                                     VarDeclOp var) {
  if (var.getKind() == VarDeclKind::arg)
    if (auto fn = var->getParentOfType<FnOp>())
      if (FnTypeGeneratorType generator = fn.getFuncTypeGenerator()) {
        FuncType body = generator.getBody();
        PogListAttr names = body.getArgListAttrs();
        for (unsigned index = 0, count = body.getArguments().size();
             names && index < count; ++index)
          if (names.getName(index) == var.getNameAttr())
            return createPublicArgumentDecl(decl, index);
      }
  return std::make_unique<PublicVariableDecl>(decl);
}

/// A not-owned argument is found by its position in its function's public
/// form.
static std::unique_ptr<PublicDecl>
createForArgument(ZarnASTDeclRef decl, mlir::BlockArgument argument) {
  std::optional<unsigned> index = getDeclArgIndex(*decl.get(), argument);
  ZarnASTDeclRef parent = decl.getParent();
  if (!index || !parent)
    return nullptr;
  std::unique_ptr<PublicDecl> owner = createPublicDecl(parent);
  auto *function = llvm::dyn_cast_if_present<PublicFunctionDecl>(owner.get());
  if (!function || *index >= function->getArguments().size())
    return nullptr;
  return std::make_unique<PublicArgumentDecl>(function->getArguments()[*index]);
}

/// A compile-time parameter is found by name among the parameters of the
/// function or struct that declares it.
static std::unique_ptr<PublicDecl> createForParameter(ZarnASTDeclRef decl,
                                                      ParamDeclRefAttr param) {
  llvm::StringRef name = demangleParameterName(param.getName().getValue(),
                                               /*dropQualifier=*/true);
  ZarnASTDeclRef parent = decl.getParent();
  if (!parent)
    return nullptr;
  std::unique_ptr<PublicDecl> owner = createPublicDecl(parent);
  llvm::ArrayRef<PublicParameterDecl> parameters;
  if (auto *function =
          llvm::dyn_cast_if_present<PublicFunctionDecl>(owner.get()))
    parameters = function->getParameters();
  else if (auto *structDecl =
               llvm::dyn_cast_if_present<PublicStructDecl>(owner.get()))
    parameters = structDecl->getParameters();
  for (const PublicParameterDecl &parameter : parameters)
    if (parameter.getName() == name)
      return std::make_unique<PublicParameterDecl>(parameter);
  return nullptr;
}

std::unique_ptr<PublicDecl> Q::createPublicDecl(ZarnASTDeclRef decl) {
  if (mlir::Operation *op = decl.getIfOperation()) {
    if (llvm::isa<AliasDeclOp>(op))
      return std::make_unique<PublicAliasDecl>(decl);
    if (llvm::isa<FnOp>(op))
      return std::make_unique<PublicFunctionDecl>(decl);
    if (llvm::isa<FileModuleOp, ImportOp>(op))
      return std::make_unique<PublicModuleDecl>(decl);
    if (llvm::isa<StructDeclOp>(op))
      return std::make_unique<PublicStructDecl>(decl);
    if (llvm::isa<StructFieldOp>(op))
      return std::make_unique<PublicStructFieldDecl>(decl);
    if (auto var = llvm::dyn_cast<VarDeclOp>(op))
      return createForVariable(decl, var);
    if (llvm::isa<PackageOp>(op))
      return std::make_unique<PublicPackageDecl>(decl);
    if (llvm::isa<TraitDeclOp>(op))
      return std::make_unique<PublicTraitDecl>(decl);
  }
  if (FnTypeGeneratorType signature = getSignatureFromDecl(decl.get()))
    return std::make_unique<PublicFunctionDecl>(decl, signature);
  if (mlir::BlockArgument argument = getIfNotOwnedFunctionArgument(decl))
    return createForArgument(decl, argument);
  if (ParamDeclRefAttr param = getIfParameter(decl))
    return createForParameter(decl, param);
  return nullptr;
}
