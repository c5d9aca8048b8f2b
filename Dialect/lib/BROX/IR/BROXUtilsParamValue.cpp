//===- BROXUtilsParamValue.cpp - The shared text of parameter values ------===//
//
// One syntax for parameter values in every dialect. A value is read against
// a contextual type that is not written; whatever the reader would not
// infer by itself (an operand type other than the default, a quoted name
// that a keyword would claim) is written explicitly, so that print and parse
// are partners.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/IR/Builders.h"
#include "llvm/Support/Format.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// The keyword of a sugar form other than the member alias.
StringRef sugarKeyword(SugarKind kind) {
  // printParamValue writes these words and parseSpecialForm compares a keyword with them, so both
  // directions share this one table. A kind added here must also join the list that
  // parseSpecialForm loops over, or its text is not recognized as sugar there. Other kinds give an
  // empty string.
  switch (kind) {
  case SugarKind::aibuiltin:
    return "sugar_builtin";
  case SugarKind::preserved:
    return "sugar_preserved";
  case SugarKind::alias:
    return "sugar_alias";
  default:
    return "";
  }
}

// printParamValue passes this answer to printParamName when it writes a parameter reference, so it
// affects how the name is spelled and not just how the type is classified.
bool isMetaReferenceType(Type type) {
  if (isa<TypeType, NonStructTypeType>(type))
    return true;
  auto param = dyn_cast<ParameterTypeInterface>(type);
  return param && param.isMetaType();
}

/// A constant whose every lane is true: only then is `xor` with it a
/// negation that the shorthands may stand for.
bool isAllTrueConstant(TypedAttr value) {
  // The type test has to come first. An `index` constant 1 would also pass isOne, but `xor(x, 1)`
  // on an index flips just the lowest bit and is no logical negation.
  if (!isI1OrSIMDOfBool(value.getType()))
    return false;
  if (auto constant = dyn_cast<IntegerAttr>(value))
    return constant.getValue().isOne();
  auto simd = dyn_cast<SIMDAttr>(value);
  // A SIMD constant with no lanes passes too, because all_of is true for an empty range. That
  // agrees with getAllTrue, which accepts a count of 0.
  return simd && llvm::all_of(simd.getValues(), [](const DTypeValue &lane) {
           return lane.getData().isOne();
         });
}

/// The all-true constant of an `i1` or SIMD-of-`bool` type; none when the
/// type is neither or its count is unresolved or beyond the cap.
TypedAttr getAllTrue(Type type) {
  if (type.isSignlessInteger(1))
    return IntegerAttr::get(type, 1);
  auto simd = dyn_cast<SIMDType>(type);
  // The dtype test keeps SIMD types of other element types out, since the lanes built below are
  // `bool` lanes.
  if (!simd || !isI1OrSIMDOfBool(type))
    return {};
  std::optional<int64_t> count = simd.getResolvedSize();
  // The range test runs before the vector is sized, so a count taken from text cannot ask for a
  // negative or oversized allocation. Zero is allowed and gives a constant without lanes.
  if (!count || *count < 0 || *count > SIMDType::kMaxCount)
    return {};
  // One true lane per element: a resolved count of 4 gives four `bool` lanes holding true.
  SmallVector<DTypeValue> lanes(*count,
                                DTypeValue(true, BROXDType(BROXDType::kBool)));
  return SIMDAttr::get(lanes, simd);
}

/// The operand types of the operators whose operands are not all of the
/// explicit operand type X; none for the others.
std::optional<SmallVector<Type, 3>> fixedOperandTypes(POC opcode, Type x) {
  // parseOperatorCall uses the returned list twice: entry i is the type operand i is read at, and
  // the length is the number of operands required. For `cond` with X = `index` the list is scalar
  // bool, index, index, so the three operands need no types of their own.
  MLIRContext *context = x.getContext();
  Type string = StringType::get(context), target = TargetType::get(context);
  switch (opcode) {
  case POC::cond:
    return SmallVector<Type, 3>{SIMDType::getScalarBoolType(context), x, x};
  case POC::target_has_feature:
  case POC::target_get_field:
    return SmallVector<Type, 3>{target, string};
  case POC::get_env:
  case POC::string_address:
    return SmallVector<Type, 3>{string};
  case POC::get_sizeof:
  case POC::get_alignof:
    return SmallVector<Type, 3>{TypeType::get(context), target};
  case POC::variadic_ptr_map:
    // The first operand still has type X here, which is why this operator and `data_to_str` are
    // missing from the list in firstOperandIsX.
    return SmallVector<Type, 3>{x, IndexType::get(context)};
  case POC::data_to_str:
    return SmallVector<Type, 3>{x, ParamListType::get(x)};
  default:
    return std::nullopt;
  }
}

/// Whether the first operand's type is the explicit operand type X, so that
/// the printer must write it when the reader's default would differ.
bool firstOperandIsX(POC opcode) {
  // This list must agree with fixedOperandTypes: it holds the operators whose first entry there is
  // not X. For `cond` the first operand is the condition. If its type were written as the explicit
  // one, the reader would take scalar bool for X and read both branches as bool.
  switch (opcode) {
  case POC::cond:
  case POC::target_has_feature:
  case POC::target_get_field:
  case POC::get_env:
  case POC::string_address:
  case POC::get_sizeof:
  case POC::get_alignof:
    return false;
  default:
    return true;
  }
}

/// The default operand type of an operator: `index` for comparisons, the
/// contextual (result) type otherwise.
Type defaultOperandType(POC opcode, Type resultType) {
  // The printer omits an operand type exactly when it equals this default, and the reader fills it
  // in from the same function, so a change here changes the meaning of text already written. A
  // comparison's boolean result says nothing about its operands, hence the separate default:
  // `eq(a, b)` compares index values, and another type T is written `eq(:T a, b)`.
  switch (opcode) {
  case POC::eq:
  case POC::lt:
  case POC::le:
    return IndexType::get(resultType.getContext());
  default:
    return resultType;
  }
}

// The operands go out without their types, so the caller must make sure that the reader can derive
// them from the keyword, the explicit operand type or the context.
void printOperands(AsmPrinter &printer, ArrayRef<TypedAttr> operands) {
  llvm::interleave(
      operands, printer, [&](TypedAttr v) { printParamValue(printer, v); },
      ", ");
}

