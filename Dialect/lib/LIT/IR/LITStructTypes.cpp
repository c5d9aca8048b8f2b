//===- LITStructTypes.cpp - Struct and type-signature types --------------===//
//
// Struct types name their declaration and carry its parameter values and
// the signature of the unbound ones; binding shrinks the signature. The
// symbol hook of the core dialect reads a symbol as a struct type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "IR/Support/SymbolNames.h"

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "mlir/IR/DialectImplementation.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::OpAsmAliasResult;
using mlir::SMLoc;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::ConstraintAttr;
using Q::BROX::ParameterEvaluator;
using Q::BROX::PogListAttr;
using Q::BROX::PogMetadataAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Type signatures
//===----------------------------------------------------------------------===//

LogicalResult
TypeSignatureType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                          llvm::ArrayRef<Type> types, PogListAttr list) {
  if (!list || list.getPogs().size() != types.size())
    return emitError() << "number of parameters doesn't match number of input "
                          "parameter types";
  return success();
}

llvm::ArrayRef<Type> TypeSignatureType::getInputParamTypes() const {
  return getParamTypes();
}

Type TypeSignatureType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  llvm::SmallVector<Type> types;
  PogListAttr list;
  if (Q::BROX::parseOptionalParamSignature(parser, types, list))
    return {};
  // An omitted signature leaves the list null, which verify() refuses, so it is replaced by an
  // empty list that matches zero types.
  if (!list)
    list = PogListAttr::get(parser.getContext());
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    llvm::ArrayRef<Type>(types), list);
}

void TypeSignatureType::print(AsmPrinter &printer) const {
  Q::BROX::printOptionalParamSignature(printer, getParamTypes(),
                                       getParamListAttrs(),
                                       /*omitEmpty=*/false);
}

// Values stand one per parameter, an UnboundAttr meaning that the parameter stays open. Bound
// parameters leave the signature and the kept ones close ranks. With three parameters and the
// values x, unbound, unbound, the result has two: the old position 1 becomes 0 and the old
// position 2 becomes 1, and x replaces references to the old position 0 in what remains.
TypeSignatureType
TypeSignatureType::bind(llvm::ArrayRef<TypedAttr> values) const {
  llvm::ArrayRef<Type> types = getParamTypes();
  PogListAttr list = getParamListAttrs();
  assert(values.size() == types.size() &&
         "expected full value set with UnboundAttrs for missing ones");
  MLIRContext *context = getContext();
  // The evaluator starts with no bindings and gains one per turn of the loop, so binding i answers
  // for original position i. Skipping the append for a parameter would shift the references to
  // those after it.
  ParameterEvaluator evaluator(llvm::ArrayRef<TypedAttr>{});
  llvm::SmallVector<Type> keptTypes;
  llvm::SmallVector<PogMetadataAttr> keptEntries;
  bool variadicKept = false;
  for (auto [type, entry, value] :
       llvm::zip_equal(types, list.getPogs(), values)) {
    if (!llvm::isa<Q::BROX::UnboundAttr>(value)) {
      evaluator.appendIndexBinding(value);
      continue;
    }
    // The type is rewritten before the parameter's own binding is added, so it can refer only to
    // parameters on its left.
    Type keptType = evaluator.replace(type);
    auto keptEntry = evaluator.replace(entry);
    assert(keptType && keptEntry && "a kept parameter stays well-formed");
    keptTypes.push_back(keptType);
    keptEntries.push_back(keptEntry);
    variadicKept |=
        keptEntry.getVariadic() != Q::BROX::VariadicKind::not_vararg;
    // Later references to this parameter name its new position.
    evaluator.appendIndexBinding(Q::BROX::ParamIndexRefAttr::get(
        context, 0, keptTypes.size() - 1, keptType));
  }
  // Constraints wait until the loop is done, since one may mention any parameter and needs the
  // bindings of all of them.
  llvm::SmallVector<ConstraintAttr> constraints;
  for (ConstraintAttr constraint : list.getBodyConstraints()) {
    auto kept = evaluator.replace(constraint);
    assert(kept && "a body constraint stays a constraint");
    constraints.push_back(kept);
  }
  // Once no variadic parameter is left, the convention falls back to one fixed value, so
  // signatures that differed only in the convention of a dropped variadic become the same uniqued
  // type.
  auto convention = variadicKept ? list.getOrigVariadicConvention()
                                 : Q::BROX::ArgConvention::byref_error;
  return get(context, llvm::ArrayRef<Type>(keptTypes),
             PogListAttr::get(context, keptEntries, constraints, convention));
}

