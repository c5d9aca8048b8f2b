//===- LITOriginSyntax.cpp - Origin types and the text of origins ---------===//
//
// The origin and origin-set types, the short forms of origin values inside
// origin-typed parameter positions, the forms that write an origin with its
// mutability, origin sets and default values, and the attribute bodies of
// the origin kinds.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/DialectImplementation.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::OptionalParseResult;
using mlir::ParseResult;
using mlir::SMLoc;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::SIMDAttr;
using Q::BROX::SugarAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Origin types
//===----------------------------------------------------------------------===//

static bool isScalarBool(TypedAttr value) {
  // A null value answers false, which lets the verifier and getKnownBool skip a null test of their
  // own. Types are unique within a context, so the comparison is one of identity.
  return value && value.getType() ==
                      Q::BROX::SIMDType::getScalarBoolType(value.getContext());
}

// Accepts any value of scalar bool type, constant or not, so a mutability may be a parameter.
// Parsers reach this check through getChecked and get a null type back when it fails.
LogicalResult
OriginType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                   TypedAttr isMutable) {
  if (!isScalarBool(isMutable))
    return emitError() << "origin mutability must be a scalar<bool> value";
  return success();
}

/// The truth value of a known scalar bool, or none.
static std::optional<bool> getKnownBool(TypedAttr value) {
  // Only a literal constant counts as known; null, a parameter reference or an unevaluated
  // expression gives none. Sugar is not looked through and nothing is canonicalised, so a caller
  // that wants either does it first.
  auto constant = llvm::dyn_cast_if_present<SIMDAttr>(value);
  if (!constant || !isScalarBool(constant))
    return std::nullopt;
  return constant.getAsBool();
}

// Answers whether the mutability is certainly `flag`. False therefore covers both the opposite
// value and an unknown one, and a caller that must tell them apart asks for both values.
bool OriginType::isMutableKnown(bool flag) const {
  TypedAttr isMutable = getIsMutable();
  // A known flag whose type is canonical is its own canonical form: most
  // origin types say `true` or `false`, and the verifier asks at every
  // reference, where building a canonicaliser would cost more than the rest.
  if (std::optional<bool> known = getKnownBool(isMutable);
      known &&
      Q::BROX::getCanonicalType(isMutable.getType()) == isMutable.getType())
    return *known == flag;
  // An unknown flag is an empty optional here, which equals neither true nor false.
  return getKnownBool(Q::BROX::getCanonicalAttr(isMutable)) == flag;
}

// The value must be of origin type once sugar is removed, because the cast asserts rather than
// reporting an error.
bool OriginType::isMutableKnown(TypedAttr origin, bool flag) {
  return llvm::cast<OriginType>(SugarAttr::strip(origin.getType()))
      .isMutableKnown(flag);
}

// Reads the flag as it is written, without canonicalising. An expression that isMutableKnown could
// reduce to a constant is Unknown here.
MutabilityClass OriginType::getMutabilityClass() const {
  std::optional<bool> known = getKnownBool(getIsMutable());
  if (!known)
    return MutabilityClass::Unknown;
  return *known ? MutabilityClass::Mutable : MutabilityClass::Immutable;
}

// Peels rebinds and mutability casts in any order and depth, looking through sugar around them: a
// cast of a rebind of `x` gives `x`. The mutability of the result can differ from that of the
// argument, since the casts are gone.
TypedAttr OriginType::stripMutCastAndRebind(TypedAttr origin) {
  while (true) {
    TypedAttr stripped = SugarAttr::strip(origin);
    if (auto expr = llvm::dyn_cast<Q::BROX::ParamOperatorAttr>(stripped);
        expr && expr.getOpcode() == Q::BROX::POC::rebind) {
      origin = expr.getOperands().front();
      continue;
    }
    if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(stripped)) {
      origin = cast.getOperand();
      continue;
    }
    assert(llvm::isa<OriginType>(origin.getType()) &&
           "isa<OriginType>(origin.getType())");
    // Returns `origin` and not `stripped`, so sugar around the innermost value is kept.
    return origin;
  }
}

