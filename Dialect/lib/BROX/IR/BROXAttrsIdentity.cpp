//===- BROXAttrsIdentity.cpp - Identity tests and operation values --------===//
//
// `ParamIdenticalAttr` is decided as far as its operands allow when it is
// built: operands proven equal collapse into one, two operands proven
// different make the whole test false, and only the undecided rest is
// uniqued. A value holding an unknown placeholder is never proven equal to
// anything, not even to itself: two placeholders may stand for different
// values.
//
// `MLIROpAttr` names an operation used as a function value; it must have a
// concrete signature with one result.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXIdentity.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/ErrorHandling.h"

#include <numeric>

using namespace mlir;

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// IdentityOperand
//===----------------------------------------------------------------------===//

IdentityOperand::IdentityOperand(TypedAttr operand)
    : operand(getCanonicalAttr(operand)), constant(this->operand, {}) {}

// The answer is kept in an optional, so a negative result is remembered as well as a positive one.
// The lazy getters fill such caches on first use, which is why operands are passed around by
// non-const reference.
bool IdentityOperand::isSimpleConstant() {
  if (!isConstant)
    isConstant = ParameterAttr::isSimpleConstant(operand);
  return *isConstant;
}

// Looks at the operand as it stands, without stripping wrappers as getTypeValue does. A wrapped
// type can therefore have a type value here and still a null type parameter.
TypeParamAttr IdentityOperand::getTypeParam() {
  if (!typeParam)
    typeParam = dyn_cast<TypeParamAttr>(operand);
  return *typeParam;
}

Type IdentityOperand::getTypeValue() {
  // An engaged optional holding a null Type means the lookup already ran and found no type; only a
  // disengaged one triggers the work.
  if (typeValue)
    return *typeValue;
  TypedAttr value = stripIdentityWrappers(operand);
  Type result;
  // A type constant yields the type it holds. A parameter reference yields the ParamType built
  // from it, so two operands that strip to the same reference compare equal as types.
  if (auto type = dyn_cast_if_present<TypeParamAttr>(value))
    result = type.getTypeValue();
  else if (auto ref = dyn_cast_if_present<ParamDeclRefAttr>(value))
    result = ParamType::get(ref);
  typeValue = result;
  return result;
}

Type IdentityOperand::getCanonicalTypeValue() {
  if (!canonicalTypeValue) {
    Type type = getTypeValue();
    canonicalTypeValue = type ? getCanonicalType(type) : Type();
  }
  return *canonicalTypeValue;
}

// Finds the symbol of the struct a type constant names, either directly from a struct type or
// through a type value that refers to a generator or an instance. Null means no struct could be
// read off, which alone does not prove the type is not a struct.
SymbolRefAttr IdentityOperand::getStructRef() {
  if (structRef)
    return *structRef;
  SymbolRefAttr result;
  if (TypeParamAttr type = getTypeParam()) {
    Type held = type.getTypeValue();
    if (auto structType = dyn_cast<StructTypeInterface>(held)) {
      result = structType.getSymbolRef();
    } else if (auto typeValue = dyn_cast<TypeValueType>(held)) {
      TypedAttr ref = typeValue.getTypeValue();
      if (auto generator = dyn_cast_if_present<TypeGeneratorRefAttr>(ref))
        result = generator.getSymbol();
      else if (auto instance = dyn_cast_if_present<TypeInstanceRefAttr>(ref))
        result = instance.getSymbol();
    }
  }
  structRef = result;
  return result;
}

//===----------------------------------------------------------------------===//
// The decision procedure
//===----------------------------------------------------------------------===//

namespace {

enum class Identity { Equal, Different, Undecided };

/// Compares an operand with the first operand of a class.
Identity compareOperands(IdentityOperand &cls, IdentityOperand &operand) {
  // Both operands are canonical, so one comparison finds equal forms. They are then the same
  // attribute, and checking one side for unknowns covers both.
  if (cls.operand == operand.operand)
    return cls.constant.hasUnknown() ? Identity::Undecided : Identity::Equal;

  Type lhsType = cls.getTypeValue();
  Type rhsType = operand.getTypeValue();
  // The direct comparison comes first, so canonical types are computed only when the plain ones
  // differ.
  if (lhsType && rhsType &&
      (lhsType == rhsType ||
       cls.getCanonicalTypeValue() == operand.getCanonicalTypeValue())) {
    // Here the operands themselves may differ although their types match, so both sides must be
    // free of unknowns.
    if (cls.constant.hasUnknown() || operand.constant.hasUnknown())
      return Identity::Undecided;
    return Identity::Equal;
  }

  if (cls.isSimpleConstant() && operand.isSimpleConstant()) {
    std::optional<bool> equal =
        areSimpleConstantsEqual(cls.constant, operand.constant);
    // No answer from the constant comparison is not a difference; treating it as one would fold
    // the whole test to false without proof.
    if (!equal)
      return Identity::Undecided;
    return *equal ? Identity::Equal : Identity::Different;
  }

  // Type values that name different structs are different types; the
  // parameters of one struct generator may still make two instances equal.
  if (!cls.getTypeParam() || !operand.getTypeParam())
    return Identity::Undecided;
  SymbolRefAttr lhsRef = cls.getStructRef();
  SymbolRefAttr rhsRef = operand.getStructRef();
  if (lhsRef && rhsRef)
    return lhsRef == rhsRef ? Identity::Undecided : Identity::Different;
  // Only one side names a struct. If the other is a simple constant it is a settled type that
  // names none, so the two differ; otherwise it may still turn out to be that struct.
  if (lhsRef)
    return operand.isSimpleConstant() ? Identity::Different
                                      : Identity::Undecided;
  if (rhsRef)
    return cls.isSimpleConstant() ? Identity::Different : Identity::Undecided;
  return Identity::Undecided;
}

} // namespace

