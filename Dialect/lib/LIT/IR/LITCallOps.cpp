//===- LITCallOps.cpp - The call operations of lit ------------------------===//
//
// The builders, the text with its implicit-origin list and derived call
// types, and the check of a call against its callee's signature.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"
#include "LITOpsSyntax.h"

#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParseSupport.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/CO/IR/COTypes.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::FnEffects;
using Q::BROX::FuncType;
using Q::BROX::FuncTypeGeneratorType;
using Q::BROX::ParameterExprArrayAttr;
using Q::BROX::SymbolConstantAttr;
using Q::BROX::TailKind;
using Q::BROX::TailKindAttr;

//===----------------------------------------------------------------------===//
// Call verification
//===----------------------------------------------------------------------===//

/// Compares one group of a call, "argument" or "result", with the callee's.
static LogicalResult checkGroup(Operation *op, StringRef group,
                                TypeRange actual, TypeRange expected) {
  if (actual.size() != expected.size())
    return op->emitOpError("callee expected ")
           << expected.size() << ' ' << group << "s but got " << actual.size();
  for (auto [i, pair] : llvm::enumerate(llvm::zip(actual, expected)))
    if (std::get<0>(pair) != std::get<1>(pair))
      return op->emitOpError("callee expected call ")
             << group << " #" << i << " to be " << std::get<1>(pair)
             << " but got " << std::get<0>(pair);
  return success();
}

/// The inputs of `values` that a call passes: all but the hidden return
/// slots of an asynchronous signature; none when there are fewer inputs than
/// slots, which leaves the argument check to report the mismatch.
static TypeRange passedInputs(FunctionType values, FuncType signature) {
  ArrayRef<Type> inputs = values.getInputs();
  unsigned slots = signature.getNumAsyncReturnSlots();
  return inputs.size() < slots ? TypeRange(inputs.take_front(0))
                               : TypeRange(inputs.drop_back(slots));
}

/// The call check: implicit-origin count, their substitution, then the
/// arguments and, when given, the results.
static LogicalResult verifyCallOp(Operation *op, FuncType signature,
                                  ArrayRef<TypedAttr> origins,
                                  ValueRange arguments,
                                  std::optional<TypeRange> results) {
  uint64_t declared = signature.getNumImplicitOriginDecls();
  if (origins.size() != declared)
    return op->emitOpError("operation has ")
           << origins.size()
           << " bindings for implicit origin parameters, but callee expected "
           << declared;
  FunctionType values = signature.substituteImplicitOriginsIntoValues(
      origins, [&] { return op->emitOpError(); });
  if (!values)
    return failure();
  unsigned slots = signature.getNumAsyncReturnSlots();
  if (values.getNumInputs() < slots)
    return op->emitOpError("callee has ")
           << values.getNumInputs() << " inputs, fewer than its " << slots
           << " asynchronous return slots";
  if (failed(checkGroup(op, "argument", arguments.getTypes(),
                        passedInputs(values, signature))))
    return failure();
  if (results &&
      failed(checkGroup(op, "result", *results, values.getResults())))
    return failure();
  return success();
}

LogicalResult CallOp::verify() {
  auto generator = dyn_cast<FnTypeGeneratorType>(getCallee().getType());
  if (!generator)
    return emitOpError("callee type must be a FnTypeGeneratorType");
  return verifyCallOp(*this, generator.getBody(), getImplicitOrigins(),
                      getOperands(), TypeRange(getResultTypes()));
}

LogicalResult CallIndirectOp::verify() {
  return verifyCallOp(*this, getCalleeType().getBody(), getImplicitOrigins(),
                      getArguments(), TypeRange(getResultTypes()));
}

LogicalResult AsyncCallOp::verify() {
  FuncType signature =
      cast<FuncTypeGeneratorType>(getCallee().getType()).getBody();
  if (!(static_cast<unsigned>(signature.getFnEffects()) &
        static_cast<unsigned>(FnEffects::async)))
    return emitOpError("callable must be 'async'");
  return verifyCallOp(*this, signature, getImplicitOrigins(), getOperands(),
                      std::nullopt);
}

//===----------------------------------------------------------------------===//
// Builders and accessors
//===----------------------------------------------------------------------===//

