//===- BROXCallOps.cpp - Calls and callee queries -------------------------===//
//
// The call operations and the compile-time queries over callees.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Shared pieces of the custom forms
//===----------------------------------------------------------------------===//

/// An optional tail-kind keyword; none without one.
static ParseResult parseOptionalTailKind(OpAsmParser &parser, TailKind &kind) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  kind = TailKind::none;
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  std::optional<TailKind> parsed = symbolizeTailKind(keyword);
  if (!parsed)
    return parser.emitError(loc, "failed to symbolize enum");
  kind = *parsed;
  return success();
}

/// " " and the keyword, nothing for none.
static void printOptionalTailKind(OpAsmPrinter &printer, TailKind kind) {
  if (kind != TailKind::none)
    printer << ' ' << stringifyTailKind(kind);
}

/// Reads the optional attribute dictionary of an op of class `OpT`. An
/// inherent attribute in `printedElsewhere` is written by the custom form
/// itself, so the dictionary gives it twice and one value would be lost;
/// the other inherent entries are checked against their constraints and
/// move into the properties.
template <typename OpT>
static ParseResult parseAttrDictOf(OpAsmParser &parser, OperationState &result,
                                   ArrayRef<StringRef> printedElsewhere) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      BROX::detail::rejectAttrsGivenTwice(parser, loc, result.attributes,
                                          printedElsewhere))
    return failure();
  if (failed(OpT::verifyInherentAttrs(result.name, result.attributes, [&] {
        return parser.emitError(loc)
               << "'" << result.name.getStringRef() << "' op ";
      })))
    return failure();
  auto &props = result.getOrAddProperties<typename OpT::Properties>();
  for (StringRef name : OpT::getAttributeNames()) {
    if (Attribute value = result.attributes.get(name)) {
      OpT::setInherentAttr(props, name, value);
      result.attributes.erase(name);
    }
  }
  return success();
}

/// Whether the custom form of `op` cannot be written because a value it
/// needs is missing. Such an op does not verify; when it is printed without
/// verification, the rest of it is written in the generic form.
static bool printedIncomplete(OpAsmPrinter &printer, Operation *op,
                              ArrayRef<Attribute> needed) {
  if (llvm::all_of(needed, [](Attribute attr) { return bool(attr); }))
    return false;
  printer.printGenericOp(op, /*printOpName=*/false);
  return true;
}

/// The body of a callee type, or null when the type is not a function-type
/// generator.
static FuncType getCalleeBody(Type type) {
  auto generator = dyn_cast_if_present<FuncTypeGeneratorType>(type);
  return generator ? generator.getBody() : FuncType();
}

/// The arguments and results of a call against its callee's signature.
static LogicalResult verifyAgainstCallee(Operation *op, ValueRange arguments,
                                         Type calleeType) {
  FuncType body = getCalleeBody(calleeType);
  if (!body)
    return op->emitOpError(
        "expected type of callee to be FuncTypeGeneratorType");
  if (failed(verifyCallOperands(op, arguments, body,
                                /*skipAsyncSlots=*/false)))
    return failure();
  return verifyCallResults(op, op->getResults(), body);
}

//===----------------------------------------------------------------------===//
// brox.call_indirect
//===----------------------------------------------------------------------===//

void CallIndirectOp::build(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, Value callee,
                           ValueRange arguments, TailKindAttr tailKind) {
  state.addOperands(callee);
  state.addOperands(arguments);
  if (tailKind)
    state.getOrAddProperties<Properties>().tailKind = tailKind;
  state.addTypes(resultTypes);
}

void CallIndirectOp::build(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, Value callee,
                           ValueRange arguments, TailKind tailKind) {
  build(builder, state, resultTypes, callee, arguments,
        TailKindAttr::get(builder.getContext(), tailKind));
}

bool CallIndirectOp::argumentsMatchCallee(ValueRange arguments, Type callee) {
  FuncType body = getCalleeBody(callee);
  return body && llvm::equal(arguments.getTypes(), body.getArguments());
}