// Turns a signature written with parameter names into one written with positions. For declarations
// T and n, a type that mentions n by name comes back with a reference to (0, 1). The result is
// null when a constraint cannot be rebuilt or the final check fails, so callers must test it.
TypeSignatureType TypeSignatureType::remapToSignature(
    llvm::function_ref<InFlightDiagnostic()> emitError,
    Q::BROX::ParamDeclArrayAttr decls, PogListAttr list) {
  MLIRContext *context = list.getContext();
  llvm::ArrayRef<Q::BROX::ParamDeclAttr> declared = decls.getValue();
  // A by-name reference to declaration i becomes the position (0, i): the
  // evaluator binds each name to its position.
  llvm::SmallVector<TypedAttr> positions;
  positions.reserve(declared.size());
  for (auto [index, decl] : llvm::enumerate(declared))
    positions.push_back(
        Q::BROX::ParamIndexRefAttr::get(context, 0, index, decl.getType()));
  ParameterEvaluator remapper(declared, positions);
  llvm::SmallVector<Type> types;
  for (Q::BROX::ParamDeclAttr decl : declared)
    types.push_back(remapper.replace(decl.getType()));
  llvm::SmallVector<PogMetadataAttr> entries;
  for (PogMetadataAttr entry : list.getPogs())
    entries.push_back(remapper.replace(entry));
  llvm::SmallVector<ConstraintAttr> constraints;
  for (ConstraintAttr constraint : list.getBodyConstraints()) {
    // A reference written with another type than its declaration's takes
    // the declaration's: the proposition may then no longer be a bool.
    auto proposition = remapper.replace(constraint.getProposition());
    // A null proposition becomes a null constraint without a call to getChecked, so the one test
    // below covers both a failed rewrite and a constraint that was refused.
    auto remappedConstraint =
        proposition
            ? ConstraintAttr::getChecked(emitError, context, proposition,
                                         constraint.getLoc(),
                                         constraint.getMessage())
            : ConstraintAttr();
    if (!remappedConstraint)
      return {};
    constraints.push_back(remappedConstraint);
  }
  auto remapped = PogListAttr::get(context, entries, constraints,
                                   list.getOrigVariadicConvention());
  // Types come from the declarations and entries from the list, so their counts can differ; the
  // checked form reports that through emitError.
  return getChecked(emitError, context, llvm::ArrayRef<Type>(types), remapped);
}

//===----------------------------------------------------------------------===//
// Struct types
//===----------------------------------------------------------------------===//

StructType StructType::get(mlir::SymbolRefAttr symbol,
                           llvm::ArrayRef<TypedAttr> values,
                           TypeSignatureType signature) {
  // The values are kept as written and, when one of them carries sugar, a second type with the
  // canonical values is attached. For the values sugar(x) and y, the result keeps sugar(x) while
  // its canonical type holds x and y. The signature is the same in both and is not canonicalized
  // here.
  auto value = SymbolAttr::get(symbol);
  llvm::SmallVector<TypedAttr> canonical;
  canonical.reserve(values.size());
  bool sugared = false;
  for (TypedAttr param : values) {
    canonical.push_back(Q::BROX::getCanonicalAttr(param));
    sugared |= canonical.back() != param;
  }
  // The canonical type itself is built with a null canonical type. Null thus means that the type
  // is its own canonical form, and the chain is at most one step long.
  Type canonicalType =
      sugared ? Type(getUniqued(value, canonical, signature, Type())) : Type();
  return getUniqued(value, values, signature, canonicalType);
}

mlir::SymbolRefAttr StructType::getSymbol() const {
  return getValue().getValue();
}

mlir::SymbolRefAttr StructType::getSymbolRef() const { return getSymbol(); }

mlir::StringAttr StructType::getName() const {
  return getSymbol().getLeafReference();
}

Type StructType::getCachedCanonicalType(Type type) const {
  auto structType = llvm::cast<StructType>(type);
  if (Type canonical = structType.getCanonicalType())
    return canonical;
  return structType;
}

Type StructType::getMetaType() const { return MetaType::get(*this); }

