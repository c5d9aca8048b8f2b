//===- LITTypes.cpp - Types of lit ---------------------------------------===//
//
// The registry of the types, their dialect-level text, the trait bound's
// normal form and the values of trait and meta types.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "IR/Support/SymbolNames.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::OpAsmAliasResult;
using mlir::OptionalParseResult;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::ConstraintAttr;
using Q::BROX::SIMDAttr;
using Q::BROX::SugarAttr;
using Q::BROX::TraitSymbolAttr;
using namespace Q::BROX::LIT;

#define GET_TYPEDEF_CLASSES
#include "Dialect/LIT/IR/LITTypes.cpp.inc"

// Adds the generated types to this dialect, then teaches the core dialect to read and write some
// of them in its short syntax. The core dialect is loaded on demand, so this does not depend on
// which of the two was loaded first.
void LITDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/LIT/IR/LITTypes.cpp.inc"
      >();
  // Written without the dialect prefix wherever the core dialect's short
  // type syntax applies.
  auto *brox = getContext()->getOrLoadDialect<Q::BROX::BROXDialect>();
  brox->registerMnemonicType<MetaType>();
  brox->registerMnemonicType<TraitType>();
  brox->registerMnemonicType<OriginType>();
  // An origin set is written as its bare mnemonic, so the parser has nothing more to read and the
  // printer ignores the type it is given.
  brox->registerPrettyType(
      OriginSetType::getMnemonic(),
      [](AsmParser &parser) -> Type {
        return OriginSetType::get(parser.getContext());
      },
      mlir::TypeID::get<OriginSetType>(),
      [](AsmPrinter &printer, Type) {
        printer << OriginSetType::getMnemonic();
      });
  // A symbol where a core type is expected names a struct.
  brox->symbolRefTypeParser =
      [](AsmParser &parser,
         mlir::SymbolRefAttr symbol) -> mlir::FailureOr<Type> {
    llvm::SmallVector<TypedAttr> values;
    if (Q::BROX::parseParameterValues(parser, values))
      return failure();
    // The text carries no signature, so the struct gets the empty one.
    return Type(StructType::get(symbol, values,
                                TypeSignatureType::get(parser.getContext())));
  };
}

Type LITDialect::parseType(mlir::DialectAsmParser &parser) const {
  // Kept for the unknown-type error, which should point at the keyword and not behind it.
  llvm::SMLoc loc = parser.getCurrentLocation();
  llvm::StringRef keyword;
  Type type;
  // Two keywords give core types with lit signatures.
  if (succeeded(parser.parseOptionalKeyword("fn"))) {
    if (parser.parseLess())
      return {};
    OptionalParseResult signature = parseOptionalLITFuncType(parser, type);
    // No value means that no signature was found and nothing was reported, so the error is issued
    // here. A signature that began and then failed has reported its own error.
    if (!signature.has_value()) {
      parser.emitError(parser.getCurrentLocation(), "expected LIT signature");
      return {};
    }
    if (failed(*signature) || parser.parseGreater())
      return {};
    return type;
  }
  if (succeeded(parser.parseOptionalKeyword("generator"))) {
    if (parser.parseLess() || parseLITGenerator(parser, type) ||
        parser.parseGreater())
      return {};
    return type;
  }
  // Reached only when neither special keyword matched. The parser stores the mnemonic it read in
  // `keyword` for the message below.
  OptionalParseResult parsed = generatedTypeParser(parser, &keyword, type);
  // The mnemonic was recognized, though its parameters may still have failed to parse. In that
  // case `type` is null, which is what a failed parse returns.
  if (parsed.has_value())
    return type;
  parser.emitError(loc) << "unknown type `" << keyword << "` in dialect `"
                        << getNamespace() << "`";
  return {};
}

void LITDialect::printType(Type type, mlir::DialectAsmPrinter &printer) const {
  (void)generatedTypePrinter(type, printer);
}

//===----------------------------------------------------------------------===//
// Uniquing of the origin and reference types
//===----------------------------------------------------------------------===//

static bool isScalarBool(TypedAttr value) {
  // Types are uniqued, so this compares identity: a bool type under sugar does not pass. Null
  // gives false, so the assertion in OriginType::get also catches a null attribute.
  return value && value.getType() ==
                      Q::BROX::SIMDType::getScalarBoolType(value.getContext());
}

