//===- HLCFOps.cpp - Branches and open loops ------------------------------===//
//
// `hlcf.if`, `hlcf.yield`, `hlcf.loop`, `hlcf.break` and `hlcf.continue`:
// their text, builders, checks, control-flow descriptions and interpreter
// hooks, and the loop header syntax shared with the other loops.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFScalars.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"

#include <cassert>

using namespace mlir;
using namespace Q::HLCF;

#define GET_OP_CLASSES
#include "Dialect/HLCF/IR/HLCFOps.cpp.inc"

#include "Dialect/HLCF/IR/HLCFInterfaces.cpp.inc"

//===----------------------------------------------------------------------===//
// Shared helpers
//===----------------------------------------------------------------------===//

bool Q::HLCF::isScalarBoolType(Type type) {
  const ScalarDialectInterface *scalars = getScalarDialect(type);
  return scalars && scalars->isScalarBoolType(type);
}

std::optional<bool> Q::HLCF::getConstantCondition(Attribute value) {
  // Only a scalar bool has a truth value; any other constant is as good as
  // unknown here.
  const ScalarDialectInterface *scalars = getScalarDialect(value);
  if (!scalars)
    return std::nullopt;
  return scalars->getConstantCondition(value);
}

std::optional<bool>
Q::HLCF::getConstantCondition(Operation *op, ArrayRef<Attribute> operands) {
  if (operands.empty() || !operands[0])
    return std::nullopt;
  return static_cast<HLCFDialect *>(op->getDialect())
      ->getConstantCondition(operands[0]);
}

/// The scalar bool type of conditions. Their type is usually not written,
/// so the parser builds it, which needs the dialect that provides it.
static FailureOr<Type> getConditionType(OpAsmParser &parser, SMLoc loc) {
  const ScalarDialectInterface *scalars =
      findScalarDialect(parser.getContext());
  if (!scalars)
    return parser.emitError(loc,
                            "a condition has the type '!brox.scalar<bool>' "
                            "of the 'brox' dialect, which is not available; "
                            "register the 'brox' dialect in this context");
  return scalars->getScalarBoolType(parser.getContext());
}

/// Whether `type` is the scalar bool itself, which the text leaves out.
static bool isPlainScalarBool(Type type) {
  const ScalarDialectInterface *scalars = getScalarDialect(type);
  return scalars && type == scalars->getScalarBoolType(type.getContext());
}

ParseResult
Q::HLCF::detail::parseCondition(OpAsmParser &parser,
                                OpAsmParser::UnresolvedOperand &cond,
                                SmallVectorImpl<Value> &operands) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOperand(cond))
    return failure();
  // A type is written only when it is not the plain scalar bool (a type
  // that is one once sugar is stripped).
  if (failed(parser.parseOptionalColon()))
    return parseCondition(parser, cond, loc, operands);
  Type type;
  if (parser.parseType(type))
    return failure();
  return parser.resolveOperand(cond, type, operands);
}

ParseResult
Q::HLCF::detail::parseCondition(OpAsmParser &parser,
                                OpAsmParser::UnresolvedOperand &cond, SMLoc loc,
                                SmallVectorImpl<Value> &operands) {
  FailureOr<Type> scalarBool = getConditionType(parser, loc);
  if (failed(scalarBool))
    return failure();
  return parser.resolveOperand(cond, *scalarBool, operands);
}

void Q::HLCF::detail::printCondition(OpAsmPrinter &printer, Value cond) {
  printer.printOperand(cond);
  Type type = cond.getType();
  if (!isPlainScalarBool(type))
    printer << " : " << type;
}