// Says yes when the flag is a constant under its sugar, or when the value is the read-only
// constants field of the static origin.
bool OriginType::canElideSugarFor(TypedAttr value) const {
  if (getKnownBool(SugarAttr::strip(getIsMutable())))
    return true;
  // The constants of a program: a read-only field of the static origin.
  auto field = llvm::dyn_cast<OriginFieldAttr>(SugarAttr::strip(value));
  // The last test canonicalises the flag, so it can still succeed where the literal test at the
  // top found no constant.
  return field &&
         llvm::isa<StaticOriginAttr>(SugarAttr::strip(field.getBase())) &&
         field.getField().getValue() == "__constants__" &&
         field.getType().isMutableKnown(false);
}

Type OriginType::getCachedCanonicalType(Type type) const {
  (void)type;
  return {};
}

// The location is taken before the `<`, so an error from the verifier points to the start of the
// type's body. The result is null after any failure.
Type OriginType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr isMutable;
  if (parser.parseLess() ||
      Q::BROX::parseScalarBoolParamValue(parser, isMutable) ||
      parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, isMutable);
}

void OriginType::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printScalarBoolParamValue(printer, getIsMutable());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Origin values in origin-typed positions
//===----------------------------------------------------------------------===//

/// Whether the short form writes `value`: checked before anything is
/// written, so that a value it does not write leaves the output untouched.
static bool hasShortOriginForm(TypedAttr value) {
  // These kinds have a short form whatever they contain. Each needs a matching branch in
  // printShortOrigin, which has no fallback and would write nothing for a kind listed only here.
  if (llvm::isa<Q::BROX::ParamDeclRefAttr, OriginSetUnionAttr,
                ImplicitOriginRefAttr, OriginUnionAttr, OriginMutCastAttr>(
          value))
    return true;
  // A suffix can be written only after a base that has a short form itself. A field of the static
  // origin is refused for this reason, since StaticOriginAttr is not among the kinds above.
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(value))
    return hasShortOriginForm(field.getBase());
  if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(value))
    return hasShortOriginForm(interior.getBase());
  return false;
}

// Expects a value that hasShortOriginForm accepts. Bases are written before suffixes by recursion:
// field `f` over an interior over `x` gives `x`, then the name in brackets, then `->f`.
static void printShortOrigin(AsmPrinter &printer, TypedAttr value) {
  if (auto ref = llvm::dyn_cast<Q::BROX::ParamDeclRefAttr>(value)) {
    Q::BROX::printParamName(printer, ref.getName(), /*meta=*/false);
  } else if (auto setUnion = llvm::dyn_cast<OriginSetUnionAttr>(value)) {
    printer << '|';
    Q::BROX::printParamValue(printer, setUnion.getValue());
    printer << '|';
  } else if (auto ref = llvm::dyn_cast<ImplicitOriginRefAttr>(value)) {
    printer << "*[" << ref.getDepth() << ',' << ref.getIndex() << ']';
  } else if (auto uni = llvm::dyn_cast<OriginUnionAttr>(value)) {
    printer << '{';
    llvm::interleaveComma(uni.getOperands(), printer, [&](TypedAttr member) {
      Q::BROX::printParamValue(printer, member);
    });
    printer << '}';
  } else if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(value)) {
    printer << "(mutcast ";
    // The type of the surrounding position tells the reader what the cast produces but not what it
    // starts from, so the operand is written together with its own mutability.
    printOriginParamValue(printer, cast.getOperand());
    printer << ')';
  } else if (auto field = llvm::dyn_cast<OriginFieldAttr>(value)) {
    printShortOrigin(printer, field.getBase());
    printer << "->";
    Q::BROX::printParamName(printer, field.getField(), /*meta=*/false);
  } else if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(value)) {
    printShortOrigin(printer, interior.getBase());
    printer << '[';
    Q::BROX::printParamValue(printer, interior.getUserName());
    printer << ']';
  }
}

// Failure tells the caller that this value has no short form and that nothing has been written
// yet.
LogicalResult OriginType::printValue(AsmPrinter &printer,
                                     TypedAttr value) const {
  if (!hasShortOriginForm(value))
    return failure();
  printShortOrigin(printer, value);
  return success();
}