void CallOp::build(OpBuilder &builder, OperationState &state,
                   TypeRange resultTypes, TypedAttr callee,
                   ArrayRef<TypedAttr> implicitOrigins, ValueRange arguments,
                   TailKind tailKind) {
  MLIRContext *context = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();
  props.callee = callee;
  props.implicitOrigins = ParameterExprArrayAttr::get(context, implicitOrigins);
  props.tailKind = TailKindAttr::get(context, tailKind);
  state.addOperands(arguments);
  state.addTypes(resultTypes);
}

SymbolRefAttr CallOp::getDirectCallee() {
  auto symbol = dyn_cast_if_present<SymbolConstantAttr>(getCalleeAttr());
  return symbol ? symbol.getSymbol() : SymbolRefAttr();
}

void CallOp::setImplicitOrigins(ArrayRef<TypedAttr> values) {
  setImplicitOriginsAttr(ParameterExprArrayAttr::get(getContext(), values));
}

OperandRange Q::BROX::LIT::getCalleeArguments(Operation *op) {
  if (auto call = dyn_cast<CallOp>(op))
    return call.getOperands();
  if (auto call = dyn_cast<CallIndirectOp>(op))
    return call.getArguments();
  llvm::report_fatal_error("getCalleeArguments takes a lit.call or a "
                           "lit.call_indirect");
}

void CallIndirectOp::build(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, Value callee,
                           ArrayRef<TypedAttr> implicitOrigins,
                           ValueRange arguments, TailKind tailKind) {
  MLIRContext *context = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();
  props.implicitOrigins = ParameterExprArrayAttr::get(context, implicitOrigins);
  props.tailKind = TailKindAttr::get(context, tailKind);
  state.addOperands(callee);
  state.addOperands(arguments);
  state.addTypes(resultTypes);
}

// The attributes a caller would set have nowhere to live: dropping them
// would change what the call means.
void CallIndirectOp::setArgAttrsAttr(ArrayAttr attrs) {
  if (attrs && !attrs.empty())
    llvm::report_fatal_error("lit.call_indirect carries no argument "
                             "attributes");
}

void CallIndirectOp::setResAttrsAttr(ArrayAttr attrs) {
  if (attrs && !attrs.empty())
    llvm::report_fatal_error("lit.call_indirect carries no result attributes");
}

void AsyncCallOp::build(OpBuilder &builder, OperationState &state,
                        TypedAttr callee, ArrayRef<TypedAttr> implicitOrigins,
                        ValueRange arguments) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.callee = callee;
  props.implicitOrigins =
      ParameterExprArrayAttr::get(builder.getContext(), implicitOrigins);
  state.addOperands(arguments);
  state.addTypes(Q::BROX::CO::CoroutineType::get(builder.getContext()));
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

/// `[` origins `]`, nothing for none.
static void printOriginParams(OpAsmPrinter &printer,
                              ArrayRef<TypedAttr> origins) {
  if (origins.empty())
    return;
  printer << '[';
  llvm::interleaveComma(origins, printer, [&](TypedAttr origin) {
    printOriginParamValue(printer, origin);
  });
  printer << ']';
}

static ParseResult parseOriginParams(OpAsmParser &parser,
                                     ParameterExprArrayAttr &origins) {
  SmallVector<TypedAttr> values;
  if (succeeded(parser.parseOptionalLSquare()) &&
      (failed(parser.parseOptionalRSquare()) &&
       (parser.parseCommaSeparatedList([&] {
         return parseOriginParamValue(parser, values.emplace_back());
       }) ||
        parser.parseRSquare())))
    return failure();
  origins = ParameterExprArrayAttr::get(parser.getContext(), values);
  return success();
}

/// The operand and result types of a call of a callee of type `calleeType`
/// with `origins`, reported at `loc`.
static ParseResult parseCallOpTypes(OpAsmParser &parser, SMLoc loc,
                                    Type calleeType,
                                    ArrayRef<TypedAttr> origins,
                                    SmallVectorImpl<Type> &argumentTypes,
                                    SmallVectorImpl<Type> &resultTypes) {
  auto generator = dyn_cast<FnTypeGeneratorType>(calleeType);
  if (!generator)
    return parser.emitError(loc, "expected a FnTypeGeneratorType");
  FuncType signature = generator.getBody();
  FunctionType values = signature.getValues();
  if (!origins.empty()) {
    uint64_t declared = signature.getNumImplicitOriginDecls();
    if (origins.size() != declared)
      return parser.emitError(loc)
             << origins.size() << " origins specified, but signature expected "
             << declared;
    values = signature.substituteImplicitOriginsIntoValues(
        origins, [&] { return parser.emitError(loc); });
    if (!values)
      return failure();
  }
  unsigned slots = signature.getNumAsyncReturnSlots();
  if (values.getNumInputs() < slots)
    return parser.emitError(loc, "callee has ")
           << values.getNumInputs() << " inputs, fewer than its " << slots
           << " asynchronous return slots";
  llvm::append_range(argumentTypes, values.getInputs().drop_back(slots));
  llvm::append_range(resultTypes, values.getResults());
  return success();
}