bool CallIndirectOp::resultsMatchCallee(TypeRange results, Type callee) {
  FuncType body = getCalleeBody(callee);
  return body && llvm::equal(results, body.getResults());
}

ParseResult CallIndirectOp::parse(OpAsmParser &parser, OperationState &result) {
  TailKind tailKind;
  if (parseOptionalTailKind(parser, tailKind))
    return failure();
  result.getOrAddProperties<Properties>().tailKind =
      TailKindAttr::get(parser.getContext(), tailKind);

  OpAsmParser::UnresolvedOperand callee;
  SmallVector<OpAsmParser::UnresolvedOperand> arguments;
  if (parser.parseOperand(callee) || parser.parseLParen())
    return failure();
  llvm::SMLoc argumentsLoc = parser.getCurrentLocation();
  GeneratorType type;
  if (parser.parseOperandList(arguments) || parser.parseRParen() ||
      parser.parseColon() || parseGenerator(parser, type) ||
      parseAttrDictOf<CallIndirectOp>(parser, result, {"tailKind"}))
    return failure();

  auto calleeType = dyn_cast<FuncTypeGeneratorType>(type);
  if (!calleeType)
    return parser.emitError(parser.getNameLoc(),
                            "'callee' must be BROX GeneratorType wrapping a "
                            "FuncType, but got ")
           << type;
  FuncType body = calleeType.getBody();
  result.addTypes(body.getResults());
  if (parser.resolveOperand(callee, calleeType, result.operands))
    return failure();
  return parser.resolveOperands(arguments, body.getArguments(), argumentsLoc,
                                result.operands);
}

void CallIndirectOp::print(OpAsmPrinter &printer) {
  if (getNumOperands() == 0) {
    printer.printGenericOp(*this, /*printOpName=*/false);
    return;
  }
  printOptionalTailKind(printer, getTailKind());
  printer << ' ' << getCallee() << '(' << getArguments() << ") : ";
  if (auto generator = dyn_cast<GeneratorType>(getCallee().getType()))
    printGenerator(printer, generator);
  else
    printer.printType(getCallee().getType());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getTailKindAttrName().getValue()});
}

LogicalResult CallIndirectOp::verify() {
  return verifyAgainstCallee(*this, getArguments(), getCallee().getType());
}

/// The state of a call to `callee`; a null `tailKind` keeps the default.
template <typename PropertiesT, typename CalleeT>
static void buildCallState(OperationState &state, TypeRange resultTypes,
                           CalleeT callee, ValueRange arguments,
                           TailKindAttr tailKind) {
  state.addOperands(arguments);
  PropertiesT &props = state.getOrAddProperties<PropertiesT>();
  props.callee = callee;
  if (tailKind)
    props.tailKind = tailKind;
  state.addTypes(resultTypes);
}

//===----------------------------------------------------------------------===//
// brox.call
//===----------------------------------------------------------------------===//

void CallOp::build(OpBuilder &builder, OperationState &state,
                   TypeRange resultTypes, SymbolConstantAttr callee,
                   ValueRange arguments, TailKindAttr tailKind) {
  buildCallState<Properties>(state, resultTypes, callee, arguments, tailKind);
}

void CallOp::build(OpBuilder &builder, OperationState &state,
                   TypeRange resultTypes, SymbolConstantAttr callee,
                   ValueRange arguments, TailKind tailKind) {
  build(builder, state, resultTypes, callee, arguments,
        TailKindAttr::get(builder.getContext(), tailKind));
}

void CallOp::build(OpBuilder &builder, OperationState &state,
                   SymbolConstantAttr callee, ValueRange arguments) {
  build(builder, state, callee.getType().getBody().getValues().getResults(),
        callee, arguments, TailKind::none);
}