/// Keyword, '(', an explicit operand type when the reader's default would
/// differ, the operands, ')'.
void printOperator(AsmPrinter &printer, StringRef keyword, POC opcode,
                   ArrayRef<TypedAttr> operands, Type resultType) {
  printer << keyword << '(';
  // `cond` is written with three operands, the number that fixedOperandTypes makes the reader
  // demand. take_front requires that at least three are present.
  if (opcode == POC::cond)
    operands = operands.take_front(3);
  // The emptiness test guards front(): an operator without operands prints as the keyword followed
  // by `()`.
  if (!operands.empty() && firstOperandIsX(opcode)) {
    Type first = operands.front().getType();
    // Only the first operand's type is compared and written. The reader applies it to the whole
    // list, apart from the positions that fixedOperandTypes or the callee of an `apply` settles.
    if (first != defaultOperandType(opcode, resultType)) {
      printer << ':';
      printBROXType(printer, first);
      printer << ' ';
    }
  }
  printOperands(printer, operands);
  printer << ')';
}

// A negation is stored as `xor` with an all-true constant. This function recognizes that shape and
// writes `ne`, `ge`, `gt` or `not`, which parseOperatorCall turns back into a negation through
// getNot. Other expressions are written under their own opcode name.
void printExpression(AsmPrinter &printer, ParamOperatorAttr expr) {
  ArrayRef<TypedAttr> operands = expr.getOperands();
  // The reader rebuilds the constant at the expression's type, so only a
  // constant of that type may be left out.
  if (expr.getOpcode() == POC::xor_ && operands.size() == 2 &&
      operands[1].getType() == expr.getType() &&
      isAllTrueConstant(operands[1])) {
    // A negated comparison folds into one word. `xor(lt(a, b), true)` prints as `ge(a, b)`, using
    // the inner operands and the inner type, and the reader maps `ge` back to `lt` plus a
    // negation. The inner type must equal the outer one because the text has room for just one
    // contextual type.
    auto inner = dyn_cast<ParamOperatorAttr>(operands[0]);
    if (inner && inner.getType() == expr.getType()) {
      StringRef negated;
      if (inner.getOpcode() == POC::eq)
        negated = "ne";
      else if (inner.getOpcode() == POC::lt)
        negated = "ge";
      else if (inner.getOpcode() == POC::le)
        negated = "gt";
      if (!negated.empty())
        return printOperator(printer, negated, inner.getOpcode(),
                             inner.getOperands(), inner.getType());
    }
    // `not(` carries no operand type, and the reader takes the contextual type for the operand. An
    // operand of another type therefore has to go through the general `xor` form below.
    if (operands[0].getType() == expr.getType()) {
      printer << "not(";
      printParamValue(printer, operands[0]);
      printer << ')';
      return;
    }
  }
  printOperator(printer, stringifyPOC(expr.getOpcode()), expr.getOpcode(),
                operands, expr.getType());
}

/// `bind_params(` with the generator's type already read: the binding's
/// body and `)`, built through the simplifying builder, whose type must be
/// the one expected here.
ParseResult parseBindParamsValue(AsmParser &parser, llvm::SMLoc loc,
                                 Type generatorType, TypedAttr &result,
                                 Type type) {
  TypedAttr generator;
  SmallVector<TypedAttr> values;
  DenseBoolArrayAttr mask;
  if (parseBindParams(parser, generator, values, mask, generatorType) ||
      parser.parseRParen())
    return failure();
  // The binding is verified before the attribute is built, so a mismatch between generator, values
  // and mask is reported at the expression's location.
  if (failed(verifyBindParamsBinding([&] { return parser.emitError(loc); },
                                     generator, values, mask)))
    return failure();
  result = BindParamsAttr::get(parser.getContext(), generator, values, mask,
                               nullptr);
  // The builder can return null even for a binding that passed verification, and the type
  // comparison below would dereference it.
  if (!result)
    return parser.emitError(loc)
           << "bind_params cannot specialize " << Attribute(generator)
           << " with these values";
  // The comparison goes through isEqualCanon and not through plain type identity. A null `type`
  // means that there is no expectation, and the check is skipped.
  if (type && !isEqualCanon(result.getType(), type))
    return parser.emitError(loc)
           << "bind_params result type mismatch: expected " << type
           << " but inferred " << result.getType();
  return success();
}