static ParseResult parseOptionalTailKind(OpAsmParser &parser, TailKind &kind) {
  SMLoc loc = parser.getCurrentLocation();
  kind = TailKind::none;
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  std::optional<TailKind> parsed = Q::BROX::symbolizeTailKind(keyword);
  if (!parsed)
    return parser.emitError(loc, "failed to symbolize enum");
  kind = *parsed;
  return success();
}

static void printOptionalTailKind(OpAsmPrinter &printer, TailKind kind) {
  if (kind != TailKind::none)
    printer << ' ' << Q::BROX::stringifyTailKind(kind);
}

/// `(` arguments `)` resolved against `types`.
static ParseResult parseArguments(OpAsmParser &parser, SMLoc loc,
                                  ArrayRef<OpAsmParser::UnresolvedOperand> args,
                                  ArrayRef<Type> types,
                                  OperationState &result) {
  return parser.resolveOperands(args, types, loc, result.operands);
}

/// Whether the properties the custom forms are built from are present.
template <typename OpT> static bool hasCalleeProperties(OpT op) {
  return op.getProperties().callee && op.getProperties().implicitOrigins;
}

void CallOp::print(OpAsmPrinter &printer) {
  if (!hasCalleeProperties(*this) ||
      !isa<FnTypeGeneratorType>(getCallee().getType()))
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printOptionalTailKind(printer, getTailKind());
  auto symbol = dyn_cast<SymbolConstantAttr>(getCallee());
  if (symbol) {
    printer << ' ';
    printer.printAttributeWithoutType(symbol.getSymbol());
    printOriginParams(printer, getImplicitOrigins());
    Q::BROX::printParameterValues(printer, symbol.getParamValues());
  } else {
    Q::BROX::printParametricCallee(printer, getCallee());
    printOriginParams(printer, getImplicitOrigins());
  }
  printer << '(' << getOperands() << ')';
  // The callee's whole generator, which reads back as the same type; the
  // signature over the call's own types would lose its origin metadata.
  if (symbol) {
    printer << " : ";
    Q::BROX::printGenerator(
        printer, cast<Q::BROX::GeneratorType>(getCallee().getType()));
  }
  printer.printOptionalAttrDict(
      (*this)->getAttrs(), {getCalleeAttrName(), getImplicitOriginsAttrName(),
                            getTailKindAttrName()});
}

ParseResult CallOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  SMLoc loc = parser.getNameLoc();
  TailKind tailKind;
  if (parseOptionalTailKind(parser, tailKind))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.tailKind = TailKindAttr::get(context, tailKind);

  SymbolRefAttr symbol;
  TypedAttr callee;
  ParameterExprArrayAttr origins;
  SmallVector<TypedAttr> paramValues;
  OptionalParseResult direct = parser.parseOptionalAttribute(symbol);
  if (direct.has_value()) {
    if (failed(*direct) || parseOriginParams(parser, origins) ||
        Q::BROX::parseParameterValues(parser, paramValues))
      return failure();
  } else if (Q::BROX::parseParametricCallee(parser, callee) ||
             parseOriginParams(parser, origins)) {
    return failure();
  }
  SMLoc argsLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand> args;
  if (parser.parseOperandList(args, OpAsmParser::Delimiter::Paren))
    return failure();
  if (symbol) {
    SMLoc typeLoc;
    Q::BROX::GeneratorType generator;
    if (parser.parseColon() || (typeLoc = parser.getCurrentLocation(),
                                Q::BROX::parseGenerator(parser, generator)))
      return failure();
    auto calleeType = dyn_cast<FuncTypeGeneratorType>(generator);
    if (!calleeType)
      return parser.emitError(typeLoc, "expected a FnTypeGeneratorType");
    callee = SymbolConstantAttr::get(context, symbol, paramValues, calleeType);
  }
  props.callee = callee;
  props.implicitOrigins = origins;
  SmallVector<Type> argumentTypes;
  if (parseCallOpTypes(parser, loc, callee.getType(), origins.getValue(),
                       argumentTypes, result.types) ||
      parseCheckedAttrDict<CallOp>(parser, result))
    return failure();
  return parseArguments(parser, argsLoc, args, argumentTypes, result);
}

