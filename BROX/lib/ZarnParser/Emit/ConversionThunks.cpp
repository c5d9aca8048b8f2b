//===- ConversionThunks.cpp - Generator value conversion ------------------===//
//
// A generator value converts to another generator type by converting its
// body; a function value converts to another function type through a thunk:
// a synthesized `lit.fn` with the destination's signature that calls the
// source, adapting conventions, unpacking a variadic pack, copying a
// reference result and awaiting an asynchronous one. Thunks are made once
// per pair of closed, reduced types and found again in the shared state.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprConversions.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/GenericSignatureInference.h"
#include "BROX/ZarnParser/Overloads/ParamMatcher.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITParamRemappers.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/xxhash.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Null stays null, so callers can pass an optional type straight through.
static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

[[noreturn]] static void internalError(const char *text) {
  llvm::report_fatal_error(text);
}

/// Reports `message` at the node with its range, gives up the destination
/// and answers null.
/// `constraint` with no debug scope in its location. A thunk checks the
/// constraints it takes over in a scope of its own, over parameters of its
/// own; the scope a constraint was written or first resolved in spells that
/// scope's parameters, which nothing binds in the thunk.
static ConstraintAttr withoutDebugScopes(ConstraintAttr constraint) {
  if (!constraint)
    return constraint;
  mlir::LocationAttr plain =
      Q::DebugInfo::stripDebugScopesRecursively(constraint.getLoc());
  // Hands back the same attribute when there was nothing to strip.
  if (plain == constraint.getLoc())
    return constraint;
  return ConstraintAttr::get(constraint.getProposition(), plain,
                             constraint.getMessage());
}

// Answers null so that a caller can report, reset the destination and leave in one return
// statement. Without an expression the error is reported at an unknown location.
static CValue reportUnsupported(IREmitter &emitter, const ExprNode *expr,
                                ExprDest &dest, const char *message) {
  SharedState &state = emitter.getSharedState();
  if (expr)
    state.emitError(expr->getLoc(), message) << expr->getRange();
  else
    state.emitError(mlir::UnknownLoc::get(state.getContext()), message);
  dest.resetForError(emitter);
  return {};
}

//===----------------------------------------------------------------------===//
// Convertibility
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::canConvertFunctionTypes(FnTypeGeneratorType source,
                                           FnTypeGeneratorType destination,
                                           const ExprNode *expr,
                                           ASTDecl &scope) {
  mlir::MLIRContext *context = scope.getState().getContext();
  llvm::SMLoc loc = expr ? expr->getLoc() : llvm::SMLoc();
  // Diagnostics are discarded because this is only a question: a mismatch is an answer here, not
  // an error. The matcher works on the types alone and no code is emitted.
  SpecializeInf inference(scope, expr, {}, PogListAttr::get(context, 0), loc,
                          /*discardDiag=*/true);
  ParamMatcher matcher(expr, inference, /*allowImplicitConversions=*/true);
  return mlir::succeeded(matcher.matchFunctionTypes(source, destination));
}

/// A parameter list naming `count` inputs "Ctx#0", "Ctx#1", ..., so that
/// the bodies of two generators over the same inputs can be compared.
static PogListAttr getContextNames(mlir::MLIRContext *context, size_t count) {
  llvm::SmallVector<PogMetadataAttr, 4> pogs;
  pogs.reserve(count);
  for (size_t i = 0; i != count; ++i)
    pogs.push_back(PogMetadataAttr::get(
        mlir::StringAttr::get(context, "Ctx#" + llvm::Twine(i)),
        PassingKind::pos_or_kw, VariadicKind::not_vararg, {}));
  return PogListAttr::get(context, pogs, {}, ArgConvention::byref_error);
}