/// Checks that `base` may carry a field or interior origin.
static ParseResult checkStructuralBase(AsmParser &parser, SMLoc loc,
                                       TypedAttr base, bool interior) {
  // A field looks through sugar on the type of its base, while an interior needs the origin type
  // directly. Both refuse a base for which reachesOriginSubtree holds, and the type is tested
  // first.
  Type type = interior ? base.getType() : SugarAttr::strip(base.getType());
  if (!llvm::isa<OriginType>(type))
    return parser.emitError(loc, "the base of a ")
           << (interior ? "interior" : "field") << " origin must be an origin";
  if (reachesOriginSubtree(base))
    return parser.emitError(loc, "a ")
           << (interior ? "interior" : "field")
           << " origin cannot be formed over a subtree origin";
  return success();
}

static ParseResult checkInteriorName(AsmParser &parser, SMLoc loc,
                                     TypedAttr userName) {
  if (!isInteriorOriginName(userName))
    return parser.emitError(loc, "userName must be of `!brox.string` type");
  return success();
}

/// The field and interior suffixes after an origin.
static ParseResult parseOriginSuffixes(AsmParser &parser, TypedAttr &value) {
  // Suffixes apply from left to right, each taking the value so far as its base: `x->a[n]->b` is
  // field `b` of the interior `n` of field `a` of `x`. No suffix at all is a success and leaves
  // the value as it was.
  while (true) {
    SMLoc loc = parser.getCurrentLocation();
    if (succeeded(parser.parseOptionalArrow())) {
      llvm::StringRef name;
      // The base is checked before the attribute is built on it, and an error about it is reported
      // at the arrow.
      if (parser.parseKeyword(&name) ||
          checkStructuralBase(parser, loc, value, /*interior=*/false))
        return failure();
      value = OriginFieldAttr::get(
          value, mlir::StringAttr::get(parser.getContext(), name));
      continue;
    }
    if (succeeded(parser.parseOptionalLSquare())) {
      TypedAttr name;
      SMLoc nameLoc = parser.getCurrentLocation();
      if (Q::BROX::parseStringParam(parser, name) || parser.parseRSquare() ||
          checkStructuralBase(parser, loc, value, /*interior=*/true) ||
          checkInteriorName(parser, nameLoc, name))
        return failure();
      value = InteriorOriginAttr::get(value, name);
      continue;
    }
    return success();
  }
}

static ParseResult parseIndexPair(AsmParser &parser, uint64_t &depth,
                                  uint64_t &index) {
  return failure(parser.parseInteger(depth) || parser.parseComma() ||
                 parser.parseInteger(index));
}

static ParseResult checkMemberTypes(AsmParser &parser, SMLoc loc,
                                    llvm::ArrayRef<TypedAttr> members,
                                    Type type) {
  // The types have to be identical. An empty member list passes, so an empty union is valid.
  for (TypedAttr member : members)
    if (member.getType() != type)
      return parser.emitError(loc, "origin union member has type ")
             << member.getType() << " but the union has type " << type;
  return success();
}

