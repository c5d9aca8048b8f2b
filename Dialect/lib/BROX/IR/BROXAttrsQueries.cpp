//===- BROXAttrsQueries.cpp - Function and compilation queries ------------===//
//
// Checks and text of the queries that ask for a function's linkage name, its
// compiled code or an offload closure, the linkage-name request, and the
// emission kind view. Their answers come from evaluation contexts; here the
// operands are only checked for the kinds the answers need.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXQueries.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"

using namespace mlir;

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Emission kinds
//===----------------------------------------------------------------------===//

bool EmitAsAttr::classof(Attribute attr) {
  // An emission kind has no storage of its own: it is an index-typed IntegerAttr whose value is in
  // range, so isa and cast on any attribute come down to the tests below. An integer of type i64
  // is refused even when its value would name a kind.
  auto integer = dyn_cast<IntegerAttr>(attr);
  if (!integer || !integer.getType().isIndex())
    return false;
  // Read signed so that a wrapped negative value is no kind.
  const APInt &value = integer.getValue();
  // getSExtValue asserts that the value fits in 64 bits, so a wider one has to be turned away
  // before it is read.
  if (value.getSignificantBits() > 64)
    return false;
  int64_t kind = value.getSExtValue();
  // Both ends are included: 0 and the highest enumerator pass, while -1 and the highest plus one
  // do not.
  return kind >= 0 && kind <= static_cast<int64_t>(getMaxEnumValForEmitAs());
}

// Builds the plain index integer that classof recognizes, so the result is the same uniqued
// attribute as an index constant of that value.
EmitAsAttr EmitAsAttr::get(MLIRContext *context, EmitAs kind) {
  auto value = static_cast<int64_t>(kind);
  // An EmitAs can hold a number that no enumerator has, for instance after a static_cast. The
  // range is tested here because the cast below only asserts, which does nothing in a build
  // without assertions.
  if (value < 0 || value > static_cast<int64_t>(getMaxEnumValForEmitAs()))
    llvm::report_fatal_error("an emission kind must be one of the six kinds");
  return cast<EmitAsAttr>(IntegerAttr::get(IndexType::get(context), value));
}

// The narrowing loses nothing, since classof admits only values between 0 and the highest
// enumerator.
EmitAs EmitAsAttr::getValue() const {
  return static_cast<EmitAs>(IntegerAttr::getValue().getSExtValue());
}

//===----------------------------------------------------------------------===//
// Checks
//===----------------------------------------------------------------------===//

namespace {

// Looks at the operand's type and not at its value, so a parameter that is still symbolic passes
// as long as it has the target type. The operand must not be null, because its type is read at
// once.
LogicalResult verifyTarget(function_ref<InFlightDiagnostic()> emitError,
                           TypedAttr target) {
  if (isa<TargetType>(target.getType()))
    return success();
  return emitError() << "target operand must be of `!brox.target` type";
}

} // namespace

LogicalResult
CompileOffloadClosureAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  TypedAttr target, TypedAttr, Type) {
  // The function operand and the declared result type are left unnamed in the signature: this
  // query puts no condition on them.
  return verifyTarget(emitError, target);
}

LogicalResult
GetLinkageNameAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           TypedAttr target, TypedAttr, Type) {
  return verifyTarget(emitError, target);
}

LogicalResult
CompileAssemblyAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            TypedAttr target, TypedAttr emissionKind,
                            TypedAttr emissionOptions, BoolAttr, TypedAttr,
                            Type) {
  // Stops at the first operand that does not fit, so one bad query gives one diagnostic.
  if (failed(verifyTarget(emitError, target)))
    return failure();
  // With this test first, an integer constant that reaches the next one already has index type and
  // can fail there only because its value is out of range.
  if (!emissionKind.getType().isIndex())
    return emitError() << "emissionKind operand should have index type";
  // Only a constant kind is checked; a parameter of index type stays open.
  if (isa<IntegerAttr>(emissionKind) && !isa<EmitAsAttr>(emissionKind))
    return emitError()
           << "emissionKind operand should evaluate to either 'asm', 'llvm', "
              "'llvm-opt', 'object', 'llvm-bitcode', or 'llvm-opt-bitcode'";
  // As with the target, only the type counts, so options that are not yet a constant are accepted.
  if (!isa<StringType>(emissionOptions.getType()))
    return emitError()
           << "emissionOptions operand must be of `!brox.string` type";
  return success();
}