OriginType OriginType::get(TypedAttr isMutable) {
  assert(isScalarBool(isMutable) && "isMutable bit should scalar<bool>");
  return Base::get(isMutable.getContext(), isMutable);
}

OriginType
OriginType::getChecked(llvm::function_ref<InFlightDiagnostic()> emitError,
                       TypedAttr isMutable) {
  // The context is taken from `isMutable` itself, so null has to be turned away before the call
  // below. Running verify lets it report the problem.
  if (!isMutable) {
    (void)verify(emitError, isMutable);
    return {};
  }
  return Base::getChecked(emitError, isMutable.getContext(), isMutable);
}

OriginType OriginType::get(MLIRContext *context, bool isMutable) {
  return Base::get(context, SIMDAttr::getScalarBool(context, isMutable));
}

OriginType
OriginType::getChecked(llvm::function_ref<InFlightDiagnostic()> emitError,
                       MLIRContext *context, bool isMutable) {
  return Base::getChecked(emitError, context,
                          SIMDAttr::getScalarBool(context, isMutable));
}

RefType RefType::get(Type elementType, TypedAttr origin,
                     TypedAttr addressSpace) {
  // The origin's type may be sugared. The origin itself must not be null, since both this check
  // and the context come from it.
  assert(llvm::isa<OriginType>(SugarAttr::strip(origin.getType())) &&
         "sugarIsa<OriginType>(origin.getType())");
  return Base::get(origin.getContext(), elementType, origin, addressSpace);
}

// Passes its parts on unchanged, so the caller has to supply a `canonicalType` that fits the other
// three.
StructType StructType::getUniqued(SymbolAttr value,
                                  llvm::ArrayRef<TypedAttr> values,
                                  TypeSignatureType signature,
                                  Type canonicalType) {
  return Base::get(value.getContext(), value, values, signature, canonicalType);
}

//===----------------------------------------------------------------------===//
// Aliases
//===----------------------------------------------------------------------===//

std::optional<std::string>
Q::BROX::LIT::getStructAliasName(mlir::SymbolRefAttr symbol) {
  // The alias is the run of letters and digits that ends the leaf name. `a::List` gives `List`,
  // `a::f()` gives none because it ends in another character, a flat `Int` gives none, and `Int`
  // nested in another symbol gives `Int`.
  llvm::StringRef leaf = symbol.getLeafReference().getValue();
  // Without this check an empty leaf in a nested symbol would reach the last return and give an
  // empty alias.
  if (leaf.empty())
    return std::nullopt;
  size_t start = leaf.size();
  while (start > 0 && llvm::isAlnum(leaf[start - 1]))
    --start;
  // A start above 0 means that something was cut off the front, so the alias is shorter than the
  // name even for a flat symbol.
  if (start > 0) {
    // A leaf ending in another character names nothing to alias by.
    if (start == leaf.size())
      return std::nullopt;
    return leaf.drop_front(start).str();
  }
  // A flat all-alphanumeric name is short enough as it is.
  if (symbol.getNestedReferences().empty())
    return std::nullopt;
  return leaf.str();
}

//===----------------------------------------------------------------------===//
// Type values
//===----------------------------------------------------------------------===//

/// The signature a struct written as a symbol with values is read with,
/// given the value's type: the struct meta type's, else the empty one.
static TypeSignatureType getShortStructSignature(Type contextual) {
  // Reading and printing both ask this function, which is what keeps the short form unambiguous.
  // The type is tested as given, without stripping sugar.
  if (auto meta = llvm::dyn_cast<StructMetaType>(contextual))
    return meta.getSignature();
  return TypeSignatureType::get(contextual.getContext());
}