/// The forms of an origin value that start with their own token; no value
/// when none starts here.
static OptionalParseResult parseOriginForm(AsmParser &parser, TypedAttr &value,
                                           OriginType type) {
  // The result has three states: none when no known token starts here and nothing was consumed,
  // success with `value` set, or failure after a diagnostic. Once an opening token has been read,
  // the function has to succeed or fail, because the token cannot be given back.
  MLIRContext *context = parser.getContext();
  SMLoc loc = parser.getCurrentLocation();
  // The token after the star picks the kind: a string names a declaration, `(depth,index)` is a
  // positional reference and `[depth,index]` an implicit origin.
  if (succeeded(parser.parseOptionalStar())) {
    std::string name;
    if (succeeded(parser.parseOptionalString(&name))) {
      value = Q::BROX::ParamDeclRefAttr::get(
          mlir::StringAttr::get(context, name), type);
      return success();
    }
    uint64_t depth = 0, index = 0;
    if (succeeded(parser.parseOptionalLParen())) {
      if (parseIndexPair(parser, depth, index) || parser.parseRParen())
        return failure();
      value = Q::BROX::ParamIndexRefAttr::get(context, depth, index, type);
      return success();
    }
    if (succeeded(parser.parseOptionalLSquare())) {
      if (parseIndexPair(parser, depth, index) || parser.parseRSquare())
        return failure();
      value = ImplicitOriginRefAttr::get(context, depth, index, type);
      return success();
    }
    return ParseResult(
        parser.emitError(parser.getCurrentLocation(), "unknown origin value"));
  }
  if (succeeded(parser.parseOptionalLBrace())) {
    llvm::SmallVector<TypedAttr, 4> members;
    // `{}` is the union of no members, so the list is parsed only when the closing brace does not
    // follow at once.
    if (failed(parser.parseOptionalRBrace())) {
      if (parser.parseCommaSeparatedList([&]() -> ParseResult {
            TypedAttr member;
            if (Q::BROX::parseParamValue(parser, member, type))
              return failure();
            members.push_back(member);
            return success();
          }) ||
          parser.parseRBrace())
        return failure();
    }
    // The type was only the expected one while each member was parsed, so the members are compared
    // with it once more.
    if (checkMemberTypes(parser, loc, members, type))
      return failure();
    value = OriginUnionAttr::get(members, type);
    return success();
  }
  if (succeeded(parser.parseOptionalLParen())) {
    TypedAttr operand;
    // Filled in halfway through the condition below: the comma expression records the position
    // after `mutcast` has been read and before the operand is parsed, so the origin error points
    // at the operand.
    SMLoc operandLoc;
    if (parser.parseKeyword("mutcast") ||
        (operandLoc = parser.getCurrentLocation(),
         parseOriginParamValue(parser, operand)) ||
        parser.parseRParen())
      return failure();
    if (!llvm::isa<OriginType>(SugarAttr::strip(operand.getType())))
      return ParseResult(
          parser.emitError(operandLoc, "a mutability cast needs an origin"));
    // The type expected at this position is the target of the cast; the operand was read with a
    // type of its own.
    value = OriginMutCastAttr::get(operand, Type(type));
    return success();
  }
  return std::nullopt;
}

// Tries the set form in bars, then the forms with their own opening token, then the general value
// parser. After the last two, any field and interior suffixes are read.
OptionalParseResult OriginType::parseValue(AsmParser &parser,
                                           TypedAttr &value) const {
  if (succeeded(parser.parseOptionalVerticalBar())) {
    TypedAttr set;
    // The text between the bars is a set, so it is read against the set type and not against this
    // origin type.
    if (Q::BROX::parseParamValue(parser, set,
                                 OriginSetType::get(getContext())) ||
        parser.parseVerticalBar())
      return failure();
    value = OriginSetUnionAttr::get(set, *this);
    return success();
  }
  OptionalParseResult form = parseOriginForm(parser, value, *this);
  if (form.has_value() && failed(*form))
    return failure();
  // The hook is skipped because the general parser would otherwise come back to this method for
  // the same type and position.
  if (!form.has_value() &&
      Q::BROX::parseParamValue(parser, value, *this, /*skipTypeHook=*/true))
    return failure();
  return parseOriginSuffixes(parser, value);
}

//===----------------------------------------------------------------------===//
// Origins with their mutability
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::printOriginParamValue(AsmPrinter &printer, TypedAttr value) {
  // `muttoimm` stands for two types at once, mutable operand and immutable result, so it is used
  // only when both are known. Any other cast gets the ordinary prefix below.
  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(value)) {
    auto operandType = llvm::dyn_cast<OriginType>(cast.getOperand().getType());
    if (cast.getType().isMutableKnown(false) && operandType &&
        operandType.isMutableKnown(true)) {
      printer << "muttoimm ";
      Q::BROX::printParamValue(printer, cast.getOperand());
      return;
    }
  }
  auto type = llvm::cast<OriginType>(SugarAttr::strip(value.getType()));
  // Only a literal flag gets a bare keyword. For a flag `m` and an origin `x` the output is
  // `mut=m, x`, where the comma marks the end of the flag for parseOriginParamValue.
  if (std::optional<bool> known = getKnownBool(type.getIsMutable())) {
    printer << (*known ? "mut " : "imm ");
  } else {
    printer << "mut=";
    Q::BROX::printParamValue(printer, type.getIsMutable());
    printer << ", ";
  }
  Q::BROX::printParamValue(printer, value);
}