// The answers are built in these types whatever the query declares, so a
// query of another type could only give a value of the wrong type.
LogicalResult
GetSourceNameAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr, Type type) {
  if (isa<StringType>(type))
    return success();
  return emitError() << "'get_source_name' is of type '!brox.string', not "
                     << type << "; declare the query's type as '!brox.string'";
}

// The count is also asked for as an index scalar, the form operators over
// scalars take: the same value, rebound.
LogicalResult GetFunctionParameterCountAttr::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr, Type type) {
  // Types are uniqued within a context, so == compares identities. The one-lane index type is
  // built in the context of the declared type for that reason.
  if (type.isIndex() ||
      type == SIMDType::get(type.getContext(), 1, BROXDType::getIndex()))
    return success();
  return emitError() << "'get_function_parameter_count' is of type 'index', "
                        "not "
                     << type
                     << "; declare the query's type as 'index' or "
                        "'!brox.scalar<index>'";
}

//===----------------------------------------------------------------------===//
// Rebuilds after a replacement of sub-elements
//===----------------------------------------------------------------------===//

// A substitution may bind a parameter to a value these queries refuse (an
// emission kind out of range, a target of another type): the rebuild then
// gives no attribute, which fails the substitution instead of the process.

namespace {

/// `attrs` as the classes `Parts` name, or none when one is not.
template <typename... Parts>
std::optional<std::tuple<Parts...>> castParts(ArrayRef<Attribute> attrs) {
  // The expansion below indexes attrs once for each part without a bounds check, so the sizes have
  // to agree first.
  if (attrs.size() != sizeof...(Parts))
    return std::nullopt;
  size_t i = 0;
  // Braces evaluate their elements from left to right, which pairs attrs[0] with the first class,
  // attrs[1] with the second and so on. Parentheses would leave the order of the i++ steps
  // unspecified. A null or wrongly typed attribute becomes a null part.
  std::tuple<Parts...> parts{dyn_cast_if_present<Parts>(attrs[i++])...};
  // Folds over the parts with &&, so a single null part makes the whole tuple incomplete. For two
  // parts where the second failed its cast, this is true && false, and the caller gets no tuple.
  bool complete = std::apply(
      [](auto... part) { return (static_cast<bool>(part) && ...); }, parts);
  if (!complete)
    return std::nullopt;
  return parts;
}

// Shared by the queries made of a target, a function and one result type. The attributes have to
// arrive in that order, since both parts are cast to TypedAttr and a swap would not be caught by
// the casts.
template <typename AttrT>
Attribute rebuildTargetFuncQuery(MLIRContext *context,
                                 ArrayRef<Attribute> attrs,
                                 ArrayRef<Type> types) {
  auto parts = castParts<TypedAttr, TypedAttr>(attrs);
  // The single type is the query's result type. The count is tested before front(), which must not
  // be called on an empty list.
  if (!parts || types.size() != 1 || !types.front())
    return {};
  auto [target, func] = *parts;
  // Runs the same verifier as the parser does, ahead of get, so that get is reached only with
  // parts the verifier accepted.
  if (failed(checkQuietly(context, [&](auto emitError) {
        return AttrT::verify(emitError, target, func, types.front());
      })))
    return {};
  return AttrT::get(context, target, func, types.front());
}

} // namespace

Attribute CompileOffloadClosureAttr::rebuild(MLIRContext *context,
                                             ArrayRef<Attribute> attrs,
                                             ArrayRef<Type> types) {
  return rebuildTargetFuncQuery<CompileOffloadClosureAttr>(context, attrs,
                                                           types);
}

