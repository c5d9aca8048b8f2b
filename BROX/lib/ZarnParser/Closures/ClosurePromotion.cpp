//===- ClosurePromotion.cpp - Nested functions lifted to an outer level ---===//
//
// A nested function that captures no run-time value no longer needs the
// scope around it: it moves to the end of its file module (or into the
// struct it becomes a method of), the compile-time parameters it uses from
// enclosing scopes become its leading parameters, and its old declaration
// stands for the moved function, bound to those parameters.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

namespace {

/// What promotion gives the moved function.
struct PromotedSignature {
  // Here parameters are referred to by position, which is why anything put in front has to be
  // added in the same order to `params`.
  FnTypeGeneratorType signature;
  /// The function type with parameters referred to by name, as the `lit.fn`
  /// stores it.
  mlir::FunctionType functionType;
  /// The first input of `functionType` when a self argument was added.
  mlir::Type selfArgType;
  // The capture parameters come first, then the function's own explicit ones, then the implicit
  // origins. `promoteClosure` relies on the captures leading when it binds the old declaration.
  llvm::SmallVector<ParamDeclAttr, 6> params;
};

/// Null after a report at `loc`: a signature whose implicit origins or
/// parameters do not match the function's parameter list.
std::optional<PromotedSignature> buildPromotedSignature(
    SharedState &state, llvm::SMLoc loc, FnTypeGeneratorType signature,
    llvm::ArrayRef<ParamDeclAttr> fnParams,
    llvm::ArrayRef<ParamDeclAttr> captureParams,
    std::optional<ClosureEmitter::PromotedClosureSelfArg> self,
    std::optional<bool> capturing) {
  mlir::MLIRContext *context = state.getContext();
  // The implicit origins are the last `numOrigins` entries of `fnParams`; everything before them
  // is explicit.
  uint64_t numOrigins = signature.getBody().getNumImplicitOriginDecls();
  // A nested function of the source can get here with a parameter list its
  // signature does not describe; that is reported rather than trusted.
  if (numOrigins > fnParams.size()) {
    state.emitError(loc, "implicit origins cannot exceed the parameters of a "
                         "promoted closure");
    return std::nullopt;
  }

  llvm::SmallVector<ParamDeclAttr, 4> origins;
  // The new origin goes to the front of the list and of the signature alike. If only one of them
  // changed, every later origin index would name its neighbour.
  if (self) {
    origins.push_back(
        ParamDeclAttr::get(mlir::StringAttr::get(context, "__self_origin"),
                           OriginType::get(context, /*isMutable=*/true)));
    signature = prependImplicitOriginDecl(signature);
  }
  llvm::append_range(origins, fnParams.take_back(numOrigins));

  if (!captureParams.empty())
    signature = FnTypeGeneratorType::prependParams(signature, captureParams, {},
                                                   {}, {});
  if (self) {
    mlir::Type selfType = self->selfType;
    // The self type spells the capture parameters by name, while the signature needs them by
    // position. No shift is needed because the captures have just become the first parameters.
    if (!captureParams.empty()) {
      ParamDeclRemapper remapper(captureParams, /*indexShift=*/0);
      selfType = remapper.replace(selfType);
    }
    // Index 0 is the origin prepended above for `self`.
    auto origin = ImplicitOriginRefAttr::get(
        context, 0, 0, llvm::cast<OriginType>(origins.front().getType()));
    auto selfRef = RefType::get(selfType, origin, 0u);
    signature = addClosureSelfArgToFunctionSignature(selfRef, self->convention,
                                                     signature);
  }

  // Suppose the captures are [C], the function has [T, N, o] with one implicit origin, and a self
  // argument is added. The explicit list is then [C, T, N], which must match three input
  // parameters of the signature, and the final `params` is [C, T, N, __self_origin, o].
  llvm::SmallVector<ParamDeclAttr, 6> explicitParams(captureParams);
  llvm::append_range(explicitParams, fnParams.drop_back(numOrigins));
  if (explicitParams.size() != signature.getInputParamTypes().size()) {
    state.emitError(loc, "the parameters of a promoted closure must be those "
                         "of its signature");
    return std::nullopt;
  }

  FuncType body = signature.getBody();
  mlir::FunctionType functionType =
      replaceIndexRefsWithNamedRefs(body.getValues(), explicitParams, origins);

  // A value given by the caller wins in both directions: true adds the effect and false removes
  // it. Without one, the effect stays if the function had it, and is added if a capture parameter
  // mentions a capturing type.
  bool isCapturing = capturing.value_or(
      bitEnumContainsAll(body.getFnEffects(), FnEffects::capturing) ||
      ClosureEmitter::mentionsCapturingType(state, captureParams));
  FnEffects effects = body.getFnEffects();
  effects = isCapturing
                ? effects | FnEffects::capturing
                : FnEffects(static_cast<uint32_t>(effects) &
                            ~static_cast<uint32_t>(FnEffects::capturing));
  signature = FnTypeGeneratorType(FuncTypeGeneratorType::get(
      signature.getInputParamTypes(), body.getWithFnEffects(effects),
      signature.getParamListAttrs()));

  PromotedSignature result;
  result.signature = signature;
  result.functionType = functionType;
  // Read back from the finished function type, so that the entry block argument gets exactly the
  // named form that the type shows for input 0.
  result.selfArgType = self && !functionType.getInputs().empty()
                           ? functionType.getInput(0)
                           : mlir::Type();
  result.params = explicitParams;
  llvm::append_range(result.params, origins);
  return result;
}

} // namespace