/// An origin type of mutability `isMutable` as read from text.
static OriginType getOriginTypeChecked(AsmParser &parser, SMLoc loc,
                                       TypedAttr isMutable) {
  // Returns null after reporting at `loc` when the flag is not a scalar bool, so callers test the
  // result before using it.
  return OriginType::getChecked([&] { return parser.emitError(loc); },
                                isMutable);
}

// Reads the forms that printOriginParamValue writes, and also a complete attribute that brings its
// own type. The keyword settles the origin type first, because the value after it is parsed
// against that type.
ParseResult Q::BROX::LIT::parseOriginParamValue(AsmParser &parser,
                                                TypedAttr &value) {
  MLIRContext *context = parser.getContext();
  if (succeeded(parser.parseOptionalKeyword("imm")))
    return Q::BROX::parseParamValue(parser, value,
                                    OriginType::get(context, false));
  // A keyword is matched as a whole token, so this does not consume the start of `muttoimm`.
  if (succeeded(parser.parseOptionalKeyword("mut"))) {
    OriginType type = OriginType::get(context, true);
    // After a plain `mut` the type stays mutable. An equals sign replaces it with a type built
    // from the flag that follows, up to the comma.
    if (succeeded(parser.parseOptionalEqual())) {
      SMLoc loc = parser.getCurrentLocation();
      TypedAttr isMutable;
      if (Q::BROX::parseScalarBoolParamValue(parser, isMutable) ||
          parser.parseComma())
        return failure();
      type = getOriginTypeChecked(parser, loc, isMutable);
      if (!type)
        return failure();
    }
    return Q::BROX::parseParamValue(parser, value, type);
  }
  if (succeeded(parser.parseOptionalKeyword("muttoimm"))) {
    SMLoc loc = parser.getCurrentLocation();
    TypedAttr operand;
    // The keyword implies a mutable operand, so the operand is parsed against that type, and the
    // cast is then made with false for its result.
    if (Q::BROX::parseParamValue(parser, operand,
                                 OriginType::get(context, true)))
      return failure();
    if (!llvm::isa<OriginType>(SugarAttr::strip(operand.getType())))
      return parser.emitError(loc, "a mutability cast needs an origin");
    value = OriginMutCastAttr::get(operand, false);
    return success();
  }
  // Without a keyword there is no type to expect, so a self-contained typed attribute is read and
  // its type is checked afterwards.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseAttribute(value))
    return failure();
  if (!llvm::isa<OriginType>(SugarAttr::strip(value.getType())))
    return parser.emitError(loc, "expected an origin");
  return success();
}

//===----------------------------------------------------------------------===//
// Origin sets
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::printOriginSet(AsmPrinter &printer,
                                  llvm::ArrayRef<TypedAttr> origins) {
  // Each member carries its own mutability, for example `{mut a, imm b, (m) c}` with a flag `m`.
  // The parentheses keep a flag apart from the commas that separate members. An empty list gives
  // `{}`.
  printer << '{';
  llvm::interleaveComma(origins, printer, [&](TypedAttr origin) {
    auto type = llvm::cast<OriginType>(SugarAttr::strip(origin.getType()));
    if (std::optional<bool> known = getKnownBool(type.getIsMutable())) {
      printer << (*known ? "mut" : "imm");
    } else {
      printer << '(';
      Q::BROX::printParamValue(printer, type.getIsMutable());
      printer << ')';
    }
    printer << ' ';
    Q::BROX::printParamValue(printer, origin);
  });
  printer << '}';
}

