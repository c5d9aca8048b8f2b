//===- BROXAttrsExpr.cpp - Parameter expressions: checks and construction -===//
//
// No parameter expression is uniqued as written. Every builder, the text
// parser and the sub-element rebuild funnel into one construction step that
// folds and simplifies first; the arithmetic and comparison opcodes are
// simplified on SIMD values, so builtin operands cross into SIMD form and
// the result crosses back. Two producers of the same expression therefore
// get the same attribute.
//
// Checking comes in three strengths: the plain builders treat an invalid
// expression as a broken invariant, the checked builders (text, bytecode)
// report it and give null, and the sub-element rebuild gives null without
// a report, since a substitution that breaks an expression fails as a whole.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/FormatVariadic.h"

#include <optional>

using namespace mlir;

namespace Q::BROX {

namespace {

//===----------------------------------------------------------------------===//
// Opcode classes
//===----------------------------------------------------------------------===//

/// Whether `opcode` is one of the 43 assigned codes.
bool isAssigned(POC opcode) { return !stringifyPOC(opcode).empty(); }

bool isAssociative(POC opcode) {
  switch (opcode) {
  case POC::add:
  case POC::mul:
  case POC::mul_no_wrap:
  case POC::and_:
  case POC::or_:
  case POC::xor_:
  case POC::max:
  case POC::min:
    return true;
  default:
    return false;
  }
}

bool isBinaryArithmetic(POC opcode) {
  switch (opcode) {
  case POC::shl:
  case POC::shr:
  case POC::div:
  case POC::mod:
  case POC::div_s:
  case POC::div_u:
  case POC::ceil_div_s:
  case POC::ceil_div_u:
  case POC::floor_div_s:
  case POC::rem_s:
  case POC::rem_u:
    return true;
  default:
    return false;
  }
}

bool isComparison(POC opcode) {
  return opcode == POC::eq || opcode == POC::lt || opcode == POC::le;
}

/// The opcodes whose operands need not all share operand 0's type.
bool hasMixedOperandTypes(POC opcode) {
  switch (opcode) {
  case POC::cond:
  case POC::target_has_feature:
  case POC::target_get_field:
  case POC::get_env:
  case POC::get_sizeof:
  case POC::get_alignof:
  case POC::apply:
  case POC::apply_result_slot:
  case POC::rebind:
  case POC::ptr_bitcast:
  case POC::variadic_ptr_map:
  case POC::variadic_ptrremove_map:
  case POC::attr_to_str:
  case POC::data_to_str:
    return true;
  default:
    return false;
  }
}

//===----------------------------------------------------------------------===//
// Reports that may go nowhere
//===----------------------------------------------------------------------===//

/// One verifier message. Without an emitter nothing is reported and the
/// streamed values are dropped; either way the report is a failure.
class Report {
public:
  explicit Report(EmitErrorFn emitError) {
    if (emitError)
      diag.emplace(emitError());
  }
  template <typename T> Report &operator<<(T &&value) {
    if (diag)
      *diag << std::forward<T>(value);
    return *this;
  }
  /// Types are written as they print, without the quotes MLIR's
  /// diagnostics put around them.
  Report &operator<<(Type type) {
    if (diag) {
      std::string text;
      llvm::raw_string_ostream os(text);
      type.print(os);
      *diag << text;
    }
    return *this;
  }
  /// Attaches a note (when reporting) and returns it to stream into.
  Report &note(const Twine &text, Attribute value) {
    if (diag)
      diag->attachNote() << text << value;
    return *this;
  }
  operator LogicalResult() const { return failure(); }

private:
  std::optional<InFlightDiagnostic> diag;
};

/// How a construction treats an expression that does not verify.
struct Checking {
  /// Where a failure is reported; none reports nothing.
  EmitErrorFn emitError = nullptr;
  /// A failure stops the process: the caller broke an invariant.
  bool fatal = true;