/// The forms that need their operand type written: `upcast`, `downcast`,
/// `identical`, `conforms_to` and `bind_params`. No value when `keyword` is
/// none of them.
std::optional<ParseResult> parseSpecialForm(AsmParser &parser, llvm::SMLoc loc,
                                            StringRef keyword,
                                            TypedAttr &result, Type type) {
  // parseParamValue has already consumed the `(`, so each branch reads through its own `)`.
  // Returning no value is allowed only while no further token has been consumed, because
  // parseOperatorCall then goes on with the ordinary operator grammar from the same position.
  std::optional<SugarKind> sugarKind;
  for (SugarKind kind :
       {SugarKind::aibuiltin, SugarKind::preserved, SugarKind::alias})
    if (keyword == sugarKeyword(kind))
      sugarKind = kind;
  if (sugarKind) {
    // Both sides of the sugar are read at the contextual type, so neither has a type written in
    // the text.
    TypedAttr sugared, expanded;
    if (parseParamValue(parser, sugared, type) || parser.parseComma() ||
        parseParamValue(parser, expanded, type) || parser.parseRParen())
      return failure();
    // The canonical form is derived from the expanded side; the sugared side does not influence
    // it. The null-tolerant cast covers both a missing canonical form and one that is not a typed
    // attribute.
    TypedAttr canonical =
        dyn_cast_if_present<TypedAttr>(getCanonicalAttr(expanded));
    if (!canonical)
      return ParseResult(parser.emitError(loc)
                         << "the expanded value of '" << keyword
                         << "' has no canonical form");
    // The empty StringAttr fills the member name slot, which these three kinds do not use.
    // printParamValue writes a name for member aliases alone.
    result = SugarAttr::get(parser.getContext(), *sugarKind, StringAttr(),
                            sugared, expanded, canonical);
    return success();
  }
  // The text holds the alias type, the quoted member name and the expanded value. The sugared side
  // is not written, and getMemberAlias is given just these three parts.
  if (keyword == "sugar_member_alias") {
    Type aliasType;
    std::string name;
    TypedAttr expanded;
    if (parser.parseType(aliasType) || parser.parseComma() ||
        parser.parseString(&name) || parser.parseComma() ||
        parseParamValue(parser, expanded, type) || parser.parseRParen())
      return failure();
    result = SugarAttr::getMemberAlias(
        aliasType, StringAttr::get(parser.getContext(), name), expanded);
    return success();
  }
  // This is the last point at which the keyword can be handed back. From here on tokens are
  // consumed and a failure is final.
  if (keyword != "upcast" && keyword != "downcast" && keyword != "identical" &&
      keyword != "conforms_to" && keyword != "bind_params")
    return std::nullopt;
  Type operandType;
  OptionalParseResult explicitType =
      parseOptionalColonType(parser, operandType);
  // A missing `:T` is an error in these forms, because the contextual type belongs to the result
  // and does not tell what type the operands have.
  if (!explicitType.has_value())
    return ParseResult(parser.emitError(loc)
                       << "unknown expression " << keyword);
  if (failed(*explicitType))
    return failure();
  // Here the type after the colon is that of the generator, not of the values bound to it.
  if (keyword == "bind_params")
    return parseBindParamsValue(parser, loc, operandType, result, type);
  // The two operands have independent types. The first is read at the type after the opening
  // parenthesis, the second brings its own: `conforms_to(:T v, :U t)`.
  if (keyword == "conforms_to") {
    TypedAttr typeValue, trait;
    if (parseParamValue(parser, typeValue, operandType) ||
        parser.parseComma() || parseColonTypeParamValue(parser, trait) ||
        parser.parseRParen())
      return failure();
    // A literal list of types reads as one query per element.
    result = TypeConformsToTraitAttr::get(typeValue, trait);
    return success();
  }
  // The remaining three forms share one list, read entirely at the written operand type. Only
  // `identical` accepts more than one entry.
  SmallVector<TypedAttr> operands;
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        TypedAttr operand;
        if (parseParamValue(parser, operand, operandType))
          return failure();
        operands.push_back(operand);
        return success();
      }) ||
      parser.parseRParen())
    return failure();
  if (keyword == "identical") {
    result = ParamIdenticalAttr::get(operands);
    return success();
  }
  if (operands.size() != 1)
    return ParseResult(parser.emitError(loc)
                       << "'" << keyword << "' takes one value; remove the "
                       << "others");
  // Checked first: a cast between a list and a non-list is reported, not
  // dropped.
  auto emitError = [&] { return parser.emitError(loc); };
  // The text of a cast writes its input type; the target is the contextual `type`. A cast is thus
  // tied to the place it is read in, and the same text elsewhere can mean a cast to another type.
  if (keyword == "upcast"
          ? failed(UpcastAttr::verify(emitError, type, operands[0]))
          : failed(DowncastAttr::verify(emitError, type, operands[0])))
    return failure();
  result = keyword == "upcast" ? UpcastAttr::get(type, operands[0])
                               : DowncastAttr::get(type, operands[0]);
  if (!result)
    return emitError()
           << "must be casting from a variadic type to a variadic type";
  return success();
}

/// The operands of `apply` and `apply_result_slot`: the callee, a value of
/// the function-type generator X, then one value per argument of its body,
/// each at the argument's type as seen from outside the callee's binder.
/// The result slot of `apply_result_slot` is no operand: it is left out
/// when the body returns through memory, and may be left out otherwise.
ParseResult parseApplyOperands(AsmParser &parser, POC opcode, Type x,
                               SmallVectorImpl<TypedAttr> &operands) {
  StringRef keyword = stringifyPOC(opcode);
  // Captured before the callee is read, so that the errors about its type point at the callee and
  // not at the operator keyword.
  llvm::SMLoc calleeLoc = parser.getCurrentLocation();
  // X has to come from an explicit `:T` unless the contextual type happens to be a generator. The
  // printer writes it whenever the callee's type differs from the result type.
  auto generator = dyn_cast<FuncTypeGeneratorType>(x);
  if (!generator)
    return parser.emitError(calleeLoc)
           << "expected a func type generator type for '" << keyword << "'";
  FuncType body = generator.getBody();
  ArrayRef<Type> arguments = body.getArguments();
  bool optionalLast = false;
  if (opcode == POC::apply_result_slot) {
    // The last argument of the body stands for the result slot, so an empty argument list has no
    // slot to fill, and drop_back below would have nothing to drop.
    if (arguments.empty())
      return parser.emitError(calleeLoc)
             << "'apply_result_slot' callee must have at least one result";
    // Take a body with arguments A, B and R. When the result is returned through memory, R is
    // dropped and the text holds the callee and exactly two values. Otherwise R stays in the list,
    // and a value for it may follow or not.
    if (body.hasMemoryOnlyResult())
      arguments = arguments.drop_back();
    else
      optionalLast = true;
  }
  TypedAttr callee;
  if (parseParamValue(parser, callee, x))
    return failure();
  // The callee goes in first, so the value for argument i ends up at operand i + 1.
  operands.push_back(callee);
  for (auto [i, argument] : llvm::enumerate(arguments)) {
    // For an optional last argument the comma decides. Without one the loop ends and the caller
    // expects `)`; with one a value must follow.
    if (optionalLast && i + 1 == arguments.size()) {
      if (failed(parser.parseOptionalComma()))
        break;
    } else if (parser.parseComma()) {
      return failure();
    }
    // Each argument is its own scope, so each gets a fresh adjuster; a type
    // that refers to the callee's own binder is kept for the verifier to
    // report.
    Type expected = IndexDepthAdjuster(-1).replace(argument);
    TypedAttr value;
    // When the adjusted type is null, the value is read at the argument's unadjusted type, so
    // parsing can continue and parseParamValue never sees a null type from here.
    if (parseParamValue(parser, value, expected ? expected : argument))
      return failure();
    operands.push_back(value);
  }
  return success();
}

