//===- SyntheticSignatures.cpp - Signatures shown by notes ---------------===//
//
// A note at a declaration that has no source line to show (read from a
// package, made by the compiler) shows the declaration's signature instead.
// The printers take what they need from the declaration's operation and
// leave anything of an unexpected shape out rather than stop.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/SignatureModel.h"

#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The listed parameters and the where clause of a parameter signature.
static std::string collectParameters(SharedState &state,
                                     llvm::ArrayRef<mlir::Type> paramTypes,
                                     PogListAttr list,
                                     llvm::SmallVectorImpl<ParameterInfo> &out,
                                     mlir::Type selfType) {
  ParameterEvaluator evaluator =
      populateParameterInfos(state, paramTypes, list, out, selfType);
  if (!list || list.getBodyConstraints().empty())
    return {};
  return mergeConformsToConstraints(list.getBodyConstraints(), &evaluator,
                                    state, out);
}

void Q::BROX::printStructSignature(StructDeclOp op, SharedState &state,
                                   llvm::raw_string_ostream &os, ASTDecl *decl,
                                   SignatureOffsets offsets) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  llvm::SmallVector<ParameterInfo, 4> params;
  std::string whereClause;
  if (TypeSignatureType signature = op.getSignature())
    whereClause =
        collectParameters(state, signature.getParamTypes(),
                          signature.getParamListAttrs(), params, mlir::Type());
  printStructSignatureFromInfos(op.getSymName(), params, whereClause, &state,
                                os, offsets);
}

void Q::BROX::printAliasSignature(AliasDeclOp op, SharedState &state,
                                  llvm::raw_string_ostream &os, ASTDecl *decl,
                                  SignatureOffsets offsets) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  auto value = llvm::dyn_cast_if_present<GeneratorAttr>(op.getValueAttr());
  if (!value)
    return;
  auto generator = llvm::dyn_cast<GeneratorType>(value.getType());
  if (!generator)
    return;
  llvm::SmallVector<ParameterInfo, 4> params;
  std::string whereClause =
      collectParameters(state, generator.getInputParamTypes(),
                        generator.getParamListAttrs(), params, mlir::Type());
  llvm::StringRef name = demangleParameterName(
      op.getParamDecl().getName().getValue(), /*dropQualifier=*/true);
  printAliasSignatureFromInfos(name, "", params, whereClause, &state, os,
                               offsets);
}

void Q::BROX::printTraitSignature(TraitDeclOp op, llvm::raw_string_ostream &os,
                                  ASTDecl *decl) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  os << "trait " << demangleParameterName(op.getSymName(), true);
}

std::string Q::BROX::synthesizeDeclSignature(mlir::Operation *op,
                                             SharedState &state,
                                             ASTDecl *decl) {
  std::string text;
  if (!op)
    return text;
  llvm::raw_string_ostream os(text);
  if (auto structOp = llvm::dyn_cast<StructDeclOp>(op))
    printStructSignature(structOp, state, os, decl, {});
  else if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
    printAliasSignature(alias, state, os, decl, {});
  else if (auto trait = llvm::dyn_cast<TraitDeclOp>(op))
    printTraitSignature(trait, os, decl);
  return text;
}