  static Checking unchecked() { return {}; }
  static Checking reporting(EmitErrorFn emitError) {
    return {emitError, false};
  }
  static Checking silent() { return {nullptr, false}; }
};

//===----------------------------------------------------------------------===//
// Type tests
//===----------------------------------------------------------------------===//

SIMDType asSIMD(Type type) {
  return type ? dyn_cast<SIMDType>(SugarAttr::strip(type)) : SIMDType();
}

bool isIntegerOrIndex(Type type) { return isa<IntegerType, IndexType>(type); }

bool isSIMDOfBool(Type type) {
  SIMDType simd = asSIMD(type);
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  return dtype && dtype->isBool();
}

bool isScalarBool(Type type) {
  SIMDType simd = asSIMD(type);
  return isSIMDOfBool(type) && simd.getResolvedSize() == 1;
}

/// The list type of type values, or of parameter values with `orParam`.
bool isTypeListType(Type type, bool orParam) {
  auto list = dyn_cast_if_present<ParamListType>(type);
  if (!list)
    return false;
  Type element = list.getElementType();
  return isa<TypeType>(element) || (orParam && isa<ParamType>(element));
}

/// `type` with its positional references moved one binder level outward,
/// as seen from the expression instead of from inside the callee; null when
/// it refers to the callee's own binder.
Type adjustOutward(Type type) { return IndexDepthAdjuster(-1).replace(type); }

//===----------------------------------------------------------------------===//
// Verifier
//===----------------------------------------------------------------------===//

LogicalResult verifyApplyLikeImpl(ArrayRef<TypedAttr> operands, bool resultSlot,
                                  EmitErrorFn emitError) {
  StringRef prefix = resultSlot ? "'apply_result_slot' " : "'apply' ";
  if (operands.empty())
    return Report(emitError) << prefix << "expected a callee operand";
  TypedAttr callee = operands.front();
  auto generator = dyn_cast<FuncTypeGeneratorType>(callee.getType());
  if (!generator)
    return Report(emitError)
           << prefix << "expects a function value as its callee, but got a "
           << "value of type " << callee.getType()
           << "; pass a value of a function signature type";
  if (!generator.getInputParamTypes().empty())
    return Report(emitError)
           << prefix << "function cannot be parametric: " << callee;
  ArrayRef<Type> expected = generator.getBody().getValues().getInputs();
  if (resultSlot) {
    if (expected.empty())
      return Report(emitError)
             << prefix
             << "callee takes no arguments, so it has no result slot; use "
                "'apply' for a callee that returns its result";
    expected = expected.drop_back();
  }
  if (operands.size() - 1 != expected.size())
    return Report(emitError)
           << "'apply' function expected " << expected.size()
           << " inputs but got " << operands.size() - 1 << "\n";
  for (auto [k, argType] : llvm::enumerate(expected)) {
    Type operandType = operands[k + 1].getType();
    // A fresh adjuster per argument, as each argument is its own scope.
    Type adjusted = adjustOutward(argType);
    if (adjusted == operandType)
      continue;
    Report report(emitError);
    report << "'apply' operand #" << static_cast<uint64_t>(k) << " type "
           << operandType << " does not match expected type "
           << (adjusted ? adjusted : argType);
    return report.note("callee: ", callee);
  }
  return success();
}

LogicalResult verifyFunctionGetArgTypes(ArrayRef<TypedAttr> operands,
                                        EmitErrorFn emitError) {
  if (operands.size() != 1)
    return Report(emitError) << "'function_get_arg_types' expects one "
                                "!brox.func operand, but got nothing.";
  TypedAttr operand = operands.front();
  TypedAttr stripped = SugarAttr::strip(operand);
  if (auto ref = dyn_cast<ParamDeclRefAttr>(stripped)) {
    auto param = dyn_cast<ParamType>(SugarAttr::strip(ref.getType()));
    if (!param)
      return Report(emitError) << "'function_get_arg_types' operand "
                                  "paramref's type should be a signature, but "
                                  "got: "
                               << ref.getType();
    if (!isa<ParamDeclRefAttr>(param.getParam()))
      return Report(emitError) << "'function_get_arg_types' operand "
                                  "paramref's type should be a "
                                  "typeconstantattr, but got: "
                               << param.getParam();
    return success();
  }
  if (auto typeValue = dyn_cast<TypeParamAttr>(stripped)) {
    if (!isa<FuncTypeGeneratorType>(typeValue.getMlirType()))
      return Report(emitError) << "'function_get_arg_types' operand "
                                  "typeconstantattr's mlir type should be a "
                                  "signature, but got: "
                               << typeValue.getMlirType();
    return success();
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(stripped)) {
    if (!isa<ParamType, FuncTypeGeneratorType>(ref.getType()))
      return Report(emitError) << "'function_get_arg_types' operand "
                                  "paramindexref's type should be a paramref "
                                  "or signature, but got: "
                               << ref.getType();
    return success();
  }
  if (!isa<SymbolConstantAttr>(operand))
    return Report(emitError) << "'function_get_arg_types' expects one "
                                "brox.paramref or typeconstantattr operand, "
                                "but got: "
                             << operand;
  return success();
}

LogicalResult verifyExpr(EmitErrorFn emitError, POC opcode,
                         ArrayRef<TypedAttr> operands, Type type) {
  // Codes outside the table come only from damaged input: no construction
  // knows them, so no expression may hold one.
  if (!isAssigned(opcode))
    return Report(emitError)
           << "operator code " << static_cast<uint32_t>(opcode)
           << " is not an operator; use one of the operator keywords";
  if (!type)
    return Report(emitError) << "'" << stringifyPOC(opcode)
                             << "' expression has no result type; give one";
  for (auto [k, operand] : llvm::enumerate(operands))
    if (!operand)
      return Report(emitError) << "'" << stringifyPOC(opcode) << "' operand #"
                               << static_cast<uint64_t>(k) << " is missing";

  if (!hasMixedOperandTypes(opcode) && !operands.empty()) {
    Type first = operands.front().getType();
    for (TypedAttr operand : operands.drop_front())
      if (operand.getType() != first)
        return Report(emitError) << "operand type mismatch";
  }

  StringRef keyword = stringifyPOC(opcode);
  size_t count = operands.size();
  Type first = count ? operands.front().getType() : Type();

  if (isAssociative(opcode)) {
    if (count == 0)
      return Report(emitError)
             << keyword << " operator must have at least one operand";
    if (first != type)
      return Report(emitError) << "result type should match operand types";
    if (!isIntegerOrIndex(type) && !asSIMD(type))
      return Report(emitError)
             << "operator requires an index, integer or float type";
    return success();
  }
  if (isBinaryArithmetic(opcode)) {
    if (count != 2)
      return Report(emitError) << keyword << " must have two operands";
    if (first != type)
      return Report(emitError) << "result type should match operand types";
    if (!isIntegerOrIndex(first) && !asSIMD(first))
      return Report(emitError) << "operator requires an index or integer type";
    return success();
  }
  if (isComparison(opcode)) {
    if (count != 2)
      return Report(emitError) << "comparison operators must have two operands";
    if (!isSIMDOfBool(type))
      return Report(emitError) << "comparisons return simd<bool>";
    if (!asSIMD(first) && !isIntegerOrIndex(first) && !isa<FloatType>(first))
      return Report(emitError)
             << keyword
             << " operands must be numeric; use '#brox.param.identical' to "
                "compare values of type "
             << first;
    return success();
  }

  switch (opcode) {
  case POC::cond:
    if (count != 3)
      return Report(emitError)
             << "conditional expressions must have three operands";
    if (!isScalarBool(first))
      return Report(emitError)
             << "conditional expression operand 0 must be a `scalar<bool>`";
    if (!isEqualCanon(operands[1].getType(), operands[2].getType()))
      return Report(emitError)
             << "conditional expression operands 1 and 2 must have the same "
                "type";
    if (!isEqualCanon(operands[1].getType(), type))
      return Report(emitError)
             << "result type should match operands 1 and 2 types";
    return success();
  case POC::current_target:
    if (count)
      return Report(emitError) << "'current_target' expected no operands";
    if (!isa<TargetType>(type))
      return Report(emitError) << "'current_target' must return a target type";
    return success();
  case POC::target_has_feature:
  case POC::target_get_field:
    if (count != 2)
      return Report(emitError) << "target_get_field must have two operands";
    if (!isa<TargetType>(first))
      return Report(emitError)
             << "target_get_field operand 0 must be a target type";
    if (!isa<StringType>(operands[1].getType()))
      return Report(emitError)
             << "target_get_field operand 1 must be a string type";
    return success();
  case POC::accelerator_arch:
    if (count)
      return Report(emitError) << "'accelerator_arch' expected no operands";
    if (!isa<StringType>(type))
      return Report(emitError)
             << "'accelerator_arch' must return a string type";
    return success();
  case POC::cross_compilation:
    if (count)
      return Report(emitError) << "'cross_compilation' expected no operands";
    if (auto integer = dyn_cast<IntegerType>(type);
        !integer || integer.getWidth() != 1)
      return Report(emitError) << "cross_compilation return i1";
    return success();
  case POC::get_env:
    if (count != 1 || !isa<StringType>(first))
      return Report(emitError) << "'get_env' expects one string-typed operand";
    if (isa<IntegerType>(type) ? !type.isSignlessInteger(1)
                               : !isa<IndexType, StringType>(type))
      return Report(emitError) << "'get_env' must return index, i1, or string";
    return success();
  case POC::get_sizeof:
  case POC::get_alignof:
    if (count != 2)
      return Report(emitError) << keyword << " operator requires two operands";
    if (!isTypeExpr(operands[0]))
      return Report(emitError)
             << keyword << " operand 0 should be a type expression";
    if (!isa<TargetType>(operands[1].getType()))
      return Report(emitError)
             << keyword << " operand 1 should be a !brox.target";
    if (!isa<IndexType>(type))
      return Report(emitError) << keyword << " should return index";
    return success();
  case POC::apply: {
    if (failed(verifyApplyLikeImpl(operands, false, emitError)))
      return failure();
    auto generator = cast<FuncTypeGeneratorType>(first);
    ArrayRef<Type> results = generator.getBody().getValues().getResults();
    if (results.size() != 1)
      return Report(emitError) << "'apply' function must return one result";
    Type adjusted = adjustOutward(results.front());
    if (adjusted != type)
      return Report(emitError)
             << "'apply' function result type must be " << type << " but got "
             << (adjusted ? adjusted : results.front());
    return success();
  }
  case POC::apply_result_slot: {
    if (failed(verifyApplyLikeImpl(operands, true, emitError)))
      return failure();
    auto generator = cast<FuncTypeGeneratorType>(first);
    Type slot =
        adjustOutward(generator.getBody().getValues().getInputs().back());
    if (auto pointer = dyn_cast_if_present<PointerType>(slot);
        pointer && pointer.getElementType() != type)
      return Report(emitError)
             << "'apply_result' function result type must be "
             << pointer.getElementType() << " but got " << type;
    return success();
  }
  case POC::rebind:
    if (count != 1)
      return Report(emitError) << "'rebind' expects one operand";
    return success();
  case POC::ptr_bitcast:
    if (count != 1)
      return Report(emitError) << "'ptr_bitcast' expects one operand";
    if (!isa<PointerType>(type) || !isa<PointerType>(first))
      return Report(emitError) << "'ptr_bitcast' requires operand and result "
                                  "types to both be pointers";
    return success();
  case POC::load_from_mem:
    if (count != 1)
      return Report(emitError) << "'load_from_mem' expects one operand";
    return success();
  case POC::variadic_ptr_map:
    if (count != 2)
      return Report(emitError) << "'variadic_ptr_map' requires 2 operands";
    if (!isTypeListType(first, /*orParam=*/true) || type != first)
      return Report(emitError) << "'variadic_ptr_map' operand should have "
                                  "!brox.param_list<type> type, not "
                               << first;
    if (!isa<IndexType>(operands[1].getType()))
      return Report(emitError)
             << "'variadic_ptr_map' addr space operand should have 'index' "
                "type";
    return success();
  case POC::variadic_ptrremove_map:
    if (count != 1)
      return Report(emitError) << "'variadic_ptrremove_map' requires 1 operand";
    if (!isTypeListType(first, /*orParam=*/false))
      return Report(emitError) << "'variadic_ptrremove_map' operand should "
                                  "have !brox.param_list<type> type, not "
                               << first;
    if (!isTypeListType(type, /*orParam=*/false))
      return Report(emitError) << "'variadic_ptrremove_map' result should be "
                                  "!brox.param_list<type> type, not "
                               << type;
    return success();
  case POC::data_to_str: {
    static constexpr StringLiteral kMessage =
        "'data_to_str' expects two operands, one string slice and a variadic "
        "of string slices";
    if (count != 2)
      return Report(emitError) << kMessage;
    if (!isEqualCanon(operands[1].getType(), ParamListType::get(first)))
      return Report(emitError) << kMessage << "\n"
                               << first << "\n"
                               << operands[1].getType();
    return success();
  }
  case POC::string_address:
    if (count != 1 || !isa<StringType>(first))
      return Report(emitError) << "'string_address' expects one '!brox.string'";
    return success();
  case POC::str_concat:
    if (count != 2 || !isa<StringType>(first))
      return Report(emitError)
             << "'str_concat' expects two !brox.string operands";
    return success();
  case POC::function_get_arg_types:
    return verifyFunctionGetArgTypes(operands, emitError);
  default:
    // "attr_to_str" takes anything.
    return success();
  }
}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

/// The uniqued expression, after the verifier of the given strength.
TypedAttr create(MLIRContext *context, POC opcode, ArrayRef<TypedAttr> operands,
                 Type type, Checking checking) {
  if (checking.fatal) {
    if (failed(verifyExpr(
            [&] { return mlir::emitError(UnknownLoc::get(context)); }, opcode,
            operands, type)))
      llvm::report_fatal_error("a parameter expression that does not verify "
                               "was built");
  } else if (failed(verifyExpr(checking.emitError, opcode, operands, type))) {
    return {};
  }
  return ParamOperatorAttr::getUniqued(context, opcode, operands, type);
}

TypedAttr runSimplifier(POC opcode, ParamOperandList &operands) {
  switch (opcode) {
  case POC::add:
    return simplifyAdd(operands);
  case POC::mul:
  case POC::mul_no_wrap:
    return simplifyGenericMul(operands, opcode);
  case POC::and_:
    return simplifyAnd(operands);
  case POC::or_:
    return simplifyOr(operands);
  case POC::xor_:
    return simplifyXor(operands);
  case POC::max:
    return simplifyMax(operands);
  case POC::min:
    return simplifyMin(operands);
  case POC::shl:
    return simplifyShl(operands);
  case POC::shr:
    return simplifyShr(operands);
  case POC::div:
  case POC::div_s:
  case POC::div_u:
    return simplifyDiv(operands);
  case POC::mod:
  case POC::rem_s:
  case POC::rem_u:
    return simplifyMod(operands);
  case POC::ceil_div_s:
  case POC::ceil_div_u:
    return simplifyCeilDiv(operands);
  case POC::floor_div_s:
    return simplifyFloorDiv(operands);
  case POC::eq:
    return simplifyEQ(operands);
  case POC::lt:
  case POC::le:
    return simplifyRelationalCompare(opcode, operands);
  default:
    llvm_unreachable("not a simplified opcode");
  }
}

/// The arithmetic and comparison opcodes: simplified on SIMD values.
TypedAttr buildSIMDForm(MLIRContext *context, POC opcode,
                        ArrayRef<TypedAttr> operands, Type type,
                        Checking checking) {
  if (operands.empty()) {
    if (checking.fatal)
      llvm::report_fatal_error("Cannot have expr with no operands");
    return create(context, opcode, operands, type, checking);
  }
  SIMDType operandSIMD = getEquivalentSIMDType(operands.front().getType());

  // A comparison yields SIMD bools, one per lane of the given type.
  Type resultType = type;
  if (isComparison(opcode)) {
    SIMDType given = asSIMD(type);
    TypedAttr count =
        given ? given.getSize()
              : TypedAttr(IntegerAttr::get(IndexType::get(context), 1));
    resultType = SIMDType::get(
        context, count, DTypeConstantAttr::get(context, BROXDType::kBool));
  }

  SmallVector<TypedAttr, 4> working;
  working.reserve(operands.size());
  for (TypedAttr operand : operands) {
    if (!operandSIMD) {
      working.push_back(operand);
      continue;
    }
    SIMDType simd = getEquivalentSIMDType(operand.getType());
    if (!simd)
      return create(context, opcode, operands, resultType, checking);
    working.push_back(CastFromBuiltinAttr::get(context, operand, simd));
  }

  Type simdType = getEquivalentSIMDType(resultType);
  if (!simdType && asSIMD(resultType))
    simdType = resultType;
  // Operands of a builtin type without a SIMD form (signless integers wider
  // than one bit) are not simplified: the expression stays as written.
  if (!simdType)
    return create(context, opcode, operands, resultType, checking);

  SIMDType resolved = asSIMD(simdType);
  TypedAttr value;
  if (resolved.getResolvedDType() && resolved.getResolvedSize() &&
      llvm::all_of(working,
                   [](TypedAttr operand) { return asSIMD(operand.getType()); }))
    value = runSimplifier(opcode, working);
  if (!value)
    value = create(context, opcode, working, simdType, checking);
  if (!value)
    return {};
  // Arithmetic over builtin values gives a builtin value; comparisons stay
  // SIMD bools.
  if (value.getType() == resultType || asSIMD(resultType))
    return value;
  if (checking.emitError)
    return CastToBuiltinAttr::getChecked(checking.emitError, context, value,
                                         resultType);
  if (!checking.fatal) {
    SIMDType valueSIMD = asSIMD(value.getType());
    if (!valueSIMD ||
        failed(verifyConversionCast(nullptr, valueSIMD, resultType, true)))
      return {};
  }
  return CastToBuiltinAttr::get(context, value, resultType);
}

TypedAttr build(MLIRContext *context, POC opcode, ArrayRef<TypedAttr> operands,
                Type type, Checking checking) {
  if (isMigratedPOC(opcode))
    return buildSIMDForm(context, opcode, operands, type, checking);

  SmallVector<TypedAttr, 4> working(operands.begin(), operands.end());
  TypedAttr folded;
  switch (opcode) {
  case POC::cond:
  case POC::rebind:
  case POC::ptr_bitcast:
  case POC::load_from_mem:
  case POC::variadic_ptr_map:
  case POC::variadic_ptrremove_map:
  case POC::function_get_arg_types:
  case POC::apply:
    folded = foldValueParamOperator(context, opcode, working, type);
    break;
  case POC::str_concat:
  case POC::data_to_str:
    type = StringType::get(context);
    folded = foldValueParamOperator(context, opcode, working, type);
    break;
  case POC::get_env:
  case POC::apply_result_slot:
  case POC::attr_to_str:
  case POC::string_address:
    break;
  case POC::current_target:
    type = TargetType::get(context);
    break;
  case POC::cross_compilation:
    type = IntegerType::get(context, 1);
    break;
  case POC::accelerator_arch:
    type = StringType::get(context);
    break;
  case POC::target_has_feature:
    type = IntegerType::get(context, 1);
    folded = foldTargetParamOperator(context, opcode, working, type);
    break;
  case POC::target_get_field:
    folded = foldTargetParamOperator(context, opcode, working, type);
    break;
  case POC::get_sizeof:
  case POC::get_alignof:
    if (!type)
      type = IndexType::get(context);
    folded = foldTargetParamOperator(context, opcode, working, type);
    break;
  default:
    if (checking.fatal)
      llvm::report_fatal_error("unhandled opcode");
    // The verifier names the code.
    break;
  }
  if (folded)
    return folded;
  return create(context, opcode, working, type, checking);
}

/// The checked and silent constructions verify their input before any
/// folding rule reads it, so damaged input is refused, not dereferenced.
TypedAttr buildVerified(MLIRContext *context, POC opcode,
                        ArrayRef<TypedAttr> operands, Type type,
                        Checking checking) {
  if (failed(verifyExpr(checking.emitError, opcode, operands, type)))
    return {};
  return build(context, opcode, operands, type, checking);
}

/// The result type of the inferring builders, or the reason there is none.
Q::ErrorOr<Type> inferChecked(POC opcode, ArrayRef<TypedAttr> operands) {
  if (operands.empty())
    return Q::Error("Cannot have expr with no operands");
  return inferParamOperatorResultType(opcode, operands);
}

} // namespace

//===----------------------------------------------------------------------===//
// Inspection
//===----------------------------------------------------------------------===//

bool isMigratedPOC(POC opcode) {
  return isAssociative(opcode) || isBinaryArithmetic(opcode) ||
         isComparison(opcode);
}

ParamOperatorAttr dyn_castPE(POC opcode, Attribute value) {
  assert(value && "dyn_castPE of a null value");
  auto expr = dyn_cast<ParamOperatorAttr>(SugarAttr::strip(value));
  return expr && expr.getOpcode() == opcode ? expr : ParamOperatorAttr();
}

TypedAttr ParamOperatorAttr::stripRebind(TypedAttr value) {
  if (ParamOperatorAttr rebind = dyn_castPE(POC::rebind, value))
    if (!rebind.getOperands().empty())
      return rebind.getOperands().front();
  return value;
}

Q::ErrorOr<Type> inferParamOperatorResultType(POC opcode,
                                              ArrayRef<TypedAttr> operands) {
  if (operands.empty())
    return Q::Error("Cannot have expr with no operands");
  size_t firstChecked = 1;
  Type candidate = operands.front().getType();
  switch (opcode) {
  case POC::cond:
    if (operands.size() < 2)
      return Q::Error("'cond' needs a condition and two values");
    candidate = operands[1].getType();
    firstChecked = 2;
    break;
  case POC::get_sizeof:
  case POC::get_alignof:
    return Type();
  case POC::target_has_feature:
  case POC::target_get_field:
  case POC::accelerator_arch:
  case POC::get_env:
  case POC::apply:
  case POC::apply_result_slot:
  case POC::variadic_ptr_map:
  case POC::variadic_ptrremove_map:
  case POC::data_to_str:
  case POC::string_address:
    return candidate;
  default:
    break;
  }
  Type canonical;
  for (TypedAttr operand : operands.drop_front(firstChecked)) {
    if (operand.getType() == candidate)
      continue;
    if (!canonical)
      canonical = getCanonicalType(candidate);
    if (getCanonicalType(operand.getType()) == canonical)
      continue;
    std::string list;
    llvm::raw_string_ostream os(list);
    llvm::interleave(
        operands, os, [&](TypedAttr value) { value.print(os); }, ", ");
    return Q::Error(llvm::formatv("POC opcode {0}: Operands must have same "
                                  "type, got [{1}]",
                                  stringifyPOC(opcode), list)
                        .str());
  }
  return candidate;
}

LogicalResult verifyApplyLike(ArrayRef<TypedAttr> operands, bool resultSlot,
                              EmitErrorFn emitError) {
  return verifyApplyLikeImpl(operands, resultSlot, emitError);
}

LogicalResult
ParamOperatorAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  return verifyExpr(emitError, opcode, operands, type);
}

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TypedAttr getParamOperator(MLIRContext *context, POC opcode,
                           ArrayRef<TypedAttr> operands, Type type) {
  return build(context, opcode, operands, type, Checking::unchecked());
}

