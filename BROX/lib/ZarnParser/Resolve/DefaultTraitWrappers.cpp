//===- DefaultTraitWrappers.cpp - Struct methods inherited from traits ----===//
//
// A struct that does not implement a trait method with a default body gets
// a wrapper: a synthesized member with the trait method's signature
// specialized for the struct, whose body calls the default with the trait's
// Self bound to the struct. The signature is built when the conformance
// needs it; the body waits until someone needs the body.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Turns the stub into a real member in three steps: it builds named parameters and types from the
// specialized `signature`, creates the function at `builder`, then rebinds the stub's declaration
// to it and copies the default's properties. The body gets only a placeholder terminator, which
// `populateDefaultedTraitFunction` replaces later. Returns a null `FnOp` when `createFunction`
// yields none; `signatureResolveDefaultTraitFnStubs` treats that as fatal.
FnOp StructEmitter::synthesizeDefaultTraitMethodWrapper(
    ASTDecl &stub, llvm::StringRef name, FnTypeGeneratorType signature,
    FnOp defaultFn, ASTDecl *defaultDecl, mlir::ImplicitLocOpBuilder &builder,
    llvm::StringRef suffix, ConstraintAttr condition) {
  // The resolvedness is set to `signature` further down, which would take a finished declaration a
  // step backwards.
  if (stub.getResolvedness() == DeclResolvedness::body)
    llvm::report_fatal_error(
        "a default method stub must not have its body resolved");
  if (!defaultDecl || !defaultDecl->getParent())
    llvm::report_fatal_error("a trait default method needs its trait");
  mlir::MLIRContext *context = state.getContext();
  FuncType body = signature.getBody();
  // The wrapper joins the scope that lists the stub: the struct, or the
  // extension that gives the struct the trait.
  ASTDecl &owner = stub.getParent() ? *stub.getParent() : structDecl;

  // The default's own parameters, without the implicit origins: the
  // wrapper names its own from its argument types.
  llvm::ArrayRef<ParamDeclAttr> defaultParams = defaultFn.getParams();
  // The implicit origins sit at the end of the parameter list, so dropping that many from the back
  // leaves the declared ones. With three parameters and one implicit origin, the first two are
  // kept. The check below matters because `drop_back` must not be asked for more elements than the
  // list has.
  size_t implicitOrigins = body.getNumImplicitOriginDecls();
  if (implicitOrigins > defaultParams.size())
    llvm::report_fatal_error(
        "a default method declares fewer parameters than its origins");
  llvm::SmallVector<ParamDeclAttr, 4> inputParams;
  for (ParamDeclAttr param : defaultParams.drop_back(implicitOrigins))
    inputParams.push_back(ParamDeclAttr::get(
        owner.mangleUserDefinedParamName(param.getName()), param.getType()));

  // The signature refers to parameters by index, while the function's types must refer to them by
  // name. `inputParams` therefore has to be complete, with its mangled names, before any type is
  // rewritten.
  llvm::SmallVector<mlir::Type, 4> argTypes;
  for (mlir::Type type : body.getArguments())
    argTypes.push_back(replaceIndexRefsWithNamedRefs(type, inputParams));
  llvm::SmallVector<ArgConvention, 4> conventions(body.getArgConventions());
  if (body.getResults().empty())
    llvm::report_fatal_error("a trait method signature without a result");
  mlir::Type resultType =
      replaceIndexRefsWithNamedRefs(body.getResults().front(), inputParams);

  // The conformance's condition becomes the wrapper's where-clause.
  PogListAttr signatureList = signature.getParamListAttrs();
  // Stays empty when the conformance is unconditional or its condition is trivially true, so such
  // a wrapper carries no where-clause.
  llvm::SmallVector<ConstraintAttr, 1> constraints;
  if (condition && !isTriviallyTrueConstraint(condition))
    constraints.push_back(condition);
  // Even a signature without a parameter list gets a list here, an empty one, because the
  // constraints need somewhere to live.
  PogListAttr paramPogs =
      signatureList
          ? PogListAttr::get(context, signatureList.getPogs(), constraints,
                             signatureList.getOrigVariadicConvention())
          : PogListAttr::get(context, llvm::ArrayRef<PogMetadataAttr>(),
                             constraints, ArgConvention::byref_error);

  // Types and conventions come from the specialized signature, but the argument list attributes
  // and the effects are taken from the default's own declaration.
  FuncType defaultBody = defaultFn.getFuncTypeGenerator().getBody();
  FnOp fn = createFunction(
      owner, name, inputParams, paramPogs, argTypes, conventions,
      defaultBody.getArgListAttrs(), resultType, SpecialFunctionKind::kNormal,
      structDecl.getLoc(), builder, defaultBody.getFnEffects(), suffix,
      InlineLevel::AlwaysInlineNoDebug);
  // The stub has not been rebound yet at this point, so it still stands for the trait's method.
  if (!fn)
    return {};

  // The stub's declaration, already listed under the method's name, now
  // stands for the wrapper.
  stub.replaceValue(fn.getOperation());
  stub.setResolvedness(DeclResolvedness::signature);
  // A true result means failure. Passing the stub as the existing declaration lets the wrapper
  // take over the entry already listed under its name instead of adding a second one.
  if (state.getDeclResolver().finalizeFuncSignature(fn, &stub))
    llvm::report_fatal_error(
        "unexpected redefinition when synthesizing method into existing decl");
  stub.insertKnownAssumptions(paramPogs.getBodyConstraints());

  // This mark keeps `collectOwnMethods` from taking the wrapper for an implementation written in
  // the struct.
  fn.setInheritedFromAttr(
      TraitSymbolAttr::get(defaultDecl->getParent()->getSymbolRef()));
  // Read in two places: `findConflictingWrapper` recognizes a wrapper by it when another trait
  // brings a default of the same name, and `populateDefaultedTraitFunction` finds the function to
  // call through it.
  fn.setDefaultFnRefAttr(defaultDecl->getSymbolRef());
  if (defaultFn.getIsStatic())
    fn.setIsStatic(true);
  if (defaultFn.getImplicitConversion() != ImplicitConversionKind::none)
    fn.setImplicitConversion(defaultFn.getImplicitConversion());
  if (defaultFn.getExternal())
    fn.setExternal(true);
  fn.setExportKind(defaultFn.getExportKind());
  if (!defaultFn.getLLVMMetadataArray().empty())
    fn.setLLVMMetadataArrayAttr(defaultFn.getLLVMMetadataArrayAttr());
  if (!defaultFn.getLLVMArgMetadataArray().empty())
    fn.setLLVMArgMetadataArrayAttr(defaultFn.getLLVMArgMetadataArrayAttr());
  fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);

  mlir::OpBuilder end =
      mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  EndFnOp::create(end, fn.getLoc(), /*unresolved=*/true);
  return fn;
}

