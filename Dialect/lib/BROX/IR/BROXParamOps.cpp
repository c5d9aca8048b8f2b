//===- BROXParamOps.cpp - Parameter values --------------------------------===//
//
// Parameter values: constants, declarations, applications, assertions and
// materialised values. Their text, checks and answers to the parameter
// analysis; their compile-time semantics come with the parameter evaluator.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

/// Reads the optional attribute dictionary of a custom form that has already
/// written the inherent attributes `written`: one given again in the
/// dictionary would be read twice with no way to tell which one counts.
static ParseResult parseAttrDictWithout(OpAsmParser &parser,
                                        OperationState &result,
                                        ArrayRef<StringRef> written) {
  SMLoc loc = parser.getCurrentLocation();
  return failure(parser.parseOptionalAttrDict(result.attributes) ||
                 BROX::detail::rejectAttrsGivenTwice(
                     parser, loc, result.attributes, written));
}

/// Whether a function value occurs in `value` or anywhere inside it; such a
/// value still depends on how its symbol is elaborated.
static bool containsSymbolConstants(TypedAttr value) {
  // A scalar holds only its builtin type; most constants are scalars, and
  // a walk costs more than the answer.
  if (isa<IntegerAttr, FloatAttr>(value))
    return false;
  return value.walk([](SymbolConstantAttr) { return WalkResult::interrupt(); })
      .wasInterrupted();
}

/// `: T = <value>`, the type left out when it is `index`: the text that
/// constants and materialised values share.
static ParseResult parseParamValueOp(OpAsmParser &parser,
                                     OperationState &result, TypedAttr &value) {
  Type type;
  if (parseColonTypeOrIndex(parser, type) || parser.parseEqual() ||
      parser.parseLess() || parseParamValue(parser, value, type) ||
      parser.parseGreater() || parseAttrDictWithout(parser, result, {"value"}))
    return failure();
  result.addTypes(type);
  return success();
}

static void printParamValueOp(OpAsmPrinter &printer, Operation *op,
                              TypedAttr value) {
  printColonTypeOrIndex(printer, value.getType());
  printer << " = <";
  printParamValue(printer, value);
  printer << '>';
  printer.printOptionalAttrDict(op->getAttrs(), {"value"});
}

/// The value must have the result's type itself, not merely an equal one
/// after canonicalisation.
static LogicalResult verifyValueMatchesResult(Operation *op, TypedAttr value) {
  Type resultType = op->getResult(0).getType();
  if (value.getType() != resultType)
    return op->emitOpError() << "parameter type " << value.getType()
                             << " does not match result type " << resultType;
  return success();
}

//===----------------------------------------------------------------------===//
// brox.param.constant
//===----------------------------------------------------------------------===//

ParseResult ParamConstantOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  TypedAttr value;
  if (parseParamValueOp(parser, result, value))
    return failure();
  result.getOrAddProperties<Properties>().value = value;
  return success();
}

void ParamConstantOp::print(OpAsmPrinter &printer) {
  printParamValueOp(printer, *this, getValue());
}

LogicalResult ParamConstantOp::verify() {
  return verifyValueMatchesResult(*this, getValue());
}

// A constant is its value; folding asks every constant for it, so this is
// never left unanswered. The stored attribute is returned as it is: the
// accessor's cast would look up its typed interface again on every fold.
OpFoldResult ParamConstantOp::fold(FoldAdaptor) {
  return getProperties().value;
}

void ParamConstantOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  // The none value of a region parameter declaration stands for storage the
  // declaration creates; removing the constant would lose it.
  if (!isa<BROX::NoneType>(getValue().getType()))
    return;
  for (Operation *parent = (*this)->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (isa<ParamDeclareRegionOp>(parent)) {
      effects.emplace_back(MemoryEffects::Allocate::get());
      return;
    }
  }
}

void ParamConstantOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  Type type = getType();
  if (auto *dialect = getContext()->getLoadedDialect<BROXDialect>())
    if (std::optional<StringRef> keyword =
            dialect->getTypeName(type.getTypeID())) {
      setNameFn(getResult(), *keyword);
      return;
    }
  if (!isa<IndexType>(type))
    return;
  auto integer = dyn_cast<IntegerAttr>(getValue());
  if (!integer) {
    setNameFn(getResult(), "index");
    return;
  }
  SmallString<16> name("index");
  integer.getValue().toStringSigned(name);
  setNameFn(getResult(), name);
}

bool ParamConstantOp::isImplicitlyParametric() {
  return containsSymbolConstants(getValue());
}