bool Q::BROX::LIT::canConvertGeneratorTypes(
    const ASTExprAnd<CValue> &value, GeneratorType source,
    GeneratorType destination, ASTDecl &scope,
    llvm::ArrayRef<ConstraintAttr> assumptions) {
  // A source whose body carries constraints of its own is refused before anything else is
  // compared.
  if (!source.getBodyConstraints().empty())
    return false;
  bool destinationIsFn = FnTypeGeneratorType::classof(destination);
  if (destinationIsFn && FnTypeGeneratorType::classof(source))
    return canConvertFunctionTypes(FnTypeGeneratorType(source),
                                   FnTypeGeneratorType(destination), value.expr,
                                   scope);
  // A function literal type stands for one known function. The type of its symbol constant is what
  // has to match the destination, and `convertGeneratorValue` likewise swaps the literal for that
  // symbol.
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(source)) {
    if (!destinationIsFn)
      return false;
    auto function = llvm::dyn_cast<FuncTypeGeneratorType>(
        stripSugar(literal.getSymbolConstantAttr().getType()));
    return function && canConvertFunctionTypes(FnTypeGeneratorType(function),
                                               FnTypeGeneratorType(destination),
                                               value.expr, scope);
  }
  // From here on a conversion changes only the body, so the inputs must already be identical, in
  // number and in type.
  if (source.getInputParamTypes() != destination.getInputParamTypes())
    return false;

  PValue param = value.ir.getIfPValue();
  auto generator =
      param ? sugarDynCast<GeneratorAttr>(param.get()) : GeneratorAttr();
  // The body can be examined only when the generator is known at compile time.
  // `convertGeneratorValue` relies on this when it asserts that it has a generator attribute.
  if (!generator)
    return false;
  // Both bodies refer to their inputs by position. The remapper turns position 1 into the name
  // "Ctx#1" in either body, so the source's second input and the destination's second input become
  // the same parameter for the conversion check.
  IndexToDeclRefRemapper remapper(getContextNames(
      scope.getState().getContext(), source.getInputParamTypes().size()));
  mlir::TypedAttr body = remapper.replace(generator.getBody());
  mlir::Type target = remapper.replace(destination.getBody());
  if (!body || !target)
    return false;
  return IREmitter::canImplicitlyConvertToType({PValue(body), value.expr},
                                               target, scope, assumptions);
}

//===----------------------------------------------------------------------===//
// Conversion
//===----------------------------------------------------------------------===//

CValue Q::BROX::LIT::convertGeneratorValue(
    CValue value, const ExprNode *expr, GeneratorType destination,
    IREmitter &emitter, ExprDest &dest,
    llvm::ArrayRef<ConstraintAttr> assumptions) {
  PValue param = value.getIfPValue();
  // Decides between the two ways to convert: a destination that is no function type has its body
  // converted in place, a function type goes on to the thunk.
  auto function = llvm::dyn_cast<FuncTypeGeneratorType>(
      stripSugar(mlir::Type(destination)));
  if (!function) {
    if (!param)
      return reportUnsupported(
          emitter, expr, dest,
          "TODO: dynamic generator conversions not supported yet");
    auto generator = sugarDynCast<GeneratorAttr>(param.get());
    assert(generator && "only generator values are found convertible");
    // The body is converted into a destination of its own with the same context. The real
    // destination receives the rebuilt generator further down.
    ExprDest bodyDest(dest.getContext());
    CValue body = emitter.emitImplicitConversionToType(
        {PValue(generator.getBody()), expr}, destination.getBody(), bodyDest,
        assumptions);
    if (!body) {
      dest.resetForError(emitter);
      return {};
    }
    PValue converted = body.getIfPValue();
    // The converted body must still be a compile-time value, since it becomes part of an
    // attribute.
    if (!converted)
      return reportUnsupported(
          emitter, expr, dest,
          "TODO: dynamic generator conversions not supported yet");
    // Inputs and parameter list come from the destination; only the body stems from the source
    // value.
    return emitter.emitCResult(
        PValue(GeneratorAttr::get(destination.getInputParamTypes(),
                                  converted.get(),
                                  destination.getParamListAttrs())),
        expr, dest);
  }

  if (!param)
    return reportUnsupported(
        emitter, expr, dest,
        "TODO: function type conversions between closures not supported yet");
  // A literal is replaced by its symbol constant and sent through the implicit conversion again,
  // so the thunk code only meets ordinary function values.
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(
          stripSugar(param.getType())))
    return emitter.emitImplicitConversionToType(
        {PValue(literal.getSymbolConstantAttr()), expr}, function, dest);
  return convertFunctionGeneratorValue(
      value, expr, FnTypeGeneratorType(function), emitter, dest);
}