void Q::HLCF::detail::printResultsAndBranches(OpAsmPrinter &printer,
                                              TypeRange resultTypes,
                                              Region &thenRegion,
                                              Region &elseRegion) {
  if (!resultTypes.empty()) {
    printer << " -> ";
    llvm::interleaveComma(resultTypes, printer);
  }
  printer << " ";
  printer.printRegion(thenRegion, /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
  printer << " else ";
  printer.printRegion(elseRegion, /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
}

LogicalResult Q::HLCF::detail::verifyYieldParent(Operation *op) {
  Operation *parent = op->getParentOp();
  if (parent && (llvm::isa<IfOp>(parent) ||
                 parent->getName().getStringRef() == "hlcf.switch" ||
                 parent->getName().getStringRef() == "hlcf.elif"))
    return success();
  return op->emitOpError()
         << "expects parent op to be one of 'hlcf.if, hlcf.switch, hlcf.elif'";
}

LogicalResult Q::HLCF::verifyUnrollLevel(Operation *op, Attribute level) {
  if (auto unroll = llvm::dyn_cast_if_present<UnrollLevelAttr>(level)) {
    if (unroll.getValue() >= UnrollLevelAttr::kFull)
      return success();
    return op->emitOpError() << "unroll level " << unroll.getValue()
                             << " has no meaning; use 'none', 'full' or a "
                                "positive factor";
  }
  auto integer = llvm::dyn_cast_if_present<IntegerAttr>(level);
  if (!integer || !llvm::isa<IntegerType, IndexType>(integer.getType()))
    return success();
  // Read at any width: a level is -1 or from 0 to 2^32 - 1, and only its low
  // 32 bits count.
  APInt value = integer.getValue();
  // An `i0` holds 0.
  if (value.getBitWidth() == 0)
    return success();
  bool isUnsigned = integer.getType().isUnsignedInteger();
  APSInt wide(isUnsigned ? value.zext(value.getBitWidth() + 1) : value,
              /*isUnsigned=*/false);
  if (APSInt::isSameValue(wide, APSInt::get(-1)) ||
      (!wide.isNegative() && wide.getActiveBits() <= 32))
    return success();
  return op->emitOpError()
         << "unroll level " << llvm::toString(wide, 10, /*Signed=*/true)
         << " is out of range; use -1 for full unrolling or a factor from 0 "
            "to 4294967295";
}

UnrollLevel Q::HLCF::getUnrollLevelValue(Attribute level) {
  if (auto unroll = llvm::dyn_cast_if_present<UnrollLevelAttr>(level))
    return unroll.getValue();
  auto integer = llvm::dyn_cast_if_present<IntegerAttr>(level);
  if (!integer || !llvm::isa<IntegerType, IndexType>(integer.getType()))
    return 0;
  // The low 32 bits; no width is too wide to read.
  const APInt &value = integer.getValue();
  if (value.getBitWidth() == 0)
    return 0;
  APInt low = integer.getType().isUnsignedInteger() ? value.zextOrTrunc(32)
                                                    : value.sextOrTrunc(32);
  return static_cast<UnrollLevel>(low.getSExtValue());
}

/// An interpreter hook's failure: the operation's location and a message.
static Q::ErrorTree hookError(Operation *op, const llvm::Twine &message) {
  return Q::ErrorTree(op->getLoc(), Q::Error(message));
}

//===----------------------------------------------------------------------===//
// Loop header
//===----------------------------------------------------------------------===//

ParseResult Q::HLCF::parseLoop(
    OpAsmParser &parser,
    SmallVectorImpl<OpAsmParser::UnresolvedOperand> &initOperands,
    SmallVectorImpl<Type> &initTypes, SmallVectorImpl<Type> &resultTypes,
    Region &body) {
  SmallVector<OpAsmParser::Argument, 4> arguments;
  if (succeeded(parser.parseOptionalLParen())) {
    if (failed(parser.parseOptionalRParen())) {
      do {
        OpAsmParser::Argument argument;
        OpAsmParser::UnresolvedOperand operand;
        Type type;
        if (parser.parseArgument(argument, /*allowType=*/false,
                                 /*allowAttrs=*/false) ||
            parser.parseEqual() ||
            parser.parseOperand(operand, /*allowResultNumber=*/true) ||
            parser.parseColonType(type))
          return failure();
        argument.type = type;
        arguments.push_back(argument);
        initOperands.push_back(operand);
        initTypes.push_back(type);
      } while (succeeded(parser.parseOptionalComma()));
      if (parser.parseRParen())
        return failure();
    }
    if (parser.parseOptionalArrowTypeList(resultTypes))
      return failure();
  }
  return parser.parseRegion(body, arguments, /*enableNameShadowing=*/false);
}

void Q::HLCF::printLoop(OpAsmPrinter &printer, Operation *,
                        ValueRange initValues, TypeRange initTypes,
                        TypeRange resultTypes, Region &body) {
  if (!initTypes.empty() || !resultTypes.empty()) {
    // Unverified IR may lack the arguments the header names; such a header
    // cannot read back, but printing it must not fail.
    unsigned numArgs = body.empty() ? 0 : body.front().getNumArguments();
    printer << " (";
    for (auto [index, value] : llvm::enumerate(initValues)) {
      if (index)
        printer << ", ";
      if (index < numArgs)
        printer.printOperand(body.front().getArgument(index));
      else
        printer << "%<missing block argument>";
      printer << " = ";
      printer.printOperand(value);
      printer << " : ";
      if (index < initTypes.size())
        printer.printType(initTypes[index]);
    }
    printer << ")";
    if (!resultTypes.empty()) {
      printer << " -> ";
      if (resultTypes.size() == 1 && !llvm::isa<FunctionType>(resultTypes[0])) {
        printer.printType(resultTypes[0]);
      } else {
        printer << "(";
        llvm::interleaveComma(resultTypes, printer,
                              [&](Type type) { printer.printType(type); });
        printer << ")";
      }
    }
  }
  printer << " ";
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
}

//===----------------------------------------------------------------------===//
// hlcf.if
//===----------------------------------------------------------------------===//

void IfOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes,
                 Value cond) {
  state.addOperands(cond);
  state.addRegion();
  state.addRegion();
  state.addTypes(resultTypes);
}

Block *IfOp::getThenBlock() { return &getThenRegion().front(); }
Block *IfOp::getElseBlock() { return &getElseRegion().front(); }
Operation *IfOp::getThenTerminator() { return &getThenBlock()->back(); }
Operation *IfOp::getElseTerminator() { return &getElseBlock()->back(); }

OpBuilder IfOp::getThenBodyBuilder() {
  assert(!getThenRegion().empty() && "Need a then block");
  OpBuilder builder(getContext());
  builder.setInsertionPointToEnd(getThenBlock());
  return builder;
}

OpBuilder IfOp::getElseBodyBuilder() {
  assert(!getElseRegion().empty() && "Need an else block");
  OpBuilder builder(getContext());
  builder.setInsertionPointToEnd(getElseBlock());
  return builder;
}

void IfOp::getEntryTargets(ArrayRef<Attribute> operands,
                           SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == 1 && "one constant entry per operand");
  if (std::optional<bool> cond = getConstantCondition(operands[0])) {
    targets.push_back(ControlFlowTarget::region(*cond ? 0 : 1));
    return;
  }
  targets.push_back(ControlFlowTarget::region(0));
  targets.push_back(ControlFlowTarget::region(1));
}