// Takes one value for each parameter, those already bound included. A bound position must repeat
// its value, an open one may be filled or stay unbound. From x, unbound, unbound and the new
// values x, a, unbound, the signature receives a, unbound and shrinks from two parameters to one.
StructType StructType::bindAll(llvm::ArrayRef<TypedAttr> values) const {
  llvm::ArrayRef<TypedAttr> current = getParamValues();
  assert(values.size() == current.size() && "expected full value set");
  llvm::SmallVector<TypedAttr> forSignature;
  bool bound = false;
  for (auto [old, value] : llvm::zip_equal(current, values)) {
    if (llvm::isa<Q::BROX::UnboundAttr>(old)) {
      // The signature lists only the open parameters, so it gets only the values at those
      // positions; passing the full set would trip the size assertion in bind() once something is
      // bound.
      forSignature.push_back(value);
      bound |= !llvm::isa<Q::BROX::UnboundAttr>(value);
      continue;
    }
    assert(old == value && "cannot change bound parameter value");
  }
  if (!bound)
    return *this;
  return get(getSymbol(), values, getSignature().bind(forSignature));
}

// Takes values for the open positions only, left to right. Filling x, unbound, y, unbound with a,
// b gives x, a, y, b, which then goes to bindAll(). The number of values must equal the number of
// open positions; an UnboundAttr may be passed to leave one open.
StructType StructType::bindUnbound(llvm::ArrayRef<TypedAttr> values) const {
  llvm::SmallVector<TypedAttr> filled;
  filled.reserve(getParamValues().size());
  for (TypedAttr value : getParamValues()) {
    if (!llvm::isa<Q::BROX::UnboundAttr>(value)) {
      filled.push_back(value);
      continue;
    }
    assert(!values.empty() && "expected all bindings to be consumed");
    filled.push_back(values.front());
    values = values.drop_front();
  }
  assert(values.empty() && "expected all bindings to be consumed");
  return bindAll(filled);
}

LogicalResult
StructType::verifySymbolUses(Q::BROX::SymTabEvaluationContext &context,
                             mlir::Location loc) const {
  mlir::Operation *found = context.getSymbolTables().lookupSymbolIn(
      context.getSymbolTableOp(), getSymbol());
  // The cast accepts a null operation, so a symbol that is not found and one that names something
  // else end in the same error.
  auto decl = llvm::dyn_cast_if_present<Q::BROX::DeclInterface>(found);
  if (!decl)
    return mlir::emitError(loc)
           << getSymbol() << " does not reference a BROX type declaration";
  llvm::ArrayRef<Q::BROX::ParamDeclAttr> inputs = decl.getInputParams();
  if (getParamValues().empty() && inputs.empty())
    return success();
  // Each parameter's type sees the values bound before it.
  ParameterEvaluator evaluator(inputs, getParamValues());
  evaluator.setContext(&context);
  llvm::SmallVector<Q::BROX::ParamDeclAttr> specialized;
  specialized.reserve(inputs.size());
  for (Q::BROX::ParamDeclAttr input : inputs) {
    auto evaluated = evaluator.replace(input);
    if (!evaluated)
      return mlir::emitError(loc)
             << "!lit.struct symbol use cannot specialize the type of input "
                "parameter '"
             << input.getName().getValue() << "' of " << getSymbol();
    specialized.push_back(evaluated);
  }
  // The values are compared with the specialized declarations, not the declared ones: if the
  // second parameter's type mentions the first, it is checked with the first value already put in.
  return Q::BROX::verifyParamDeclsMatch(
      "input parameter", "!lit.struct symbol use", getParamValues(), loc,
      getName().getValue(), specialized, found->getLoc());
}

std::optional<std::string>
StructType::getAliasName(mlir::SymbolRefAttr symbol) {
  return getStructAliasName(symbol);
}

/// The only field value of a one-field struct value, or null.
static TypedAttr getOnlyFieldValue(TypedAttr value) {
  auto literal = llvm::dyn_cast_if_present<LITStructAttr>(value);
  if (!literal || literal.getValues().size() != 1)
    return {};
  return literal.getValues().front().second;
}

OpAsmAliasResult StructType::getAlias(llvm::raw_ostream &os) const {
  std::optional<std::string> name = getAliasName(getSymbol());
  if (!name)
    return OpAsmAliasResult::NoAlias;
  llvm::ArrayRef<TypedAttr> values = getParamValues();
  if (values.empty()) {
    os << *name;
    return OpAsmAliasResult::OverridableAlias;
  }
  // SIMD types are named by their element dtype and width, when both are
  // known constants.
  if (*name != "SIMD" || values.size() != 2)
    return OpAsmAliasResult::NoAlias;
  auto dtype = llvm::dyn_cast_if_present<Q::BROX::DTypeConstantAttr>(
      getOnlyFieldValue(values[0]));
  auto width = llvm::dyn_cast_if_present<mlir::IntegerAttr>(
      getOnlyFieldValue(values[1]));
  if (!dtype || !width)
    return OpAsmAliasResult::NoAlias;
  Q::BROX::BROXDType element = dtype.getDType();
  // A width of one has its own names: index elements give Int, others Scalar_ and the element's
  // name. A width of 4 gives SIMD_, the element's name and _4.
  if (width.getValue() == 1) {
    if (element.isIndex())
      os << "Int";
    else
      os << "Scalar_" << element.getAsString();
  } else {
    os << "SIMD_" << element.getAsString() << '_' << width.getValue();
  }
  return OpAsmAliasResult::OverridableAlias;
}