// Works in four steps: reduce both types, close them over the enclosing parameters, find or make
// the thunk for that pair, and bind the thunk to this callee. The value must have a PValue form,
// which `convertGeneratorValue` checks before it calls.
CValue Q::BROX::LIT::convertFunctionGeneratorValue(
    CValue value, const ExprNode *expr, FnTypeGeneratorType destination,
    IREmitter &emitter, ExprDest &dest) {
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  mlir::TypedAttr callee = getCanonicalAttr(value.getIfPValue().get());
  auto canonicalDestination = llvm::cast<FuncTypeGeneratorType>(
      stripSugar(getCanonicalType(destination)));
  auto sourceType =
      llvm::cast<FuncTypeGeneratorType>(stripSugar(callee.getType()));
  // Details that do not matter to the call are removed first, so that types differing only in
  // those share one thunk. The unreduced types are kept for the free parameter search and for the
  // type of the result.
  auto reducedSource = llvm::cast<FuncTypeGeneratorType>(
      stripSugar(getReducedGeneratorType(sourceType)));
  auto reducedDestination = llvm::cast<FuncTypeGeneratorType>(
      stripSugar(getReducedGeneratorType(canonicalDestination)));

  // The parameters of enclosing scopes the source refers to lead the closed
  // forms, by position.
  llvm::SetVector<ParamDeclRefAttr> freeParams;
  // The walk runs over the canonical type, and the set keeps the order of first appearance without
  // duplicates. A source type mentioning T, N and T again gives T at position 0 and N at position
  // 1, so `k` is 2.
  getCanonicalType(sourceType).walk([&](ParamDeclRefAttr ref) {
    freeParams.insert(ref);
  });
  size_t k = freeParams.size();
  ParameterEvaluator evaluator = state.getParameterEvaluator();
  llvm::SmallVector<mlir::Type, 6> inputs;
  for (auto [index, ref] : llvm::enumerate(freeParams)) {
    // The type is rewritten before its own parameter is bound, so a type that mentions an earlier
    // free parameter refers to it by position.
    mlir::Type type = evaluator.replace(ref.getType());
    inputs.push_back(type);
    evaluator.setDeclBinding(ref.getName(),
                             ParamIndexRefAttr::get(context, 0, index, type));
  }
  auto closedSource = evaluator.replace(mlir::Type(reducedSource));
  for (auto [index, input] :
       llvm::enumerate(canonicalDestination.getInputParamTypes())) {
    mlir::Type type = evaluator.replace(input);
    inputs.push_back(type);
    // The destination's inputs follow the free parameters. With `k` equal to 2, the destination's
    // input 0 becomes input 2 of the closed form and its input 1 becomes input 3.
    evaluator.appendIndexBinding(
        ParamIndexRefAttr::get(context, 0, k + index, type));
  }

  FuncType body = reducedDestination.getBody();
  FnMetadataAttr metadata = body.getMetadataAttr();
  llvm::SmallVector<ConstraintAttr, 2> constraints;
  for (ConstraintAttr constraint : reducedDestination.getBodyConstraints())
    constraints.push_back(withoutDebugScopes(evaluator.replace(constraint)));
  // A copy of what a reference result refers to may be legal only under
  // what the converting scope assumes (the condition of a conformance, for
  // one); the thunk takes over those assumptions that speak of its inputs.
  if (bitEnumContainsAll(sourceType.getBody().getFnEffects(),
                         FnEffects::refresult) &&
      !bitEnumContainsAll(body.getFnEffects(), FnEffects::refresult)) {
    llvm::SmallVector<ConstraintAttr, 2> assumed;
    emitter.getDecl().getKnownAssumptionsIncludingParents(assumed);
    // An assumption that still names a parameter after the rewriting speaks of something the thunk
    // does not have, so it is left out, as is one already in the list. What is kept becomes part
    // of the closed destination and thus of the key: conversions under different kept assumptions
    // get different thunks.
    for (ConstraintAttr assumption : assumed) {
      ConstraintAttr closed = withoutDebugScopes(evaluator.replace(assumption));
      bool named = false;
      if (closed)
        getCanonicalAttr(closed.getProposition()).walk([&](ParamDeclRefAttr) {
          named = true;
        });
      if (closed && !named && !llvm::is_contained(constraints, closed))
        constraints.push_back(closed);
    }
  }
  auto origins =
      llvm::cast_if_present<FnMetaOriginDataAttr>(metadata.getMetadata());
  // Rebuilt from its pieces: the inputs now include the leading free parameters, and the parameter
  // list holds only their count and the collected constraints.
  FuncTypeGeneratorType closedDestination = FuncTypeGeneratorType::get(
      inputs, evaluator.replace(body.getValues()), metadata.getArgConventions(),
      metadata.getFnEffects(),
      FnMetaOriginDataAttr::get(
          context, origins ? origins.getNumImplicitOriginDecls() : 0,
          origins ? origins.getCaptureOrigins() : mlir::TypedAttr(),
          origins && origins.getIsNestedOriginsReadOnly(),
          origins && origins.getDefinesInteriorOrigins()),
      PogListAttr::get(context, inputs.size(), constraints),
      body.getArgListAttrs());
  // The thunk lives outside the converting scope, so a parameter that is still named here would
  // have nothing to bind it. Such a type stops the program.
  getCanonicalType(closedDestination).walk([](ParamDeclRefAttr) {
    internalError("a closed function type has no named parameter reference");
  });
  mlir::Type closedSourceKey = closedSource;
  // With free parameters the source is wrapped in a generator over them, so that its positional
  // references have inputs to refer to and the types of these inputs belong to the key.
  // `generateConversionThunk` removes the wrapper again.
  if (k)
    closedSourceKey =
        GeneratorType::get(context, llvm::ArrayRef(inputs).take_front(k),
                           closedSource, mlir::Attribute());

  auto key =
      mlir::ArrayAttr::get(context, {mlir::TypeAttr::get(closedSourceKey),
                                     mlir::TypeAttr::get(closedDestination)});
  // The generator function runs only if the shared state has no thunk for this key. A null answer
  // means that making it failed, and the destination is given up.
  FnOp thunk = state.getOrCreateFunctionThunk(
      key, generateConversionThunk,
      expr ? expr->getLoc() : emitter.getDecl().getLoc());
  if (!thunk) {
    dest.resetForError(emitter);
    return {};
  }

  // The thunk's callee parameter has the reduced type, so a callee with the fuller type is rebound
  // to fit it.
  if (callee.getType() != reducedSource)
    callee = getRebind(callee, reducedSource);
  ParameterEvaluator fresh = state.getParameterEvaluator();
  // The order must match the parameters `generateConversionThunk` declares: free parameters,
  // destination inputs, callee. With two free parameters and one destination input the list is the
  // two references, one unbound value and the callee.
  llvm::SmallVector<mlir::TypedAttr, 6> values(freeParams.begin(),
                                               freeParams.end());
  // The destination's own inputs stay unbound, so the result is still generic over them, as the
  // destination type requires.
  for (mlir::Type input : llvm::ArrayRef(inputs).drop_front(k))
    values.push_back(UnboundAttr::get(fresh.replace(input)));
  values.push_back(callee);
  mlir::TypedAttr bound =
      getBoundSymbolRef(thunk, state.getEvaluationContext(),
                        ParameterExprArrayAttr::get(context, values));
  if (!bound)
    internalError("a conversion thunk binds its own parameters");
  // The thunk was made for the reduced type. The rebind brings back the canonical destination type
  // with the details the reduction removed.
  if (bound.getType() != mlir::Type(canonicalDestination))
    bound = getRebind(bound, canonicalDestination);
  return emitter.emitCResult(PValue(bound), expr, dest);
}