TypedAttr getParamOperatorChecked(EmitErrorFn emitError, MLIRContext *context,
                                  POC opcode, ArrayRef<TypedAttr> operands,
                                  Type type) {
  return buildVerified(context, opcode, operands, type,
                       Checking::reporting(emitError));
}

TypedAttr ParamOperatorAttr::get(MLIRContext *context, POC opcode,
                                 ArrayRef<TypedAttr> operands, Type type) {
  return getParamOperator(context, opcode, operands, type);
}

TypedAttr ParamOperatorAttr::get(POC opcode, ArrayRef<TypedAttr> operands,
                                 Type type) {
  return getParamOperator(type.getContext(), opcode, operands, type);
}

TypedAttr ParamOperatorAttr::get(POC opcode, ArrayRef<TypedAttr> operands) {
  Q::ErrorOr<Type> type = inferChecked(opcode, operands);
  if (!type)
    llvm::report_fatal_error(operands.empty()
                                 ? "Cannot have expr with no operands"
                                 : "failed to infer result type");
  return getParamOperator(operands.front().getContext(), opcode, operands,
                          *type);
}

TypedAttr ParamOperatorAttr::get(POC opcode, TypedAttr lhs, TypedAttr rhs) {
  return get(opcode, ArrayRef<TypedAttr>{lhs, rhs});
}