// Only a definite yes counts. A conformance that cannot be decided under the given constraints is
// answered with false.
bool ClosureEmitter::provenConformsToTrait(
    ASTType type, ASTDecl *traitDecl, SharedState &state,
    llvm::ArrayRef<ConstraintAttr> constraints) {
  if (!traitDecl)
    llvm::report_fatal_error("expected a trait declaration");
  auto trait = traitDecl->getOpAs<TraitDeclOp>();
  if (!trait)
    llvm::report_fatal_error("expected a trait declaration");
  auto traitType = TraitType::get(
      state.getContext(),
      {TraitSymbolAttr::get(getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())))});
  return type.doesConformTo(traitType, state, constraints, nullptr) ==
         Q::BROX::TriState::Yes;
}

ASTDecl *ClosureEmitter::promoteClosure(
    ASTDecl &nestedFnDecl, llvm::ArrayRef<ParamDeclRefAttr> captureRefs,
    std::optional<PromotedClosureSelfArg> self, std::optional<bool> capturing,
    ASTDecl *targetParent) {
  llvm::SmallVector<ParamDeclAttr, 4> params;
  for (ParamDeclRefAttr ref : captureRefs)
    params.push_back(ParamDeclAttr::get(ref));
  return promoteClosure(nestedFnDecl, llvm::ArrayRef<ParamDeclAttr>(params),
                        self, capturing, targetParent);
}

