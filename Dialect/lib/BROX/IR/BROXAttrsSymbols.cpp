//===- BROXAttrsSymbols.cpp - Function, generator and symbol values -------===//
//
// The values that name functions, closures, generators and struct
// generators: their constancy and order as parameter values, the rules of
// function-pointer bitcasts and dtype constants, and the checks of symbol
// uses against the declarations they name.
//
// A symbol use is checked against the signature of the function as seen
// from outside every declaration that encloses it: a generator over the
// enclosing declarations' parameters followed by the function's own, which
// the use's bound values then specialise.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "IR/Support/DTypeMLIR.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/SymbolTable.h"

using namespace mlir;

namespace Q::BROX {

namespace {
/// Whether `type` differs from the callee's type in its body alone.
bool changesOnlyBody(SymbolConstantAttr callee, FuncTypeGeneratorType type) {
  Type rebodied = callee.getType().getWithBody(type.getBody());
  return rebodied == type || isEqualCanon(rebodied, Type(type));
}

/// The signature of `func`, reached through `path` (outermost first, `func`
/// last), as seen from outside every declaration on the path.
FuncTypeGeneratorType getSymbolSignature(FuncInterface func,
                                         ArrayRef<Operation *> path) {
  FuncTypeGeneratorType generator = func.getFuncTypeGenerator();
  if (path.size() <= 1 || !generator)
    return generator;
  SmallVector<ParamDeclAttr> enclosing;
  for (Operation *op : path.drop_back())
    llvm::append_range(enclosing, cast<DeclInterface>(op).getInputParams());
  ParamDeclRemapper remapper(enclosing, enclosing.size());

  SmallVector<Type> inputs;
  inputs.reserve(enclosing.size() + generator.getInputParamTypes().size());
  for (ParamDeclAttr decl : enclosing)
    inputs.push_back(remapper.replace(decl.getType()));
  for (Type input : generator.getInputParamTypes())
    inputs.push_back(remapper.replace(input));

  PogListAttr list;
  if (PogListAttr own = generator.getParamListAttrs()) {
    // The enclosing parameters come first, each as a plain positional or
    // keyword parameter under its own name.
    SmallVector<PogMetadataAttr> pogs;
    for (ParamDeclAttr decl : enclosing)
      pogs.push_back(PogMetadataAttr::get(decl.getName(),
                                          PassingKind::pos_or_kw,
                                          VariadicKind::not_vararg, {}));
    llvm::append_range(pogs, own.getPogs());
    list = remapper.replace(PogListAttr::get(own.getContext(), pogs,
                                             own.getBodyConstraints(),
                                             own.getOrigVariadicConvention()));
  }
  FuncType body = remapper.replace(generator.getBody());
  if (llvm::is_contained(inputs, Type()) || !body ||
      (generator.getParamListAttrs() && !list))
    return {};
  return FuncTypeGeneratorType::get(inputs, body, list);
}

/// The signature of the function `symbol` names from `symbolTableOp`, as
/// seen from there, and in `path` the operations it names (the function
/// last): the checks every symbol use starts with, reported at `loc`.
FailureOr<FuncTypeGeneratorType>
lookupSignature(Operation *symbolTableOp, SymbolTableCollection &symbolTables,
                SymbolRefAttr symbol, Location loc,
                SmallVectorImpl<Operation *> &path) {
  if (failed(symbolTables.lookupSymbolIn(symbolTableOp, symbol, path)) ||
      path.empty())
    return emitError(loc) << symbol << " does not reference a BROX declaration";
  auto func = dyn_cast<FuncInterface>(path.back());
  if (!func)
    return emitError(loc) << symbol << " does not reference a BROX function";
  for (Operation *op : ArrayRef(path).drop_back())
    if (!isa<DeclInterface>(op))
      return emitError(loc)
             << "symbol @" << SymbolTable::getSymbolName(op).getValue()
             << " does not reference a BROX declaration";
  if (FuncTypeGeneratorType signature = getSymbolSignature(func, path))
    return signature;
  return emitError(loc) << symbol
                        << " has a signature that cannot be seen from here";
}
} // namespace

//===----------------------------------------------------------------------===//
// Constancy and order
//===----------------------------------------------------------------------===//

bool SymbolConstantAttr::isConstant() const {
  return llvm::all_of(getParamValues(),
                      [](TypedAttr value) {
                        return ParameterAttr::isSimpleConstant(value);
                      }) &&
         !ConstancyMemo::isParameterized(getType());
}

bool FuncPtrBitcastAttr::isConstant() const { return getCallee().isConstant(); }

bool FuncSymbolAttr::isConstant() const {
  return !ConstancyMemo::isParameterized(getType());
}

bool MLIROpAttr::isConstant() const { return true; }

// A struct instance and a set of traits are fixed once named.
bool TypeInstanceRefAttr::isConstant() const { return true; }
bool TraitInstanceRefAttr::isConstant() const { return true; }

bool GeneratorAttr::isLessThan(Attribute other) const {
  return ParameterAttr::compare(getBody(),
                                cast<GeneratorAttr>(other).getBody());
}

bool DTypeConstantAttr::isLessThan(Attribute other) const {
  return getDType().getCode() <
         cast<DTypeConstantAttr>(other).getDType().getCode();
}

bool DTypeConstantAttr::isConvertibleTo(Type type) const {
  BROXDType dtype = getDType();
  if (dtype.isIndex() || dtype.isUIndex())
    return isa<IndexType>(type);
  if (dtype.isBool())
    return type.isSignlessInteger(1);
  Type stripped = SugarAttr::strip(type);
  if (dtype.isInt()) {
    auto integer = dyn_cast<IntegerType>(stripped);
    if (!integer || integer.getWidth() != dtype.getDType().getWidthInBits())
      return false;
    if (integer.isSignless())
      return true;
    return dtype.isSignedInt() ? integer.isSigned() : integer.isUnsigned();
  }
  if (dtype.getCode() >= 64 && dtype.getCode() < 128) {
    auto floatType = dyn_cast<FloatType>(stripped);
    return floatType && areEquivalentFloatTypes(dtype.getDType(), floatType);
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Generators
//===----------------------------------------------------------------------===//

GeneratorAttr GeneratorAttr::getSpecializedGenerator(
    ArrayRef<TypedAttr> values, ParameterEvaluationContext *context,
    function_ref<InFlightDiagnostic()> emitError) const {
  return specializeWithValues(*this, values, context, emitError);
}

GeneratorAttr GeneratorAttr::getSpecializedGenerator(
    PartiallySpecializedInputParams &params,
    function_ref<InFlightDiagnostic()> emitError) const {
  PogListAttr list = getMetadata();
  // A mask is made for one list of body constraints; without a list it
  // fits nothing (a list checks its own length).
  if (!list && !params.dischargedBodyConstraints.empty())
    return {};
  TypedAttr body = params.evaluator.replace(getBody());
  if (!body)
    return {};
  if (list) {
    list = list.getSpecializedMetadata(params.evaluator, params.boundInputMask,
                                       emitError,
                                       params.dischargedBodyConstraints);
    if (!list)
      return {};
  }
  return GeneratorAttr::get(body.getContext(), body, params.remainingInputTypes,
                            list);
}

TypedAttr GeneratorAttr::getInstantiatedValue() const {
  if (!getInputParamTypes().empty())
    llvm::report_fatal_error("instantiating a generator that has inputs");
  // The generator's binder disappears: references that reached past it
  // move one level inward.
  return IndexDepthAdjuster(-1).replace(getBody());
}

namespace {
/// A symbol reference, or null after the message of the class's parameter.
SymbolRefAttr parseSymbolParameter(AsmParser &parser, StringRef className) {
  Attribute written;
  SMLoc loc = parser.getCurrentLocation();
  auto symbol = succeeded(parser.parseAttribute(written))
                    ? dyn_cast<SymbolRefAttr>(written)
                    : SymbolRefAttr();
  if (!symbol) {
    parser.emitError(loc) << "failed to parse " << className
                          << " parameter 'symbol' which is to be a "
                             "`SymbolRefAttr`";
    return {};
  }
  if (Q::checkSymbolName(parser, loc, symbol))
    return {};
  return symbol;
}
} // namespace

ParseResult parseSymbolWithValues(AsmParser &parser, StringRef className,
                                  SymbolRefAttr &symbol,
                                  SmallVectorImpl<TypedAttr> &values) {
  if (parser.parseLess())
    return failure();
  symbol = parseSymbolParameter(parser, className);
  if (!symbol || parseParameterValues(parser, values))
    return failure();
  return parser.parseGreater();
}

void printSymbolWithValues(AsmPrinter &printer, SymbolRefAttr symbol,
                           ArrayRef<TypedAttr> values) {
  printer << '<';
  printer.printAttribute(symbol);
  printParameterValues(printer, values);
  printer << '>';
}

// `<body>`, read against the body type of the generator type after it.
Attribute GeneratorAttr::parse(AsmParser &parser, Type type) {
  auto generator = parseTrailingType<GeneratorType>(parser, type);
  if (!generator)
    return {};
  if (!generator.getBody()) {
    parser.emitError(parser.getCurrentLocation(),
                     "invalid kind of type specified");
    return {};
  }
  TypedAttr body;
  if (parser.parseLess() ||
      parseParamValue(parser, body, generator.getBody()) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), body, generator.getInputParamTypes(),
             generator.getParamListAttrs());
}

void GeneratorAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamValue(printer, getBody());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Symbol constants
//===----------------------------------------------------------------------===//

// `<@symbol<values>>`.
Attribute SymbolConstantAttr::parse(AsmParser &parser, Type type) {
  auto generator = parseTrailingType<FuncTypeGeneratorType>(parser, type);
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  if (!generator ||
      parseSymbolWithValues(parser, "BROX_SymbolConstantAttr", symbol, values))
    return {};
  return get(parser.getContext(), symbol, values, generator);
}

void SymbolConstantAttr::print(AsmPrinter &printer) const {
  printSymbolWithValues(printer, getSymbol(), getParamValues());
}

// `<@symbol<values>>`; without a written type the reference has the none
// type.
Attribute TypeGeneratorRefAttr::parse(AsmParser &parser, Type type) {
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  if (parseSymbolWithValues(parser, "BROX_TypeGeneratorRefAttr", symbol,
                            values))
    return {};
  return get(parser.getContext(), symbol, values,
             type ? type : mlir::NoneType::get(parser.getContext()));
}

void TypeGeneratorRefAttr::print(AsmPrinter &printer) const {
  printSymbolWithValues(printer, getSymbol(), getParamValues());
}

// `<@symbol>`, typed as a generator reference is.
Attribute TypeInstanceRefAttr::parse(AsmParser &parser, Type type) {
  if (parser.parseLess())
    return {};
  SymbolRefAttr symbol =
      parseSymbolParameter(parser, "BROX_TypeInstanceRefAttr");
  if (!symbol || parser.parseGreater())
    return {};
  return get(parser.getContext(), symbol,
             type ? type : mlir::NoneType::get(parser.getContext()));
}

void TypeInstanceRefAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getSymbol());
  printer << '>';
}