// The steps build on each other: special forms first, then the keyword is mapped to an opcode,
// then the operand type is settled, and only then are operands read, since they carry no types.
// The shorthands `not`, `neg`, `sub`, `ne`, `ge` and `gt` are rewritten at the end into ordinary
// operators.
ParseResult parseOperatorCall(AsmParser &parser, llvm::SMLoc loc,
                              StringRef keyword, TypedAttr &result, Type type) {
  if (std::optional<ParseResult> special =
          parseSpecialForm(parser, loc, keyword, result, type))
    return *special;
  std::optional<POC> opcode = symbolizePOC(keyword);
  bool negate = false;
  bool isNot = keyword == "not";
  bool isNeg = keyword == "neg", isSub = keyword == "sub";
  // These spellings are the complements of the stored comparisons. With a = b = 3, `lt` is false
  // and so `ge` is true, while `le` is true and so `gt` is false. Operand order stays as written.
  if (!opcode) {
    if (keyword == "ne")
      opcode = POC::eq, negate = true;
    else if (keyword == "ge")
      opcode = POC::lt, negate = true;
    else if (keyword == "gt")
      opcode = POC::le, negate = true;
  }
  // Setting the underlying opcode here gives both shorthands the contextual type as their default
  // operand type, as for a written `mul` or `add`.
  if (isNeg || isSub)
    opcode = isNeg ? POC::mul : POC::add;
  if ((!opcode && !isNot) ||
      (opcode && stringifyPOC(*opcode).empty() && !negate))
    return parser.emitError(loc) << "unknown expression " << keyword;
  Type operandType;
  OptionalParseResult explicitType =
      parseOptionalColonType(parser, operandType);
  if (explicitType.has_value() && failed(*explicitType))
    return failure();
  // Dereferencing `opcode` relies on the check above, which lets an empty one through for `not`
  // alone. `not` reads its operand at the contextual type, matching what printExpression requires
  // before it writes that form.
  if (!explicitType.has_value())
    operandType = isNot ? type : defaultOperandType(*opcode, type);
  SmallVector<TypedAttr> operands;
  std::optional<SmallVector<Type, 3>> fixed;
  // The shorthands are excluded because their operands share a single type and their counts are
  // checked separately.
  if (opcode && !isNeg && !isSub && !negate)
    fixed = fixedOperandTypes(*opcode, operandType);
  bool applyLike =
      opcode && (*opcode == POC::apply || *opcode == POC::apply_result_slot);
  // `apply` needs its own reader: the number of values and the type of each come from the callee's
  // type, not from a fixed table or one common type.
  if (applyLike) {
    if (parseApplyOperands(parser, *opcode, operandType, operands) ||
        parser.parseRParen())
      return failure();
  } else if (failed(parser.parseOptionalRParen())) {
    // This point is reached when the list is not empty. An immediate `)` has already been consumed
    // by the condition above and leaves `operands` empty for the count checks below.
    if (fixed) {
      for (auto [i, expected] : llvm::enumerate(*fixed)) {
        TypedAttr operand;
        if ((i != 0 && parser.parseComma()) ||
            parseParamValue(parser, operand, expected))
          return failure();
        operands.push_back(operand);
      }
    } else if (parser.parseCommaSeparatedList([&]() -> ParseResult {
                 TypedAttr operand;
                 if (parseParamValue(parser, operand, operandType))
                   return failure();
                 operands.push_back(operand);
                 return success();
               })) {
      return failure();
    }
    if (parser.parseRParen())
      return failure();
  }
  // The loop above either reads the full list or fails, so this catches the empty list: `cond()`
  // is reported as taking 3 operands but having 0.
  if (fixed && operands.size() != fixed->size())
    return parser.emitError(loc)
           << "'" << keyword << "' takes " << fixed->size()
           << (fixed->size() == 1 ? " operand" : " operands") << " but has "
           << operands.size() << "; write all of them";
  MLIRContext *context = parser.getContext();
  // Text is outside input: every build is checked, so a malformed
  // expression is an error at the value, never an abort.
  auto emitError = [&] { return parser.emitError(loc); };
  // A null return means that the operator could not be built, with emitError supplied for the
  // reason. Callers turn the null into a parse failure.
  auto build = [&](POC code, ArrayRef<TypedAttr> values,
                   Type resultType) -> TypedAttr {
    return getParamOperatorChecked(emitError, context, code, values,
                                   resultType);
  };
  // The negation of an integer or index value: its product with -1.
  auto negation = [&](TypedAttr operand) -> TypedAttr {
    // The type is tested because IntegerAttr::get can create a -1 only for an integer or index
    // type. The product keeps the operand's own type.
    Type t = operand.getType();
    if (!isa<IntegerType, IndexType>(t))
      return {};
    return build(POC::mul, {operand, IntegerAttr::get(t, -1)}, t);
  };
  if (isNeg || isSub) {
    // The counts are checked before operands.back() is used below, which would be invalid for an
    // empty list such as `neg()`.
    if (isNeg && operands.size() != 1)
      return parser.emitError(loc) << "neg operator expects a single operand";
    if (isSub && operands.size() != 2)
      return parser.emitError(loc) << "sub operator expects two operands";
    if (!isa<IntegerType, IndexType>(operands.back().getType()))
      return parser.emitError(loc)
             << "'" << keyword
             << "' needs integer or index operands; write the product with "
                "-1 of the operand's type instead";
    TypedAttr negated = negation(operands.back());
    if (!negated)
      return failure();
    // `sub(a, b)` becomes `add(a, mul(b, -1))`: for 7 and 3 that is 7 + (-3) = 4. The inner
    // product has the operand's type, while the sum is built at the contextual type, which can
    // differ when an operand type is written.
    result = isNeg ? negated : build(POC::add, {operands[0], negated}, type);
    return success(result != nullptr);
  }
  if (isNot) {
    // getAllTrue serves as a predicate here. It also rejects a SIMD of bool whose count is
    // unresolved, which isI1OrSIMDOfBool alone would accept.
    if (operands.size() != 1 || !getAllTrue(operands[0].getType()))
      return parser.emitError(loc) << "not operator returns a single operand "
                                      "of `i1` or `simd<bool>`";
    result = ParamOperatorAttr::getNot(operands[0]);
    return success();
  }
  result = build(*opcode, operands, type);
  if (!result)
    return failure();
  // The comparison is built first and then wrapped. The check looks at the type of the built
  // result, because that is the value being negated.
  if (negate) {
    if (!getAllTrue(result.getType()))
      return parser.emitError(loc)
             << "'" << keyword
             << "' needs a result of type i1 or a resolved simd<bool>; write "
                "'xor("
             << stringifyPOC(*opcode) << "(...), ...)' instead";
    result = ParamOperatorAttr::getNot(result);
  }
  return success();
}