void CallIndirectOp::print(OpAsmPrinter &printer) {
  if (!getProperties().implicitOrigins)
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printOptionalTailKind(printer, getTailKind());
  printer << ' ' << getCallee();
  printOriginParams(printer, getImplicitOrigins());
  printer << '(' << getArguments() << ") : ";
  Q::BROX::printGenerator(printer, getCalleeType());
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {getImplicitOriginsAttrName(), getTailKindAttrName()});
}

ParseResult CallIndirectOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  SMLoc loc = parser.getNameLoc();
  TailKind tailKind;
  if (parseOptionalTailKind(parser, tailKind))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.tailKind = TailKindAttr::get(context, tailKind);
  OpAsmParser::UnresolvedOperand callee;
  ParameterExprArrayAttr origins;
  SmallVector<OpAsmParser::UnresolvedOperand> args;
  if (parser.parseOperand(callee) || parseOriginParams(parser, origins))
    return failure();
  SMLoc argsLoc = parser.getCurrentLocation();
  Q::BROX::GeneratorType generator;
  if (parser.parseOperandList(args, OpAsmParser::Delimiter::Paren) ||
      parser.parseColon() || Q::BROX::parseGenerator(parser, generator) ||
      parseCheckedAttrDict<CallIndirectOp>(parser, result))
    return failure();
  props.implicitOrigins = origins;
  SmallVector<Type> argumentTypes;
  if (parseCallOpTypes(parser, loc, generator, origins.getValue(),
                       argumentTypes, result.types) ||
      parser.resolveOperand(callee, generator, result.operands))
    return failure();
  return parseArguments(parser, argsLoc, args, argumentTypes, result);
}

void AsyncCallOp::print(OpAsmPrinter &printer) {
  if (!hasCalleeProperties(*this))
    return printer.printGenericOp(*this, /*printOpName=*/false);
  Q::BROX::printParametricCallee(printer, getCallee());
  printOriginParams(printer, getImplicitOrigins());
  printer << '(' << getOperands() << ')';
  printer.printOptionalAttrDict(
      (*this)->getAttrs(), {getCalleeAttrName(), getImplicitOriginsAttrName()});
}

ParseResult AsyncCallOp::parse(OpAsmParser &parser, OperationState &result) {
  SMLoc loc = parser.getNameLoc();
  TypedAttr callee;
  ParameterExprArrayAttr origins;
  SmallVector<OpAsmParser::UnresolvedOperand> args;
  if (Q::BROX::parseParametricCallee(parser, callee) ||
      parseOriginParams(parser, origins))
    return failure();
  SmallVector<Type> argumentTypes, resultTypes;
  if (parseCallOpTypes(parser, loc, callee.getType(), origins.getValue(),
                       argumentTypes, resultTypes))
    return failure();
  SMLoc argsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(args, OpAsmParser::Delimiter::Paren) ||
      parseCheckedAttrDict<AsyncCallOp>(parser, result))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.callee = callee;
  props.implicitOrigins = origins;
  result.addTypes(Q::BROX::CO::CoroutineType::get(parser.getContext()));
  return parseArguments(parser, argsLoc, args, argumentTypes, result);
}

//===----------------------------------------------------------------------===//
// lit.bind_params
//===----------------------------------------------------------------------===//

/// The type of `callee`'s value bound with `values` and `discharged`, after
/// checking that the binding fits; null after reporting through `emitError`.
static Type inferBoundType(Type calleeType, ArrayRef<TypedAttr> values,
                           DenseBoolArrayAttr discharged,
                           llvm::function_ref<InFlightDiagnostic()> emitError) {
  auto unknown = Q::BROX::UnknownAttr::get(calleeType);
  // The full check, inference included: the attribute's own verifier sees
  // only the shape, and inference that fails after it stops the process.
  if (failed(Q::BROX::verifyBindParamsBinding(emitError, unknown, values,
                                              discharged)))
    return {};
  return Q::BROX::BindParamsAttr::inferResultType(unknown, values, discharged,
                                                  nullptr);
}