// Gives the form under which function types share a thunk. Argument names, passing kinds, variadic
// kinds and constraints stay, because the call depends on them; the last attribute of each
// argument, the capture origins and the details of the parameter list are dropped.
GeneratorType Q::BROX::LIT::getReducedGeneratorType(GeneratorType generator) {
  mlir::MLIRContext *context = generator.getContext();
  mlir::Type body = generator.getBody();
  if (auto function = llvm::dyn_cast_if_present<FuncType>(stripSugar(body))) {
    PogListAttr args = function.getArgListAttrs();
    llvm::SmallVector<PogMetadataAttr, 6> pogs;
    if (args)
      for (PogMetadataAttr pog : args.getPogs())
        pogs.push_back(PogMetadataAttr::get(pog.getName(), pog.getPassingKind(),
                                            pog.getVariadic(),
                                            mlir::TypedAttr()));
    PogListAttr plainArgs =
        args ? PogListAttr::get(context, pogs, args.getBodyConstraints(),
                                args.getOrigVariadicConvention())
             : args;
    body = FuncType::get(context, function.getValues(),
                         withoutCaptureOrigins(function.getMetadataAttr()),
                         plainArgs);
  }
  PogListAttr params;
  // The new list keeps only the number of inputs and the body constraints. A generator without a
  // parameter list stays without one.
  if (generator.getParamListAttrs())
    params = PogListAttr::get(context, generator.getInputParamTypes().size(),
                              generator.getBodyConstraints());
  return GeneratorType::get(context, generator.getInputParamTypes(), body,
                            params);
}