/// `to_builtin(:T v)` or `from_builtin(:T v)` after the '(', then an
/// optional ` : ` and the cast's type when it is not the inferred one.
ParseResult parseBuiltinCast(AsmParser &parser, llvm::SMLoc loc, bool toBuiltin,
                             TypedAttr &result, Type contextual) {
  // The argument states its own type, with index as the default, since neither cast direction lets
  // the reader derive it from the context.
  TypedAttr argument;
  if (parseColonTypeParamValue(parser, argument) || parser.parseRParen())
    return failure();
  auto emitError = [&] { return parser.emitError(loc); };
  Type type;
  // Holds the position after `)` for now and moves past the colon when a type is written, so an
  // error about that type points at the type itself.
  llvm::SMLoc typeLoc = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalColon())) {
    typeLoc = parser.getCurrentLocation();
    if (parseBROXType(parser, type))
      return failure();
  } else {
    // The printer leaves out only the inferred type, and values are printed
    // at the type they are read with: a cast whose inferred type is not the
    // contextual one is read at the contextual type, so that what is read
    // has the type it was read at.
    Type inferred =
        toBuiltin ? CastToBuiltinAttr::getInferredResultType(argument)
                  : Type(CastFromBuiltinAttr::getInferredResultType(argument));
    // When nothing can be inferred, `type` stays null and the getChecked overload without a type
    // deals with the argument.
    if (inferred && inferred != contextual) {
      // Refusing here gives an error that names the contextual type. It also keeps a type other
      // than SIMD from reaching the cast<SIMDType> further down.
      if (!toBuiltin && !isa<SIMDType>(contextual))
        return parser.emitError(loc)
               << "'from_builtin' gives a SIMD value, but a value of type "
               << contextual << " is expected here; write the cast where a "
               << "SIMD value is expected";
      type = contextual;
    }
  }
  TypedAttr built;
  if (toBuiltin) {
    built = type ? CastToBuiltinAttr::getChecked(emitError, argument, type)
                 : CastToBuiltinAttr::getChecked(emitError, argument);
  } else {
    // A written type has not been tested yet, and the cast<SIMDType> below would assert on another
    // kind of type.
    if (type && !isa<SIMDType>(type))
      return parser.emitError(typeLoc,
                              "expected a SIMDType for 'from_builtin' result");
    built = type ? CastFromBuiltinAttr::getChecked(emitError, argument,
                                                   cast<SIMDType>(type))
                 : CastFromBuiltinAttr::getChecked(emitError, argument);
  }
  if (!built)
    return failure();
  // The type is not written when it is the contextual one, so a cast of
  // another type would not read back as itself.
  if (built.getType() != contextual)
    return parser.emitError(loc)
           << "'" << (toBuiltin ? "to_builtin" : "from_builtin")
           << "' gives a value of type " << built.getType() << ", but "
           << contextual << " is expected here; write the cast at that type";
  result = built;
  return success();
}

/// `to_builtin(...)` or `from_builtin(...)` with the type when the reader
/// would not infer it.
void printBuiltinCast(AsmPrinter &printer, StringRef keyword, TypedAttr arg,
                      Type type, Type inferred) {
  // The optional type stands after the closing parenthesis, as in `to_builtin(:T v) : U`, which is
  // where parseBuiltinCast looks for it.
  printer << keyword << '(';
  printColonTypeParamValue(printer, arg);
  printer << ')';
  if (type != inferred) {
    printer << " : ";
    printBROXType(printer, type);
  }
}

} // namespace

// The order of the tests is part of the syntax. An alias wins, then the value's type may print it
// through its hook, then come the special forms, and whatever is left prints as a plain attribute.
// The trailing type parameter is ignored, because the text leaves the value's type to the reader's
// context.
void printParamValue(AsmPrinter &printer, TypedAttr value, Type) {
  if (succeeded(printer.printAlias(value)))
    return;
  // A failure from printValue means that the type declines, and the common syntax applies.
  // parseParamValue consults the hook of the contextual type first as well, so the two orders
  // match.
  if (auto param = dyn_cast<ParameterTypeInterface>(value.getType()))
    if (succeeded(param.printValue(printer, value)))
      return;
  // The star separates forms that would otherwise collide: `*?` is the unknown value and `?` the
  // unbound one, while `*()` is the singleton and `*(0,2)` a reference with depth 0 and index 2.
  if (isa<UnknownAttr>(value)) {
    printer << "*?";
    return;
  }
  if (isa<SingletonAttr>(value)) {
    printer << "*()";
    return;
  }
  if (isa<UnboundAttr>(value)) {
    printer << '?';
    return;
  }
  if (auto bind = dyn_cast<BindParamsAttr>(value)) {
    printer << "bind_params(";
    printBindParams(printer, bind.getGenerator(), bind.getParamValues(),
                    bind.getDischarged());
    printer << ')';
    return;
  }
  if (auto ref = dyn_cast<ParamDeclRefAttr>(value)) {
    // A reference of a dtype's type whose name is a dtype is quoted even
    // when it is no meta name: bare, it would read as the dtype constant.
    bool meta = isMetaReferenceType(ref.getType()) ||
                (isa<DTypeType>(ref.getType()) &&
                 BROXDType::getFromString(ref.getName().getValue()));
    printParamName(printer, ref.getName(), meta);
    return;
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(value)) {
    printer << "*(" << ref.getDepth() << ',' << ref.getIndex() << ')';
    return;
  }
  if (auto dtype = dyn_cast<DTypeConstantAttr>(value)) {
    std::string name = dtype.getDType().getAsString(false);
    // A name containing `<` is not a single keyword and could not be matched by the dtype lookup
    // in parseParamValue, so it falls through to the general attribute form at the end.
    if (!StringRef(name).contains('<')) {
      printer << name;
      return;
    }
  }
  if (auto cast = dyn_cast<CastFromBuiltinAttr>(value))
    return printBuiltinCast(
        printer, "from_builtin", cast.getArg(), cast.getType(),
        CastFromBuiltinAttr::getInferredResultType(cast.getArg()));
  if (auto cast = dyn_cast<CastToBuiltinAttr>(value))
    return printBuiltinCast(
        printer, "to_builtin", cast.getArg(), cast.getType(),
        CastToBuiltinAttr::getInferredResultType(cast.getArg()));
  if (auto expr = dyn_cast<ParamOperatorAttr>(value))
    return printExpression(printer, expr);
  // The operand type is taken from the first operand, so a value without operands cannot use this
  // form and falls through to the general one.
  if (auto identical = dyn_cast<ParamIdenticalAttr>(value);
      identical && !identical.getOperands().empty()) {
    printer << "identical(:";
    printBROXType(printer, identical.getOperands().front().getType());
    printer << ' ';
    printOperands(printer, identical.getOperands());
    printer << ')';
    return;
  }
  // Writes the input's type, because the reader cannot infer it. The cast's own type is left out
  // and comes back from the context.
  auto printCast = [&](StringRef keyword, TypedAttr input) {
    printer << keyword << "(:";
    printBROXType(printer, input.getType());
    printer << ' ';
    printParamValue(printer, input);
    printer << ')';
  };
  if (auto conforms = dyn_cast<TypeConformsToTraitAttr>(value)) {
    printer << "conforms_to(:";
    printBROXType(printer, conforms.getTypeValue().getType());
    printer << ' ';
    printParamValue(printer, conforms.getTypeValue());
    printer << ", ";
    printColonTypeParamValue(printer, conforms.getTraitType());
    printer << ')';
    return;
  }
  if (auto upcast = dyn_cast<UpcastAttr>(value))
    return printCast("upcast", upcast.getInputTypeValue());
  if (auto downcast = dyn_cast<DowncastAttr>(value))
    return printCast("downcast", downcast.getInputTypeValue());
  // Only the alias type, the name and the expanded value are written, so the short form is limited
  // to aliases with a name and a TypeParamAttr as the sugared side. Other member aliases are
  // skipped by the next branch too and reach the general form at the end.
  if (auto sugar = dyn_cast<SugarAttr>(value);
      sugar && sugar.getKind() == SugarKind::member_alias &&
      isa<TypeParamAttr>(sugar.getSugared()) && sugar.getMemberName()) {
    printer << "sugar_member_alias(";
    printer.printType(sugar.getMemberAliasType());
    printer << ", ";
    printer.printAttribute(sugar.getMemberName());
    printer << ", ";
    printParamValue(printer, sugar.getExpanded());
    printer << ')';
    return;
  }
  if (auto sugar = dyn_cast<SugarAttr>(value);
      sugar && sugar.getKind() != SugarKind::member_alias) {
    printer << sugarKeyword(sugar.getKind()) << '(';
    printParamValue(printer, sugar.getSugared());
    printer << ", ";
    printParamValue(printer, sugar.getExpanded());
    printer << ')';
    return;
  }
  if (auto constant = dyn_cast<IntegerAttr>(value))
    if (constant.getType().isSignlessInteger(1)) {
      // Digits are needed because the plain attribute form of an `i1` is `true` or `false`.
      // parseParamValue tries a keyword before an attribute and would take such a word for a
      // parameter name.
      printer << (constant.getValue().isZero() ? '0' : '1');
      return;
    }
  printer.printAttributeWithoutType(value);
}