/// Reads the type a type value stands for, given the value's type.
static OptionalParseResult parseTypeValue(AsmParser &parser, Type &type,
                                          Type contextual) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::SymbolRefAttr symbol;
  // Text that does not start with a symbol has no value here and is left to the core type syntax.
  OptionalParseResult written = parser.parseOptionalAttribute(symbol);
  if (!written.has_value())
    return Q::BROX::parseOptionalBROXType(parser, type);
  llvm::SmallVector<TypedAttr> values;
  // The name is checked before the values are read, and `loc` makes an error about it point at the
  // symbol.
  if (failed(*written) || Q::checkSymbolName(parser, loc, symbol) ||
      Q::BROX::parseParameterValues(parser, values))
    return failure();
  type = StructType::get(symbol, values, getShortStructSignature(contextual));
  return success();
}

static void printTypeValue(AsmPrinter &printer, Type type, Type contextual) {
  auto structType = llvm::dyn_cast<StructType>(type);
  // An alias stands for the whole type, signature included, so it is tried before the signature
  // matters.
  if (structType && succeeded(printer.printAlias(type)))
    return;
  // The short form reads back with the signature the context gives; a
  // struct with another signature is written in full.
  if (!structType ||
      structType.getSignature() != getShortStructSignature(contextual)) {
    Q::BROX::printBROXType(printer, type);
    return;
  }
  // Mirrors parseTypeValue: first the symbol, then the parameter values.
  printer.printAttribute(structType.getSymbol());
  Q::BROX::printParameterValues(printer, structType.getParamValues());
}

static OptionalParseResult parseTypeValueOf(AsmParser &parser, TypedAttr &value,
                                            Type contextual) {
  // The core helper deals with sugar around the type and calls back for the type itself. The
  // lambda carries `contextual` along so that a short struct gets the right signature.
  return Q::BROX::parseSugaredTypeValue(
      parser, value, contextual, [&](AsmParser &parser, Type &type) {
        return parseTypeValue(parser, type, contextual);
      });
}

static LogicalResult printTypeValueOf(AsmPrinter &printer, TypedAttr value,
                                      Type contextual) {
  // The helper answers with a bool; false becomes a failure for the caller.
  return success(Q::BROX::printSugaredTypeValue(
      printer, value, [&](AsmPrinter &printer, Type type) {
        printTypeValue(printer, type, contextual);
      }));
}

//===----------------------------------------------------------------------===//
// Modules
//===----------------------------------------------------------------------===//

Type ModuleType::parse(AsmParser &parser) {
  SymbolRefAttr symbol;
  // The lambda adds which parameter was expected when the symbol cannot be read.
  if (parser.parseLess() ||
      Q::parseSymbolParameter(
          parser, symbol,
          [&] {
            parser.emitError(parser.getCurrentLocation(),
                             "failed to parse LIT_ModuleType parameter "
                             "'symbol' which is to be a `SymbolRefAttr`");
          }) ||
      parser.parseGreater())
    return {};
  return get(symbol);
}

void ModuleType::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getSymbol());
  printer << '>';
}

// A module type is its own meta type, so asking repeatedly never leads further up.
Type ModuleType::getMetaType() const { return *this; }

//===----------------------------------------------------------------------===//
// Trait bounds
//===----------------------------------------------------------------------===//

LogicalResult
TraitType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                  llvm::ArrayRef<TraitSymbolAttr> symbols,
                  llvm::ArrayRef<ConstraintAttr> constraints) {
  // An empty constraint list means that every trait holds unconditionally. Otherwise the lists run
  // in parallel: two symbols with one constraint are rejected.
  if (!constraints.empty() && constraints.size() != symbols.size())
    return emitError() << "constraints array size (" << constraints.size()
                       << ") must match symbols array size (" << symbols.size()
                       << ")";
  return success();
}

