//===- ParamBindings.cpp - Parameters bound explicitly at a call ----------===//

#include "BROX/ZarnParser/Overloads/ParamBindings.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "llvm/Support/Debug.h"

#include <memory>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Gathers the parameter values written at a call or carried by a declared type, and turns a
// function declaration plus those values into a constant that refers to the bound function. Values
// enter through `add`, which keeps each with its expression and optional keyword in one operand
// record. `getForDeclaredType` fills such a record from an already resolved type, while the
// shorter `getBoundConstAttrForFn` hands the record to `ParamInf` and passes the verified values
// on to the longer overload. That one treats trait methods apart from other functions, and a null
// result means no reference was formed. The declaration and shared state are held by pointer, so
// both must outlive the bindings.
ParamBindings::ParamBindings(ASTDecl &decl, const ExprNode *expr)
    : decl(&decl), shared(&decl.getState()),
      operands(CallSyntax::kParamBindings, expr, ExprDest(EC_InvalidContext)) {}

ParamBindings::ParamBindings(ParamBindings &&other)
    : decl(other.decl), shared(other.shared), kind(other.kind),
      operands(std::move(other.operands)),
      declaredTypeParams(std::move(other.declaredTypeParams)),
      numNonKeywordParams(other.numNonKeywordParams),
      numKeywordParams(other.numKeywordParams),
      bodyConstraints(std::move(other.bodyConstraints)) {}

ParamBindings &ParamBindings::operator=(ParamBindings &&other) {
  // Without this early return a self-assignment would destroy `operands` and then move from the
  // destroyed record.
  if (this == &other)
    return *this;
  decl = other.decl;
  shared = other.shared;
  kind = other.kind;
  // The operands' record cannot be assigned: it is rebuilt in place.
  std::destroy_at(&operands);
  // Nothing may read `operands` between the destruction above and this construction, since no live
  // object exists there in between.
  std::construct_at(&operands, std::move(other.operands));
  declaredTypeParams = std::move(other.declaredTypeParams);
  numNonKeywordParams = other.numNonKeywordParams;
  numKeywordParams = other.numKeywordParams;
  bodyConstraints = std::move(other.bodyConstraints);
  return *this;
}

void ParamBindings::add(const ExprNode *expr, AnyValue value,
                        mlir::StringAttr keyword) {
  // An ellipsis is a property of the whole binding list, held in the binding kind, and is never
  // stored as an operand. `getIfPValue` may yield null for a value that is no constant, hence the
  // null-tolerant check.
  assert(!isa_and_nonnull<EllipsisAttr>(value.getIfPValue().get()) &&
         "ellipsis is not allowed as a binding value, set the BindingKind to "
         "kWithEllipsis instead");
  operands.add(keyword, ASTExprAnd<AnyValue>{std::move(value), expr},
               keyword ? ArgUnpackStyle::kKeyword
                       : ArgUnpackStyle::kPositional);
}

void ParamBindings::dump() const { llvm::errs() << operands << '\n'; }