void printParamValue(AsmPrinter &printer, Operation *, TypedAttr value,
                     Type type) {
  printParamValue(printer, value, type);
}

// The leading token selects the form: a star, a question mark, a keyword, or anything else as a
// plain attribute. `type` is the type the value is read at and is dereferenced, so it must not be
// null. Passing true for `skipTypeHook` goes straight to the common grammar, without asking the
// type's own parser.
ParseResult parseParamValue(AsmParser &parser, TypedAttr &result, Type type,
                            bool skipTypeHook) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  if (!skipTypeHook)
    if (auto param = dyn_cast<ParameterTypeInterface>(type)) {
      // A result without a value means that the hook declined. The grammar below then starts at
      // the current token, so a declining hook must not have consumed anything.
      OptionalParseResult hook = param.parseValue(parser, result);
      if (hook.has_value())
        return *hook;
    }
  if (succeeded(parser.parseOptionalStar())) {
    if (succeeded(parser.parseOptionalLParen())) {
      if (succeeded(parser.parseOptionalRParen())) {
        result = SingletonAttr::get(context, type);
        return success();
      }
      uint64_t depth = 0, index = 0;
      auto parseNumber = [&](uint64_t &n) -> ParseResult {
        // Depth and index are unsigned, so a minus sign is refused before the number is read.
        if (succeeded(parser.parseOptionalMinus()))
          return parser.emitError(parser.getCurrentLocation(),
                                  "expected integer value");
        return parser.parseInteger(n);
      };
      if (parseNumber(depth) || parser.parseComma() || parseNumber(index) ||
          parser.parseRParen())
        return failure();
      result = ParamIndexRefAttr::get(context, depth, index, type);
      return success();
    }
    if (succeeded(parser.parseOptionalQuestion())) {
      result = UnknownAttr::get(context, type);
      return success();
    }
    // A star followed by a string is a reference by quoted name. This form can name a parameter
    // whose bare spelling would be taken for a dtype or is no valid keyword.
    std::string name;
    if (parser.parseString(&name))
      return failure();
    result = ParamDeclRefAttr::get(StringAttr::get(context, name), type);
    return success();
  }
  if (succeeded(parser.parseOptionalQuestion())) {
    result = UnboundAttr::get(context, type);
    return success();
  }
  StringRef keyword;
  if (succeeded(parser.parseOptionalKeyword(&keyword))) {
    // Dtype names are reserved only where a dtype is expected. At another type the same word is an
    // ordinary parameter reference, so this test has to precede the reference case below.
    if (isa<DTypeType>(type))
      if (std::optional<BROXDType> dtype = BROXDType::getFromString(keyword)) {
        result = DTypeConstantAttr::get(context, *dtype);
        return success();
      }
    // The parenthesis tells an operator from a name: `add` alone refers to a parameter called add,
    // and `add(` starts an expression. The `(` is consumed here, and the callees below rely on
    // that.
    if (failed(parser.parseOptionalLParen())) {
      result = ParamDeclRefAttr::get(StringAttr::get(context, keyword), type);
      return success();
    }
    if (keyword == "to_builtin" || keyword == "from_builtin")
      return parseBuiltinCast(parser, loc, keyword == "to_builtin", result,
                              type);
    return parseOperatorCall(parser, loc, keyword, result, type);
  }
  // Passing the contextual type lets a literal stand without a type suffix, as
  // printAttributeWithoutType leaves it.
  return parser.parseAttribute(result, type);
}