//===----------------------------------------------------------------------===//
// Thunks
//===----------------------------------------------------------------------===//

std::string
Q::BROX::LIT::getConversionThunkName(FnTypeGeneratorType destination,
                                     mlir::Type source) {
  std::string name;
  llvm::raw_string_ostream os(name);
  ASTType(mlir::Type(destination)).print(os, ASTTypePrinterContext());
  os << '|';
  ASTType(source).print(os, ASTTypePrinterContext());
  os << '|';
  std::string ir;
  llvm::raw_string_ostream irOs(ir);
  irOs << mlir::Type(destination) << source;
  // The printed types are meant for reading and may look alike for different types. The hash
  // covers the full IR text of both, which tells such thunks apart, and is padded to 16
  // hexadecimal digits.
  os << llvm::format_hex_no_prefix(llvm::xxh3_64bits(llvm::StringRef(ir)), 16);
  return name;
}

namespace {

/// The emission of one thunk's body.
class ThunkBody {
public:
  ThunkBody(FnOp fn, ASTDecl &decl, FuncType source, FuncType destination,
            llvm::SMLoc loc)
      : fn(fn), source(source), destination(destination), loc(loc),
        emitter(decl, mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front())),
        node(loc, AnyValue()) {}

  /// Emits the call of `callee` and the return; failure after a report.
  mlir::LogicalResult emit(mlir::TypedAttr callee, llvm::SMLoc returnLoc);

private:
  static constexpr ExprContext kContext = EC_ConversionThunkCall;

  mlir::Block &getEntry() { return fn.getBodyRegion().front(); }
  // The slot for a result returned in memory is the last block argument. `emit` uses it for a
  // memory-only result and for the awaited result of an asynchronous thunk.
  mlir::Value getLastArgument() {
    return getEntry().getArgument(getEntry().getNumArguments() - 1);
  }
  /// Element `index` of the variadic pack in block argument `pack`.
  CValue emitPackElement(unsigned pack, int64_t index);
  mlir::LogicalResult addArguments(CallOperands &operands);

  FnOp fn;
  FuncType source, destination;
  llvm::SMLoc loc;
  IREmitter emitter;
  SyntheticNode node;
  // Nodes of pack subscripts; operands point at them until the call ends.
  llvm::SmallVector<std::unique_ptr<SyntheticNode>, 2> packBases;
  llvm::SmallVector<std::unique_ptr<SyntheticNode>, 2> packIndices;
  llvm::SmallVector<std::unique_ptr<SubscriptNode>, 2> packSubscripts;
  llvm::SmallVector<Operand, 2> packOperands;
};

} // namespace

// Reads the element by emitting an ordinary subscript expression with a keyword operand named
// "index". The nodes are stored in members because the emitted call still refers to them after
// this method has returned.
CValue ThunkBody::emitPackElement(unsigned pack, int64_t index) {
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  packBases.push_back(std::make_unique<SyntheticNode>(
      loc, AnyValue(MBValue(getEntry().getArgument(pack)))));
  CValue position =
      emitter.emitInt({AnyValue(PValue(mlir::IntegerAttr::get(
                           mlir::IndexType::get(context), index))),
                       &node},
                      kContext);
  if (!position)
    return {};
  packIndices.push_back(
      std::make_unique<SyntheticNode>(loc, AnyValue(position)));
  // The list holds one operand at a time. Each element replaces the previous operand, and its
  // subscript is emitted before the next replacement.
  packOperands.assign(
      {Operand(packIndices.back().get(), loc, ArgUnpackStyle::kKeyword,
               mlir::StringAttr::get(context, "index"))});
  packSubscripts.push_back(std::make_unique<SubscriptNode>(
      packBases.back().get(), loc, packOperands, loc));
  CValue element =
      emitter.emitExprCValue(packSubscripts.back().get(), kContext);
  if (!element)
    return {};
  mlir::Value ref = element.getMlirValue();
  // The element is passed on as a reference. If the subscript gave something else, a reference to
  // it is made first.
  if (!ref || !llvm::isa<RefType>(stripSugar(ref.getType()))) {
    ref = emitter.emitRefValue({AnyValue(element), &node}, kContext);
    if (!ref)
      return {};
  }
  return MBValue(ref);
}