ParseResult CallOp::parse(OpAsmParser &parser, OperationState &result) {
  TailKind tailKind;
  if (parseOptionalTailKind(parser, tailKind))
    return failure();
  MLIRContext *context = parser.getContext();
  Properties &props = result.getOrAddProperties<Properties>();
  props.tailKind = TailKindAttr::get(context, tailKind);

  llvm::SMLoc argumentsLoc = parser.getCurrentLocation();
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  SmallVector<OpAsmParser::UnresolvedOperand> arguments;
  if (parser.parseAttribute(symbol) || parseParameterValues(parser, values) ||
      parser.parseOperandList(arguments, OpAsmParser::Delimiter::Paren) ||
      parser.parseColon())
    return failure();

  llvm::SMLoc signatureLoc = parser.getCurrentLocation();
  GeneratorType generator;
  if (parseGenerator(parser, generator))
    return failure();
  auto calleeType = dyn_cast<FuncTypeGeneratorType>(generator);
  if (!calleeType)
    return parser.emitError(signatureLoc, "expected type of callee to be "
                                          "FuncTypeGeneratorType");
  props.callee = SymbolConstantAttr::get(context, symbol, values, calleeType);

  if (parseAttrDictOf<CallOp>(parser, result, {"callee", "tailKind"}))
    return failure();
  FunctionType signature = calleeType.getBody().getValues();
  result.addTypes(signature.getResults());
  return parser.resolveOperands(arguments, signature.getInputs(), argumentsLoc,
                                result.operands);
}

void CallOp::print(OpAsmPrinter &printer) {
  if (printedIncomplete(printer, *this, {getProperties().callee}))
    return;
  printOptionalTailKind(printer, getTailKind());
  SymbolConstantAttr callee = getCallee();
  printer << ' ';
  printer.printAttributeWithoutType(callee.getSymbol());
  printParameterValues(printer, callee.getParamValues());
  printer << '(' << getArguments() << ") : ";
  FuncTypeGeneratorType calleeType = getCalleeType();
  // The signature is written with the op's own types and the conventions of
  // the callee, so an op whose operands do not fit the callee (one that does
  // not verify) keeps the callee's whole type instead.
  if (calleeType &&
      getNumOperands() == calleeType.getBody().getArguments().size()) {
    printSignatureValues(
        printer,
        FunctionType::get(getContext(), getOperandTypes(), getResultTypes()),
        calleeType);
  } else {
    printer.printType(TypedAttr(callee).getType());
  }
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {getCalleeAttrName().getValue(), getTailKindAttrName().getValue()});
}

LogicalResult CallOp::verify() {
  return verifyAgainstCallee(*this, getArguments(),
                             TypedAttr(getCallee()).getType());
}

FuncTypeGeneratorType CallOp::getCalleeType() {
  return dyn_cast<FuncTypeGeneratorType>(TypedAttr(getCallee()).getType());
}

void CallOp::setCalleeAttr(TypedAttr callee) {
  auto symbol = dyn_cast_if_present<SymbolConstantAttr>(callee);
  if (!symbol)
    llvm::report_fatal_error("the callee of 'brox.call' must be a symbol "
                             "constant");
  setCalleeAttr(symbol);
}

std::pair<Operation *, std::function<void(Operation *)>>
Q::BROX::createInlinedScope(RewriterBase &rewriter, Location loc,
                            TypeRange resultTypes) {
  StringAttr label = rewriter.getStringAttr("inlined_cf_scope");
  auto scope =
      HLCF::LoopOp::create(rewriter, loc, resultTypes, ValueRange(), label);
  // Every return of the inlined body leaves the scope with its values.
  auto replaceReturn = [&rewriter, label](Operation *terminator) {
    OpBuilder::InsertionGuard guard(rewriter);
    rewriter.setInsertionPoint(terminator);
    auto exit = HLCF::BreakOp::create(rewriter, terminator->getLoc(),
                                      terminator->getOperands(), label);
    rewriter.replaceOp(terminator, exit);
  };
  return {scope.getOperation(), replaceReturn};
}

InlinePreparation CallOp::prepInline(RewriterBase &rewriter) {
  return createInlinedScope(rewriter, getLoc(), getResultTypes());
}

void CallOp::concretizeCallee(IRRewriter &rewriter, SymbolConstantAttr callee) {
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(callee); });
}