// Starts after the opening brace, which both callers have consumed. Members are appended as they
// are read, so the vector may hold some of them after a failure.
static ParseResult parseOriginSetBody(AsmParser &parser,
                                      llvm::SmallVectorImpl<TypedAttr> &set) {
  MLIRContext *context = parser.getContext();
  // The empty set needs its own exit, since the element parser would fail on the closing brace.
  if (succeeded(parser.parseOptionalRBrace()))
    return success();
  auto parseElement = [&]() -> ParseResult {
    // The type has to be known before the origin is parsed, which is why the mutability stands in
    // front of each member.
    OriginType type;
    if (succeeded(parser.parseOptionalKeyword("mut"))) {
      type = OriginType::get(context, true);
    } else if (succeeded(parser.parseOptionalKeyword("imm"))) {
      type = OriginType::get(context, false);
    } else {
      SMLoc loc = parser.getCurrentLocation();
      TypedAttr isMutable;
      if (parser.parseLParen() ||
          Q::BROX::parseScalarBoolParamValue(parser, isMutable) ||
          parser.parseRParen())
        return failure();
      type = getOriginTypeChecked(parser, loc, isMutable);
      if (!type)
        return failure();
    }
    SMLoc loc = parser.getCurrentLocation();
    TypedAttr origin;
    if (Q::BROX::parseParamValue(parser, origin, type))
      return failure();
    // Set members are origins (the set sorts them by their mutability).
    if (!llvm::isa<OriginType>(SugarAttr::strip(origin.getType())))
      return parser.emitError(loc, "expected an origin");
    set.push_back(origin);
    return success();
  };
  return failure(parser.parseCommaSeparatedList(parseElement) ||
                 parser.parseRBrace());
}

ParseResult
Q::BROX::LIT::parseOriginSet(AsmParser &parser,
                             llvm::SmallVectorImpl<TypedAttr> &origins) {
  // A missing brace is an error here, whereas parseOptionalOriginSet reports none and consumes
  // nothing.
  if (failed(parser.parseOptionalLBrace()))
    return parser.emitError(parser.getCurrentLocation(), "expected a '{'");
  return parseOriginSetBody(parser, origins);
}

OptionalParseResult Q::BROX::LIT::parseOptionalOriginSet(
    AsmParser &parser, llvm::SmallVectorImpl<TypedAttr> &origins) {
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  return parseOriginSetBody(parser, origins);
}

// A null value counts as the empty set. A value that is not a literal set, such as a parameter,
// does not, because its members are not known.
bool Q::BROX::LIT::isEmptyOriginSet(TypedAttr value) {
  if (!value)
    return true;
  auto set = llvm::dyn_cast<OriginSetAttr>(value);
  return set && set.getOperands().empty();
}

// When no brace follows, the empty result is passed on without a diagnostic and `value` is
// untouched, so the caller can try another form.
OptionalParseResult OriginSetType::parseValue(AsmParser &parser,
                                              TypedAttr &value) const {
  llvm::SmallVector<TypedAttr, 4> origins;
  OptionalParseResult parsed = parseOptionalOriginSet(parser, origins);
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  value = OriginSetAttr::get(origins, *this);
  return success();
}

// Writes only literal sets. For any other value it fails before producing output.
LogicalResult OriginSetType::printValue(AsmPrinter &printer,
                                        TypedAttr value) const {
  auto set = llvm::dyn_cast<OriginSetAttr>(value);
  if (!set)
    return failure();
  printOriginSet(printer, set.getOperands());
  return success();
}

//===----------------------------------------------------------------------===//
// Default values of signature entries
//===----------------------------------------------------------------------===//

static Type getDefaultValueType(Type type, bool isReferencePassed) {
  // An argument passed by reference has a reference type, but its default is a value of the
  // element type: a reference to `T` gives `T` when the flag is set and stays a reference
  // otherwise. Printer and parser both go through here, so they agree on the type.
  if (auto ref = llvm::dyn_cast<RefType>(type); ref && isReferencePassed)
    return ref.getElementType();
  return type;
}

void Q::BROX::LIT::printOptionalDefaultValue(AsmPrinter &printer,
                                             TypedAttr value, Type type,
                                             bool isReferencePassed) {
  Q::BROX::printOptionalDefaultValue(
      printer, value, getDefaultValueType(type, isReferencePassed));
}

ParseResult Q::BROX::LIT::parseOptionalDefaultValue(AsmParser &parser,
                                                    TypedAttr &value, Type type,
                                                    bool isReferencePassed) {
  return Q::BROX::parseOptionalDefaultValue(
      parser, value, getDefaultValueType(type, isReferencePassed));
}