// Walks the source's inputs, not the thunk's own arguments, since the source decides how many
// operands the call needs. The destination tells how each block argument is to be read.
mlir::LogicalResult ThunkBody::addArguments(CallOperands &operands) {
  std::optional<unsigned> pack = destination.findPackVarArgIndex();
  // A memory-only result occupies one of the source's inputs. The call supplies that slot through
  // its destination, so it is not counted as an argument.
  unsigned count = source.getValues().getNumInputs() -
                   (source.hasMemoryOnlyResult() ? 1 : 0);
  PogListAttr args = destination.getArgListAttrs();
  for (unsigned i = 0; i != count; ++i) {
    // From the pack's position on, every source input takes one element. With the pack at position
    // 1 and four source inputs, input 0 is block argument 0 and inputs 1, 2 and 3 are pack
    // elements 0, 1 and 2.
    if (pack && i >= *pack) {
      CValue element = emitPackElement(*pack, i - *pack);
      if (!element)
        return mlir::failure();
      operands.add({}, {AnyValue(element), &node}, ArgUnpackStyle::kPositional);
      continue;
    }
    std::optional<CValue> argument = CValue::getForArgument(
        getEntry().getArgument(i), destination.getArgConvention(i));
    // A block argument that stands for no value is skipped and adds no operand.
    if (!argument)
      continue;
    // Arguments that are keyword-only in the destination are passed by name; all others go by
    // position.
    bool byKeyword = args && i < args.getPogs().size() &&
                     args.getPassingKind(i) == PassingKind::kw;
    operands.add(byKeyword ? args.getPogs()[i].getName() : mlir::StringAttr(),
                 {AnyValue(*argument), &node},
                 byKeyword ? ArgUnpackStyle::kKeyword
                           : ArgUnpackStyle::kPositional);
  }
  return mlir::success();
}