TypedAttr
ParamOperatorAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              MLIRContext *context, POC opcode,
                              ArrayRef<TypedAttr> operands, Type type) {
  return getParamOperatorChecked(emitError, context, opcode, operands, type);
}

TypedAttr
ParamOperatorAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              POC opcode, ArrayRef<TypedAttr> operands,
                              Type type) {
  if (!type) {
    emitError() << "'" << stringifyPOC(opcode)
                << "' expression has no result type; give one";
    return {};
  }
  return getParamOperatorChecked(emitError, type.getContext(), opcode, operands,
                                 type);
}

TypedAttr
ParamOperatorAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              POC opcode, ArrayRef<TypedAttr> operands) {
  Q::ErrorOr<Type> type = inferChecked(opcode, operands);
  if (!type) {
    emitError() << "cannot infer the result type: " << type.getError();
    return {};
  }
  MLIRContext *context = operands.front().getContext();
  return getParamOperatorChecked(emitError, context, opcode, operands,
                                 *type ? *type : Type(IndexType::get(context)));
}

TypedAttr
ParamOperatorAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              POC opcode, TypedAttr lhs, TypedAttr rhs) {
  return getChecked(emitError, opcode, ArrayRef<TypedAttr>{lhs, rhs});
}

TypedAttr ParamOperatorAttr::rebuild(ParamOperatorAttr expr,
                                     ArrayRef<Attribute> attrs,
                                     ArrayRef<Type> types) {
  SmallVector<TypedAttr, 4> operands;
  operands.reserve(attrs.size());
  for (Attribute attr : attrs) {
    auto operand = dyn_cast_if_present<TypedAttr>(attr);
    if (!operand)
      return {};
    operands.push_back(operand);
  }
  Type type = types.empty() ? Type() : types.front();
  return buildVerified(expr.getContext(), expr.getOpcode(), operands, type,
                       Checking::silent());
}