void BindParamsOp::build(OpBuilder &builder, OperationState &state,
                         Value callee, ArrayRef<TypedAttr> paramValues,
                         DenseBoolArrayAttr discharged) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.paramValues =
      ParameterExprArrayAttr::get(builder.getContext(), paramValues);
  props.discharged = discharged;
  state.addOperands(callee);
  Type type = inferBoundType(callee.getType(), paramValues, discharged,
                             [&] { return mlir::emitError(state.location); });
  if (!type)
    llvm::report_fatal_error("lit.bind_params built with a binding that does "
                             "not fit its function value");
  state.addTypes(type);
}

LogicalResult
BindParamsOp::inferReturnTypes(MLIRContext *, std::optional<Location> location,
                               Adaptor adaptor,
                               SmallVectorImpl<Type> &inferredReturnTypes) {
  if (adaptor.getOperands().size() != 1)
    return emitOptionalError(location, "expected one generator operand");
  Type calleeType = adaptor.getOperands().front().getType();
  if (!isa<FnTypeGeneratorType>(calleeType))
    return emitOptionalError(location,
                             "generator operand must have FnTypeGeneratorType");
  ParameterExprArrayAttr values = adaptor.getProperties().paramValues;
  if (!values)
    return emitOptionalError(location, "requires attribute 'paramValues'");
  // Without a location the reasons go to an unknown one.
  std::optional<Location> where = location;
  Type type = inferBoundType(
      calleeType, values.getValue(), adaptor.getProperties().discharged, [&] {
        return where
                   ? mlir::emitError(*where)
                   : mlir::emitError(UnknownLoc::get(calleeType.getContext()));
      });
  if (!type)
    return failure();
  inferredReturnTypes.push_back(type);
  return success();
}

LogicalResult BindParamsOp::verify() {
  Type inferred =
      inferBoundType(getCallee().getType(), getParamValues(),
                     getDischargedAttr(), [&] { return emitOpError(); });
  if (!inferred)
    return failure();
  if (inferred != getResult().getType())
    return emitOpError("result type ")
           << getResult().getType() << " does not match inferred type "
           << inferred;
  return success();
}

void BindParamsOp::print(OpAsmPrinter &printer) {
  if (!getProperties().paramValues)
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printer << ' ' << getCallee() << " : ";
  auto generator = cast<Q::BROX::GeneratorType>(getCallee().getType());
  Q::BROX::printGenerator(printer, generator);
  Q::BROX::printBindParamsEntries(printer, generator, getParamValues(), {});
  // A present mask prints even when it is empty, so that it reads back.
  if (DenseBoolArrayAttr mask = getDischargedAttr()) {
    std::string bits;
    for (bool bit : mask.asArrayRef())
      bits.push_back(bit ? '1' : '0');
    printer << " | ";
    printer.printString(bits);
  }
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {"generator", getParamValuesAttrName(), getDischargedAttrName()});
  printer << " to ";
  Q::BROX::printGenerator(printer,
                          cast<Q::BROX::GeneratorType>(getResult().getType()));
}

ParseResult BindParamsOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand callee;
  Q::BROX::GeneratorType calleeType, resultType;
  SMLoc typeLoc;
  if (parser.parseOperand(callee) || parser.parseColon() ||
      (typeLoc = parser.getCurrentLocation(),
       Q::BROX::parseGenerator(parser, calleeType)))
    return failure();
  if (!isa<FnTypeGeneratorType>(calleeType))
    return parser.emitError(typeLoc, "expected a FnTypeGeneratorType");
  SmallVector<TypedAttr> values;
  DenseBoolArrayAttr mask;
  if (Q::BROX::parseBindParamsEntries(parser, calleeType, values, mask) ||
      parseCheckedAttrDict<BindParamsOp>(parser, result) ||
      parser.parseKeyword("to") ||
      (typeLoc = parser.getCurrentLocation(),
       Q::BROX::parseGenerator(parser, resultType)))
    return failure();
  if (!isa<FnTypeGeneratorType>(resultType))
    return parser.emitError(typeLoc, "expected a FnTypeGeneratorType");
  Properties &props = result.getOrAddProperties<Properties>();
  props.paramValues = ParameterExprArrayAttr::get(parser.getContext(), values);
  props.discharged = mask;
  result.addTypes(resultType);
  return parser.resolveOperand(callee, calleeType, result.operands);
}