mlir::LogicalResult ThunkBody::emit(mlir::TypedAttr callee,
                                    llvm::SMLoc returnLoc) {
  FnEffects destinationEffects = destination.getFnEffects();
  bool isAsync = bitEnumContainsAll(destinationEffects, FnEffects::async);
  // An asynchronous thunk also writes to its last argument, but only by awaiting. It is kept out
  // of this flag so that the call's own result is not directed at that memory.
  bool memoryResult = !isAsync && destination.hasMemoryOnlyResult();
  bool returnsValue = !isAsync && !memoryResult;
  bool destinationRef =
      bitEnumContainsAll(destinationEffects, FnEffects::refresult);
  bool sourceRef =
      bitEnumContainsAll(source.getFnEffects(), FnEffects::refresult);

  ExprDest resultDest =
      memoryResult ? ExprDest(LValue(MLValue(getLastArgument())), kContext)
                   : ExprDest(kContext);
  CValue result;
  // The source returns a reference and the destination a value, so the call gets a plain
  // destination of its own. The copy that follows takes over `resultDest` and writes straight into
  // the result memory if there is any.
  if (sourceRef && !destinationRef) {
    CallOperands call(CallSyntax::kMethodCall, &node, ExprDest(kContext));
    if (mlir::failed(addArguments(call))) {
      // Two destinations are open at this point, the call's and the final one, and both have to be
      // given up. In the other branch the final one has been moved into the call, so a single
      // reset covers it.
      call.getDest().resetForError(emitter);
      resultDest.resetForError(emitter);
      return mlir::failure();
    }
    CValue referenced =
        emitter.emitIndirectCall(PValue(callee), std::move(call));
    if (!referenced) {
      resultDest.resetForError(emitter);
      return mlir::failure();
    }
    CallOperands copy(CallSyntax::kImplicitCopy, &node, std::move(resultDest));
    copy.add(mlir::StringAttr::get(fn.getContext(), "copy"),
             {AnyValue(referenced), &node}, ArgUnpackStyle::kKeyword);
    result = emitter.emitConstructorCall(referenced.getRValueType(),
                                         std::move(copy));
  } else {
    CallOperands call(CallSyntax::kMethodCall, &node, std::move(resultDest));
    if (mlir::failed(addArguments(call))) {
      call.getDest().resetForError(emitter);
      return mlir::failure();
    }
    result = emitter.emitIndirectCall(PValue(callee), std::move(call));
  }
  if (!result)
    return mlir::failure();

  if (isAsync) {
    // The call has only produced something to await. Awaiting it stores the actual result in the
    // last argument, so the return below carries no value.
    CallOperands await(CallSyntax::kMethodCall, &node,
                       ExprDest(LValue(MLValue(getLastArgument())), kContext),
                       {ASTExprAnd<AnyValue>{AnyValue(result), &node}});
    if (!emitter.emitNamedMethodCall("__await__", std::move(await)))
      return mlir::failure();
  }

  if (!returnsValue) {
    emitter.emitNormalReturn(returnLoc, mlir::Value(), /*endFunction=*/true);
    return mlir::success();
  }
  SRValue returned;
  if (destinationRef) {
    mlir::Value ref = emitter.emitRefValue({AnyValue(result), &node}, kContext);
    if (!ref)
      return mlir::failure();
    // The reference itself is the returned value. It is given the thunk's user result type so that
    // it matches the declared result.
    returned = emitter.emitSRValue({AnyValue(SRValue(ref)), &node}, kContext,
                                   getUserResultType(fn));
  } else {
    returned = emitter.emitSRValue({AnyValue(result), &node}, kContext);
  }
  if (!returned)
    return mlir::failure();
  emitter.emitNormalReturn(returnLoc, returned.get(),
                           /*endFunction=*/true);
  return mlir::success();
}