//===----------------------------------------------------------------------===//
// Attribute bodies of the origin kinds
//===----------------------------------------------------------------------===//

/// The trailing type a typed kind needs, reported at the start of its body.
template <typename TypeT>
static TypeT requireTrailingType(AsmParser &parser, SMLoc loc, Type type) {
  // Both failures report before returning null, so callers just return without a message of their
  // own.
  if (!type) {
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  auto typed = llvm::dyn_cast<TypeT>(type);
  if (!typed)
    parser.emitError(loc, "invalid kind of type specified");
  return typed;
}

/// A complete typed attribute; what is no typed attribute gets MLIR's
/// kind message and then the parameter's own.
static ParseResult parseTypedParam(AsmParser &parser, llvm::StringRef className,
                                   llvm::StringRef parameter,
                                   TypedAttr &result) {
  // `result` must be null on entry, because it alone decides the outcome at the end. An attribute
  // that is not typed leaves it null and yields two diagnostics; a failed parse adds the second
  // one to its own.
  SMLoc loc = parser.getCurrentLocation();
  Attribute attr;
  if (succeeded(parser.parseAttribute(attr))) {
    result = llvm::dyn_cast<TypedAttr>(attr);
    if (!result)
      parser.emitError(loc, "invalid kind of attribute specified");
  }
  if (result)
    return success();
  return parser.emitError(parser.getCurrentLocation(), "failed to parse ")
         << className << " parameter '" << parameter
         << "' which is to be a `TypedAttr`";
}

static ParseResult requireOrigin(AsmParser &parser, SMLoc loc,
                                 TypedAttr value) {
  // Looks through sugar on the type, unlike the operand check of OriginEqAttr, which wants the
  // origin type itself.
  if (!llvm::isa<OriginType>(SugarAttr::strip(value.getType())))
    return parser.emitError(loc, "expected an origin, but got a value of type ")
           << value.getType();
  return success();
}

Attribute OriginUnionAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  auto origin = requireTrailingType<OriginType>(parser, loc, type);
  llvm::SmallVector<TypedAttr> members;
  // The order matters: a missing type ends the condition before checkMemberTypes would compare the
  // members with it.
  if (!origin || Q::BROX::parseParameterValues(parser, members) ||
      checkMemberTypes(parser, loc, members, origin))
    return {};
  return get(members, origin);
}

void OriginUnionAttr::print(AsmPrinter &printer) const {
  printer << ' ';
  Q::BROX::printParameterValues(printer, getOperands());
}

// The trailing type becomes the target of the cast, while the operand is a complete attribute with
// a type of its own.
Attribute OriginMutCastAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  auto origin = requireTrailingType<OriginType>(parser, loc, type);
  TypedAttr operand;
  if (!origin || parser.parseLess())
    return {};
  SMLoc operandLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "OriginMutCastAttr", "operand", operand) ||
      parser.parseGreater() || requireOrigin(parser, operandLoc, operand))
    return {};
  return get(operand, Type(origin));
}

void OriginMutCastAttr::print(AsmPrinter &printer) const {
  printer << '<' << getOperand() << '>';
}

// Both operands are read to the closing bracket before either is checked, so a syntax error in the
// second is reported ahead of a wrong type in the first. The trailing type is not used.
Attribute OriginEqAttr::parse(AsmParser &parser, Type type) {
  (void)type;
  TypedAttr lhs, rhs;
  if (parser.parseLess())
    return {};
  SMLoc lhsLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "OriginEqAttr", "lhs", lhs) ||
      parser.parseComma())
    return {};
  SMLoc rhsLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "OriginEqAttr", "rhs", rhs) ||
      parser.parseGreater())
    return {};
  // The proposition compares origins as they are typed, sugar included.
  for (auto [value, loc] : {std::pair(lhs, lhsLoc), std::pair(rhs, rhsLoc)})
    if (!llvm::isa<OriginType>(value.getType())) {
      parser.emitError(loc, "expected an origin, but got a value of type ")
          << value.getType();
      return {};
    }
  return get(lhs, rhs);
}

