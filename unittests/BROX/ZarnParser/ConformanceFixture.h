//===- ConformanceFixture.h - Hand-built traits and conformances ----------===//
//
// Traits with their compositions, structs with their recorded conformances
// and the type values of both, built by hand over the front-end fixture.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNPARSER_CONFORMANCEFIXTURE_H
#define UNITTESTS_BROX_ZARNPARSER_CONFORMANCEFIXTURE_H

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTType.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "IR/Diagnostics/MLIRUtils.h"

namespace Q::BROX::LIT::Testing {

class ConformanceTest : public FrontEndTest {
protected:
  Q::BROX::TraitSymbolAttr symbolOf(ASTDecl *trait) {
    return Q::BROX::TraitSymbolAttr::get(trait->getSymbolRef());
  }
  TraitType traitOf(llvm::ArrayRef<ASTDecl *> traits) {
    llvm::SmallVector<Q::BROX::TraitSymbolAttr> symbols;
    for (ASTDecl *decl : traits)
      symbols.push_back(symbolOf(decl));
    return TraitType::get(&context, symbols);
  }
  /// A trait of `parent` whose composition is itself and the compositions
  /// of `implied`.
  ASTDecl *trait(llvm::StringRef traitName, ASTDecl *parent,
                 llvm::ArrayRef<ASTDecl *> implied = {}) {
    ASTDecl *decl = addTrait(traitName, parent);
    llvm::SmallVector<Q::BROX::TraitSymbolAttr> symbols = {symbolOf(decl)};
    for (ASTDecl *other : implied)
      for (Q::BROX::TraitSymbolAttr symbol :
           other->getOpAs<TraitDeclOp>().getCanonicalTrait().getSymbols())
        if (!llvm::is_contained(symbols, symbol))
          symbols.push_back(symbol);
    decl->getOpAs<TraitDeclOp>().setCanonicalTrait(
        TraitType::get(&context, symbols));
    return decl;
  }
  /// Records that `structDecl` conforms to `trait`, under `proposition`
  /// when one is given; entered under the trait's flattened name. The
  /// trait's composition joins the struct's, each trait under the
  /// proposition; an unconditional conformance replaces a conditional one.
  ASTDecl *conform(ASTDecl *structDecl, ASTDecl *trait,
                   mlir::TypedAttr proposition = {}) {
    auto structOp = structDecl->getOpAs<StructDeclOp>();
    llvm::SmallVector<Q::BROX::TraitSymbolAttr> symbols;
    llvm::DenseMap<Q::BROX::TraitSymbolAttr, mlir::TypedAttr> conditions;
    if (TraitType present = structOp.getCanonicalTrait())
      for (auto [index, symbol] : llvm::enumerate(present.getSymbols())) {
        symbols.push_back(symbol);
        if (!present.getConstraints().empty() &&
            !Q::BROX::isTriviallyTrueConstraint(
                present.getConstraints()[index]))
          conditions[symbol] = present.getConstraints()[index].getProposition();
      }
    for (Q::BROX::TraitSymbolAttr symbol :
         trait->getOpAs<TraitDeclOp>().getCanonicalTrait().getSymbols()) {
      bool known = llvm::is_contained(symbols, symbol);
      if (!known)
        symbols.push_back(symbol);
      if (!proposition)
        conditions.erase(symbol);
      else if (!known)
        conditions[symbol] = proposition;
    }
    sortAndDeduplicateTraitSymbols(symbols);
    llvm::SmallVector<Q::BROX::ConstraintAttr> constraints;
    if (!conditions.empty())
      for (Q::BROX::TraitSymbolAttr symbol : symbols)
        constraints.push_back(Q::BROX::ConstraintAttr::get(
            conditions.lookup(symbol)
                ? conditions.lookup(symbol)
                : Q::BROX::SIMDAttr::getScalarBool(&context, true),
            mlir::UnknownLoc::get(&context), mlir::StringAttr()));
    structOp.setCanonicalTrait(TraitType::get(&context, symbols, constraints));
    mlir::OpBuilder builder = endOf(structDecl);
    Q::BROX::ConstraintAttr constraint;
    if (proposition)
      constraint = Q::BROX::ConstraintAttr::get(
          proposition, builder.getUnknownLoc(), mlir::StringAttr());
    auto op = Q::BROX::ConformanceOp::create(
        builder, builder.getUnknownLoc(), symbolOf(trait),
        Q::BROX::TraitSymbolArrayAttr::get(&context, {}), constraint);
    op.getBody().emplaceBlock();
    ASTDecl *decl = resolver->createUnlistedDecl(op.getOperation(), at(8),
                                                 structDecl, {}, {}, -1);
    resolver->aliasDeclInParent(
        decl, name(Q::getFlattenedSymbolName(trait->getSymbolRef())));
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  ASTType typeOf(ASTDecl *structDecl) {
    return ASTType(structDecl->getOpAs<StructDeclOp>().bindReference({}));
  }
  /// A compile-time parameter bounded by `bound`.
  mlir::TypedAttr boundedBy(llvm::StringRef paramName, TraitType bound) {
    return Q::BROX::ParamDeclRefAttr::get(paramName, bound);
  }
  /// A proposition nothing decides: a Boolean parameter.
  mlir::TypedAttr openProposition() {
    return Q::BROX::ParamDeclRefAttr::get(
        "flag", Q::BROX::SIMDAttr::getScalarBool(&context, true).getType());
  }
};

/// Three traits to list (Copyable refines Movable; Hashable stands alone),
/// with Boolean flags and constraints placed in the test file.
class ThreeTraitsTest : public ConformanceTest {
protected:
  void SetUp() override {
    start();
    movable = trait("Movable", file);
    copyable = trait("Copyable", file, {movable});
    hashable = trait("Hashable", file);
  }

  mlir::TypedAttr flag(llvm::StringRef flagName) {
    return Q::BROX::ParamDeclRefAttr::get(
        name(flagName), Q::BROX::SIMDType::getScalarBoolType(&context));
  }
  Q::BROX::ConstraintAttr constraint(mlir::TypedAttr proposition,
                                     unsigned offset,
                                     llvm::StringRef message = "") {
    return Q::BROX::ConstraintAttr::get(
        proposition, state->translateLocation(at(offset)),
        message.empty() ? mlir::StringAttr() : name(message));
  }

  ASTDecl *movable = nullptr;
  ASTDecl *copyable = nullptr;
  ASTDecl *hashable = nullptr;
};

} // namespace Q::BROX::LIT::Testing

#endif // UNITTESTS_BROX_ZARNPARSER_CONFORMANCEFIXTURE_H