// Rebuilds the bindings a resolved type already carries, as if they had been written out: first
// the struct's declared parameters, then a `_Self` entry for trait types, then the type's own
// values by name, and last the constraints of its generator.
ParamBindings ParamBindings::getForDeclaredType(ASTDecl &decl, ASTType type,
                                                const ExprNode *expr,
                                                mlir::Type traitType) {
  ParamBindings bindings(decl, expr);
  SharedState &shared = decl.getState();
  mlir::MLIRContext *context = type.getMlirType().getContext();
  ASTDecl *typeDecl = type.getDecl(shared);
  assert(typeDecl && "a declared type names a declaration");

  if (auto structOp = typeDecl->getOpAs<StructDeclOp>()) {
    for (PogMetadataAttr pog :
         structOp.getSignature().getParamListAttrs().getPogs()) {
      bindings.declaredTypeParams.push_back(pog);
      // The two counts together equal the size of `declaredTypeParams`. With passing kinds
      // positional, inferred and `kw`, they end as two non-keyword and one keyword parameter.
      if (pog.getPassingKind() == PassingKind::kw)
        ++bindings.numKeywordParams;
      else
        ++bindings.numNonKeywordParams;
    }
  }

  mlir::Type meta = SugarAttr::strip(type.extractMetaType());
  auto selfName = mlir::StringAttr::get(context, "_Self");
  mlir::TypedAttr typeValue = type.getPValue();
  if (typeDecl->getOpAs<TraitDeclOp>()) {
    mlir::TypedAttr self = typeValue;
    // When the metatype is itself a parameter, the self value is upcast to that parameter's trait,
    // so that its type is the bound and not the metatype.
    if (auto param = llvm::dyn_cast_if_present<ParamType>(meta)) {
      mlir::Type paramType = param.getParam().getType();
      assert(llvm::isa<AnyTraitType>(paramType) &&
             "a trait parameter is typed by a trait");
      self = UpcastAttr::get(paramType, typeValue);
    }
    bindings.add(expr, PValue(self), selfName);
  } else if (llvm::isa_and_nonnull<TraitType>(typeDecl->getIfTypeValue())) {
    bindings.add(
        expr,
        PValue(traitType ? UpcastAttr::get(traitType, typeValue) : typeValue),
        selfName);
  }

  llvm::ArrayRef<mlir::TypedAttr> paramValues = type.getParamBindings();
  auto generator = llvm::dyn_cast_if_present<GeneratorType>(meta);
  if (!paramValues.empty()) {
    // The names come from the signature of the type without its parameters. Values are paired with
    // them by position but added by keyword, so a later assignment goes by name.
    ASTType unbound = type.getWithoutParameters(shared);
    auto signature =
        llvm::dyn_cast_if_present<TypeSignatureType>(unbound.getSignature());
    llvm::ArrayRef<PogMetadataAttr> pogs;
    if (signature)
      pogs = signature.getParamListAttrs().getPogs();
    assert(paramValues.size() <= pogs.size());
    for (auto [value, pog] : llvm::zip_first(paramValues, pogs)) {
      mlir::TypedAttr bound = value;
      // A depth-0 reference under a generator points at one of the type's own parameters that is
      // still open. It becomes an unbound marker of the same type, because the index would mean
      // another parameter once it is read in a different list.
      auto ref = llvm::dyn_cast<ParamIndexRefAttr>(value);
      if (ref && ref.getDepth() == 0 && generator)
        bound = UnboundAttr::get(context, ref.getType());
      bindings.add(expr, PValue(bound), pog.getName());
    }
  }

  if (generator && generator.getParamListAttrs())
    llvm::append_range(bindings.bodyConstraints,
                       generator.getParamListAttrs().getBodyConstraints());
  return bindings;
}