Attribute GetLinkageNameAttr::rebuild(MLIRContext *context,
                                      ArrayRef<Attribute> attrs,
                                      ArrayRef<Type> types) {
  return rebuildTargetFuncQuery<GetLinkageNameAttr>(context, attrs, types);
}

Attribute CompileAssemblyAttr::rebuild(MLIRContext *context,
                                       ArrayRef<Attribute> attrs,
                                       ArrayRef<Type> types) {
  // The order of the classes is the order in which verify and get take the operands: target, kind,
  // options, flag, function. Only the flag's place is told apart by its class, so the others
  // depend on position alone.
  auto parts =
      castParts<TypedAttr, TypedAttr, TypedAttr, BoolAttr, TypedAttr>(attrs);
  if (!parts || types.size() != 1 || !types.front())
    return {};
  auto [target, kind, options, propagateError, func] = *parts;
  // This is where a kind replaced by an index constant out of range is refused: the operand was
  // open as a parameter and is now an IntegerAttr that is no EmitAsAttr.
  if (failed(checkQuietly(context, [&](auto emitError) {
        return verify(emitError, target, kind, options, propagateError, func,
                      types.front());
      })))
    return {};
  return get(context, target, kind, options, propagateError, func,
             types.front());
}

//===----------------------------------------------------------------------===//
// Linkage names
//===----------------------------------------------------------------------===//

LinkageNameAttr LinkageNameAttr::get(MLIRContext *context, StringRef name,
                                     bool mangle) {
  // Wraps the text as a string constant of the dialect's string type rather than of MLIR's default
  // none type, then goes on to the overload that takes a typed name.
  return get(StringAttr::get(name, StringType::get(context)), mangle);
}

LinkageNameAttr LinkageNameAttr::get(TypedAttr name, bool mangle) {
  // The context comes from the name, which therefore must not be null.
  MLIRContext *context = name.getContext();
  return get(context, name, BoolAttr::get(context, mangle));
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

namespace {

/// Runs a reader of one parameter, adding the generated readers' message
/// when it fails.
template <typename ReadFn>
ParseResult parseCustomOperand(AsmParser &parser, StringRef parameter,
                               ReadFn read) {
  // Taken before the reader consumes anything, so the message points at the start of the parameter
  // and not at the place where reading stopped.
  SMLoc loc = parser.getCurrentLocation();
  if (succeeded(read()))
    return success();
  return parser.emitError(loc, "custom parser failed to parse parameter '")
         << parameter << "'";
}

ParseResult parseTargetOperand(AsmParser &parser, TypedAttr &target) {
  return parseCustomOperand(parser, "target", [&] {
    return parseParamValue(parser, target,
                           TargetType::get(parser.getContext()));
  });
}

/// `<target, func>` of the two target queries, checked at the start of the
/// body.
template <typename AttrT>
Attribute parseTargetFuncQuery(AsmParser &parser, Type type,
                               StringRef className) {
  // Kept for the verifier's errors, which are known only after the whole body has been read.
  SMLoc start = parser.getCurrentLocation();
  if (!parseTrailingType<Type>(parser, type))
    return {};
  TypedAttr target, func;
  // A ParseResult converts to true on failure, so the chain ends at the first piece that does not
  // parse and later pieces are not tried.
  if (parser.parseLess() || parseTargetOperand(parser, target) ||
      parser.parseComma() ||
      parseTypedOperand(parser, className, "func", func) ||
      parser.parseGreater())
    return {};
  // Uses getChecked so that text with operands the verifier refuses yields a diagnostic and a null
  // attribute.
  return AttrT::getChecked([&] { return parser.emitError(start); },
                           parser.getContext(), target, func, type);
}

// Writes the pieces in the order parseTargetFuncQuery reads them; a change to one needs the
// matching change in the other.
void printTargetFuncQuery(AsmPrinter &printer, TypedAttr target,
                          TypedAttr func) {
  printer << '<';
  printParamValue(printer, target);
  printer << ", ";
  printer.printAttribute(func);
  printer << '>';
}

} // namespace

Attribute CompileOffloadClosureAttr::parse(AsmParser &parser, Type type) {
  return parseTargetFuncQuery<CompileOffloadClosureAttr>(
      parser, type, "BROX_CompileOffloadClosureAttr");
}

void CompileOffloadClosureAttr::print(AsmPrinter &printer) const {
  printTargetFuncQuery(printer, getTarget(), getFunc());
}

Attribute GetLinkageNameAttr::parse(AsmParser &parser, Type type) {
  return parseTargetFuncQuery<GetLinkageNameAttr>(parser, type,
                                                  "BROX_GetLinkageNameAttr");
}

void GetLinkageNameAttr::print(AsmPrinter &printer) const {
  printTargetFuncQuery(printer, getTarget(), getFunc());
}

Attribute CompileAssemblyAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  if (!parseTrailingType<Type>(parser, type))
    return {};
  MLIRContext *context = parser.getContext();
  TypedAttr target, kind, options, func;
  // The first three operands each have a reader that knows what to expect: a target, an emission
  // kind and a string. The flag and the function follow separately below.
  if (parser.parseLess() || parseTargetOperand(parser, target) ||
      parser.parseComma() ||
      parseCustomOperand(parser, "emissionKind",
                         [&] { return parseEmissionKind(parser, kind); }) ||
      parser.parseComma() ||
      parseCustomOperand(parser, "emissionOptions",
                         [&] {
                           return parseParamValue(parser, options,
                                                  StringType::get(context));
                         }) ||
      parser.parseComma())
    return {};
  SMLoc flagLoc = parser.getCurrentLocation();
  Attribute flag;
  // BoolAttr is an i1 integer attribute, so true and false are accepted while a bare 1, which MLIR
  // reads as an i64, is refused. One message covers both a failed read and a wrong class.
  if (failed(parser.parseAttribute(flag)) || !isa<BoolAttr>(flag)) {
    parser.emitError(flagLoc, "failed to parse BROX_CompileAssemblyAttr "
                              "parameter 'propagateError' which is to be a "
                              "`BoolAttr`");
    return {};
  }
  if (parser.parseComma() ||
      parseCustomOperand(
          parser, "func",
          [&] { return parseColonTypeParamValue(parser, func); }) ||
      parser.parseGreater())
    return {};
  // The cast cannot fail, because any flag that is not a BoolAttr has already ended the parse.
  return getChecked([&] { return parser.emitError(start); }, context, target,
                    kind, options, cast<BoolAttr>(flag), func, type);
}