/// The normal form of a trait bound's parts; false when the counts do not
/// match, which the caller reports.
static bool normalizeTraitBound(MLIRContext *context,
                                llvm::ArrayRef<TraitSymbolAttr> symbols,
                                llvm::ArrayRef<ConstraintAttr> constraints,
                                llvm::SmallVectorImpl<TraitSymbolAttr> &kept,
                                llvm::SmallVectorImpl<ConstraintAttr> &keptIf) {
  // Without constraints the symbols are kept exactly as given, in order and with any duplicates;
  // nothing is sorted here.
  kept.assign(symbols.begin(), symbols.end());
  if (constraints.empty())
    return true;
  // Has to precede the loop, because zip_equal requires equal lengths.
  if (constraints.size() != symbols.size())
    return false;
  kept.clear();
  ConstraintAttr canonicalTrue;
  bool conditional = false;
  for (auto [symbol, constraint] : llvm::zip_equal(symbols, constraints)) {
    // A trait whose condition can never hold adds nothing to the bound, so it is dropped together
    // with its constraint.
    if (Q::BROX::isTriviallyFalseConstraint(constraint))
      continue;
    kept.push_back(symbol);
    // Traits `A, B, C` with conditions `true, x, false` become `A, B` with `true, x`. With `true,
    // true, false` they become `A, B` and no constraints at all.
    if (!Q::BROX::isTriviallyTrueConstraint(constraint)) {
      keptIf.push_back(constraint);
      conditional = true;
      continue;
    }
    // All trivially true conditions share one attribute with an unknown location and no message.
    // Bounds that differ only in where a true condition was written thus become the same type.
    if (!canonicalTrue)
      canonicalTrue =
          ConstraintAttr::get(Q::BROX::SIMDAttr::getScalarBool(context, true),
                              mlir::UnknownLoc::get(context), StringAttr());
    keptIf.push_back(canonicalTrue);
  }
  // If no real condition is left, the list is emptied, so that the bound is the same type as one
  // written without conditions.
  if (!conditional)
    keptIf.clear();
  return true;
}

TraitType
TraitType::canonicalizeAndGet(MLIRContext *context,
                              llvm::ArrayRef<TraitSymbolAttr> symbols,
                              llvm::ArrayRef<ConstraintAttr> constraints) {
  llvm::SmallVector<TraitSymbolAttr> kept;
  llvm::SmallVector<ConstraintAttr> keptIf;
  // Counts that do not match are a programming error here; canonicalizeAndGetChecked is the
  // variant that reports them.
  bool matched =
      normalizeTraitBound(context, symbols, constraints, kept, keptIf);
  assert(matched && "a trait bound has one constraint per symbol or none");
  (void)matched;
  return Base::get(context, kept, keptIf);
}

TraitType TraitType::canonicalizeAndGetChecked(
    llvm::function_ref<InFlightDiagnostic()> emitError, MLIRContext *context,
    llvm::ArrayRef<TraitSymbolAttr> symbols,
    llvm::ArrayRef<ConstraintAttr> constraints) {
  llvm::SmallVector<TraitSymbolAttr> kept;
  llvm::SmallVector<ConstraintAttr> keptIf;
  // Normalizing fails silently, so verify is run on the original lists to produce the message
  // about their sizes.
  if (!normalizeTraitBound(context, symbols, constraints, kept, keptIf)) {
    (void)verify(emitError, symbols, constraints);
    return {};
  }
  return Base::getChecked(emitError, context, kept, keptIf);
}

TypedAttr TraitType::getPValue() const {
  // A type value has no place for conditions, so only a bound whose normal form has no constraints
  // may be turned into one.
  assert(getConstraints().empty() &&
         "a conditional trait bound is not a value");
  return Q::BROX::TypeParamAttr::get(*this, MetaType::get(*this));
}

Type TraitType::parse(AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  llvm::SmallVector<TraitSymbolAttr> symbols;
  llvm::SmallVector<ConstraintAttr> constraints;
  // Remembers whether any item had a condition, since `constraints` gets an entry for each item
  // either way.
  bool anyWhere = false;
  // `<>` is a bound with no traits.
  if (failed(parser.parseOptionalGreater())) {
    auto parseItem = [&]() -> mlir::ParseResult {
      SymbolRefAttr symbol;
      ConstraintAttr constraint;
      if (Q::parseSymbolName(parser, symbol))
        return failure();
      if (succeeded(parser.parseOptionalKeyword("where"))) {
        if (parser.parseAttribute(constraint))
          return failure();
        anyWhere = true;
      }
      symbols.push_back(TraitSymbolAttr::get(symbol));
      // Pushed even when null, to keep this list in step with `symbols`.
      constraints.push_back(constraint);
      return success();
    };
    if (parser.parseCommaSeparatedList(parseItem) || parser.parseGreater())
      return {};
  }
  // With no `where` in the text, the list holds only null entries and is dropped, which means an
  // unconditional bound.
  if (!anyWhere)
    constraints.clear();
  // An item without a condition is unconditional: the normal form makes its
  // missing constraint the canonical true one.
  return canonicalizeAndGetChecked([&] { return parser.emitError(loc); },
                                   context, symbols, constraints);
}

