//===- BROXAttrsSugar.cpp - Sugar and canonical forms ---------------------===//
//
// Sugar keeps the written form of a value for messages and names; everything
// that compares or folds values looks through it, at the top level by
// stripping and at every depth through the canonical form.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinTypes.h"

using namespace mlir;

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Making sugar
//===----------------------------------------------------------------------===//

/// Whether sugar of `kind` over `expanded` would carry nothing worth keeping.
static bool isSugarElided(SugarKind kind, TypedAttr expanded) {
  // References, integers and singletons are their own best spelling for
  // builtin folds; the other kinds still name them.
  if (isa<ParamDeclRefAttr, IntegerAttr, SingletonAttr>(expanded))
    return kind == SugarKind::aibuiltin;
  // The type is stripped first, so that the type beneath any sugar answers. A type without the
  // interface never elides sugar.
  auto sugaredType =
      dyn_cast<SugaredTypeInterface>(SugarAttr::strip(expanded.getType()));
  return sugaredType && sugaredType.canElideSugarFor(expanded);
}

// The result need not be a `SugarAttr`: elided sugar gives back `expanded` itself. The unnamed
// last parameter, the canonical form, is ignored and computed afresh, so a caller cannot store a
// wrong one. Broken parts hit the assertions here; input that may be broken goes through
// `getChecked`.
TypedAttr SugarAttr::get(MLIRContext *, SugarKind kind, StringAttr memberName,
                         TypedAttr sugared, TypedAttr expanded, TypedAttr) {
  assert(sugared && expanded && "sugar needs both of its forms");
  assert(sugared.getType() == expanded.getType() &&
         "sugared and expanded values differ in type");
  assert(static_cast<bool>(memberName) == (kind == SugarKind::member_alias) &&
         "a member name goes exactly with member-alias sugar");
  // For example, `aibuiltin` sugar over an integer constant 4 returns the bare constant, while
  // `alias` sugar over it goes on to be built.
  if (isSugarElided(kind, expanded))
    return expanded;
  // Stored in the sugar, so that `getCanonicalAttr` can later answer for it without a walk.
  TypedAttr canonical = getCanonicalAttr(expanded);
  // These two kinds keep the canonical value as their expanded form. Canonicalizing can also
  // change the value's type, so a `rebind` brings it back to the written type; without it the two
  // forms would break the rule that they share one type.
  if (kind == SugarKind::aibuiltin || kind == SugarKind::preserved) {
    Type type = sugared.getType();
    expanded = canonical.getType() == type
                   ? canonical
                   : TypedAttr(ParamOperatorAttr::get(
                         type.getContext(), POC::rebind, {canonical}, type));
  }
  return getUniqued(kind, memberName, sugared, expanded, canonical);
}

// Reports as diagnostics the same rules that `get` asserts. The canonical form is not checked,
// since `get` derives it.
LogicalResult SugarAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                SugarKind kind, StringAttr memberName,
                                TypedAttr sugared, TypedAttr expanded,
                                TypedAttr) {
  if (!sugared || !expanded)
    return emitError() << "sugar needs a written and an expanded value";
  if (sugared.getType() != expanded.getType())
    return emitError() << "sugared value of type " << sugared.getType()
                       << " and expanded value of type " << expanded.getType()
                       << " differ; sugar keeps the type of its value";
  // Refuses both mismatches: a name on another kind, and `member_alias` without a name.
  if (static_cast<bool>(memberName) != (kind == SugarKind::member_alias))
    return emitError() << "a member name goes exactly with 'member_alias' "
                          "sugar; add or remove 'memberName'";
  return success();
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

// The body starts with a space, so MLIR writes `#brox<sugar ...>`; the
// values are in the shared value syntax at the type written before them.

Attribute SugarAttr::parse(AsmParser &parser, Type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  FailureOr<SugarKind> kind = FieldParser<SugarKind>::parse(parser);
  if (failed(kind))
    return {};
  StringAttr memberName;
  // The name is read for this kind alone. `print` writes it whenever it is present, and the two
  // agree because a name exists exactly for `member_alias`.
  if (*kind == SugarKind::member_alias &&
      (parser.parseComma() || parser.parseAttribute(memberName)))
    return {};
  Type type;
  TypedAttr sugared, expanded;
  // The type precedes the values because each of them is read against it. It is written once,
  // which suffices since both forms share it.
  if (parser.parseComma() || parser.parseType(type) || parser.parseComma() ||
      parseParamValue(parser, sugared, type) || parser.parseComma() ||
      parseParamValue(parser, expanded, type))
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    *kind, memberName, sugared, expanded,
                    getCanonicalAttr(expanded));
}

