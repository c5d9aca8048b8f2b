//===- BROXParamExprFolds.cpp - Folds of the value operators --------------===//
//
// The folding rules of the parameter-expression opcodes that select, retype,
// reach through pointers, map lists, join strings and apply functions. Each
// rule follows the contract of BROXParamExpr.h: it may rewrite the working
// operands and the result type, then answers the replacing value or null.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/Verifier.h"

#include <memory>

using namespace mlir;

namespace Q::BROX {

/// Whether `type`, without sugar, is the SIMD of one bool.
static bool isScalarBool(Type type) {
  // Sugar is stripped first, so a type spelled through an alias is judged by the type beneath it.
  auto simd = dyn_cast<SIMDType>(SugarAttr::strip(type));
  if (!simd)
    return false;
  // Size and dtype may each be unresolved. An empty `count` compares unequal to 1, so a SIMD type
  // whose size is still symbolic answers false, just as a vector of 4 bools does.
  std::optional<int64_t> count = simd.getResolvedSize();
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  return count == 1 && dtype && dtype->isBool();
}

// The operands are the condition, the then-value and the else-value. Rules are tried in order and
// the first that applies answers; when none does, the conditional stays an expression. Only
// operand 0 may be rewritten.
static TypedAttr foldCond(MLIRContext *context, ParamOperandList &operands) {
  if (operands.size() != 3)
    llvm::report_fatal_error("conditional expressions must have three "
                             "operands");
  TypedAttr cond = operands[0], thenValue = operands[1],
            elseValue = operands[2];

  // A condition of a builtin type is first brought to its SIMD form, because the rules below read
  // SIMD constants.
  if (!isa<SIMDType>(SugarAttr::strip(cond.getType()))) {
    SIMDType simd = getEquivalentSIMDType(cond.getType());
    TypedAttr converted =
        simd ? CastFromBuiltinAttr::get(context, cond, simd) : TypedAttr();
    if (!converted)
      return {};
    // The converted condition is also written back, so the expression that remains when no rule
    // applies holds the SIMD form too.
    cond = converted;
    operands[0] = cond;
  }
  // A vector condition, or one of unresolved shape, cannot choose one whole value. It stops here,
  // even when both branches are the same.
  if (!isScalarBool(cond.getType()))
    return {};

  // Attributes compare by identity, so this catches equal branches whatever the condition is.
  if (thenValue == elseValue)
    return thenValue;

  // cond(not(a == b), a, b) is a either way: when a and b are equal, b is a.
  if (ParamOperatorAttr negation = dyn_castPE(POC::xor_, cond)) {
    // A negated bool is an xor with an all-ones constant. The mask is looked for only as the
    // second of exactly two operands.
    ArrayRef<TypedAttr> xorOperands = negation.getOperands();
    auto mask = xorOperands.size() == 2 ? sugarDynCast<SIMDAttr>(xorOperands[1])
                                        : SIMDAttr();
    if (mask && isAllIntLikeOne(mask))
      if (auto sides = getIdentityProposition(xorOperands.front()))
        if (sides->first == thenValue && sides->second == elseValue)
          return thenValue;
  }

  // With `cond(n == 4, 4, n)`, `lhs` is n, `rhs` is 4 and the answer is n: where the test holds n
  // is 4, and elsewhere n is chosen anyway.
  if (auto sides = getIdentityProposition(cond)) {
    auto [lhs, rhs] = *sides;
    // cond(p == q, q, p) is p either way.
    if (rhs == thenValue && lhs == elseValue)
      return elseValue;
    // Where p == q holds, the then-value may use q for p.
    if (sugarDynCast<SIMDAttr>(rhs) && !sugarDynCast<SIMDAttr>(lhs)) {
      // Only a non-constant left side is replaced by a constant right side. For `cond(n == 4, n +
      // 1, 0)` the then-value becomes 4 + 1, which is simplified as it is rebuilt. The depth of 3
      // lets the search reach the value itself and three levels of operands below it; deeper uses
      // of n stay.
      llvm::DenseMap<TypedAttr, TypedAttr> substitution{{lhs, rhs}};
      TypedAttr rewritten =
          cloneOperandsWithSubstitution(thenValue, substitution, 3);
      // An expression without any match can come back stripped of its outer sugar, which also
      // counts as a difference here. The conditional is then rebuilt around the bare value.
      if (rewritten && rewritten != thenValue) {
        // The else-value is left as it is, because the equality does not hold on that branch.
        TypedAttr narrowed[] = {cond, rewritten, elseValue};
        Q::ErrorOr<Type> type =
            inferParamOperatorResultType(POC::cond, narrowed);
        // If no result type can be inferred for the narrowed operands, the rewrite is dropped and
        // the rules below still get their turn.
        if (type)
          return getParamOperator(context, POC::cond, narrowed, *type);
      }
    }
  }

  // cond(c, 0, c) is false either way.
  if (auto zero = sugarDynCast<SIMDAttr>(thenValue))
    if (isAllIntLikeZero(zero) && cond == elseValue)
      return thenValue;

  // The scalar check above guarantees a single element, so the front value decides the whole
  // choice.
  if (auto constant = sugarDynCast<SIMDAttr>(cond))
    return constant.getValues().front().getBoolVal() ? thenValue : elseValue;
  return {};
}

/// The one operand of a unary opcode.
static TypedAttr getUnaryOperand(POC opcode, ParamOperandList &operands) {
  // A wrong operand count breaks the opcode's own form, so it ends the process instead of
  // answering null like a rule that does not apply.
  if (operands.size() != 1)
    llvm::report_fatal_error(llvm::Twine(stringifyPOC(opcode)) +
                             " has 1 operand");
  return operands.front();
}

// Gives a value another type without changing what it stands for. `type` comes by value, so the
// caller's result type is never altered here.
static TypedAttr foldRebind(MLIRContext *context, ParamOperandList &operands,
                            Type type) {
  TypedAttr value = getUnaryOperand(POC::rebind, operands);
  if (!type)
    llvm::report_fatal_error("rebind requires a result type");
  if (value.getType() == type)
    return value;
  // An unbound or unknown value is just built again under the new type, so no rebind has to be
  // kept around it.
  if (isa<UnboundAttr>(value))
    return UnboundAttr::get(context, type);
  if (isa<UnknownAttr>(value))
    return UnknownAttr::get(context, type);
  // When the canonical form already has the wanted type, it can stand for the rebind.
  if (TypedAttr canonical = getCanonicalAttr(value);
      canonical && canonical.getType() == type)
    return canonical;
  // The denoted type and its representation are both kept; only the type of the type value itself
  // changes.
  if (auto typeValue = sugarDynCast<TypeParamAttr>(value))
    return TypeParamAttr::get(typeValue.getTypeValue(), typeValue.getMlirType(),
                              type);
  // A chain of rebinds is one rebind of the innermost value.
  if (ParamOperatorAttr inner = dyn_castPE(POC::rebind, value))
    return getParamOperator(context, POC::rebind, inner.getOperands(), type);
  return {};
}

static TypedAttr foldPtrBitcast(ParamOperandList &operands, Type type) {
  TypedAttr value = getUnaryOperand(POC::ptr_bitcast, operands);
  if (value.getType() == type)
    return value;
  // A constant pointer keeps its address and takes the new type, so the cast vanishes.
  if (auto pointer = sugarDynCast<PointerAttr>(value))
    return PointerAttr::get(pointer.getAddr(), type);
  return {};
}

static TypedAttr foldLoadFromMem(ParamOperandList &operands, Type type) {
  TypedAttr value = getUnaryOperand(POC::load_from_mem, operands);
  // A constant pointer is only an address with no stored value attached, so the load gives
  // uninitialised memory of the result type, or no fold when that type is not given.
  if (sugarDynCast<PointerAttr>(value))
    return type ? UninitMemAttr::get(type) : TypedAttr();
  // Loading from a store attribute hands back the value that was stored.
  if (auto stored = sugarDynCast<StoreToMemAttr>(value))
    return stored.getValue();
  return {};
}

// Turns a list of types into the list of pointers to them: [A, B] becomes [pointer to A, pointer
// to B], all in the address space of operand 1. `foldVariadicPtrRemoveMap` goes the other way.
static TypedAttr foldVariadicPtrMap(MLIRContext *context,
                                    ParamOperandList &operands, Type type) {
  if (operands.size() != 2)
    llvm::report_fatal_error("variadic_ptr_map always has 2 operands");
  auto list = sugarDynCast<ParamListAttr>(operands[0]);
  // A list that is still symbolic leaves before the result type is checked, so a wrong result type
  // is fatal only once the elements are known.
  if (!list)
    return {};
  auto listType = dyn_cast_if_present<ParamListType>(type);
  if (!listType)
    llvm::report_fatal_error("variadic_ptr_map requires a variadic result "
                             "type");
  // The address space need not be constant; it is placed in each pointer type as it stands.
  TypedAttr addressSpace = operands[1];
  Type elementType = listType.getElementType();
  // A type value carries two types, the denoted one and its representation. Both are wrapped in a
  // pointer, so that the removing map can unwrap both again.
  SmallVector<TypedAttr> elements;
  elements.reserve(list.getValues().size());
  for (TypedAttr element : list.getValues())
    elements.push_back(TypeParamAttr::get(
        context,
        PointerType::get(TypeValueType::get(element), addressSpace, false),
        PointerType::get(ParamType::get(element), addressSpace, false),
        elementType));
  return ParamListAttr::get(context, elements, listType);
}

// Replaces each pointer type in the list by its pointee. It is all or nothing: one element that
// cannot be unwrapped keeps the whole expression, even if earlier elements were already done.
static TypedAttr foldVariadicPtrRemoveMap(MLIRContext *context,
                                          ParamOperandList &operands,
                                          Type type) {
  if (operands.size() != 1)
    llvm::report_fatal_error("variadic_ptrremove_map has 1 operand");
  auto list = sugarDynCast<ParamListAttr>(operands[0]);
  if (!list)
    return {};
  auto listType = dyn_cast_if_present<ParamListType>(type);
  if (!listType)
    llvm::report_fatal_error("variadic_ptrremove_map requires a variadic "
                             "result type");
  Type elementType = listType.getElementType();
  SmallVector<TypedAttr> elements;
  elements.reserve(list.getValues().size());
  for (TypedAttr element : list.getValues()) {
    // An element that is still symbolic has no pointer to look into yet.
    auto typeValue = sugarDynCast<TypeParamAttr>(element);
    if (!typeValue)
      return {};
    auto mlirPointer = dyn_cast<PointerType>(typeValue.getMlirType());
    // A type value whose denoted type is no pointer although its
    // representation is one has nothing to remove either.
    auto valuePointer = dyn_cast<PointerType>(typeValue.getTypeValue());
    if (!mlirPointer || !valuePointer)
      return {};
    elements.push_back(
        TypeParamAttr::get(context, valuePointer.getElementType(),
                           mlirPointer.getElementType(), elementType));
  }
  return ParamListAttr::get(context, elements, listType);
}

// Lists the argument types of a function: for a function from (A, B) to C the answer is [A, B],
// and for one without arguments it is the empty list.
static TypedAttr foldFunctionGetArgTypes(MLIRContext *context,
                                         ParamOperandList &operands,
                                         Type type) {
  if (!type)
    llvm::report_fatal_error("function_get_arg_types requires a result type");
  auto listType = dyn_cast<ParamListType>(type);
  if (!listType)
    return {};
  TypedAttr value =
      SugarAttr::strip(getUnaryOperand(POC::function_get_arg_types, operands));
  // A type value names the function type directly, so its representation is used. A parameter
  // reference or function symbol is a value of function type, so its own type is read instead.
  Type functionType;
  if (auto typeValue = dyn_cast<TypeParamAttr>(value))
    functionType = typeValue.getMlirType();
  else if (isa<ParamIndexRefAttr, SymbolConstantAttr>(value))
    functionType = value.getType();
  else
    return {};
  auto generator = dyn_cast_if_present<FuncTypeGeneratorType>(
      SugarAttr::strip(functionType));
  if (!generator)
    return {};
  ArrayRef<Type> inputs = generator.getBody().getValues().getInputs();
  SmallVector<TypedAttr> elements;
  elements.reserve(inputs.size());
  // The input type serves as both the denoted type and the representation.
  for (Type input : inputs)
    elements.push_back(
        TypeParamAttr::get(context, input, input, listType.getElementType()));
  return ParamListAttr::get(context, elements, listType);
}

static TypedAttr foldStrConcat(MLIRContext *context, ParamOperandList &operands,
                               Type &type) {
  if (operands.size() != 2)
    llvm::report_fatal_error("str_concat has 2 operands");
  // The type is set before the operands are looked at, so a concatenation that stays symbolic is
  // typed as a string as well.
  type = StringType::get(context);
  auto lhs = sugarDynCast<StringAttr>(operands[0]);
  auto rhs = sugarDynCast<StringAttr>(operands[1]);
  if (!lhs || !rhs)
    return {};
  // "ab" and "cd" give "abcd", with the type of the left operand.
  return StringAttr::get(lhs.getValue() + rhs.getValue(),
                         operands[0].getType());
}

// Never gives a value: it checks the operands, brings the second to its exact type and sets the
// result type.
static TypedAttr foldDataToStr(MLIRContext *context, ParamOperandList &operands,
                               Type &type) {
  if (operands.size() != 2)
    llvm::report_fatal_error("data_to_str has 2 operands");
  // Operand 1 must be a list whose element type is the type of operand 0.
  Type listType = ParamListType::get(operands[0].getType());
  if (!isEqualCanon(operands[1].getType(), listType))
    llvm::report_fatal_error("isEqualCanon(operands[1].getType(), op1Type)");
  // Types that are equal only after canonicalisation still differ by identity. The rebind gives
  // the operand exactly `listType`.
  if (operands[1].getType() != listType)
    operands[1] =
        getParamOperator(context, POC::rebind, {operands[1]}, listType);
  type = StringType::get(context);
  return {};
}

/// Folds one instance of the operation that `callee` names over the apply's
/// arguments; null when it does not verify or fold.
static TypedAttr foldMLIROperation(MLIRContext *context, MLIROpAttr callee,
                                   ArrayRef<TypedAttr> arguments) {
  // The signature provides the operand and result types of the temporary operation.
  FunctionType signature = callee.getType().getBody().getValues();
  if (signature.getNumInputs() != arguments.size())
    return {};
  Location loc = UnknownLoc::get(context);
  // An operation takes SSA values, not attributes, so block arguments stand in for the apply's
  // arguments, one for each in the same order.
  auto block = std::make_unique<Block>();
  for (Type input : signature.getInputs())
    block->addArgument(input, loc);

  OperationState state(loc, callee.getName().getValue());
  state.addTypes(signature.getResults());
  state.addOperands(block->getArguments());
  state.addAttributes(callee.getAttrs().getValue());
  Operation *op = Operation::create(state);
  block->push_back(op);

  TypedAttr result;
  {
    // The temporary operation's complaints only mean that nothing folds.
    ScopedThreadDiagnosticSilencer silencer(context);
    // Entry i is the attribute for operand i, which lets the operation's own folder see the
    // arguments.
    SmallVector<Attribute> constants(arguments.begin(), arguments.end());
    SmallVector<OpFoldResult, 1> folded;
    // A fold in place (no result) or into several results gives no value
    // of the apply.
    if (succeeded(verify(op)) && succeeded(op->fold(constants, folded))) {
      if (folded.size() == 1) {
        if (auto attr = dyn_cast_if_present<Attribute>(folded.front())) {
          result = dyn_cast<TypedAttr>(attr);
        } else if (auto value = dyn_cast_if_present<Value>(folded.front())) {
          // A folder may answer with one of its operands, as x + 0 may answer x. That is a block
          // argument here, so its number picks the matching argument of the apply; any other value
          // is ignored.
          auto argument = dyn_cast<BlockArgument>(value);
          if (argument && argument.getOwner() == block.get())
            result = arguments[argument.getArgNumber()];
        }
      }
    }
  }
  // The result is an attribute held by the context, so it outlives the operation and its block.
  op->erase();
  return result;
}

// Operand 0 is the callee and the rest are its arguments. The result type is set from the callee's
// first result even when the apply itself does not fold.
static TypedAttr foldApply(MLIRContext *context, ParamOperandList &operands,
                           Type &type) {
  if (operands.empty())
    llvm::report_fatal_error("apply requires a callee");
  auto calleeType = dyn_cast<FuncTypeGeneratorType>(
      SugarAttr::strip(operands.front().getType()));
  if (!calleeType)
    llvm::report_fatal_error("apply requires a function-typed callee");
  ArrayRef<Type> results = calleeType.getBody().getValues().getResults();
  if (results.empty())
    llvm::report_fatal_error("apply requires a callee with a result");
  // The result type lies inside the callee's binder; outside it, its
  // positional references are one level shallower.
  if (Type adjusted = IndexDepthAdjuster(-1).replace(results.front()))
    type = adjusted;

  // Only a callee that names an MLIR operation can be tried here; an apply of any other callee
  // stays an expression.
  if (auto callee = dyn_cast<MLIROpAttr>(operands.front()))
    return foldMLIROperation(context, callee,
                             ArrayRef<TypedAttr>(operands).drop_front());
  return {};
}

// Sends each opcode to its rule. Only the string rules and `apply` can change `type`, and only
// `cond` and `data_to_str` rewrite operands.
TypedAttr foldValueParamOperator(MLIRContext *context, POC opcode,
                                 ParamOperandList &operands, Type &type) {
  switch (opcode) {
  case POC::cond:
    return foldCond(context, operands);
  case POC::rebind:
    return foldRebind(context, operands, type);
  case POC::ptr_bitcast:
    return foldPtrBitcast(operands, type);
  case POC::load_from_mem:
    return foldLoadFromMem(operands, type);
  case POC::variadic_ptr_map:
    return foldVariadicPtrMap(context, operands, type);
  case POC::variadic_ptrremove_map:
    return foldVariadicPtrRemoveMap(context, operands, type);
  case POC::function_get_arg_types:
    return foldFunctionGetArgTypes(context, operands, type);
  case POC::str_concat:
    return foldStrConcat(context, operands, type);
  case POC::data_to_str:
    return foldDataToStr(context, operands, type);
  case POC::apply:
    return foldApply(context, operands, type);
  default:
    // "get_env", "apply_result_slot", "attr_to_str" and "string_address"
    // keep their expression; the other opcodes have rules elsewhere.
    return {};
  }
}

} // namespace Q::BROX