// Decides by type name and value shape. Only the leaf of the symbol is compared, so a struct
// nested in another scope matches by the same short name. A value whose type is no struct gets the
// empty name, which equals none of the names below.
bool StructType::canElideSugarFor(TypedAttr value) const {
  auto type = llvm::dyn_cast<StructType>(value.getType());
  llvm::StringRef name = type ? type.getName().getValue() : llvm::StringRef();
  if (TypedAttr inner = getOnlyFieldValue(SugarAttr::strip(value))) {
    if ((name == "Int" || name == "UInt" || name == "SIMDLength") &&
        llvm::isa<mlir::IntegerAttr>(inner))
      return true;
    if (name == "SIMD" && llvm::isa<Q::BROX::SIMDAttr>(inner))
      return true;
    if ((name == "DType" || name == "Bool") &&
        llvm::isa<Q::BROX::SIMDAttr, mlir::IntegerAttr,
                  Q::BROX::DTypeConstantAttr>(inner))
      return true;
    // This type wraps another one-field struct, so the integer sits two levels down. A zero there
    // is accepted whatever the type of the inner value; anything else is decided by the inner
    // value's own type name.
    if (name == "AddressSpace") {
      auto zero = llvm::dyn_cast_if_present<mlir::IntegerAttr>(
          SugarAttr::strip(getOnlyFieldValue(inner)));
      if (zero && zero.getValue().isZero())
        return true;
      return canElideSugarFor(inner);
    }
  }
  // The builtin singletons of these types carry no spelling worth keeping.
  return llvm::isa<Q::BROX::SingletonAttr>(value) &&
         (name == "Origin" || name == "IntLiteral" || name == "FloatLiteral" ||
          name == "StringLiteral");
}

Type StructType::parse(AsmParser &parser) {
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  SMLoc symbolLoc = parser.getCurrentLocation();
  // Accepts the symbol either bare or wrapped in a SymbolAttr, the form that arrives when print()
  // wrote an alias.
  Attribute written;
  if (parser.parseAttribute(written))
    return {};
  mlir::SymbolRefAttr symbol;
  if (auto value = llvm::dyn_cast<SymbolAttr>(written))
    symbol = value.getValue();
  else
    symbol = llvm::dyn_cast<mlir::SymbolRefAttr>(written);
  if (!symbol) {
    parser.emitError(symbolLoc, "invalid kind of attribute specified");
    return {};
  }
  if (Q::checkSymbolName(parser, symbolLoc, symbol))
    return {};
  llvm::SmallVector<TypedAttr> values;
  if (Q::BROX::parseParameterValues(parser, values))
    return {};
  TypeSignatureType signature = TypeSignatureType::get(context);
  if (succeeded(parser.parseOptionalComma())) {
    SMLoc loc = parser.getCurrentLocation();
    // The signature in full type syntax, or without its keyword.
    Type read;
    // No result means that no type starts here and nothing was consumed, so the bare form can
    // still be tried. A failure has consumed input and is not retried.
    mlir::OptionalParseResult full = parser.parseOptionalType(read);
    if (!full.has_value())
      read = TypeSignatureType::parse(parser);
    else if (failed(*full))
      read = {};
    signature = llvm::dyn_cast_if_present<TypeSignatureType>(read);
    if (!signature) {
      parser.emitError(loc, "failed to parse LIT_StructType parameter "
                            "'signature' which is to be a "
                            "`TypeSignatureType`");
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return get(symbol, values, signature);
}

void StructType::print(AsmPrinter &printer) const {
  printer << '<';
  // An alias is used only when parameter values follow; printAlias fails when none exists, and
  // then the symbol itself is printed. The space keeps the alias apart from the parameter list.
  if (getParamValues().empty() || failed(printer.printAlias(getValue())))
    printer.printAttribute(getSymbol());
  else
    printer << ' ';
  Q::BROX::printParameterValues(printer, getParamValues());
  if (!getSignature().isEmpty()) {
    printer << ", ";
    if (failed(printer.printAlias(getSignature())))
      getSignature().print(printer);
  }
  printer << '>';
}