void SugarAttr::print(AsmPrinter &printer) const {
  printer << ' ' << stringifySugarKind(getKind());
  if (getMemberName()) {
    printer << ", ";
    printer.printAttribute(getMemberName());
  }
  printer << ", ";
  printer.printType(getSugared().getType());
  printer << ", ";
  printParamValue(printer, getSugared());
  printer << ", ";
  printParamValue(printer, getExpanded());
}

// `verify` has to run before `get`, whose assertions would otherwise stop on bad input. The result
// may still be unsugared, as `get` may elide.
TypedAttr SugarAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                MLIRContext *context, SugarKind kind,
                                StringAttr memberName, TypedAttr sugared,
                                TypedAttr expanded, TypedAttr canonical) {
  if (failed(verify(emitError, kind, memberName, sugared, expanded, canonical)))
    return {};
  return get(context, kind, memberName, sugared, expanded, canonical);
}

// Broken parts give a null result here, with neither a diagnostic nor an assertion, so callers
// have to test for it. The null tests come first because the type comparison and the context
// lookup use both values.
TypedAttr SugarAttr::get(SugarKind kind, StringAttr memberName,
                         TypedAttr sugared, TypedAttr expanded,
                         TypedAttr canonical) {
  if (!sugared || !expanded || sugared.getType() != expanded.getType() ||
      static_cast<bool>(memberName) != (kind == SugarKind::member_alias))
    return {};
  return get(sugared.getContext(), kind, memberName, sugared, expanded,
             canonical);
}

TypedAttr SugarAttr::getMemberAlias(Type aggregate, StringAttr memberName,
                                    TypedAttr value) {
  // The aggregate is wrapped as a type value carrying the type of `value`, so both forms have the
  // same type. `getMemberAliasType` reads the aggregate back from it.
  TypedAttr sugared = TypeParamAttr::get(aggregate, aggregate, value.getType());
  return get(value.getContext(), SugarKind::member_alias, memberName, sugared,
             value, {});
}

TypedAttr SugarAttr::getAlias(TypedAttr sugared, TypedAttr expanded) {
  return get(sugared.getContext(), SugarKind::alias, {}, sugared, expanded, {});
}

// Meant for sugar whose written form is a type value, as `getMemberAlias` builds it. Other sugar
// is a fatal error in builds without assertions too.
Type SugarAttr::getMemberAliasType() const {
  auto typeParam = dyn_cast<TypeParamAttr>(getSugared());
  if (!typeParam)
    llvm::report_fatal_error("member alias sugar without a type value");
  return typeParam.getMlirType();
}

// Proposes a name under which the printer can define this attribute once and refer to it. Only
// alias sugar written as a parameter reference gets one: a reference named x`3 yields `alias_x`.
OpAsmAliasResult SugarAttr::getAlias(llvm::raw_ostream &os) const {
  if (getKind() != SugarKind::alias)
    return OpAsmAliasResult::NoAlias;
  auto ref = dyn_cast<ParamDeclRefAttr>(getSugared());
  if (!ref)
    return OpAsmAliasResult::NoAlias;
  // A backquote starts the uniquing suffix of a generated name.
  StringRef name = ref.getName().getValue().split('`').first;
  // A name that starts with the backquote leaves nothing in front of it to use.
  if (name.empty())
    return OpAsmAliasResult::NoAlias;
  os << "alias_" << name;
  return OpAsmAliasResult::OverridableAlias;
}

//===----------------------------------------------------------------------===//
// Stripping
//===----------------------------------------------------------------------===//