// Moves the function in place, without cloning it, and then makes the old declaration stand for
// it. Both null returns come after a report and before the operation is moved or its signature
// changed. With `self` given, the caller finds the new argument at index 0 of the entry block.
ASTDecl *ClosureEmitter::promoteClosure(
    ASTDecl &nestedFnDecl, llvm::ArrayRef<ParamDeclAttr> captureParams,
    std::optional<PromotedClosureSelfArg> self, std::optional<bool> capturing,
    ASTDecl *targetParent) {
  auto fn = nestedFnDecl.getOpAs<FnOp>();
  if (!fn)
    llvm::report_fatal_error("only a nested function can be promoted");
  if (nestedFnDecl.getResolvedness() != DeclResolvedness::body) {
    shared.emitError(nestedFnDecl.getLoc(),
                     "nested decl must be fully resolved to promote");
    return nullptr;
  }
  // Only members owned by this function are marked. The table can also list decls with another
  // parent, and those keep their state.
  if (ASTDecl::NameTable *table = nestedFnDecl.getNameTable())
    for (auto &[name, decls] : *table)
      for (ASTDecl *member : decls)
        if (member->getParent() == &nestedFnDecl &&
            member->getResolvedness() == DeclResolvedness::unparsed)
          member->setResolvedness(DeclResolvedness::body);

  if (!targetParent)
    targetParent = nestedFnDecl.getNearestDeclOfType<FileModuleOp>();
  if (!targetParent)
    llvm::report_fatal_error("expected a target parent for promotion");

  llvm::SmallVector<ParamDeclAttr, 6> fnParams;
  if (ParamDeclArrayAttr own = fn.getParamsAttr())
    llvm::append_range(fnParams, own.getValue());
  // Built before anything is moved, so that a mismatch leaves the function where it was.
  std::optional<PromotedSignature> built = buildPromotedSignature(
      shared, nestedFnDecl.getLoc(), fn.getFuncTypeGenerator(), fnParams,
      captureParams, self, capturing);
  if (!built)
    return nullptr;
  PromotedSignature &promoted = *built;

  mlir::OpBuilder atEnd = targetParent->getDeclEndBuilder();
  fn->moveBefore(atEnd.getInsertionBlock(), atEnd.getInsertionPoint());
  // The name was given in the old scope, so the target parent mangles it anew for its own.
  if (mlir::StringAttr oldName = fn.getSymNameAttr())
    fn.setSymNameAttr(targetParent->mangleParamName(oldName.getValue()));

  if (self) {
    mlir::Block &entry = fn.getBodyRegion().front();
    mlir::Location argLoc = fn.getLoc();
    if (mlir::FileLineColRange source =
            Q::DebugInfo::extractSourceLoc(fn.getLoc()))
      argLoc = source;
    // The other block arguments move up by one. Uses in the body refer to the argument values and
    // not to their positions, so they need no change.
    entry.insertArgument(0u, promoted.selfArgType, argLoc);
    mlir::ArrayAttr argMetadata = fn.getLLVMArgMetadataArrayAttr();
    // The metadata has one entry per argument, so the new first argument needs an empty one to
    // keep the others aligned. If there was no metadata, none is created.
    if (argMetadata && !argMetadata.empty()) {
      llvm::SmallVector<mlir::Attribute> entries{
          mlir::ArrayAttr::get(context, {})};
      llvm::append_range(entries, argMetadata.getValue());
      fn.setLLVMArgMetadataArrayAttr(mlir::ArrayAttr::get(context, entries));
    }
    // The debugger sees the new first argument as "self" of no known type.
    if (auto subprogram =
            llvm::dyn_cast_if_present<Q::DebugInfo::DISubprogramAttr>(
                fn.getLocScope())) {
      Q::DebugInfo::DISubroutineType oldType = subprogram.getType();
      llvm::SmallVector<Q::DebugInfo::DIType, 4> argTypes{
          Q::DebugInfo::DIUnspecifiedType::get(context, "self")};
      llvm::append_range(argTypes, oldType.getArgumentTypes());
      auto newType = Q::DebugInfo::DISubroutineType::get(
          context, oldType.getCallingConvention(), argTypes,
          oldType.getResultTypes());
      Q::DebugInfo::DISubprogramAttr newSubprogram = subprogram.cloneWith(
          subprogram.getSourceName(), subprogram.getLinkageName(), newType);
      // Attributes are immutable, so the changed subprogram is a new one, and every location in
      // the function that is scoped to the old one has to be redirected. Other subprograms found
      // inside are left as they are.
      mlir::AttrTypeReplacer replacer;
      replacer.addReplacement([&](Q::DebugInfo::DISubprogramAttr attr)
                                  -> std::optional<mlir::Attribute> {
        if (attr != subprogram)
          return std::nullopt;
        return newSubprogram;
      });
      replacer.recursivelyReplaceElementsIn(fn, /*replaceAttrs=*/true,
                                            /*replaceLocs=*/true,
                                            /*replaceTypes=*/false);
    }
  }

  fn.setFuncTypeGenerator(promoted.signature);
  fn.setFunctionTypeAttr(mlir::TypeAttr::get(promoted.functionType));
  // An empty list can leave the attribute alone: `promoted.params` contains all the parameters the
  // function had before, so if it is empty there were none to replace.
  if (!promoted.params.empty())
    fn.setParamsAttr(ParamDeclArrayAttr::get(context, promoted.params));
  fn.setNoDocRequired(true);
  fn.setSynthetic(true);

  DeclResolver &resolver = shared.getDeclResolver();
  ASTDecl *promotedDecl = resolver.addFullyResolvedDecl(
      DeclValue(fn.getOperation()), mlir::StringAttr(), nestedFnDecl.getLoc(),
      targetParent);
  promotedDecl->takeDecls(nestedFnDecl);
  if (resolver.finalizeFuncSignature(fn, promotedDecl) == fn.getOperation())
    llvm::report_fatal_error("unexpected redefinition of promoted closure");

  // Without capture parameters there is nothing to bind, and the old declaration can refer to the
  // moved function directly.
  if (captureParams.empty()) {
    nestedFnDecl.replaceValue(DeclValue(fn.getOperation()));
    return promotedDecl;
  }
  // One value per parameter of the moved function. For captures [C] and parameters [C, T, o] the
  // values are C bound to itself and two unbound ones, so a use of the old name supplies C from
  // its own scope and leaves T and o to be bound later.
  llvm::SmallVector<mlir::TypedAttr, 6> values;
  for (ParamDeclAttr param : promoted.params) {
    if (values.size() < captureParams.size())
      values.push_back(ParamDeclRefAttr::get(param.getName(), param.getType()));
    else
      values.push_back(UnboundAttr::get(param.getType()));
  }
  if (values.size() < captureParams.size())
    llvm::report_fatal_error("all capture params must be rebound");
  mlir::TypedAttr literal = getFuncLiteralGenerator(
      fn, shared.getEvaluationContext(),
      ParameterExprArrayAttr::get(context, values), llvm::BitVector());
  // If no literal can be formed, the old declaration gets an empty value instead of keeping its
  // link to the function.
  nestedFnDecl.replaceValue(literal ? DeclValue(CValue(PValue(literal)))
                                    : DeclValue(CValue()));
  return promotedDecl;
}