// `<[@A, @B]>`.
Attribute TraitInstanceRefAttr::parse(AsmParser &parser, Type type) {
  SmallVector<TraitSymbolAttr> symbols;
  if (parser.parseLess() || parseTraitSymbols(parser, symbols) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), symbols,
             type ? type : mlir::NoneType::get(parser.getContext()));
}

void TraitInstanceRefAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTraitSymbols(printer, getSymbols());
  printer << '>';
}

// `<"name" : value>`: the colon belongs to the form, not to the name.
Attribute StructDefFieldAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess())
    return {};
  std::string name;
  if (failed(parser.parseOptionalString(&name))) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_StructDefFieldAttr parameter "
                     "'name' which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseColon())
    return {};
  TypedAttr value;
  if (parseTypedOperand(parser, "BROX_StructDefFieldAttr", "typeValue",
                        value) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), StringAttr::get(parser.getContext(), name),
             value);
}

void StructDefFieldAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printString(getName().getValue());
  printer << " : ";
  printer.printAttribute(getTypeValue());
  printer << '>';
}

// `<value, field>`, folded as it is read when the struct is a constant.
Attribute StructExtractAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr structValue;
  TypedAttr fieldNo;
  if (parser.parseLess() || parseColonTypeParamValue(parser, structValue) ||
      parser.parseComma() || parseIndexParamValue(parser, fieldNo) ||
      parser.parseGreater())
    return {};
  if (!type)
    type = mlir::NoneType::get(parser.getContext());
  // A type that is not the field's is reported here rather than folded.
  if (failed(verify([&] { return parser.emitError(loc); }, structValue, fieldNo,
                    type)))
    return {};
  return get(structValue, fieldNo, type);
}

void StructExtractAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printColonTypeParamValue(printer, getStructValue());
  printer << ", ";
  printIndexParamValue(printer, getFieldNo());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Function-pointer bitcasts and operation values
//===----------------------------------------------------------------------===//

LogicalResult
FuncPtrBitcastAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           SymbolConstantAttr callee,
                           FuncTypeGeneratorType type) {
  if (!callee || !type)
    return emitError() << "func_ptr_bitcast needs a callee and a type";
  if (!changesOnlyBody(callee, type))
    return emitError() << "func_ptr_bitcast must only change the function "
                          "type body";
  return success();
}

FuncPtrBitcastAttr FuncPtrBitcastAttr::rebuild(ArrayRef<Attribute> attrs,
                                               ArrayRef<Type> types) {
  if (attrs.size() != 1 || types.size() != 1)
    return {};
  auto callee = dyn_cast_if_present<SymbolConstantAttr>(attrs.front());
  auto type = dyn_cast_if_present<FuncTypeGeneratorType>(types.front());
  if (!callee || !type || !changesOnlyBody(callee, type))
    return {};
  return get(callee, type);
}

ParseResult parseFuncPtrBitcastCallee(AsmParser &parser,
                                      SymbolConstantAttr &callee) {
  Attribute attr;
  if (parser.parseAttribute(attr))
    return failure();
  callee = dyn_cast<SymbolConstantAttr>(attr);
  if (!callee)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected symbol constant");
  return success();
}