TypedAttr ParamOperatorAttr::getNeg(TypedAttr x) {
  Type type = x.getType();
  TypedAttr minusOne;
  if (auto simd = dyn_cast<SIMDType>(type)) {
    std::optional<BROXDType> dtype = simd.getResolvedDType();
    if (dtype && dtype->isFloat()) {
      APFloat one(*dtype->getFloatSemantics(), 1);
      one.changeSign();
      minusOne = SIMDSplatAttr::get(
          type.getContext(),
          SIMDAttr::get(DTypeValue(one, *dtype),
                        SIMDType::get(type.getContext(), 1, *dtype)),
          simd);
    } else {
      minusOne = splatIntLiteralToSIMD(~uint64_t(0), simd);
    }
    if (!minusOne)
      llvm::report_fatal_error("the negation of a SIMD value of an unresolved "
                               "or non-numeric dtype");
  } else {
    minusOne = IntegerAttr::get(type, -1);
  }
  return get(POC::mul, x, minusOne);
}

TypedAttr ParamOperatorAttr::getSub(TypedAttr a, TypedAttr b) {
  return get(POC::add, a, getNeg(b));
}

TypedAttr ParamOperatorAttr::getNot(TypedAttr x) {
  MLIRContext *context = x.getContext();
  TypedAttr one = BoolAttr::get(context, true);
  if (auto simd = dyn_cast<SIMDType>(x.getType())) {
    one = splatBuiltinToSIMD(one, simd.getSize());
    if (!one || one.getType() != simd)
      llvm::report_fatal_error("one.getType() == simdType");
  }
  return get(POC::xor_, x, one);
}