void printColonTypeParamValue(AsmPrinter &printer, TypedAttr value) {
  // `index` is the default that parseColonTypeOrIndex assumes when no colon follows, so an index 4
  // is written `4` and a value v of another type T as `:T v`.
  if (!isa<IndexType>(value.getType())) {
    printer << ':';
    printBROXType(printer, value.getType());
    printer << ' ';
  }
  printParamValue(printer, value);
}

ParseResult parseColonTypeParamValue(AsmParser &parser, TypedAttr &result) {
  Type type;
  if (parseColonTypeOrIndex(parser, type))
    return failure();
  return parseParamValue(parser, result, type);
}

// This and the next three readers fix the contextual type, so the text shows no type. The value
// must be printed by a partner that is given the same type, otherwise it would read back at the
// wrong one.
ParseResult parseIndexParamValue(AsmParser &parser, TypedAttr &result) {
  return parseParamValue(parser, result, IndexType::get(parser.getContext()));
}

ParseResult parseDTypeParamValue(AsmParser &parser, TypedAttr &result) {
  return parseParamValue(parser, result, DTypeType::get(parser.getContext()));
}

ParseResult parseStringParam(AsmParser &parser, TypedAttr &result) {
  return parseParamValue(parser, result, StringType::get(parser.getContext()));
}

ParseResult parseScalarBoolParamValue(AsmParser &parser, TypedAttr &result) {
  return parseParamValue(parser, result,
                         SIMDType::getScalarBoolType(parser.getContext()));
}

// The printers from here to printScalarBoolParamValue write no type and do not check it. The cast
// requires a non-null typed attribute. The overloads with an ignored Operation pointer have the
// signature that MLIR's custom assembly directives call.
void printIndexParamValue(AsmPrinter &printer, Attribute value) {
  printParamValue(printer, cast<TypedAttr>(value));
}

void printIndexParamValue(AsmPrinter &printer, Operation *, Attribute value) {
  printParamValue(printer, cast<TypedAttr>(value));
}

void printDTypeParamValue(AsmPrinter &printer, Attribute value) {
  printParamValue(printer, cast<TypedAttr>(value));
}

void printStringParam(AsmPrinter &printer, Operation *, Attribute value) {
  printParamValue(printer, cast<TypedAttr>(value));
}

void printScalarBoolParamValue(AsmPrinter &printer, Attribute value) {
  printParamValue(printer, cast<TypedAttr>(value));
}

void printScalarBoolParamValue(AsmPrinter &printer, Operation *,
                               Attribute value) {
  printParamValue(printer, cast<TypedAttr>(value));
}

void printTypeParamValue(AsmPrinter &printer, TypedAttr value) {
  // Unlike printColonTypeParamValue, the unwritten default here is TypeType. The two spellings are
  // not interchangeable: a bare value is a type in one and an index in the other.
  if (!isa<TypeType>(value.getType())) {
    printer << ':';
    printBROXType(printer, value.getType());
    printer << ' ';
  }
  printParamValue(printer, value);
}

ParseResult parseTypeParamValue(AsmParser &parser, TypedAttr &result) {
  Type type;
  // The default passed here must stay the type that printTypeParamValue leaves out.
  if (parseColonTypeOrDefault(parser, type, TypeType::get(parser.getContext())))
    return failure();
  return parseParamValue(parser, result, type);
}

void printTypeParamValues(AsmPrinter &printer, ArrayRef<TypedAttr> values) {
  llvm::interleave(
      values, printer, [&](TypedAttr v) { printTypeParamValue(printer, v); },
      ", ");
}

// Reads an attribute in its ordinary syntax, without a contextual type, so the attribute has to
// state its own type where it needs one. `className` and `parameter` appear only in the error
// message.
ParseResult parseTypedOperand(AsmParser &parser, StringRef className,
                              StringRef parameter, TypedAttr &result) {
  SMLoc loc = parser.getCurrentLocation();
  Attribute attr;
  if (succeeded(parser.parseAttribute(attr)))
    result = dyn_cast<TypedAttr>(attr);
  if (result)
    return success();
  return parser.emitError(loc, "failed to parse ")
         << className << " parameter '" << parameter
         << "' which is to be a `TypedAttr`";
}

ParseResult parseTypeParamValues(AsmParser &parser,
                                 SmallVectorImpl<TypedAttr> &values) {
  // A list without delimiters needs at least one element, whereas printTypeParamValues writes
  // nothing for an empty one. A caller with an optional list has to decide beforehand whether
  // there is one to read.
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    TypedAttr value;
    if (parseTypeParamValue(parser, value))
      return failure();
    values.push_back(value);
    return success();
  });
}

// A constant flag is shown by presence: true prints the keyword and false prints nothing. A flag
// that is still an expression prints as the keyword with the value in angle brackets.
void printI1Flag(AsmPrinter &printer, TypedAttr value, StringRef keyword) {
  if (auto constant = dyn_cast_if_present<BoolAttr>(value)) {
    if (constant.getValue())
      printer << keyword;
    return;
  }
  printer << keyword << '<';
  printParamValue(printer, value);
  printer << '>';
}

ParseResult parseI1Flag(AsmParser &parser, TypedAttr &result,
                        StringRef keyword) {
  Builder builder(parser.getContext());
  // Mirrors printI1Flag for a keyword `k`: no `k` gives false, `k` alone gives true, and `k<n>`
  // gives the value n read at type `i1`.
  if (failed(parser.parseOptionalKeyword(keyword))) {
    result = builder.getBoolAttr(false);
    return success();
  }
  if (failed(parser.parseOptionalLess())) {
    result = builder.getBoolAttr(true);
    return success();
  }
  return failure(parseParamValue(parser, result, builder.getI1Type()) ||
                 parser.parseGreater());
}

// The entry reads `"name" : T = v`. The type is always written, because the reader has no other
// source for it.
void printWitnessEntry(AsmPrinter &printer, StringAttr name, TypedAttr value) {
  printer.printString(name.getValue());
  printer << " : ";
  printBROXType(printer, value.getType());
  printer << " = ";
  printParamValue(printer, value);
}

ParseResult parseWitnessEntry(AsmParser &parser, StringAttr &name,
                              TypedAttr &value) {
  std::string text;
  Type type;
  // The order matters: the type has to be parsed before the value, which is read against it.
  // `name` is set only after the whole entry has parsed.
  if (parser.parseString(&text) || parser.parseColon() ||
      parseBROXType(parser, type) || parser.parseEqual() ||
      parseParamValue(parser, value, type))
    return failure();
  name = StringAttr::get(parser.getContext(), text);
  return success();
}