void printFuncPtrBitcastCallee(AsmPrinter &printer, SymbolConstantAttr callee) {
  printer.printAttribute(callee);
}

MLIROpAttr MLIROpAttr::rebuild(ArrayRef<Attribute> attrs,
                               ArrayRef<Type> types) {
  if (attrs.size() != 2 || types.size() != 1)
    return {};
  auto name = dyn_cast_if_present<StringAttr>(attrs[0]);
  auto dictionary = dyn_cast_if_present<DictionaryAttr>(attrs[1]);
  auto type = dyn_cast_if_present<FuncTypeGeneratorType>(types.front());
  // The rules of an operation value: one result, no inputs.
  if (!name || !dictionary || !type ||
      type.getBody().getValues().getNumResults() != 1 ||
      !type.getInputParamTypes().empty())
    return {};
  return get(name.getContext(), name, dictionary, type);
}

//===----------------------------------------------------------------------===//
// Symbol uses
//===----------------------------------------------------------------------===//

LogicalResult
SymbolConstantAttr::verifySymbolUsesIn(Operation *symbolTableOp,
                                       SymbolTableCollection &symbolTables,
                                       Location loc) const {
  SmallVector<Operation *> path;
  FailureOr<FuncTypeGeneratorType> signature =
      lookupSignature(symbolTableOp, symbolTables, getSymbol(), loc, path);
  if (failed(signature))
    return failure();
  FuncTypeGeneratorType specialized = signature->getSpecializedGenerator(
      getParamValues(), /*context=*/nullptr, loc);
  if (!specialized)
    return failure();
  return verifyDeclSignaturesMatch("symbol use", getType(), loc,
                                   getSymbol().getLeafReference().getValue(),
                                   specialized, path.back()->getLoc());
}

LogicalResult
FuncSymbolAttr::verifySymbolUsesIn(Operation *symbolTableOp,
                                   SymbolTableCollection &symbolTables,
                                   Location loc) const {
  SmallVector<Operation *> path;
  FailureOr<FuncTypeGeneratorType> signature =
      lookupSignature(symbolTableOp, symbolTables, getSymbol(), loc, path);
  if (failed(signature))
    return failure();
  // The values stand where the function type does, one binder further out
  // than the generator's body.
  SmallVector<TypedAttr> values;
  values.reserve(getParamValues().size());
  IndexDepthAdjuster adjuster(-1);
  for (TypedAttr value : getParamValues()) {
    TypedAttr adjusted = adjuster.replace(value);
    if (!adjusted)
      return emitError(loc) << "parameter value " << value
                            << " refers to a binder it cannot leave";
    values.push_back(adjusted);
  }
  FuncTypeGeneratorType specialized =
      signature->getSpecializedGenerator(values, /*context=*/nullptr, loc);
  if (!specialized)
    return failure();
  return verifyFuncTypesMatch("symbol use", getType(), loc,
                              getSymbol().getLeafReference().getValue(),
                              specialized.getBody(), path.back()->getLoc());
}