// Fills in the body of a wrapper whose signature exists: it empties the entry block, converts the
// struct to the trait's Self, specializes the default's full signature and emits one call plus a
// return. Failed conversion or specialization marks the wrapper erroneous and returns failure;
// broken preconditions are fatal.
mlir::LogicalResult
StructEmitter::populateDefaultedTraitFunction(ASTDecl &wrapperDecl) {
  auto fn = wrapperDecl.getOpAs<FnOp>();
  if (!fn)
    llvm::report_fatal_error("a default method wrapper must be a function");
  ASTDecl *owner = wrapperDecl.getParent();
  if (!owner || owner->getResolvedness() < DeclResolvedness::signature)
    llvm::report_fatal_error(
        "a default method wrapper's struct must have its signature resolved");
  mlir::Type selfType = owner->getTypeDeclSelf();
  DeclResolver &resolver = state.getDeclResolver();

  // The placeholder terminator goes with anything else the block holds.
  mlir::Region &region = fn.getBodyRegion();
  if (region.empty())
    region.emplaceBlock();
  mlir::Block &entry = region.front();
  // Operations may still use each other's results, and erasing one that has uses is an error in
  // MLIR. All references are cut first, then the block is emptied from the back. The block's
  // arguments survive and become the call's operands below.
  for (mlir::Operation &op : entry)
    op.dropAllReferences();
  while (!entry.empty())
    entry.back().erase();
  auto bodyBuilder = mlir::OpBuilder::atBlockEnd(&entry);
  IREmitter emitter(wrapperDecl, bodyBuilder);
  emitter.setParamContext(EC_TraitConformance);

  std::optional<mlir::SymbolRefAttr> defaultRef = fn.getDefaultFnRef();
  if (!defaultRef)
    llvm::report_fatal_error("a default method wrapper names no default");
  ASTDecl *defaultDecl = resolver.getDeclForFuncSymbol(*defaultRef);
  if (!defaultDecl)
    llvm::report_fatal_error("Could not find trait default method "
                             "implementation");
  auto defaultFn = defaultDecl->getOpAs<FnOp>();
  ASTDecl *traitDecl = defaultDecl->getParent();
  if (!defaultFn || !traitDecl ||
      !resolver.resolve(traitDecl, DeclResolvedness::signature,
                        wrapperDecl.getLoc()))
    llvm::report_fatal_error("failed to resolve signature");
  auto trait = traitDecl->getOpAs<TraitDeclOp>();
  if (!trait)
    llvm::report_fatal_error("failed to resolve signature");

  // The default's Self is the struct, seen through the trait.
  SyntheticNode selfNode(owner->getLoc(), AnyValue(PValue(selfType)));
  PValue self = emitter.emitMetaTypeToTraitConversion(
      {CValue(PValue(selfType)), &selfNode}, trait.getCanonicalTrait());
  if (!self) {
    wrapperDecl.setErroneous();
    return mlir::failure();
  }

  FnTypeGeneratorType fullSignature = defaultFn.getFullSignature();
  if (!fullSignature)
    llvm::report_fatal_error("a trait default method without a signature");
  FuncType fullBody = fullSignature.getBody();
  llvm::ArrayRef<ParamDeclAttr> ownParams = fn.getParams();
  // Capped at the wrapper's own parameter count so that `drop_back` stays in range. With two
  // origins but one parameter, one is dropped and only Self is passed.
  size_t implicitOrigins =
      std::min<size_t>(fullBody.getNumImplicitOriginDecls(), ownParams.size());
  // Order matters, since values bind to the full signature's parameters by position: Self first,
  // then the wrapper's parameters. For a wrapper with parameters T, N and one implicit origin, the
  // list is Self, T, N.
  llvm::SmallVector<mlir::TypedAttr, 4> paramValues = {self.get()};
  for (ParamDeclAttr param : ownParams.drop_back(implicitOrigins))
    paramValues.push_back(ParamDeclRefAttr::get(param));

  auto specialized = FnTypeGeneratorType(fullSignature.getSpecializedGenerator(
      paramValues, &state.getEvaluationContext(), fn.getLoc()));
  if (!specialized) {
    wrapperDecl.setErroneous();
    return mlir::failure();
  }
  auto callee = SymbolConstantAttr::get(getFullyResolvedSymbolRef(defaultFn),
                                        specialized, paramValues);

  llvm::ArrayRef<ArgConvention> conventions = fullBody.getArgConventions();
  llvm::SmallVector<mlir::Value, 4> arguments(entry.getArguments());
  // `zip_equal` below requires equal lengths, and each argument must be paired with its own
  // convention.
  if (arguments.size() != conventions.size())
    llvm::report_fatal_error("a default method wrapper's arguments do not "
                             "match the default's conventions");
  // One origin per argument passed in memory, in argument order; others add none. If the first and
  // third of three arguments are in memory, the list has two entries. The cast relies on each
  // in-memory argument having a `RefType`.
  llvm::SmallVector<mlir::TypedAttr, 2> origins;
  for (auto [argument, convention] : llvm::zip_equal(arguments, conventions))
    if (isInMemoryConvention(convention))
      origins.push_back(llvm::cast<RefType>(argument.getType()).getOrigin());

  mlir::ImplicitLocOpBuilder builder(fn.getLoc(), bodyBuilder);
  auto call = CallOp::create(builder, specialized.getBody().getResults(),
                             callee, origins, arguments, TailKind::none);
  emitter.emitNormalReturn(state.convertLocToSMLoc(fn.getLoc()),
                           call.getNumResults() ? call.getResult(0)
                                                : mlir::Value(),
                           /*endFunction=*/true);
  // Set last, so a wrapper that failed above is never recorded as having a resolved body.
  wrapperDecl.setResolvedness(DeclResolvedness::body);
  return mlir::success();
}
