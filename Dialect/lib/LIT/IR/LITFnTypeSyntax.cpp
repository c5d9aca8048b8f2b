//===- LITFnTypeSyntax.cpp - Text of lit function types and generators ----===//
//
// `!lit.fn<...>` and `!lit.generator<...>`: core function and generator
// types whose signatures carry lit origin metadata, argument names, passing
// kinds, variadic arguments and defaults. The writer produces exactly what
// the reader rebuilds into the same type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "LITOpsSyntax.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/DialectImplementation.h"

#include <optional>

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::failure;
using mlir::MLIRContext;
using mlir::OptionalParseResult;
using mlir::ParseResult;
using mlir::StringAttr;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::ArgConvention;
using Q::BROX::FuncType;
using Q::BROX::PassingKind;
using Q::BROX::PogListAttr;
using Q::BROX::VariadicKind;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// The origin prefix
//===----------------------------------------------------------------------===//

mlir::ParseResult Q::BROX::LIT::parseOriginPrefix(AsmParser &parser,
                                                  OriginPrefix &prefix) {
  // The prefix has a fixed order: an optional capture set between two colons, then the two flags.
  // A leading colon commits the reader, so a missing value or closing colon is an error rather
  // than an absent prefix.
  if (succeeded(parser.parseOptionalColon())) {
    llvm::SMLoc capturesLoc = parser.getCurrentLocation();
    auto setType = OriginSetType::get(parser.getContext());
    if (Q::BROX::parseParamValue(parser, prefix.captures, setType))
      return failure();
    // The error points at the start of the value because its location was taken before the value
    // was read.
    if (prefix.captures.getType() != setType)
      return parser.emitError(capturesLoc,
                              "capture origins must be an origin set value");
    if (parser.parseColon())
      return failure();
  }
  // The flags are tried once each and in this order, which is also the order printFnType writes
  // them in. Given the other way round, the nested-read-only keyword would stay unread and be left
  // to the signature parser.
  prefix.nestedReadOnly =
      succeeded(parser.parseOptionalKeyword(kNestedReadOnlyKeyword));
  prefix.definesInterior =
      succeeded(parser.parseOptionalKeyword(kDefinesInteriorKeyword));
  // Success does not mean that something was read, since every part is optional. The caller asks
  // `prefix.any()` to find out.
  return success();
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::printFnType(AsmPrinter &printer, FuncType type) {
  // The cast needs lit metadata to be present. The origin queries on FuncType answer defaults for
  // a type without metadata, but such a type cannot be written here.
  auto metadata = llvm::cast<FnMetaOriginDataAttr>(type.getMetadata());
  // A count of 2 is written `[2]`. Zero is left out, because the reader starts from zero when it
  // meets no bracket.
  if (size_t count = metadata.getNumImplicitOriginDecls())
    printer << '[' << count << ']';
  if (!isEmptyOriginSet(metadata.getCaptureOrigins())) {
    printer << ':';
    Q::BROX::printParamValue(printer, metadata.getCaptureOrigins());
    printer << ':';
  }
  if (metadata.getIsNestedOriginsReadOnly())
    printer << kNestedReadOnlyKeyword;
  if (metadata.getDefinesInteriorOrigins()) {
    // The space is written only between the two keywords. Without it they would run together and
    // read back as a single identifier.
    if (metadata.getIsNestedOriginsReadOnly())
      printer << ' ';
    printer << kDefinesInteriorKeyword;
  }

  PogListAttr list = type.getArgListAttrs();
  size_t count = type.getArguments().size();
  // Entries are looked up by argument index, so the list is used only when it has exactly one
  // entry per argument. Otherwise no `getX(i)` on the list is reached, and the arguments are
  // written without names, variadic kinds or defaults.
  bool perEntry = list && list.getPogs().size() == count;
  // The empty list stands for unnamed positional-only arguments; writing
  // their marker makes the text read back to it.
  Q::BROX::PassingKindPrinter markers(
      printer.getStream(), count,
      [list, perEntry](uint64_t i) {
        return perEntry ? list.getPassingKind(i) : PassingKind::pos;
      },
      /*exemptSingleLeading=*/false, '|', "+");
  Q::BROX::printSignatureValues(
      printer,
      [&](unsigned i) {
        // Markers surround the text of an argument: this call comes before its name, and the
        // trailing slash comes after its default.
        markers.printOptionalStarSlash(i);
        if (StringAttr name = perEntry ? list.getName(i) : StringAttr();
            name && !name.getValue().empty()) {
          printer.printString(name.getValue());
          printer << ": ";
        }
        Type argType = type.getArguments()[i];
        printer.printType(argType);
        VariadicKind kind =
            perEntry ? list.getVariadicKind(i) : VariadicKind::not_vararg;
        ArgConvention convention = type.getArgConvention(i);
        // For these kinds the convention held by the function type is not the one to write. The
        // list keeps the convention shared by the variadic arguments, and the reader hands it back
        // through `columns.variadicConvention`.
        if (takesPackConvention(kind)) {
          assert((convention == ArgConvention::read_mem ||
                  convention == ArgConvention::mut ||
                  convention == ArgConvention::owned_in_mem ||
                  convention == ArgConvention::owned) &&
                 "argConv == ArgConvention::ReadMem || argConv == "
                 "ArgConvention::Mut || argConv == ArgConvention::OwnedMem || "
                 "argConv == ArgConvention::OwnedReg");
          convention = list.getOrigVariadicConvention();
        }
        Q::BROX::printConventionAndVariadicness(printer, convention, kind);
        if (perEntry)
          printOptionalDefaultValue(printer, list.getDefault(i), argType,
                                    isReferencePassed(convention));
        markers.printOptionalTrailingSlash(i);
      },
      type.getValues(), type.getArgConventions(), type.getFnEffects(),
      /*optionalResults=*/false);
  // The text has no form for body constraints, and the reader always builds the list with none. A
  // list that carried some would not survive the round trip.
  assert((!list || list.getBodyConstraints().empty()) &&
         "argListAttr.getBodyConstraints().empty()");
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

namespace {
/// The columns of the argument list being read.
struct ArgumentColumns {
  // Entry i of these four columns describes argument i. They grow together at the end of
  // parseArgument, and markers add nothing to them.
  llvm::SmallVector<StringAttr, 6> names;
  llvm::SmallVector<ArgConvention, 12> conventions;
  llvm::SmallVector<VariadicKind, 12> variadics;
  llvm::SmallVector<TypedAttr, 3> defaults;
  // One value for the whole signature, not a column. It stays unset while no variadic argument has
  // recorded a convention.
  std::optional<ArgConvention> variadicConvention;

  /// Whether the list says nothing the empty list does not: unnamed
  /// positional-only arguments without variadics or defaults.
  bool isImplicit(llvm::ArrayRef<PassingKind> kinds) const {
    // An empty argument list passes every `all_of` test, so `()` is implicit. A single name,
    // default, variadic or other passing kind makes the whole list explicit.
    return !variadicConvention && llvm::all_of(names, [](StringAttr n) {
      return n.empty();
    }) && llvm::all_of(kinds, [](PassingKind k) {
      return k == PassingKind::pos;
    }) && llvm::all_of(variadics, [](VariadicKind k) {
      return k == VariadicKind::not_vararg;
    }) && llvm::all_of(defaults, [](TypedAttr d) { return !d; });
  }
};
} // namespace

/// One element of the argument list: a passing-kind marker, or an argument.
static ParseResult parseArgument(AsmParser &parser,
                                 Q::BROX::PassingKindParser &markers,
                                 ArgumentColumns &columns,
                                 llvm::SmallVectorImpl<Type> &types) {
  // A marker is an element of its own. Returning here without touching the columns keeps their
  // length equal to the number of arguments.
  switch (markers.parseOptionalStarSlash()) {
  case Q::BROX::PassingKindParser::Marker::Read:
    return success();
  case Q::BROX::PassingKindParser::Marker::Rejected:
    return failure();
  case Q::BROX::PassingKindParser::Marker::None:
    break;
  }
  StringAttr name;
  Type type;
  if (Q::BROX::parseOptionalName(parser, name) || parser.parseType(type))
    return failure();
  llvm::SMLoc conventionLoc = parser.getCurrentLocation();
  ArgConvention convention = ArgConvention::read;
  VariadicKind variadic = VariadicKind::not_vararg;
  // Copied before the call below, which may overwrite the shared convention. For the first
  // variadic argument the copy is unset and nothing is compared; if that one recorded `read_mem`
  // and a later one records `mut`, the values differ and the error follows.
  std::optional<ArgConvention> earlier = columns.variadicConvention;
  if (Q::BROX::parseConventionAndVariadicness(parser, convention, variadic,
                                              columns.variadicConvention))
    return failure();
  // The signature records one convention for all its variadic arguments.
  if (earlier && columns.variadicConvention != earlier)
    return parser.emitError(conventionLoc)
           << "the variadic arguments of a signature share one convention, "
              "but '"
           << Q::BROX::stringifyArgConvention(*columns.variadicConvention)
           << "' follows '" << Q::BROX::stringifyArgConvention(*earlier)
           << "'; give them the same convention";
  // The default comes last because reading it needs both the type and the convention of the
  // argument.
  TypedAttr value;
  if (parseOptionalDefaultValue(parser, value, type,
                                isReferencePassed(convention)))
    return failure();
  columns.names.push_back(name);
  columns.conventions.push_back(convention);
  columns.variadics.push_back(variadic);
  columns.defaults.push_back(value);
  types.push_back(type);
  return success();
}

// There are three outcomes: no value when nothing was consumed and no signature starts here, a
// failure once something was read and went wrong, and success with `type` set. parseLITGenerator
// relies on the first to try another kind of body.
OptionalParseResult Q::BROX::LIT::parseOptionalLITFuncType(AsmParser &parser,
                                                           Type &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  uint64_t implicitOrigins = 0;
  bool consumed = false;
  if (succeeded(parser.parseOptionalLSquare())) {
    consumed = true;
    mlir::OptionalParseResult integer =
        parser.parseOptionalInteger(implicitOrigins);
    // After the opening bracket a count is mandatory. `[0]` is accepted and gives the same type as
    // no bracket, which is the form the writer chooses.
    if (!integer.has_value())
      return parser.emitError(parser.getCurrentLocation(),
                              "expected integer value");
    if (failed(*integer) || parser.parseRSquare())
      return failure();
  }
  OriginPrefix prefix;
  if (parseOriginPrefix(parser, prefix))
    return failure();
  // Consumed tokens are not given back, so anything read so far rules out the "no signature"
  // answer.
  consumed |= prefix.any();

  // One marker parser serves the whole list, since the callback runs once per element and the
  // passing kinds are asked for only after the last one.
  Q::BROX::PassingKindParser markers(parser);
  ArgumentColumns columns;
  mlir::FunctionType values;
  Q::BROX::FnEffects effects = Q::BROX::FnEffects::none;
  OptionalParseResult signature = Q::BROX::parseOptionalSignatureValues(
      parser,
      [&](llvm::SmallVectorImpl<Type> &types) {
        return parseArgument(parser, markers, columns, types);
      },
      values, effects, /*optionalResults=*/false);
  // What was read started a signature: without its arguments it is a
  // malformed one, not none.
  if (!signature.has_value() && consumed)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected LIT signature");
  if (!signature.has_value() || failed(*signature))
    return signature;

  llvm::SmallVector<PassingKind, 12> kinds;
  markers.populatePassingKinds(kinds);
  // An implicit signature keeps this empty list instead of a list of plain entries, so both
  // spellings of the same arguments do not become two different types.
  PogListAttr list = PogListAttr::get(context);
  if (!columns.isImplicit(kinds))
    list = PogListAttr::getChecked(
        [&] { return parser.emitError(loc); }, context,
        llvm::ArrayRef<Q::BROX::PogMetadataAttr>(
            PogListAttr::toPogs(context, columns.names, kinds,
                                columns.variadics, columns.defaults)),
        llvm::ArrayRef<Q::BROX::ConstraintAttr>(),
        columns.variadicConvention.value_or(ArgConvention::byref_error));
  if (!list)
    return failure();
  auto metadata =
      FnMetaOriginDataAttr::get(context, implicitOrigins, prefix.captures,
                                prefix.nestedReadOnly, prefix.definesInterior);
  type = FuncType::getChecked([&] { return parser.emitError(loc); }, values,
                              columns.conventions, effects, metadata, list);
  // A null type becomes a failure that still has a value, so the caller does not mistake it for an
  // absent signature.
  return success(static_cast<bool>(type));
}

ParseResult Q::BROX::LIT::parseLITGenerator(AsmParser &parser, Type &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  llvm::SmallVector<Type> inputs;
  PogListAttr list;
  if (Q::BROX::parseOptionalParamSignature(parser, inputs, list))
    return failure();
  Type body;
  OptionalParseResult signature = parseOptionalLITFuncType(parser, body);
  // Once a function signature has started, its own result decides. Only when none started is the
  // body read as a core type, so a malformed signature is never read a second time as something
  // else.
  if (signature.has_value() ? failed(*signature)
                            : failed(Q::BROX::parseBROXType(parser, body)))
    return failure();
  type = Q::BROX::GeneratorType::getChecked(
      [&] { return parser.emitError(loc); }, parser.getContext(),
      llvm::ArrayRef<Type>(inputs), body, list);
  return success(static_cast<bool>(type));
}