namespace {
/// The text of a type in a message, without the quotes a diagnostic adds.
std::string typeText(Type type) {
  std::string result;
  llvm::raw_string_ostream os(result);
  os << type;
  return result;
}

/// A struct type named with parameter values: the values' types against the
/// generator's parameters, each parameter's type seeing the values bound
/// before it, and the reference's type against the specialised meta type.
LogicalResult verifyStructGeneratorUse(TypeGeneratorRefAttr ref,
                                       StructGeneratorOp generator,
                                       ParameterEvaluationContext *context,
                                       Location loc) {
  constexpr StringLiteral useName = "!brox.struct.generator symbol use";
  const StructGeneratorOp::Properties &props = generator.getProperties();
  StringRef name = props.sym_name ? props.sym_name.getValue() : StringRef();
  ArrayRef<ParamDeclAttr> decls = props.inputParams
                                      ? props.inputParams.getValue()
                                      : ArrayRef<ParamDeclAttr>();
  ArrayRef<TypedAttr> values = ref.getParamValues();

  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  evaluator.setContext(context);
  SmallVector<ParamDeclAttr> specialized;
  specialized.reserve(std::min(decls.size(), values.size()));
  for (auto [decl, value] : llvm::zip(decls, values)) {
    Type type = evaluator.replace(decl.getType());
    if (!type)
      return emitError(loc)
             << useName << " cannot specialize the type of "
             << "input parameter '" << decl.getName().getValue() << "' of @"
             << name << "; check the values bound before it";
    specialized.push_back(ParamDeclAttr::get(decl.getName(), type));
    // A name declared twice would bind twice; the declaration is broken.
    if (evaluator.lookupDeclBinding(decl.getName()))
      return emitError(loc)
             << useName << " names @" << name
             << ", which declares input parameter '"
             << decl.getName().getValue() << "' twice; rename one of them";
    evaluator.setDeclBinding(decl, value);
  }
  if (failed(verifyParamDeclsMatch("input parameter", useName, values, loc,
                                   name, specialized, generator.getLoc())))
    return failure();

  Type metaType =
      props.metaType ? evaluator.replace(props.metaType.getValue()) : Type();
  Type refType = ref.getType();
  if (metaType && (metaType == refType || isEqualCanon(metaType, refType)))
    return success();
  return emitError(loc) << useName
                        << " result type mismatch. Reference has type "
                        << typeText(refType) << ", symbol has specialized type "
                        << (metaType ? typeText(metaType) : "<none>");
}

LogicalResult verifyTypeGeneratorRef(TypeGeneratorRefAttr ref,
                                     Operation *symbolTableOp,
                                     SymbolTableCollection &symbolTables,
                                     ParameterEvaluationContext *context,
                                     Location loc) {
  Operation *found =
      symbolTables.lookupSymbolIn(symbolTableOp, ref.getSymbol());
  // A reference to nothing is as broken as a function value naming
  // nothing.
  if (!found)
    return emitError(loc) << ref.getSymbol()
                          << " does not reference a BROX declaration";
  // Other declarations (those of the front end) check their own uses.
  auto generator = dyn_cast<StructGeneratorOp>(found);
  if (!generator)
    return success();
  return verifyStructGeneratorUse(ref, generator, context, loc);
}
} // namespace

LogicalResult
TypeGeneratorRefAttr::verifySymbolUsesIn(Operation *symbolTableOp,
                                         SymbolTableCollection &symbolTables,
                                         Location loc) const {
  return verifyTypeGeneratorRef(*this, symbolTableOp, symbolTables,
                                /*context=*/nullptr, loc);
}

// The interface's checks run against the context's module and collection.
LogicalResult
SymbolConstantAttr::verifySymbolUses(SymTabEvaluationContext &context,
                                     Location loc) const {
  return verifySymbolUsesIn(context.getSymbolTableOp(),
                            context.getSymbolTables(), loc);
}
LogicalResult FuncSymbolAttr::verifySymbolUses(SymTabEvaluationContext &context,
                                               Location loc) const {
  return verifySymbolUsesIn(context.getSymbolTableOp(),
                            context.getSymbolTables(), loc);
}
LogicalResult
TypeGeneratorRefAttr::verifySymbolUses(SymTabEvaluationContext &context,
                                       Location loc) const {
  return verifyTypeGeneratorRef(*this, context.getSymbolTableOp(),
                                context.getSymbolTables(), &context, loc);
}

} // namespace Q::BROX