ValueRange IfOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return getResults();
  assert(*target < 2 && "hlcf.if has two regions");
  Region &region = (*this)->getRegion(*target);
  if (region.empty())
    return {};
  return region.front().getArguments();
}

Q::ErrorTreeOrSuccess IfOp::interpret(ArrayRef<Attribute> operands,
                                      Q::InterpreterState &state) {
  std::optional<bool> cond = getConstantCondition(*this, operands);
  if (!cond)
    return hookError(*this, "non-constant condition");
  state.transferControlFlowTo(*cond ? getThenRegion() : getElseRegion(), {});
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
IfOp::parametric_interpret(ArrayRef<Attribute> operands,
                           Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult IfOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand cond;
  if (detail::parseCondition(parser, cond, result.operands))
    return failure();
  if (succeeded(parser.parseOptionalArrow()) &&
      parser.parseCommaSeparatedList([&]() -> ParseResult {
        return parser.parseType(result.types.emplace_back());
      }))
    return failure();
  Region *thenRegion = result.addRegion();
  Region *elseRegion = result.addRegion();
  if (parser.parseRegion(*thenRegion) || parser.parseKeyword("else") ||
      parser.parseRegion(*elseRegion) ||
      parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return success();
}

void IfOp::print(OpAsmPrinter &printer) {
  printer << " ";
  detail::printCondition(printer, getCond());
  detail::printResultsAndBranches(printer, getResultTypes(), getThenRegion(),
                                  getElseRegion());
  printer.printOptionalAttrDict((*this)->getAttrs());
}

//===----------------------------------------------------------------------===//
// hlcf.yield
//===----------------------------------------------------------------------===//

bool YieldOp::isParentNode(Operation *op) {
  if (!op)
    return false;
  StringRef name = op->getName().getStringRef();
  return llvm::isa<IfOp>(op) || name == "hlcf.switch" || name == "hlcf.elif";
}

void YieldOp::getBranchTargets(ArrayRef<Attribute> operands,
                               SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  targets.push_back(ControlFlowTarget::exit(getValues()));
}

Q::ErrorTreeOrSuccess YieldOp::interpret(ArrayRef<Attribute> operands,
                                         Q::InterpreterState &state) {
  Operation *parent = (*this)->getParentOp();
  if (!parent)
    return hookError(*this, "'hlcf.yield' has no enclosing operation");
  if (parent->getNumResults() != operands.size())
    return hookError(*this,
                     "'hlcf.yield' forwards " + llvm::Twine(operands.size()) +
                         " values but its parent has " +
                         llvm::Twine(parent->getNumResults()) + " results");
  state.transferControlFlowTo(parent, operands);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
YieldOp::parametric_interpret(ArrayRef<Attribute> operands,
                              Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult YieldOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SmallVector<Type, 4> types;
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands))
    return failure();
  if (!operands.empty() && parser.parseColonTypeList(types))
    return failure();
  return parser.resolveOperands(operands, types, loc, result.operands);
}

void YieldOp::print(OpAsmPrinter &printer) {
  printer.printOptionalAttrDict((*this)->getAttrs());
  if (getNumOperands()) {
    printer << " " << getValues() << " : " << getValues().getTypes();
  }
}

//===----------------------------------------------------------------------===//
// hlcf.loop
//===----------------------------------------------------------------------===//

UnrollLevel LoopOp::getUnrollLevelValue() {
  return Q::HLCF::getUnrollLevelValue(getUnrollLevelAttr());
}

LogicalResult LoopOp::verify() {
  return verifyUnrollLevel(*this, getUnrollLevelAttr());
}

void LoopOp::getEntryTargets(ArrayRef<Attribute> operands,
                             SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  targets.push_back(ControlFlowTarget::region(0, getInitValues()));
}

ValueRange LoopOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return getResults();
  assert(*target == 0 && "hlcf.loop has one region");
  if (getBody().empty())
    return {};
  return getBody().front().getArguments();
}