void TraitType::print(AsmPrinter &printer) const {
  printer << '<';
  llvm::ArrayRef<ConstraintAttr> constraints = getConstraints();
  llvm::interleaveComma(llvm::enumerate(getSymbols()), printer, [&](auto it) {
    printer.printAttribute(it.value().getSymbol());
    // A trivially true condition is not written. In `<@A, @B where c>` the first item reads back
    // as unconditional, and parse restores its canonical true constraint. Indexing is valid
    // because a constraint list that is not empty has one entry per symbol.
    if (constraints.empty() ||
        Q::BROX::isTriviallyTrueConstraint(constraints[it.index()]))
      return;
    printer << " where ";
    printer.printAttribute(constraints[it.index()]);
  });
  printer << '>';
}

OpAsmAliasResult TraitType::getAlias(llvm::raw_ostream &os) const {
  if (getSymbols().empty())
    return OpAsmAliasResult::NoAlias;
  llvm::SmallVector<std::string> names;
  // One trait without a usable name rules out the alias for the whole bound. The names are
  // collected first, so nothing is in the stream when NoAlias is returned.
  for (TraitSymbolAttr symbol : getSymbols()) {
    std::optional<std::string> name =
        StructType::getAliasName(symbol.getSymbol());
    if (!name)
      return OpAsmAliasResult::NoAlias;
    names.push_back(std::move(*name));
  }
  // Only the prefix shows that conditions exist; the conditions themselves are not in the name.
  // Nested traits `A` and `B` give `A_B`, or `constrained_A_B` when a condition remains.
  if (!getConstraints().empty())
    os << "constrained_";
  os << llvm::join(names, "_");
  return OpAsmAliasResult::OverridableAlias;
}

OptionalParseResult TraitType::parseValue(AsmParser &parser,
                                          TypedAttr &value) const {
  // The trait passes itself as the context. It is no struct meta type, so a struct in short form
  // is read with the empty signature, and printValue writes by the same rule.
  return parseTypeValueOf(parser, value, *this);
}

LogicalResult TraitType::printValue(AsmPrinter &printer,
                                    TypedAttr value) const {
  return printTypeValueOf(printer, value, *this);
}

bool TraitType::isMetaType() const { return true; }

llvm::ArrayRef<TraitSymbolAttr> TraitType::getTraitSymbols() const {
  return getSymbols();
}

Type TraitType::getMetaType() const { return MetaType::get(*this); }

//===----------------------------------------------------------------------===//
// Types of types
//===----------------------------------------------------------------------===//

OptionalParseResult MetaType::parseValue(AsmParser &parser,
                                         TypedAttr &value) const {
  return parseTypeValueOf(parser, value, *this);
}

LogicalResult MetaType::printValue(AsmPrinter &printer, TypedAttr value) const {
  return printTypeValueOf(printer, value, *this);
}

// For a trait `T`, the chain runs from `T` to MetaType of `T`, then to MetaType of that, and then
// to null. Callers that climb it must expect the null at the end.
Type MetaType::getMetaType() const {
  // Meta types stack two deep at most.
  if (llvm::isa<MetaType>(Q::BROX::SugarAttr::strip(getType())))
    return {};
  return MetaType::get(*this);
}

OpAsmAliasResult MetaType::getAlias(llvm::raw_ostream &os) const {
  auto structType = llvm::dyn_cast<StructType>(getType());
  // The alias is built from the struct's name alone and could not show parameter values, so a
  // struct that has any gets none.
  if (!structType || !structType.getParamValues().empty())
    return OpAsmAliasResult::NoAlias;
  std::optional<std::string> name =
      StructType::getAliasName(structType.getSymbol());
  if (!name)
    return OpAsmAliasResult::NoAlias;
  // For example, `mt_Int` for the meta type of a struct `Int` nested in another symbol.
  os << "mt_" << *name;
  return OpAsmAliasResult::OverridableAlias;
}