mlir::TypedAttr ParamBindings::getBoundConstAttrForFn(
    ASTDecl &fnDecl, SharedState &shared, const VerifiedParamBindings &verified,
    ASTDecl &contextDecl, llvm::SMLoc loc, bool emitErrors) {
  auto fn = fnDecl.getOpAs<FnOp>();
  assert(fn && "a function declaration holds a 'lit.fn'");
  mlir::Operation *parent = fn->getParentOp();

  // A function nested in another one cannot be referred to from inside its own body. The walk goes
  // from the place of use out through the enclosing declarations and refuses the reference if it
  // meets the function itself; uses elsewhere pass.
  if (llvm::isa_and_nonnull<FnOp>(parent)) {
    for (ASTDecl *scope = &contextDecl; scope; scope = scope->getParent()) {
      if (scope != &fnDecl)
        continue;
      if (!emitErrors)
        return {};
      ZarnInflightDiag diag =
          shared.emitError(loc, "recursive references to nested functions "
                                "are not supported; define '");
      diag << fnDecl.getUserNameIfOperation().value_or("") << "' at file scope";
      diag.attachNote(fnDecl) << "nested function declared here";
      return {};
    }
  }

  if (!llvm::isa_and_nonnull<TraitDeclOp>(parent))
    return getFuncLiteralGenerator(fn, shared.getEvaluationContext(),
                                   verified.values,
                                   verified.dischargedConstraints);

  // A trait method stands for the self value's witness of it, typed by the
  // method's signature for that self.
  assert(!verified.values.getValue().empty() && "!verifiedValues.empty()");
  // The first value is the trait's self value and the rest belong to the method. For values [S, 4,
  // 8], S picks the witness, while 4 and 8 are bound to it at the end.
  llvm::ArrayRef<mlir::TypedAttr> values = verified.values.getValue();
  PValue self(values.front());
  ASTDecl *traitDecl = fnDecl.getParent();
  assert(traitDecl && traitDecl->getOpAs<TraitDeclOp>() &&
         "a trait method's declaration lies in its trait");
  FnTypeGeneratorType signature = substituteTraitAliasesIntoSignature(
      shared.getDeclResolver(), *traitDecl, fn, fn.getFullSignature(), self);
  // The signature is specialized for self alone, with the other inputs held open by unbound
  // markers. They have to stay open here because `BindParamsAttr` fills them below.
  llvm::SmallVector<mlir::TypedAttr, 6> inputs{values.front()};
  for (mlir::Type input : signature.getInputParamTypes().drop_front())
    inputs.push_back(UnboundAttr::get(input));
  // Specialization wants somewhere to report errors. Abandoning the diagnostic silences it, so a
  // failure shows up merely as the null result tested below.
  auto dropped = [&] {
    mlir::InFlightDiagnostic diag =
        mlir::emitError(shared.translateLocation(loc));
    diag.abandon();
    return diag;
  };
  mlir::Type specialized = signature.getSpecializedGenerator(
      inputs, &shared.getEvaluationContext(),
      llvm::function_ref<mlir::InFlightDiagnostic()>(dropped));
  if (!specialized)
    return {};
  // An inherited method names the trait it came from, and that symbol is preferred for the
  // witness. Otherwise the trait that encloses the function is used.
  TraitSymbolAttr trait = fn.getInheritedFrom().value_or(TraitSymbolAttr());
  if (!trait)
    trait = TraitSymbolAttr::get(
        getFullyResolvedSymbolRef(llvm::cast<TraitDeclOp>(parent)));
  mlir::TypedAttr witness =
      shared.getEvaluationContext().getAndFold<GetWitnessAttr>(
          self.get(), trait, fn.getSymNameAttr(), specialized);
  mlir::MLIRContext *context = fn->getContext();
  // Self is dropped because the witness already stands for it; binding it again would shift the
  // remaining values by one parameter.
  return BindParamsAttr::get(
      context, witness, values.drop_front(),
      getDenseBoolArrayAttr(context, verified.dischargedConstraints),
      &shared.getEvaluationContext());
}

mlir::TypedAttr ParamBindings::getBoundConstAttrForFn(
    ASTDecl &fnDecl, const ParamBindings &bindings, bool emitErrors) {
  VerifiedParamBindings verified;
  // Inference runs just when something was written. With no operands the function is referred to
  // with an empty value list, so its parameters stay open and no default is applied.
  if (bindings.operands.size() != 0) {
    // The written bindings fill the function's parameter list as they
    // would a struct's: by position and keyword, then from constraints and
    // defaults.
    auto fn = fnDecl.getOpAs<FnOp>();
    assert(fn && "a function declaration holds a 'lit.fn'");
    FnTypeGeneratorType signature = fn.getFullSignature();
    ParamInf inference(bindings, signature.getInputParamTypes(),
                       signature.getParamListAttrs(),
                       /*allowImplicitConversions=*/true, &fnDecl,
                       /*discardDiags=*/!emitErrors);
    verified = inference.inferForStruct();
    if (!verified)
      return {};
  } else {
    verified.values = ParameterExprArrayAttr::get(
        fnDecl.getOp()->getContext(), llvm::ArrayRef<mlir::TypedAttr>());
    // This path skips `ParamInf`, so the evaluation context is set by hand along with the empty
    // value array.
    verified.evalContext = &bindings.shared->getEvaluationContext();
  }
  return getBoundConstAttrForFn(fnDecl, *bindings.shared, verified,
                                *bindings.decl, bindings.getExprLoc(),
                                emitErrors);
}