void OriginEqAttr::print(AsmPrinter &printer) const {
  printer << '<' << getLhs() << ", " << getRhs() << '>';
}

Attribute OriginFieldAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr base;
  // The trailing type is checked for its kind only; the attribute at the end is built from the
  // base and the field name.
  if (!requireTrailingType<OriginType>(parser, loc, type) || parser.parseLess())
    return {};
  SMLoc baseLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "OriginFieldAttr", "base", base) ||
      parser.parseComma())
    return {};
  SMLoc fieldLoc = parser.getCurrentLocation();
  Attribute field;
  if (succeeded(parser.parseAttribute(field)) &&
      !llvm::isa<mlir::StringAttr>(field))
    parser.emitError(fieldLoc, "invalid kind of attribute specified");
  // Covers a failed parse, which leaves the attribute null, as well as an attribute of the wrong
  // kind.
  if (!llvm::isa_and_present<mlir::StringAttr>(field)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse OriginFieldAttr parameter 'field' which "
                     "is to be a `StringAttr`");
    return {};
  }
  // The base is checked after the whole body has been read, so its location was saved earlier to
  // let the error point at it.
  if (parser.parseGreater() ||
      checkStructuralBase(parser, baseLoc, base, /*interior=*/false))
    return {};
  return get(base, llvm::cast<mlir::StringAttr>(field));
}

void OriginFieldAttr::print(AsmPrinter &printer) const {
  printer << '<' << getBase() << ", ";
  printer.printAttribute(getField());
  printer << '>';
}

// The base and the name are checked in that order once the body is complete. As with a field, the
// trailing type only has to be an origin type and is not passed on.
Attribute InteriorOriginAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr base, userName;
  if (!requireTrailingType<OriginType>(parser, loc, type) || parser.parseLess())
    return {};
  SMLoc baseLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "InteriorOriginAttr", "base", base) ||
      parser.parseComma())
    return {};
  SMLoc nameLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "InteriorOriginAttr", "userName", userName) ||
      parser.parseGreater() ||
      checkStructuralBase(parser, baseLoc, base, /*interior=*/true) ||
      checkInteriorName(parser, nameLoc, userName))
    return {};
  return get(base, userName);
}

void InteriorOriginAttr::print(AsmPrinter &printer) const {
  printer << '<' << getBase() << ", " << getUserName() << '>';
}

// The base has to be an origin, possibly under sugar. The test against subtree bases that fields
// and interiors go through is not applied here.
Attribute OriginSubtreeAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr base;
  if (!requireTrailingType<OriginType>(parser, loc, type) || parser.parseLess())
    return {};
  SMLoc baseLoc = parser.getCurrentLocation();
  if (parseTypedParam(parser, "OriginSubtreeAttr", "base", base) ||
      parser.parseGreater() || requireOrigin(parser, baseLoc, base))
    return {};
  return get(base);
}

void OriginSubtreeAttr::print(AsmPrinter &printer) const {
  printer << '<' << getBase() << '>';
}

// The body is a braced set inside angle brackets, with the mutability written in front of each
// member.
Attribute OriginSetAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  auto setType = requireTrailingType<OriginSetType>(parser, loc, type);
  llvm::SmallVector<TypedAttr> members;
  if (!setType || parser.parseLess() ||
      Q::BROX::LIT::parseOriginSet(parser, members) || parser.parseGreater())
    return {};
  // A member only read reads back as it was printed.
  return getKeepingReadOnly(parser.getContext(), members);
}

void OriginSetAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printOriginSet(printer, getOperands());
  printer << '>';
}

// Two types are involved: the value inside is read as an origin set, while the result takes the
// trailing origin type.
Attribute OriginSetUnionAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  auto origin = requireTrailingType<OriginType>(parser, loc, type);
  TypedAttr value;
  if (!origin || parser.parseLess() ||
      Q::BROX::parseParamValue(parser, value,
                               OriginSetType::get(parser.getContext())) ||
      parser.parseGreater())
    return {};
  return get(value, origin);
}

void OriginSetUnionAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // The set type need not be written, because parse() supplies it when reading the value.
  Q::BROX::printParamValue(printer, getValue());
  printer << '>';
}