//===----------------------------------------------------------------------===//
// brox.call_param
//===----------------------------------------------------------------------===//

void CallParamOp::build(OpBuilder &builder, OperationState &state,
                        TypeRange resultTypes, TypedAttr callee,
                        ValueRange arguments, TailKindAttr tailKind) {
  buildCallState<Properties>(state, resultTypes, callee, arguments, tailKind);
}

void CallParamOp::build(OpBuilder &builder, OperationState &state,
                        TypeRange resultTypes, TypedAttr callee,
                        ValueRange arguments, TailKind tailKind) {
  build(builder, state, resultTypes, callee, arguments,
        TailKindAttr::get(builder.getContext(), tailKind));
}

ParseResult CallParamOp::parse(OpAsmParser &parser, OperationState &result) {
  TailKind tailKind;
  if (parseOptionalTailKind(parser, tailKind))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.tailKind = TailKindAttr::get(parser.getContext(), tailKind);

  llvm::SMLoc calleeLoc = parser.getCurrentLocation();
  TypedAttr callee;
  if (parseParametricCallee(parser, callee))
    return failure();
  props.callee = callee;

  SmallVector<OpAsmParser::UnresolvedOperand> arguments;
  if (parser.parseLParen())
    return failure();
  llvm::SMLoc argumentsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(arguments) || parser.parseRParen() ||
      parseAttrDictOf<CallParamOp>(parser, result, {"callee", "tailKind"}))
    return failure();

  // A parameter-typed callee has no signature to take the types from.
  FuncType body = getCalleeBody(callee.getType());
  if (!body)
    return parser.emitError(calleeLoc, "expected type of callee to be "
                                       "FuncTypeGeneratorType");
  result.addTypes(body.getResults());
  return parser.resolveOperands(arguments, body.getArguments(), argumentsLoc,
                                result.operands);
}

void CallParamOp::print(OpAsmPrinter &printer) {
  if (printedIncomplete(printer, *this, {getProperties().callee}))
    return;
  printOptionalTailKind(printer, getTailKind());
  printParametricCallee(printer, getCallee());
  printer << '(' << getArguments() << ')';
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {getCalleeAttrName().getValue(), getTailKindAttrName().getValue()});
}

LogicalResult CallParamOp::verify() {
  return verifyAgainstCallee(*this, getArguments(), getCallee().getType());
}

InlinePreparation CallParamOp::prepInline(RewriterBase &) {
  // Only a call whose callee is known is inlined.
  return std::nullopt;
}

void CallParamOp::concretizeCallee(IRRewriter &rewriter,
                                   SymbolConstantAttr callee) {
  OpBuilder::InsertionGuard guard(rewriter);
  rewriter.setInsertionPoint(*this);
  auto call = CallOp::create(rewriter, getLoc(), getResultTypes(), callee,
                             getArguments(), getTailKindAttr());
  rewriter.replaceOp(*this, call);
}

ErrorTreeOrSuccess CallParamOp::interpret(ArrayRef<Attribute>,
                                          InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

//===----------------------------------------------------------------------===//
// brox.codegen.reachable
//===----------------------------------------------------------------------===//

ParseResult CodeGenReachableOp::parse(OpAsmParser &parser,
                                      OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  // The condition's type is written only when it is not `i1`.
  Type condType;
  if (parser.parseLess() ||
      parseColonTypeOrDefault(parser, condType,
                              parser.getBuilder().getI1Type()) ||
      parseParamValue(parser, props.cond, condType) || parser.parseGreater() ||
      parser.parseComma() || parseStringParam(parser, props.message))
    return failure();
  return parseAttrDictOf<CodeGenReachableOp>(parser, result,
                                             {"cond", "message"});
}

void CodeGenReachableOp::print(OpAsmPrinter &printer) {
  if (printedIncomplete(printer, *this, {getCond(), getMessage()}))
    return;
  printer << " <";
  if (!getCond().getType().isSignlessInteger(1)) {
    printer << ':';
    printBROXType(printer, getCond().getType());
    printer << ' ';
  }
  printParamValue(printer, getCond());
  printer << ">, ";
  printStringParam(printer, *this, getMessage());
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {getCondAttrName().getValue(), getMessageAttrName().getValue()});
}