// Two things count as capturing: a function type with the capturing effect, and a symbol that
// resolves to a trait marked as defining a closure. The walk looks at any depth inside the types
// and stops at the first hit.
bool ClosureEmitter::mentionsCapturingType(SharedState &state,
                                           llvm::ArrayRef<ParamDeclAttr> params,
                                           TraitType trait) {
  DeclResolver &resolver = state.getDeclResolver();
  mlir::AttrTypeWalker walker;
  walker.addWalk([](FuncType function) {
    return bitEnumContainsAll(function.getFnEffects(), FnEffects::capturing)
               ? mlir::WalkResult::interrupt()
               : mlir::WalkResult::advance();
  });
  // A symbol without a known declaration, or one that names something other than a trait, does not
  // count, and the walk goes on.
  walker.addWalk([&](mlir::SymbolRefAttr symbol) {
    ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol);
    auto closureTrait = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
    return closureTrait && closureTrait.getDefinesClosure()
               ? mlir::WalkResult::interrupt()
               : mlir::WalkResult::advance();
  });
  // The trait is optional; when it is null, only the parameters decide.
  if (trait && walker.walk(trait).wasInterrupted())
    return true;
  return llvm::any_of(params, [&](ParamDeclAttr param) {
    return walker.walk(param).wasInterrupted();
  });
}