TypedAttr SugarAttr::strip(TypedAttr value, bool aliasesOnly) {
  // The expanded form can be sugar again, so layers are removed until a plain value shows. Sugar
  // nested deeper inside that value stays, and null comes back as null.
  while (auto sugar = dyn_cast_if_present<SugarAttr>(value)) {
    // With `aliasesOnly`, stripping halts at the first layer of these kinds and returns that
    // layer.
    if (aliasesOnly && (sugar.getKind() == SugarKind::aibuiltin ||
                        sugar.getKind() == SugarKind::preserved))
      break;
    value = sugar.getExpanded();
  }
  return value;
}

// Sugar is a typed attribute, so an untyped one has none and is returned unchanged. Unlike the
// typed overload, this one does not accept null.
Attribute SugarAttr::strip(Attribute value, bool aliasesOnly) {
  assert(value && "stripping a null attribute");
  if (auto typed = dyn_cast<TypedAttr>(value))
    return strip(typed, aliasesOnly);
  return value;
}

// A type is sugared when it is a parameter type over a sugared value. Null gives false.
bool SugarAttr::hasTopLevelSugar(Type type) {
  auto param = dyn_cast_if_present<ParamType>(type);
  return param && isa<SugarAttr>(param.getParam());
}

Type SugarAttr::strip(Type type, bool aliasesOnly) {
  // Each round removes at least one sugar layer, so this ends.
  while (hasTopLevelSugar(type)) {
    // The denoted type may be a parameter type over sugar itself, which is why the result goes
    // through the loop condition again.
    TypedAttr value = strip(cast<ParamType>(type).getParam(), aliasesOnly);
    // A parameter type over a type value is the type it denotes.
    if (auto typeParam = dyn_cast<TypeParamAttr>(value))
      type = typeParam.getMlirType();
    else
      type = ParamType::get(type.getContext(), value);
    // The restriction applies to the first round only. If it stayed set, a type over `preserved`
    // sugar would be rebuilt identically each round and the loop would not end.
    aliasesOnly = false;
  }
  return type;
}

TypedAttr ExtensionAttr::strip(TypedAttr value) {
  if (auto extension = dyn_cast_if_present<ExtensionAttr>(value))
    return extension.getAnchor();
  return value;
}

// Peels rebinds, upcasts, downcasts and extensions in whatever order they are nested. Sugar is not
// removed, so wrappers beneath a sugar layer stay.
TypedAttr stripIdentityWrappers(TypedAttr value) {
  while (value) {
    TypedAttr input = value;
    if (auto expr = dyn_cast<ParamOperatorAttr>(value))
      if (expr.getOpcode() == POC::rebind && !expr.getOperands().empty())
        value = expr.getOperands().front();
    if (auto upcast = dyn_cast<UpcastAttr>(value))
      value = upcast.getInputTypeValue();
    if (auto downcast = dyn_cast<DowncastAttr>(value))
      value = downcast.getInputTypeValue();
    value = ExtensionAttr::strip(value);
    // A round that changed nothing has reached the core value. Any change calls for another round,
    // since removing one wrapper can expose a kind tested earlier.
    if (value == input)
      break;
  }
  return value;
}

// Finds the generator or instance reference behind a type value, or returns null. The reference is
// either the value itself or sits inside a type value whose type is a `TypeValueType`.
TypedAttr getTypeRefForTypeValueIfResolved(TypedAttr value) {
  auto asRef = [](TypedAttr attr) -> TypedAttr {
    if (isa_and_present<TypeGeneratorRefAttr, TypeInstanceRefAttr>(attr))
      return attr;
    return {};
  };
  value = ExtensionAttr::strip(SugarAttr::strip(value));
  if (TypedAttr ref = asRef(value))
    return ref;
  auto typeParam = dyn_cast_if_present<TypeParamAttr>(value);
  if (!typeParam)
    return {};
  auto typeValue =
      dyn_cast<TypeValueType>(SugarAttr::strip(typeParam.getTypeValue()));
  if (!typeValue)
    return {};
  return asRef(SugarAttr::strip(typeValue.getTypeValue()));
}

//===----------------------------------------------------------------------===//
// Canonical forms
//===----------------------------------------------------------------------===//