//===----------------------------------------------------------------------===//
// brox.compile_offload
//===----------------------------------------------------------------------===//

ParseResult CompileOffloadOp::parse(OpAsmParser &parser,
                                    OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  Type resultType;
  if (parser.parseLess() ||
      parseParamValue(parser, props.target_type,
                      TargetType::get(parser.getContext())) ||
      parser.parseComma() ||
      parseIndexParamValue(parser, props.emission_kind) ||
      parser.parseComma() || parseStringParam(parser, props.emission_option) ||
      parser.parseComma() ||
      parseStringParam(parser, props.emission_link_option) ||
      parser.parseComma() || parseTypeParamValue(parser, props.func) ||
      parseAttrDictOf<CompileOffloadOp>(parser, result,
                                        {"target_type", "emission_kind",
                                         "emission_option",
                                         "emission_link_option", "func"}) ||
      parser.parseGreater() || parser.parseColonType(resultType))
    return failure();
  result.addTypes(resultType);
  return success();
}

void CompileOffloadOp::print(OpAsmPrinter &printer) {
  if (printedIncomplete(printer, *this,
                        {getTargetType(), getEmissionKind(),
                         getEmissionOption(), getEmissionLinkOption(),
                         getFunc()}))
    return;
  printer << '<';
  printParamValue(printer, getTargetType());
  printer << ", ";
  printIndexParamValue(printer, getEmissionKind());
  printer << ", ";
  printParamValue(printer, getEmissionOption());
  printer << ", ";
  printParamValue(printer, getEmissionLinkOption());
  printer << ", ";
  printTypeParamValue(printer, getFunc());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getTargetTypeAttrName().getValue(),
                                 getEmissionKindAttrName().getValue(),
                                 getEmissionOptionAttrName().getValue(),
                                 getEmissionLinkOptionAttrName().getValue(),
                                 getFuncAttrName().getValue()});
  printer << "> : ";
  printer.printType(getResult().getType());
}

LogicalResult CompileOffloadOp::verify() {
  // A parametric kind is decided by elaboration; a known one must name an
  // emission kind.
  auto kind = dyn_cast<IntegerAttr>(getEmissionKind());
  if (!kind)
    return success();
  const APInt &value = kind.getValue();
  if (value.getActiveBits() <= 3 && value.getZExtValue() <= 5)
    return success();
  return emitOpError("emission kind ")
         << llvm::toString(value, 10, /*Signed=*/true)
         << " is not one of the kinds 0 to 5; use 0 (asm), 1 (llvm), "
            "2 (llvm-opt), 3 (object), 4 (llvm-bitcode) or 5 "
            "(llvm-opt-bitcode)";
}

//===----------------------------------------------------------------------===//
// brox.cost_of
//===----------------------------------------------------------------------===//

ParseResult CostOfOp::parse(OpAsmParser &parser, OperationState &result) {
  if (parseParametricCallee(parser,
                            result.getOrAddProperties<Properties>().callee) ||
      parseAttrDictOf<CostOfOp>(parser, result, {"callee"}))
    return failure();
  result.addTypes(SmallVector<Type, 8>(8, parser.getBuilder().getIndexType()));
  return success();
}

void CostOfOp::print(OpAsmPrinter &printer) {
  if (printedIncomplete(printer, *this, {getProperties().callee}))
    return;
  printParametricCallee(printer, getCallee());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getCalleeAttrName().getValue()});
}

void CostOfOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  static constexpr StringLiteral names[] = {
      "loads",     "stores",          "additions",    "comparisons",
      "divisions", "multiplications", "multiplyAdds", "other"};
  for (auto [result, name] : llvm::zip(getResults(), names))
    setNameFn(result, name);
}

void CostOfOp::concretizeCallee(IRRewriter &rewriter,
                                SymbolConstantAttr callee) {
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(callee); });
}