// Builds the thunk from the key alone, in the scope `home`, so whatever may differ between two
// conversions has to be in the key. Answers null when the function could not be created or its
// body failed to emit.
FnOp Q::BROX::LIT::generateConversionThunk(mlir::Attribute key, ASTDecl &home,
                                           llvm::SMLoc loc) {
  SharedState &state = home.getState();
  mlir::MLIRContext *context = state.getContext();
  Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
  if (debugInfo)
    debugInfo->pushScope({});
  // Thunks are made while another function is being converted. The empty debug scope separates the
  // thunk from the one around it, and this guard removes it on every way out.
  llvm::scope_exit popScope([&] {
    if (debugInfo)
      debugInfo->popScope();
  });

  auto pair = llvm::dyn_cast<mlir::ArrayAttr>(key);
  if (!pair || pair.size() < 2 || !llvm::isa<mlir::TypeAttr>(pair[0]) ||
      !llvm::isa<mlir::TypeAttr>(pair[1]))
    internalError("a thunk key holds the source and destination types");
  mlir::Type keySource = llvm::cast<mlir::TypeAttr>(pair[0]).getValue();
  mlir::Type sourceType = keySource;
  // A source closed over free parameters arrives wrapped in a generator, and its body is the
  // function type. Without free parameters the key holds the function type directly.
  if (!FuncTypeGeneratorType::classof(sourceType))
    sourceType = llvm::cast<GeneratorType>(sourceType).getBody();
  auto source = llvm::cast<FuncTypeGeneratorType>(sourceType);
  auto destination = llvm::cast<FuncTypeGeneratorType>(
      llvm::cast<mlir::TypeAttr>(pair[1]).getValue());

  ParameterEvaluator evaluator = state.getParameterEvaluator();
  llvm::SmallVector<ParamDeclAttr, 6> params;
  llvm::SmallVector<mlir::TypedAttr, 6> refs;
  for (auto [index, input] :
       llvm::enumerate(destination.getInputParamTypes())) {
    // The closed type refers to its inputs only by position, so each gets the made-up name "_0",
    // "_1" and so on, mangled by the home scope. Binding each one before the next lets a later
    // input's type mention an earlier one.
    mlir::StringAttr name = home.mangleUserDefinedParamName(
        mlir::StringAttr::get(context, "_" + llvm::Twine(index)));
    auto param = ParamDeclAttr::get(name, evaluator.replace(input));
    params.push_back(param);
    auto ref = ParamDeclRefAttr::get(param);
    refs.push_back(ref);
    evaluator.appendIndexBinding(ref);
  }
  FuncType body = destination
                      .getSpecializedGenerator(
                          refs, &state.getEvaluationContext(),
                          llvm::function_ref<mlir::InFlightDiagnostic()>())
                      .getBody();
  mlir::FunctionType values = body.getValues();
  if (values.getNumResults() != 1)
    internalError("a converted function type has one result");
  // Rewritten with the same bindings, so the callee's type speaks of the thunk's named parameters
  // and can be the type of a parameter itself.
  auto calleeType =
      llvm::cast<FuncTypeGeneratorType>(evaluator.replace(mlir::Type(source)));
  auto calleeParam = ParamDeclAttr::get(
      home.mangleUserDefinedParamName(mlir::StringAttr::get(context, "callee")),
      calleeType);
  // The callee comes last, after all parameters its type may mention.
  // `convertFunctionGeneratorValue` binds its values in this order.
  params.push_back(calleeParam);

  std::string name =
      getConversionThunkName(FnTypeGeneratorType(destination), keySource);
  mlir::Location homeLoc = state.translateLocation(home.getLoc());
  mlir::ImplicitLocOpBuilder builder(homeLoc, home.getDeclEndBuilder());
  // A thunk that copies a reference result keeps the assumptions its copy
  // was allowed under (see convertFunctionGeneratorValue).
  llvm::SmallVector<ConstraintAttr, 2> constraints;
  for (ConstraintAttr constraint : calleeType.getBodyConstraints())
    constraints.push_back(withoutDebugScopes(constraint));
  if (bitEnumContainsAll(source.getBody().getFnEffects(),
                         FnEffects::refresult) &&
      !bitEnumContainsAll(body.getFnEffects(), FnEffects::refresult))
    for (ConstraintAttr constraint : destination.getBodyConstraints())
      if (ConstraintAttr own =
              withoutDebugScopes(evaluator.replace(constraint)))
        constraints.push_back(own);
  FunctionEmitter synthesizer(state);
  auto [fn, decl] = synthesizer.synthesizeFunction(
      home, name, params, PogListAttr::get(context, params.size(), constraints),
      values.getInputs(), body.getMetadataAttr().getArgConventions(),
      PogListAttr::get(context, values.getNumInputs()), values.getResult(0),
      SpecialFunctionKind::kNormal, home.getLoc(), builder, body.getFnEffects(),
      "", /*unlisted=*/true, InlineLevel::Default);
  if (!fn)
    return {};
  // Stores the key on the function, which ties the thunk to the pair of types it was made for.
  fn.setThunkKeyAttr(key);
  fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);

  // The callee is bound to the thunk's parameters that stand for its own.
  size_t ownInputs = std::min(source.getInputParamTypes().size(), refs.size());
  mlir::TypedAttr boundCallee = BindParamsAttr::get(
      context, ParamDeclRefAttr::get(calleeParam),
      llvm::ArrayRef(refs).take_back(ownInputs), &state.getEvaluationContext());
  // The body can call the callee only if no input is left open, so anything else is treated as an
  // internal error.
  if (auto bound = llvm::dyn_cast_if_present<GeneratorType>(
          stripSugar(boundCallee ? boundCallee.getType() : mlir::Type()));
      !bound || !bound.getInputParamTypes().empty())
    internalError("a thunk's callee is bound to all of its inputs");
  fn->setAttr("brox.transparent_thunk_callee_expr", boundCallee);

  ThunkBody thunkBody(fn, *decl, source.getBody(), body, loc);
  if (mlir::failed(thunkBody.emit(boundCallee, home.getLoc()))) {
    // Removes the half-built function, so a failed attempt does not leave a thunk without a
    // finished body.
    state.discardFunctionThunk(fn, decl);
    return {};
  }
  return fn;
}