// Mirrors parse operand by operand, each printer standing opposite the reader for the same
// operand, so that printed text can be read again.
void CompileAssemblyAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamValue(printer, getTarget());
  printer << ", ";
  printEmissionKind(printer, getEmissionKind());
  printer << ", ";
  printParamValue(printer, getEmissionOptions());
  // Spelled out as the keywords that parse reads back as a BoolAttr.
  printer << ", " << (getPropagateError().getValue() ? "true" : "false")
          << ", ";
  printColonTypeParamValue(printer, getFunc());
  printer << '>';
}

Attribute GetTypeNameAttr::parse(AsmParser &parser, Type type) {
  if (!parseTrailingType<Type>(parser, type))
    return {};
  TypedAttr typeValue, qualifiedBuiltins;
  if (parser.parseLess() ||
      parseCustomOperand(
          parser, "typeValue",
          [&] { return parseTypeParamValue(parser, typeValue); }) ||
      parser.parseComma() ||
      parseTypedOperand(parser, "BROX_GetTypeNameAttr", "qualifiedBuiltins",
                        qualifiedBuiltins) ||
      parser.parseGreater())
    return {};
  // The parts go straight to get, so errors in the text are reported by the readers above and not
  // by a getChecked call as in the other queries.
  return get(parser.getContext(), typeValue, qualifiedBuiltins, type);
}

// Keeps the order of parse: the type value in its own syntax first, then the flag operand as an
// ordinary attribute.
void GetTypeNameAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getTypeValue());
  printer << ", ";
  printer.printAttribute(getQualifiedBuiltins());
  printer << '>';
}

} // namespace Q::BROX