//===----------------------------------------------------------------------===//
// Parameter-value interface
//===----------------------------------------------------------------------===//

bool ParamOperatorAttr::isLessThan(Attribute other) const {
  auto rhs = cast<ParamOperatorAttr>(other);
  if (getOpcode() != rhs.getOpcode())
    return stringifyPOC(getOpcode()).compare(stringifyPOC(rhs.getOpcode())) < 0;
  ArrayRef<TypedAttr> lhsOperands = getOperands(),
                      rhsOperands = rhs.getOperands();
  // The expression with more operands orders first.
  if (lhsOperands.size() != rhsOperands.size())
    return lhsOperands.size() > rhsOperands.size();
  for (auto [l, r] : llvm::zip_equal(lhsOperands, rhsOperands)) {
    if (ParameterAttr::compare(l, r))
      return true;
    if (ParameterAttr::compare(r, l))
      return false;
  }
  return false;
}

/// Whether `value` is an integer constant with a zero element: the divisor
/// that keeps an integer division from simplifying.
static bool isIntegerWithZero(TypedAttr value) {
  value = SugarAttr::strip(value);
  if (auto integer = dyn_cast<IntegerAttr>(value))
    return integer.getValue().isZero();
  auto simd = dyn_cast<SIMDAttr>(value);
  return simd && hasIntegerZeroElement(simd);
}