// Sorts the operands, then compares each with the first member of every class so far. With
// constants 1 and 2 and an undecided n, (1, 1, n) is uniqued as (1, n), while (1, 2, n) is false
// whatever n is. Operand types are not checked here; getChecked does that first.
TypedAttr ParamIdenticalAttr::get(ArrayRef<TypedAttr> operands) {
  if (operands.empty())
    llvm::report_fatal_error("an identity test needs at least one operand");
  MLIRContext *context = operands.front().getContext();

  // Stable: operands that the order does not separate keep their places.
  SmallVector<unsigned> order(operands.size());
  std::iota(order.begin(), order.end(), 0u);
  llvm::sort(order, [&](unsigned lhs, unsigned rhs) {
    if (ParameterAttr::compare(operands[lhs], operands[rhs]))
      return true;
    if (ParameterAttr::compare(operands[rhs], operands[lhs]))
      return false;
    // The index breaks ties because llvm::sort gives no stability of its own; without it the
    // uniqued operand order could vary for unordered operands.
    return lhs < rhs;
  });
  SmallVector<TypedAttr> sorted;
  sorted.reserve(order.size());
  for (unsigned i : order)
    sorted.push_back(operands[i]);

  // One record per class, holding the class's first operand as written.
  SmallVector<TypedAttr> written;
  SmallVector<IdentityOperand> classes;
  for (TypedAttr value : sorted) {
    IdentityOperand operand(value);
    bool joined = false;
    for (IdentityOperand &cls : classes) {
      switch (compareOperands(cls, operand)) {
      case Identity::Different:
        return SIMDAttr::getScalarBool(context, false);
      case Identity::Equal:
        joined = true;
        // This leaves only the switch. The remaining classes are still compared, since one of them
        // may prove the operand different and make the test false.
        break;
      case Identity::Undecided:
        break;
      }
    }
    if (joined)
      continue;
    written.push_back(value);
    classes.push_back(std::move(operand));
  }
  // Reached with one class when all operands merged, and also for a single operand, which get
  // accepts although verify does not.
  if (classes.size() < 2)
    return SIMDAttr::getScalarBool(context, true);
  return getUniqued(context, written);
}

TypedAttr ParamIdenticalAttr::get(TypedAttr lhs, TypedAttr rhs) {
  return get(ArrayRef<TypedAttr>{lhs, rhs});
}

LogicalResult
ParamIdenticalAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           ArrayRef<TypedAttr> operands) {
  if (operands.size() < 2)
    return emitError() << "'param.identical' must have at least two operands";
  Type type = operands.front().getType();
  for (TypedAttr operand : operands.drop_front())
    if (operand.getType() != type)
      return emitError() << "operand type mismatch";
  return success();
}

// Verifies before folding, so an empty list gives a diagnostic instead of the fatal error in get.
// The result may be a scalar bool rather than a ParamIdenticalAttr, so callers must not cast it
// blindly.
TypedAttr
ParamIdenticalAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                               ArrayRef<TypedAttr> operands) {
  if (failed(verify(emitError, operands)))
    return {};
  return get(operands);
}

TypedAttr
ParamIdenticalAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                               TypedAttr lhs, TypedAttr rhs) {
  return getChecked(emitError, ArrayRef<TypedAttr>{lhs, rhs});
}

// Always returns an error, because operands that get could decide were folded to a bool. Three
// operands a, b, c read "could not prove whether a, b and c are the same value".
Q::ErrorOrSuccess ParamIdenticalAttr::validateForElaborator() const {
  std::string message = "could not prove whether ";
  ArrayRef<TypedAttr> operands = getOperands();
  for (auto [i, operand] : llvm::enumerate(operands)) {
    if (i != 0)
      message += i + 1 == operands.size() ? " and " : ", ";
    message += getParamAsString(operand);
  }
  message += " are the same value";
  return Q::Error(message);
}

//===----------------------------------------------------------------------===//
// Text: "<" operands ">"
//===----------------------------------------------------------------------===//

Attribute ParamIdenticalAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  SmallVector<TypedAttr> operands;
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        TypedAttr operand;
        if (parser.parseAttribute(operand))
          return failure();
        operands.push_back(operand);
        return success();
      })) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_ParamIdenticalAttr parameter "
                     "'operands' which is to be a "
                     "`::llvm::ArrayRef<TypedAttr>`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // Goes through the folding path, so text whose operands are decidable parses to a bool constant.
  // Verification errors point at the opening bracket.
  return getChecked([&] { return parser.emitError(loc); }, operands);
}

void ParamIdenticalAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // Each operand is written as a full attribute, the form parseAttribute reads back in parse.
  llvm::interleaveComma(getOperands(), printer,
                        [&](TypedAttr operand) { printer << operand; });
  printer << '>';
}

//===----------------------------------------------------------------------===//
// MLIROpAttr
//===----------------------------------------------------------------------===//

LogicalResult MLIROpAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 StringAttr, DictionaryAttr,
                                 FuncTypeGeneratorType type) {
  if (type.getBody().getValues().getNumResults() != 1)
    return emitError() << "operation parameter expression must return one "
                          "result";
  // Remaining input parameters mean the signature is still generic, so it is rejected even when
  // its body has exactly one result.
  if (!type.getInputParamTypes().empty())
    return emitError() << "operation parameter expression must be a concrete "
                          "signature";
  return success();
}

} // namespace Q::BROX