// A null attribute gives an empty string. A typed one uses the parameter syntax without its type,
// so values of different types can give the same text; getParamTypeAsString keeps them apart.
std::string getParamAsString(Attribute attr) {
  std::string text;
  llvm::raw_string_ostream os(text);
  if (auto value = dyn_cast_if_present<TypedAttr>(attr)) {
    StreamAsmPrinter printer(os);
    printParamValue(printer, value);
  } else if (attr) {
    attr.print(os);
  }
  return text;
}

StringAttr getParamTypeAsString(TypedAttr value) {
  std::string text;
  llvm::raw_string_ostream os(text);
  StreamAsmPrinter printer(os);
  // The type is part of the text unless it is `index`, which stays implicit as in
  // printColonTypeParamValue.
  printColonTypeParamValue(printer, value);
  return StringAttr::get(value.getContext(), text);
}

// Returns the two sides when the value states that they are the same, either as `identical` or as
// an integral `eq`. Any other value, including null, gives no pair.
std::optional<std::pair<TypedAttr, TypedAttr>>
getIdentityProposition(TypedAttr value) {
  // Sugar can be nested, so it is peeled until a value without sugar, or null, remains. The casts
  // that follow accept null.
  while (auto sugar = dyn_cast_if_present<SugarAttr>(value))
    value = sugar.getExpanded();
  if (auto identical = dyn_cast_if_present<ParamIdenticalAttr>(value)) {
    // `identical` may hold another number of operands, for example three, and that does not
    // translate into a single pair.
    if (identical.getOperands().size() == 2)
      return std::make_pair(identical.getOperands()[0],
                            identical.getOperands()[1]);
    return std::nullopt;
  }
  auto expr = dyn_cast_if_present<ParamOperatorAttr>(value);
  if (!expr || expr.getOpcode() != POC::eq || expr.getOperands().size() != 2)
    return std::nullopt;
  Type first = expr.getOperands()[0].getType();
  Type stripped = first;
  // The loop follows cached canonical types until the type carries no more sugar. The break on a
  // null or unchanged type is what ends it for a type that is its own canonical form.
  while (auto sugared = dyn_cast<SugaredTypeInterface>(stripped)) {
    Type canonical = sugared.getCachedCanonicalType(stripped);
    if (!canonical || canonical == stripped)
      break;
    stripped = canonical;
  }
  bool integral = false;
  if (auto simd = dyn_cast<SIMDType>(stripped)) {
    // An element type that is still a parameter is no DTypeConstantAttr and counts as not
    // integral. Floating-point elements are left out as well: there 0.0 equals -0.0 although the
    // two values differ, so `eq` would not prove identity.
    auto dtype = dyn_cast_if_present<DTypeConstantAttr>(simd.getDType());
    integral =
        dtype && (dtype.getDType().isBool() || dtype.getDType().isIndexLike() ||
                  dtype.getDType().isInt());
  } else {
    integral = isa<IntegerType, IndexType>(first);
  }
  if (!integral)
    return std::nullopt;
  return std::make_pair(expr.getOperands()[0], expr.getOperands()[1]);
}

// Writes just the contents of the literal; the surrounding quotes are left to the caller. Within
// the switch, `continue` moves on to the next byte, and `break` leads to the general rule below
// it.
void printAsZarnStringLiteral(StringRef text, llvm::raw_ostream &os) {
  // The unsigned type matters: with a signed char, bytes from 128 up would be negative and satisfy
  // `c < 32`, so they would be escaped instead of passed through. As it stands, byte 1 becomes
  // `\x01`, a quote becomes `\x22` and byte 200 is copied.
  for (unsigned char c : text) {
    switch (c) {
    case 7:
      os << "\\a";
      continue;
    case 8:
      os << "\\b";
      continue;
    case 9:
      os << "\\t";
      continue;
    case 10:
      os << "\\n";
      continue;
    case 11:
      os << "\\v";
      continue;
    case 12:
      os << "\\f";
      continue;
    case 13:
      os << "\\r";
      continue;
    // The backslash must be doubled, or a backslash in the text would join with the next character
    // to form an escape.
    case '\\':
      os << "\\\\";
      continue;
    default:
      break;
    }
    // The lexer reads `\x` as a code point, so only bytes below 128 can be
    // written as an escape; the others go through as they are, which reads
    // back as the same bytes. A bare `\HH` would read as an octal escape.
    if (c < 32 || c == 127 || c == '"')
      os << "\\x" << llvm::format_hex_no_prefix(c, 2, /*Upper=*/true);
    else
      os << c;
  }
}

// The count of the SIMD type is not examined, so a SIMD of bool with an unresolved count passes.
// getAllTrue is the stricter test for callers that need a constant.
bool isI1OrSIMDOfBool(Type type) {
  if (type.isSignlessInteger(1))
    return true;
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return false;
  // A dtype that is still a parameter gives false, even if it might later turn out to be bool.
  auto dtype = dyn_cast_if_present<DTypeConstantAttr>(simd.getDType());
  return dtype && dtype.getDType().isBool();
}

// Looks at the type of the value, not at its form, so a reference or an expression counts as well
// as a literal type. Unlike isMetaReferenceType, it does not ask the parameter type interface.
bool isTypeExpr(TypedAttr value) {
  return isa<TypeType, NonStructTypeType>(value.getType());
}

void collectParameterReferences(Type type,
                                SmallVectorImpl<ParamDeclRefAttr> &uses,
                                bool &contextual, uint64_t &reach) {
  // The analysis lives for this one call, so nothing learned about a type is carried over to the
  // next. The three results are handed to the collector as they come in, so a caller that wants
  // them for this type alone starts with an empty list, false and 0, as isParameterizedType does.
  ParameterCollector::Analysis analysis;
  ParameterCollector collector(analysis);
  collector.shareLongListAnswers();
  collector.collectUsesFromType(type, uses, contextual, reach);
}

bool isParameterizedType(Type type) {
  SmallVector<ParamDeclRefAttr> uses;
  bool contextual = false;
  uint64_t reach = 0;
  collectParameterReferences(type, uses, contextual, reach);
  // Named references are just one kind of dependence. A type with an empty `uses` list still
  // counts as parameterized when `contextual` is set or `reach` is, say, 1.
  return !uses.empty() || contextual || reach != 0;
}

} // namespace Q::BROX