Q::ErrorOrSuccess ParamOperatorAttr::validateForElaborator() const {
  // An integer divided by zero is the program's error, as it is at run time.
  ArrayRef<TypedAttr> operands = getOperands();
  std::optional<DivisorUse> use = getDivisorUse(getOpcode());
  if (use && operands.size() == 2 && isIntegerWithZero(operands[1])) {
    if (*use == DivisorUse::quotient)
      return Q::Error("integer division by zero");
    if (*use == DivisorUse::remainder)
      return Q::Error("integer modulo by zero");
  }
  return Q::Error("could not simplify operator " + getParamAsString(*this));
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

Attribute ParamOperatorAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  auto opcodeFailed = [&] {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_ParamOperatorAttr parameter "
                     "'opcode' which is to be a `POC`");
    return Attribute();
  };
  SMLoc opcodeLoc = parser.getCurrentLocation();
  std::string keyword;
  if (failed(parser.parseOptionalKeywordOrString(&keyword))) {
    parser.emitError(opcodeLoc, "expected keyword for Parameter Operator Code");
    return opcodeFailed();
  }
  std::optional<POC> opcode = symbolizePOC(keyword);
  if (!opcode) {
    parser.emitError(opcodeLoc,
                     "expected one of [add, mul, mul_no_wrap, and, or, xor, "
                     "max, min, shl, shr, div, mod, eq, lt, le, cond, "
                     "current_target, target_has_feature, target_get_field, "
                     "accelerator_arch, cross_compilation, get_env, "
                     "get_sizeof, get_alignof, apply, apply_result_slot, "
                     "rebind, ptr_bitcast, load_from_mem, variadic_ptr_map, "
                     "variadic_ptrremove_map, attr_to_str, data_to_str, "
                     "string_address, str_concat, function_get_arg_types, "
                     "div_s, div_u, ceil_div_s, ceil_div_u, floor_div_s, "
                     "rem_s, rem_u] for Parameter Operator Code, got: ")
        << keyword;
    return opcodeFailed();
  }
  SmallVector<TypedAttr, 4> operands;
  if (succeeded(parser.parseOptionalComma())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          SMLoc loc = parser.getCurrentLocation();
          Attribute operand;
          if (parser.parseAttribute(operand))
            return failure();
          auto typed = dyn_cast<TypedAttr>(operand);
          if (!typed)
            return parser.emitError(loc, "invalid kind of attribute specified");
          operands.push_back(typed);
          return success();
        })) {
      parser.emitError(parser.getCurrentLocation(),
                       "failed to parse BROX_ParamOperatorAttr parameter "
                       "'operands' which is to be a "
                       "`::llvm::ArrayRef<TypedAttr>`");
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  MLIRContext *context = parser.getContext();
  if (!type)
    type = mlir::NoneType::get(context);
  return getParamOperatorChecked([&] { return parser.emitError(start); },
                                 context, *opcode, operands, type);
}

void ParamOperatorAttr::print(AsmPrinter &printer) const {
  printer << '<' << stringifyPOC(getOpcode());
  for (TypedAttr operand : getOperands()) {
    printer << ", ";
    printer.printAttribute(operand);
  }
  printer << '>';
}

} // namespace Q::BROX