/// Whether `attr` is a value with no parts that sugar could hide in: its own
/// canonical form.
static bool isCanonicalLeaf(Attribute attr) {
  // Both `getCanonicalAttr` and `Canonicalizer` return these kinds untouched. Adding a kind that
  // can hold other values would leave sugar inside it, and equal values would then compare as
  // different.
  return isa<NoneAttr, IntegerAttr, FloatAttr, DTypeConstantAttr,
             TargetParamAttr, MLIROpAttr>(attr);
}

namespace {
/// Rebuilds values and types from the canonical forms of their parts; one
/// instance memoises one top-level call.
class Canonicalizer : public AttrTypeReplacer {
public:
  Canonicalizer() {
    addReplacement([](Attribute attr) -> ReplaceFnResult<Attribute> {
      // In these callbacks `skip` takes the replacement without visiting its parts, whereas
      // `nullopt` lets the walk descend and rebuild. Sugar already carries its canonical form, so
      // descending is needless.
      if (auto sugar = dyn_cast<SugarAttr>(attr))
        return std::make_pair(Attribute(sugar.getCanonical()),
                              WalkResult::skip());
      if (isCanonicalLeaf(attr))
        return std::make_pair(attr, WalkResult::skip());
      return std::nullopt;
    });
    addReplacement([](Type type) -> ReplaceFnResult<Type> {
      // A null cached type only means that no answer is stored; the type then goes through the
      // tests below.
      if (auto sugared = dyn_cast<SugaredTypeInterface>(type))
        if (Type cached = sugared.getCachedCanonicalType(type))
          return std::make_pair(cached, WalkResult::skip());
      if (isa<NonStructTypeType, TypeType, DTypeType, StringType, NoneType,
              TargetType, BuildInfoType, IntegerType, FloatType>(type))
        return std::make_pair(type, WalkResult::skip());
      return std::nullopt;
    });
  }
};
} // namespace

// The cheap answers come first, so leaves and sugar never take up room in the dialect's cache.
// Null is its own canonical form.
Attribute getCanonicalAttr(Attribute value) {
  if (!value || isCanonicalLeaf(value))
    return value;
  if (auto sugar = dyn_cast<SugarAttr>(value))
    return sugar.getCanonical();
  // The dialect holds the cache; while it is not loaded, the form is computed anew on each call.
  auto *dialect = value.getContext()->getLoadedDialect<BROXDialect>();
  if (!dialect)
    return Canonicalizer().replace(value);
  if (Attribute cached = dialect->lookupCanonicalAttr(value))
    return cached;
  Attribute canonical = Canonicalizer().replace(value);
  dialect->rememberCanonicalAttr(value, canonical);
  return canonical;
}

// The conversion to `Attribute` selects the overload above; without it this function would call
// itself forever. The cast relies on a typed value having a typed canonical form.
TypedAttr getCanonicalAttr(TypedAttr value) {
  return cast_if_present<TypedAttr>(getCanonicalAttr(Attribute(value)));
}

Type getCanonicalType(Type type) {
  if (!type)
    return type;
  // The type's own cached answer is tried before the dialect's cache, and a hit is not copied into
  // the latter.
  if (auto sugared = dyn_cast<SugaredTypeInterface>(type))
    if (Type cached = sugared.getCachedCanonicalType(type))
      return cached;
  auto *dialect = type.getContext()->getLoadedDialect<BROXDialect>();
  if (!dialect)
    return Canonicalizer().replace(type);
  if (Type cached = dialect->lookupCanonicalType(type))
    return cached;
  Type canonical = Canonicalizer().replace(type);
  dialect->rememberCanonicalType(type, canonical);
  return canonical;
}

// Identity is tested first because it is cheap and settles most plain cases without
// canonicalizing. Alias sugar over the integer 4 equals a bare 4 of the same type, as both have
// the bare constant as canonical form. Two nulls are equal.
bool isEqualCanon(TypedAttr lhs, TypedAttr rhs) {
  return lhs == rhs || getCanonicalAttr(lhs) == getCanonicalAttr(rhs);
}

bool isEqualCanon(Type lhs, Type rhs) {
  return lhs == rhs || getCanonicalType(lhs) == getCanonicalType(rhs);
}

} // namespace Q::BROX