Q::ErrorTreeOrSuccess LoopOp::interpret(ArrayRef<Attribute> operands,
                                        Q::InterpreterState &state) {
  if (getBody().empty() ||
      getBody().front().getNumArguments() != operands.size())
    return hookError(*this, "'hlcf.loop' body does not take its " +
                                llvm::Twine(operands.size()) +
                                " initial values");
  state.transferControlFlowTo(getBody(), operands);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
LoopOp::parametric_interpret(ArrayRef<Attribute> operands,
                             Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

/// Reads an attribute dictionary and checks its inherent entries, reporting
/// like an operation error at the place the dictionary begins.
template <typename OpT>
static ParseResult parseCheckedAttrDict(OpAsmParser &parser,
                                        OperationState &result) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return OpT::verifyInherentAttrs(result.name, result.attributes, [&]() {
    return parser.emitError(loc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

ParseResult LoopOp::parse(OpAsmParser &parser, OperationState &result) {
  std::string label;
  if (succeeded(parser.parseOptionalString(&label)))
    result.getOrAddProperties<Properties>().label =
        StringAttr::get(parser.getContext(), label);
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand, 4> initOperands;
  SmallVector<Type, 4> initTypes;
  SmallVector<Type, 4> resultTypes;
  auto body = std::make_unique<Region>();
  if (parseLoop(parser, initOperands, initTypes, resultTypes, *body) ||
      parseCheckedAttrDict<LoopOp>(parser, result))
    return failure();
  result.addRegion(std::move(body));
  result.addTypes(resultTypes);
  return parser.resolveOperands(initOperands, initTypes, loc, result.operands);
}

void LoopOp::print(OpAsmPrinter &printer) {
  if (StringAttr label = getLabelAttr()) {
    printer << " ";
    printer.printAttributeWithoutType(label);
  }
  printLoop(printer, *this, getInitValues(), getInitValues().getTypes(),
            getResultTypes(), getBody());
  printer.printOptionalAttrDict((*this)->getAttrDictionary().getValue(),
                                /*elidedAttrs=*/{"label"});
}

//===----------------------------------------------------------------------===//
// hlcf.break and hlcf.continue
//===----------------------------------------------------------------------===//

template <typename OpT>
static ParseResult parseLoopExit(OpAsmParser &parser, OperationState &result) {
  if (parseCheckedAttrDict<OpT>(parser, result))
    return failure();
  std::string label;
  if (succeeded(parser.parseOptionalString(&label)))
    result.getOrAddProperties<typename OpT::Properties>().label =
        StringAttr::get(parser.getContext(), label);
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SmallVector<Type, 4> types;
  if (parser.parseOperandList(operands))
    return failure();
  if (!operands.empty() && parser.parseColonTypeList(types))
    return failure();
  return parser.resolveOperands(operands, types, loc, result.operands);
}

static void printLoopExit(OpAsmPrinter &printer, Operation *op,
                          StringAttr label) {
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue(),
                                /*elidedAttrs=*/{"label"});
  if (label) {
    printer << " ";
    printer.printAttributeWithoutType(label);
  }
  if (op->getNumOperands())
    printer << " " << op->getOperands() << " : " << op->getOperandTypes();
}

/// The loop an exit serves, checked against the number of values it hands
/// over; the hooks run on IR whatever state it is in.
static Q::ErrorTreeOr<LoopOp> getServedLoop(Operation *exit, StringAttr label,
                                            bool toBody, size_t numValues) {
  LoopOp loop = getParentLoop(exit, label);
  if (!loop)
    return hookError(exit, "'" + exit->getName().getStringRef() +
                               "' is not nested in a loop it serves");
  bool hasBody = !loop.getBody().empty();
  size_t expected = !toBody   ? loop.getNumResults()
                    : hasBody ? loop.getBody().front().getNumArguments()
                              : 0;
  if ((toBody && !hasBody) || expected != numValues)
    return hookError(exit, "'" + exit->getName().getStringRef() +
                               "' forwards " + llvm::Twine(numValues) +
                               " values but its loop takes " +
                               llvm::Twine(expected));
  return loop;
}

bool BreakOp::isParentNode(Operation *op) {
  return op && isMatchingLoop(op, getLabelAttr());
}

void BreakOp::getBranchTargets(ArrayRef<Attribute> operands,
                               SmallVectorImpl<ControlFlowTarget> &targets) {
  exitWithAllOperands(*this, operands, targets);
}

/// A break that ends the body of the loop it serves is the loop's own exit;
/// any other leaves the operations around it early, which an analysis that
/// gathers nested effects must see.
static bool isImmediateExit(BreakOp op) {
  Operation *parent = op->getParentOp();
  return parent && isMatchingLoop(parent, op.getLabelAttr());
}

void BreakOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  if (!isImmediateExit(*this))
    effects.emplace_back(MemoryEffects::Write::get());
}

Speculation::Speculatability BreakOp::getSpeculatability() {
  return isImmediateExit(*this) ? Speculation::Speculatable
                                : Speculation::NotSpeculatable;
}

Q::ErrorTreeOrSuccess BreakOp::interpret(ArrayRef<Attribute> operands,
                                         Q::InterpreterState &state) {
  Q::ErrorTreeOr<LoopOp> loop =
      getServedLoop(*this, getLabelAttr(), /*toBody=*/false, operands.size());
  if (!loop)
    return loop.takeError();
  state.transferControlFlowTo(loop->getOperation(), operands);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
BreakOp::parametric_interpret(ArrayRef<Attribute> operands,
                              Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult BreakOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseLoopExit<BreakOp>(parser, result);
}

void BreakOp::print(OpAsmPrinter &printer) {
  printLoopExit(printer, *this, getLabelAttr());
}

bool ContinueOp::isParentNode(Operation *op) {
  return op && isMatchingLoop(op, getLabelAttr());
}

void ContinueOp::getBranchTargets(ArrayRef<Attribute> operands,
                                  SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  targets.push_back(ControlFlowTarget::region(0, getOperands()));
}

Q::ErrorTreeOrSuccess ContinueOp::interpret(ArrayRef<Attribute> operands,
                                            Q::InterpreterState &state) {
  Q::ErrorTreeOr<LoopOp> loop =
      getServedLoop(*this, getLabelAttr(), /*toBody=*/true, operands.size());
  if (!loop)
    return loop.takeError();
  state.transferControlFlowTo(loop->getBody(), operands);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
ContinueOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult ContinueOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseLoopExit<ContinueOp>(parser, result);
}

void ContinueOp::print(OpAsmPrinter &printer) {
  printLoopExit(printer, *this, getLabelAttr());
}