void ParamConstantOp::walkDeclarations(function_ref<void(ParamDeclAttr)>) {}

void ParamConstantOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)>) {}

void ParamConstantOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  assert(decls.empty() && "decls.empty()");
  (void)decls;
}

//===----------------------------------------------------------------------===//
// brox.param.materialize
//===----------------------------------------------------------------------===//

ParseResult ParamMaterializeOp::parse(OpAsmParser &parser,
                                      OperationState &result) {
  TypedAttr value;
  if (parseParamValueOp(parser, result, value))
    return failure();
  result.getOrAddProperties<Properties>().value = value;
  return success();
}

void ParamMaterializeOp::print(OpAsmPrinter &printer) {
  printParamValueOp(printer, *this, getValue());
}

LogicalResult ParamMaterializeOp::verify() {
  return verifyValueMatchesResult(*this, getValue());
}

void ParamMaterializeOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  // Each materialised value is storage of its own: two of the same value
  // are not one, and an unused one may go.
  effects.emplace_back(
      MemoryEffects::Allocate::get(), cast<OpResult>(getResult()), /*stage=*/0,
      /*effectOnFullRegion=*/false, SideEffects::DefaultResource::get());
}

bool ParamMaterializeOp::isImplicitlyParametric() {
  return containsSymbolConstants(getValue());
}

void ParamMaterializeOp::walkDeclarations(function_ref<void(ParamDeclAttr)>) {}

void ParamMaterializeOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)>) {}

void ParamMaterializeOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  assert(decls.empty() && "decls.empty()");
  (void)decls;
}

//===----------------------------------------------------------------------===//
// brox.param.declare
//===----------------------------------------------------------------------===//

ParseResult ParamDeclareOp::parse(OpAsmParser &parser, OperationState &result) {
  ParamDeclAttr decl;
  TypedAttr value;
  if (parseParamDecl(parser, decl) || parser.parseEqual() ||
      parser.parseLess() || parseParamValue(parser, value, decl.getType()) ||
      parser.parseGreater() ||
      parseAttrDictWithout(parser, result, {"paramDecl", "value"}))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.paramDecl = decl;
  props.value = value;
  return success();
}

void ParamDeclareOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printParamDecl(printer, getParamDecl());
  printer << " = <";
  printParamValue(printer, getValue());
  printer << '>';
  printer.printOptionalAttrDict((*this)->getAttrs(), {"paramDecl", "value"});
}

LogicalResult ParamDeclareOp::verify() {
  Type declared = getParamDecl().getType();
  Type valueType = getValue().getType();
  if (declared != valueType)
    return emitOpError() << "declares a parameter with type " << declared
                         << " but parameter expression has type " << valueType;
  return success();
}

void ParamDeclareOp::walkDeclarations(function_ref<void(ParamDeclAttr)> fn) {
  fn(getParamDecl());
}

void ParamDeclareOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)> fn) {
  ParamDefValue definition;
  definition.values.push_back(getValue());
  fn(getParamDecl(), definition);
}

void ParamDeclareOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  assert(decls.size() == 1 && "decls.size() == 1");
  setParamDeclAttr(decls.front());
}

ErrorTreeOrSuccess ParamDeclareOp::interpret(ArrayRef<Attribute>,
                                             InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

//===----------------------------------------------------------------------===//
// brox.param.apply
//===----------------------------------------------------------------------===//

ParseResult ParamApplyOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  if (parseParamName(parser, name) || parser.parseEqual() ||
      parser.parseLSquare())
    return failure();
  SMLoc typeLoc = parser.getCurrentLocation();
  Type type;
  if (parseBROXType(parser, type))
    return failure();
  auto generator = dyn_cast<FuncTypeGeneratorType>(type);
  if (!generator)
    return parser.emitError(typeLoc, "wrong BROX type");
  if (parser.parseColon())
    return failure();
  SMLoc calleeLoc = parser.getCurrentLocation();
  TypedAttr callee;
  if (parseParamValue(parser, callee, generator) || parser.parseRSquare() ||
      parser.parseLParen())
    return failure();
  FuncType body = generator.getBody();
  SmallVector<TypedAttr> operands;
  for (auto [index, argumentType] : llvm::enumerate(body.getArguments())) {
    if (index != 0 && parser.parseComma())
      return failure();
    if (parseParamValue(parser, operands.emplace_back(), argumentType))
      return failure();
  }
  if (parser.parseRParen())
    return failure();
  if (body.getResults().size() != 1)
    return parser.emitError(calleeLoc, "expected callee to have 1 result");
  if (parseAttrDictWithout(parser, result, {"callee", "operands", "paramDecl"}))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.callee = callee;
  props.operands = ParameterExprArrayAttr::get(parser.getContext(), operands);
  props.paramDecl = ParamDeclAttr::get(name, body.getResults().front());
  return success();
}

void ParamApplyOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printParamName(printer, getParamDecl().getName(), /*meta=*/false);
  printer << " = [";
  printBROXType(printer, getCallee().getType());
  printer << ": ";
  printParamValue(printer, getCallee());
  printer << "](";
  llvm::interleaveComma(getOperands(), printer, [&](TypedAttr operand) {
    printParamValue(printer, operand);
  });
  printer << ')';
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"callee", "operands", "paramDecl"});
}

// The text gives the operands only as values read with the callee's
// argument types and the declared type only as the callee's result; an op
// that breaks either would print text that reads back as another op.
LogicalResult ParamApplyOp::verify() {
  auto generator = cast<FuncTypeGeneratorType>(getCallee().getType());
  if (!generator.getInputParamTypes().empty())
    return emitOpError("callee signature must be concrete");
  FuncType body = generator.getBody();
  ArrayRef<Type> arguments = body.getArguments();
  ArrayRef<TypedAttr> operands = getOperands();
  if (operands.size() != arguments.size())
    return emitOpError() << "callee expects " << arguments.size()
                         << " operands but 'operands' holds " << operands.size()
                         << "; give one parameter value per argument";
  for (auto [index, operand, argumentType] :
       llvm::enumerate(operands, arguments))
    if (operand.getType() != argumentType)
      return emitOpError() << "value #" << index << " of 'operands' has type "
                           << operand.getType()
                           << " but the callee's argument #" << index
                           << " has type " << argumentType
                           << "; give a value of the argument's type";
  ArrayRef<Type> results = body.getResults();
  if (results.size() != 1)
    return emitOpError() << "expected callee to have 1 result but it has "
                         << results.size()
                         << "; apply a function with exactly one result";
  Type declared = getParamDecl().getType();
  if (declared != results.front())
    return emitOpError() << "declares a parameter with type " << declared
                         << " but the callee returns " << results.front()
                         << "; declare the parameter with the callee's "
                            "result type";
  return success();
}

bool ParamApplyOp::isAllowedInFunc() { return true; }

void ParamApplyOp::walkDeclarations(function_ref<void(ParamDeclAttr)> fn) {
  fn(getParamDecl());
}

void ParamApplyOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)> fn) {
  ParamDefValue definition;
  ArrayRef<TypedAttr> operands = getOperands();
  definition.values.reserve(operands.size() + 1);
  definition.values.push_back(getCallee());
  definition.values.append(operands.begin(), operands.end());
  fn(getParamDecl(), definition);
}

void ParamApplyOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  assert(decls.size() == 1 && "decls.size() == 1");
  setParamDeclAttr(decls.front());
}

ErrorTreeOrSuccess ParamApplyOp::interpret(ArrayRef<Attribute>,
                                           InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

//===----------------------------------------------------------------------===//
// brox.param.assert
//===----------------------------------------------------------------------===//

ParseResult ParamAssertOp::parse(OpAsmParser &parser, OperationState &result) {
  TypedAttr cond;
  TypedAttr message;
  if (parser.parseLess() || parseScalarBoolParamValue(parser, cond) ||
      parser.parseGreater() || parser.parseComma() ||
      parseStringParam(parser, message) ||
      parseAttrDictWithout(parser, result, {"cond", "message"}))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.cond = cond;
  props.message = message;
  return success();
}

void ParamAssertOp::print(OpAsmPrinter &printer) {
  printer << " <";
  printScalarBoolParamValue(printer, getCond());
  printer << ">, ";
  printStringParam(printer, *this, getMessage());
  printer.printOptionalAttrDict((*this)->getAttrs(), {"cond", "message"});
}

// Whether the condition holds is decided when it can be evaluated, so the
// op stays a parametric user even when it names no parameter.
bool ParamAssertOp::isImplicitlyParametric() { return true; }

void ParamAssertOp::walkDeclarations(function_ref<void(ParamDeclAttr)>) {}

void ParamAssertOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)>) {}

void ParamAssertOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  assert(decls.empty() && "decls.empty()");
  (void)decls;
}

ErrorTreeOrSuccess ParamAssertOp::interpret(ArrayRef<Attribute>,
                                            InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}
