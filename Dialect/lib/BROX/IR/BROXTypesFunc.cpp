//===- BROXTypesFunc.cpp - Function, literal and generator types ----------===//
//
// The function type and its invariants, the type of function literals, the
// generator type with its two views, and the builder of function-type
// generators out of parameter values.
//
// Parameter substitution rebuilds these types from their sub-elements. A
// substitution may produce parameters that break a type's rules (a
// convention that needs a pointer given a non-pointer); such a rebuild
// yields null, which the rewriters report as a failed rewrite, instead of a
// type no reader could use or a stop of the process.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q::BROX;

namespace {
/// Reports through an optional emitter: a check without one only answers.
struct Reporter {
  // A function_ref owns nothing, so a Reporter must not outlive the call that supplied the
  // callable. Left out, it is null, which makes `Reporter{}` the quiet form used by isValid and by
  // the rebuilds.
  function_ref<InFlightDiagnostic()> emitError;

  // The result is failure in either case, so a check can return the call directly. The fold
  // streams all parts into one diagnostic, which is reported when `diag` leaves its block. The
  // arguments are evaluated even without an emitter, including any text made by printedText.
  template <typename... Parts> LogicalResult fail(Parts &&...parts) const {
    if (emitError) {
      InFlightDiagnostic diag = emitError();
      (diag << ... << std::forward<Parts>(parts));
    }
    return failure();
  }
};
} // namespace

//===----------------------------------------------------------------------===//
// Function type: checks
//===----------------------------------------------------------------------===//

static LogicalResult verifyFuncTypeImpl(Reporter report, FunctionType values,
                                        FnMetadataAttr metadata,
                                        PogListAttr argList) {
  // These two null checks come first because everything below reads through both pieces. The
  // argument list alone may be null.
  if (!values)
    return report.fail("func type requires a signature");
  if (!metadata)
    return report.fail("func type requires a metadata attribute");
  ArrayRef<ArgConvention> conventions = metadata.getArgConventions();
  ArrayRef<Type> arguments = values.getInputs();
  // Conventions and arguments are paired by position further down, and llvm::zip stops at the
  // shorter range, so unequal lengths would leave arguments unchecked.
  if (conventions.size() != arguments.size())
    return report.fail("incorrect # of input conventions specified");
  // An empty list means that no argument is named and fits any number of arguments. A filled one
  // needs an entry for each: two entries for three arguments are reported as 3 != 2.
  if (argList && !argList.getPogs().empty() &&
      argList.getPogs().size() != arguments.size())
    return report.fail(
        "number of arguments does not match number of argument names: ",
        arguments.size(), " != ", argList.getPogs().size());
  if (FnMetadataAttrInterface extra = metadata.getMetadata()) {
    // The other dialect's rules replace ours; a check that must stay silent
    // still needs an emitter to hand over, and gets the context's.
    auto contextEmit = [&] {
      return mlir::emitError(UnknownLoc::get(values.getContext()));
    };
    // The function_ref only points at contextEmit, so the lambda has to remain a named local that
    // lives through both calls below.
    function_ref<InFlightDiagnostic()> emit = contextEmit;
    if (report.emitError)
      emit = report.emitError;
    // The signature is checked before the argument list, and the function ends in this branch: the
    // pointer and position rules further down do not apply to a type with such metadata. The count
    // checks above still do.
    if (failed(extra.verifyFuncType(emit, values, conventions,
                                    metadata.getFnEffects())))
      return failure();
    return extra.verifyArgList(emit, values, conventions, argList);
  }
  std::optional<unsigned> errorArg, resultArg;
  bool throws = bitEnumContainsAll(metadata.getFnEffects(), FnEffects::throws);
  for (auto [index, pair] :
       llvm::enumerate(llvm::zip(conventions, arguments))) {
    auto [convention, argType] = pair;
    if (convention == ArgConvention::byref_error) {
      if (errorArg)
        return report.fail("func type cannot have more than one argument with "
                           "'byref_error'");
      // The rule goes one way: a `throws` type without a byref_error argument passes.
      if (!throws)
        return report.fail(
            "func type with 'byref_error' argument must be 'throws'");
      errorArg = index;
    } else if (convention == ArgConvention::byref_result) {
      if (resultArg)
        return report.fail("func type cannot have more than one argument with "
                           "'byref_result'");
      resultArg = index;
    }
    Type type = argType;
    // A variadic argument is checked by its elements.
    if (auto list = dyn_cast_if_present<ParamListType>(type))
      type = list.getElementType();
    // These two conventions ask nothing of the type, so they are accepted before the pointer test.
    // The others go on to it, with the element type standing in for a variadic list.
    if (convention == ArgConvention::read || convention == ArgConvention::owned)
      continue;
    // Types of the `lit` dialect are recognised by their namespace, so no declaration of them is
    // needed here; whichever type of that dialect it is, it passes.
    if (isa_and_nonnull<PointerType>(type) ||
        (type && type.getDialect().getNamespace() == "lit"))
      continue;
    return report.fail("argument #", index, " with convention '",
                       stringifyArgConvention(convention),
                       "' in func type should be a `!brox.pointer` but got: ",
                       printedText(type));
  }
  // Positions are checked after the loop, because the place of the error argument depends on
  // whether there is a result argument. With four arguments the result must be at index 3 and the
  // error then at index 2, as 2 + 1 + 1 = 4. Without a result the error belongs at index 3.
  if (resultArg && *resultArg + 1 != arguments.size())
    return report.fail("'byref_result' argument must be the last argument");
  if (errorArg && *errorArg + 1 + (resultArg ? 1 : 0) != arguments.size())
    return report.fail("'byref_error' argument must be the last argument "
                       "before any `byref_result` argument");
  return success();
}

LogicalResult FuncType::verify(function_ref<InFlightDiagnostic()> emitError,
                               FunctionType values, FnMetadataAttr metadata,
                               PogListAttr argList) {
  return verifyFuncTypeImpl(Reporter{emitError}, values, metadata, argList);
}

// Applies the same rules as verify, for code that has to decide before it builds: MLIR's `get`
// asserts on parameters that do not verify and has no failure to return.
bool FuncType::isValid(FunctionType values, FnMetadataAttr metadata,
                       PogListAttr argList) {
  return succeeded(verifyFuncTypeImpl(Reporter{}, values, metadata, argList));
}

//===----------------------------------------------------------------------===//
// Function type: builders
//===----------------------------------------------------------------------===//

namespace {
/// The three parameters of a function type built from signature pieces.
struct FuncTypeParts {
  FunctionType values;
  FnMetadataAttr metadata;
  PogListAttr argList;
};
} // namespace

// Brings loose pieces into the form that verifyFuncTypeImpl expects. Conventions are padded or cut
// to the number of inputs: {owned} for three inputs becomes {owned, read, read}, and a third
// convention for two inputs is dropped, so the count check cannot fail on the result. `values`
// must not be null, since the context is taken from it.
static FuncTypeParts normalizeFuncType(FunctionType values,
                                       ArrayRef<ArgConvention> conventions,
                                       FnEffects effects, Attribute metadata,
                                       Attribute argList) {
  MLIRContext *context = values.getContext();
  SmallVector<ArgConvention> resized(conventions.begin(), conventions.end());
  resized.resize(values.getNumInputs(), ArgConvention::read);
  // An attribute that is null or of another kind counts as no list and gives way to an empty one,
  // so the parts hold a list in either case.
  auto list = dyn_cast_if_present<PogListAttr>(argList);
  if (!list)
    list = PogListAttr::get(context);
  // Metadata that is absent or does not implement the interface becomes null here, and null
  // metadata is what selects the built-in rules in verifyFuncTypeImpl.
  auto fnMetadata = FnMetadataAttr::get(
      context, resized, effects,
      dyn_cast_if_present<FnMetadataAttrInterface>(metadata));
  return {values, fnMetadata, list};
}

FuncType FuncType::get(FunctionType values, ArrayRef<ArgConvention> conventions,
                       FnEffects effects, Attribute metadata,
                       Attribute argList) {
  FuncTypeParts parts =
      normalizeFuncType(values, conventions, effects, metadata, argList);
  return get(values.getContext(), parts.values, parts.metadata, parts.argList);
}

// Differs from `get` in that pieces breaking a rule give a diagnostic and a null type. Normalising
// comes first, so verify sees the padded conventions and not the ones passed in.
FuncType FuncType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              FunctionType values,
                              ArrayRef<ArgConvention> conventions,
                              FnEffects effects, Attribute metadata,
                              Attribute argList) {
  FuncTypeParts parts =
      normalizeFuncType(values, conventions, effects, metadata, argList);
  if (failed(verify(emitError, parts.values, parts.metadata, parts.argList)))
    return {};
  return get(values.getContext(), parts.values, parts.metadata, parts.argList);
}

// No conventions are passed, so normalizeFuncType makes every argument `read`.
FuncType FuncType::get(FunctionType values, FnMetadataAttrInterface metadata,
                       PogListAttr argList) {
  return get(values, {}, FnEffects::none, metadata, argList);
}

FuncType FuncType::get(MLIRContext *context, TypeRange arguments,
                       TypeRange results) {
  return get(FunctionType::get(context, arguments, results), {},
             FnEffects::none, Attribute(), Attribute());
}

FuncType FuncType::getWithFnEffects(FnEffects effects) const {
  return get(getContext(), getValues(),
             getMetadataAttr().getWithFnEffects(effects), getArgListAttrs());
}

// The old conventions meet the new inputs by position. Inputs added at the end become `read`, but
// taking out an earlier one shifts the later conventions onto other arguments. The argument list
// is passed on as it is, so it has to be empty or still match the new count.
FuncType FuncType::getWithValuesReplaced(FunctionType values) const {
  return get(values, getArgConventions(), getFnEffects(), getMetadata(),
             getArgListAttrs());
}

// A null argList means that the present list is kept. To drop the argument names, pass an empty
// list instead.
FuncType FuncType::getWithMetadata(FnMetadataAttrInterface metadata,
                                   PogListAttr argList) const {
  return get(getContext(), getValues(),
             getMetadataAttr().getWithMetadata(metadata),
             argList ? argList : getArgListAttrs());
}

// The attributes arrive as metadata and then argument list, and the one type is the signature. A
// missing or null element makes the result null. Nothing is filled in as the builders do:
// replacing a null list by an empty one would make a failed substitution look like a type without
// argument names.
FuncType FuncType::rebuildFromSubElements(FuncType type,
                                          ArrayRef<Attribute> attrs,
                                          ArrayRef<Type> types) {
  auto values =
      dyn_cast_if_present<FunctionType>(types.empty() ? Type() : types.front());
  auto metadata = dyn_cast_if_present<FnMetadataAttr>(
      attrs.empty() ? Attribute() : attrs[0]);
  auto argList = dyn_cast_if_present<PogListAttr>(attrs.size() < 2 ? Attribute()
                                                                   : attrs[1]);
  // The whole check runs again because the pieces may each be fine and no longer fit together, for
  // example when the type of a byref_result argument was a parameter and is now an integer.
  if (!values || !metadata || !argList || !isValid(values, metadata, argList))
    return {};
  return get(type.getContext(), values, metadata, argList);
}

//===----------------------------------------------------------------------===//
// Function type: queries
//===----------------------------------------------------------------------===//

ArrayRef<ArgConvention> FuncType::getArgConventions() const {
  return getMetadataAttr().getArgConventions();
}

// Counts over all signature arguments, so the byref_error and byref_result arguments have an index
// as well.
ArgConvention FuncType::getArgConvention(unsigned index) const {
  assert(index < getArgConventions().size() && "argument index out of range");
  return getArgConventions()[index];
}

FnEffects FuncType::getFnEffects() const {
  return getMetadataAttr().getFnEffects();
}

FnMetadataAttrInterface FuncType::getMetadata() const {
  return getMetadataAttr().getMetadata();
}

/// Entry `index` of the argument list, or null for the empty list.
static PogMetadataAttr getEntry(PogListAttr list, unsigned index) {
  ArrayRef<PogMetadataAttr> pogs = list.getPogs();
  if (pogs.empty())
    return {};
  assert(index < pogs.size() && "argument index out of range");
  return pogs[index];
}

// An argument without an entry and an entry without a name both give an empty StringRef, so the
// two look the same to a caller. The text belongs to the uniqued attribute and not to this type
// object.
StringRef FuncType::getArgName(unsigned index) const {
  PogMetadataAttr entry = getEntry(getArgListAttrs(), index);
  return entry && entry.getName() ? entry.getName().getValue() : StringRef();
}

// A missing entry reads as not_vararg. The four queries below therefore answer false for a type
// with an empty argument list, even when an argument has a list type.
static VariadicKind getVariadicKind(PogListAttr list, unsigned index) {
  PogMetadataAttr entry = getEntry(list, index);
  return entry ? entry.getVariadic() : VariadicKind::not_vararg;
}

bool FuncType::isAnyVarArg(unsigned index) const {
  return getVariadicKind(getArgListAttrs(), index) != VariadicKind::not_vararg;
}
bool FuncType::isPosVarArg(unsigned index) const {
  return getVariadicKind(getArgListAttrs(), index) == VariadicKind::pos_vararg;
}
bool FuncType::isPack(unsigned index) const {
  return getVariadicKind(getArgListAttrs(), index) == VariadicKind::pack_vararg;
}
bool FuncType::isKwVarArg(unsigned index) const {
  return getVariadicKind(getArgListAttrs(), index) == VariadicKind::kw_vararg;
}

// Positional variadics and packs share the one original convention kept in the argument list.
// Every other argument, keyword variadics included, gets byref_error, so ask isPosVarArg or isPack
// before giving the answer a meaning.
ArgConvention FuncType::getVariadicConvention(unsigned index) const {
  if (isPosVarArg(index) || isPack(index))
    return getArgListAttrs().getOrigVariadicConvention();
  return ArgConvention::byref_error;
}

// Looking at the last convention is enough, since the built-in check lets byref_result stand
// nowhere else.
bool FuncType::hasMemoryOnlyResult() const {
  ArrayRef<ArgConvention> conventions = getArgConventions();
  return !conventions.empty() &&
         conventions.back() == ArgConvention::byref_result;
}

// Looks for the pack in one place only: the last argument once a byref_result argument is set
// aside. For the arguments (read, pack, byref_result) the count goes from 3 to 2 and isPack(1)
// holds, so the answer is 1.
std::optional<unsigned> FuncType::findPackVarArgIndex() const {
  unsigned count = getArguments().size();
  if (hasMemoryOnlyResult())
    --count;
  // Zero has to be tested first, because `count - 1` on an unsigned zero would wrap around to a
  // huge index.
  if (count == 0 || !isPack(count - 1))
    return std::nullopt;
  return count - 1;
}

// One slot for the error and one for a result in memory. An async function that throws and has a
// byref_result argument needs 2, a plain async function 0, and a function that is not async 0
// whatever else it does.
unsigned FuncType::getNumAsyncReturnSlots() const {
  FnEffects effects = getFnEffects();
  if (!bitEnumContainsAll(effects, FnEffects::async))
    return 0;
  return (bitEnumContainsAll(effects, FnEffects::throws) ? 1 : 0) +
         (hasMemoryOnlyResult() ? 1 : 0);
}

//===----------------------------------------------------------------------===//
// Function type: text and layout
//===----------------------------------------------------------------------===//

Type FuncType::parse(AsmParser &parser) {
  FuncType type;
  if (parser.parseLess() || parseFuncType(parser, type) ||
      parser.parseGreater())
    return {};
  return type;
}

void FuncType::print(AsmPrinter &printer) const {
  printer << '<';
  printFuncType(printer, *this);
  printer << '>';
}

/// The pointers of address space 0: a function value is a code pointer,
/// with a context pointer beside it when it captures.
static std::optional<Q::DataLayout::PointerLayout>
getCodePointerLayout(Q::TargetInfoAttr target) {
  if (!target)
    return std::nullopt;
  ArrayRef<Q::DataLayout::PointerLayout> layouts =
      target.getDataLayout().getPointerLayouts();
  // A width of zero or less counts as unknown, and the size and alignment queries pass that on as
  // nullopt instead of answering 0.
  if (layouts.empty() || layouts.front().bitWidth <= 0)
    return std::nullopt;
  return layouts.front();
}

std::optional<uint64_t> FuncType::getTypeSize(Q::TargetInfoAttr target) const {
  std::optional<Q::DataLayout::PointerLayout> layout =
      getCodePointerLayout(target);
  if (!layout)
    return std::nullopt;
  // Bits are rounded up to whole bytes: 64 bits give 8 bytes, and a capturing function takes 16
  // for its two pointers.
  uint64_t bytes = llvm::divideCeil(layout->bitWidth, 8);
  if (bitEnumContainsAll(getFnEffects(), FnEffects::capturing))
    bytes *= 2;
  return bytes;
}

std::optional<uint64_t> FuncType::getTypeAlign(Q::TargetInfoAttr target) const {
  std::optional<Q::DataLayout::PointerLayout> layout =
      getCodePointerLayout(target);
  if (!layout)
    return std::nullopt;
  // Capturing plays no part here, as two pointers side by side are aligned like one. The floor of
  // 1 keeps a zero from being returned and a negative value from turning into a huge unsigned one.
  return static_cast<uint64_t>(std::max(layout->abiAlign, 1));
}

//===----------------------------------------------------------------------===//
// Function literal type
//===----------------------------------------------------------------------===//

LogicalResult
FuncLiteralType::verify(function_ref<InFlightDiagnostic()> emitError,
                        TypedAttr funcLiteral) {
  // Sugar is stripped for the test alone. The type keeps the literal as it was given, which is why
  // getTargetLiteral strips again.
  if (!isa_and_nonnull<FuncSymbolAttr>(SugarAttr::strip(funcLiteral)))
    return emitError() << "expected a FuncSymbolAttr attribute to construct a "
                          "FuncLiteralType";
  return success();
}

FuncSymbolAttr FuncLiteralType::getTargetLiteral() const {
  // The cast holds on a verified type, because verify tests the same stripped form.
  return cast<FuncSymbolAttr>(SugarAttr::strip(getFuncLiteral()));
}

FuncType FuncLiteralType::getFuncType() const {
  // Asks the literal as given, sugar included, and not the stripped symbol that getTargetLiteral
  // returns.
  return cast<FuncType>(getFuncLiteral().getType());
}

FuncLiteralType
FuncLiteralType::rebuildFromSubElements(FuncLiteralType type,
                                        ArrayRef<Attribute> attrs) {
  auto literal =
      dyn_cast_if_present<TypedAttr>(attrs.empty() ? Attribute() : attrs[0]);
  // Repeats the test of verify, because a substitution may put a value in place of the literal
  // that is no function symbol. The answer is then null and no diagnostic is made.
  if (!isa_and_nonnull<FuncSymbolAttr>(SugarAttr::strip(literal)))
    return {};
  return get(type.getContext(), literal);
}

Type FuncLiteralType::parse(AsmParser &parser) {
  // Taken before the `<`, so an error found by verification points at the start of the parameter
  // and not behind its end.
  llvm::SMLoc loc = parser.getCurrentLocation();
  TypedAttr literal;
  if (parser.parseLess())
    return {};
  // A parser that succeeds without giving a value counts as a failure too, which keeps a null
  // literal away from getChecked.
  if (parseTypeParamValue(parser, literal) || !literal) {
    parser.emitError(parser.getCurrentLocation(),
                     "custom parser failed to parse parameter 'funcLiteral'");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    literal);
}

void FuncLiteralType::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getFuncLiteral());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Generator type
//===----------------------------------------------------------------------===//

/// Metadata, when present, describes every input; a list of another length
/// would make every per-input query read past one of the two.
static LogicalResult verifyGeneratorImpl(Reporter report, ArrayRef<Type> inputs,
                                         PogListAttr metadata) {
  // An empty list fits any number of inputs, just as it does for function arguments. One entry for
  // two inputs is refused.
  if (metadata && !metadata.getPogs().empty() &&
      metadata.getPogs().size() != inputs.size())
    return report.fail("generator metadata has ", metadata.getPogs().size(),
                       " entries but the generator has ", inputs.size(),
                       " input parameters; give one entry per input or none");
  return success();
}

// The unnamed parameter is the body, which is not checked: a generator with a null body is valid,
// and both print and parse have a form for it.
LogicalResult
GeneratorType::verify(function_ref<InFlightDiagnostic()> emitError,
                      ArrayRef<Type> inputParamTypes, Type,
                      PogListAttr paramListAttrs) {
  return verifyGeneratorImpl(Reporter{emitError}, inputParamTypes,
                             paramListAttrs);
}

GeneratorType GeneratorType::rebuildFromSubElements(GeneratorType type,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  // The old type tells how to split the flat list: with two inputs and a body, `types` holds three
  // entries and the third is the body. A null body has no entry, so the old type must also say
  // whether to look for one; otherwise front() would be called on an empty range.
  size_t inputCount = type.getInputParamTypes().size();
  ArrayRef<Type> inputs = types.take_front(inputCount);
  Type body = type.getBody() ? types.drop_front(inputCount).front() : Type();
  PogListAttr metadata;
  // Metadata the old type had must come back as a list, and anything else means that the
  // substitution failed. A type that had none stays without, whatever `attrs` holds.
  if (type.getParamListAttrs()) {
    metadata = dyn_cast_if_present<PogListAttr>(attrs.empty() ? Attribute()
                                                              : attrs.front());
    if (!metadata)
      return {};
  }
  // A null among the inputs marks an input whose rewrite failed. It is turned away here so that no
  // type is uniqued around it.
  if (llvm::is_contained(inputs, Type()) || (type.getBody() && !body) ||
      failed(verifyGeneratorImpl(Reporter{}, inputs, metadata)))
    return {};
  return get(type.getContext(), inputs, body, metadata);
}

GeneratorType GeneratorType::getWithBody(Type body) const {
  return get(getContext(), getInputParamTypes(), body, getParamListAttrs());
}

ArrayRef<ConstraintAttr> GeneratorType::getBodyConstraints() const {
  if (PogListAttr metadata = getParamListAttrs())
    return metadata.getBodyConstraints();
  return {};
}

// Returns the type itself when there is nothing to remove. Otherwise it makes a new list from the
// same entries and the same original variadic convention, so the constraints are all that is lost.
GeneratorType GeneratorType::getWithoutBodyConstraints() const {
  PogListAttr metadata = getParamListAttrs();
  if (!metadata || metadata.getBodyConstraints().empty())
    return *this;
  return get(getContext(), getInputParamTypes(), getBody(),
             PogListAttr::get(getContext(), metadata.getPogs(), {},
                              metadata.getOrigVariadicConvention()));
}

Type GeneratorType::getInstantiatedBody() const {
  // A body taken out while inputs are still unbound would refer to a binder it no longer has. The
  // stop is a fatal error and not an assert, so it also holds in builds without assertions; ask
  // isFullyBound first.
  if (!isFullyBound())
    llvm::report_fatal_error("cannot instantiate parameterized body");
  return getBody();
}

void Q::BROX::detail::printGeneratorBody(AsmPrinter &printer,
                                         GeneratorType generator) {
  // Without inputs, a plain signature is printed alone, while a signature with metadata gets `<>`
  // in front. Any other body gets the brackets as well, since parseGeneratorBody looks for a type
  // or a value only after them.
  Type body = generator.getBody();
  auto function = dyn_cast_if_present<FuncType>(body);
  // Only a bare signature may stand without the inputs: a function type
  // that its metadata writes reads back only after them.
  if (!function || function.getMetadata() ||
      !generator.getInputParamTypes().empty()) {
    printer << '<';
    printParamTypes(printer, generator.getInputParamTypes());
    printer << '>';
  }
  // A ParamType body is written as its bare value, and the last step of parseGeneratorBodyType
  // wraps it again. A null body writes nothing, so the text ends right after the inputs.
  if (function)
    printFuncType(printer, function);
  else if (auto param = dyn_cast_if_present<ParamType>(body))
    printTypeParamValue(printer, param.getParam());
  else if (body)
    printBROXType(printer, body);
}

/// The body after the inputs: a signature, a type, or a type value.
static ParseResult parseGeneratorBodyType(AsmParser &parser, Type &body) {
  // The three forms are tried in turn. An optional parser gives no value when its form does not
  // begin here, and a value, even a failed one, ends the search. The last step is not optional, so
  // text that fits none of the forms is reported from there.
  OptionalParseResult signature = parseOptionalNewBROXSignature(parser, body);
  if (signature.has_value())
    return *signature;
  OptionalParseResult type = parseOptionalBROXType(parser, body);
  if (type.has_value())
    return *type;
  TypedAttr value;
  if (parseTypeParamValue(parser, value))
    return failure();
  body = ParamType::get(value);
  return success(static_cast<bool>(body));
}

OptionalParseResult
Q::BROX::detail::parseGeneratorBody(AsmParser &parser,
                                    SmallVectorImpl<Type> &inputs, Type &body) {
  // Without a `<` only a bare signature can follow, and a result without a value tells the caller
  // that no generator begins here. Once the `<` is consumed there is no way back, so each later
  // problem is a plain failure. `<>` leaves `inputs` empty.
  if (succeeded(parser.parseOptionalLess())) {
    if (failed(parser.parseOptionalGreater()) &&
        (parseParamTypes(parser, inputs) || parser.parseGreater()))
      return failure();
    return parseGeneratorBodyType(parser, body);
  }
  return parseOptionalNewBROXSignature(parser, body);
}

// `<` the generator text, then `metadata` and the argument list when there
// is one, `>`. A generator without a body ends right after its inputs.
Type GeneratorType::parse(AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  SmallVector<Type> inputs;
  Type body;
  // `closed` records that the final `>` is already consumed, and `hasBody` whether a body is still
  // to be read. Right after the inputs, a `>` means neither body nor metadata, and the keyword
  // `metadata` means metadata without a body.
  bool closed = false, hasBody = true;
  if (succeeded(parser.parseOptionalLess())) {
    if (failed(parser.parseOptionalGreater()) &&
        (parseParamTypes(parser, inputs) || parser.parseGreater()))
      return {};
    if (succeeded(parser.parseOptionalGreater()))
      closed = true, hasBody = false;
    else if (succeeded(parser.parseOptionalKeyword("metadata")))
      hasBody = false;
    if (hasBody && parseGeneratorBodyType(parser, body))
      return {};
  } else {
    OptionalParseResult signature = parseOptionalNewBROXSignature(parser, body);
    if (!signature.has_value()) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected '<' or '(' to begin a generator");
      return {};
    }
    if (failed(*signature))
      return {};
  }
  PogListAttr metadata;
  if (!closed) {
    // Without a body, the keyword was consumed while looking for the body, so the attribute has to
    // follow at once. With a body, the keyword has not been looked for yet and may be absent.
    if ((!hasBody || succeeded(parser.parseOptionalKeyword("metadata"))) &&
        parser.parseAttribute<PogListAttr>(metadata))
      return {};
    if (parser.parseGreater())
      return {};
  }
  // Verification happens here, so a metadata list whose length does not match the inputs is
  // reported at the start of the generator and yields a null type.
  return getChecked([&] { return parser.emitError(loc); }, context,
                    ArrayRef<Type>(inputs), body, metadata);
}

void GeneratorType::print(AsmPrinter &printer) const {
  printer << '<';
  // The shared body printer leaves the metadata out, so it is added after this call, in the place
  // where parse looks for it.
  detail::printGeneratorBody(printer, *this);
  if (PogListAttr metadata = getParamListAttrs()) {
    printer << " metadata ";
    printer.printAttribute(metadata);
  }
  printer << '>';
}

// Only function-type generators have a value syntax of their own: an
// operation name, or a symbol with the parameter values bound to it.
OptionalParseResult GeneratorType::parseValue(AsmParser &parser,
                                              TypedAttr &value) const {
  // No value tells the caller that this type has no syntax of its own; nothing has been consumed
  // at that point.
  auto generator = dyn_cast<FuncTypeGeneratorType>(Type(*this));
  if (!generator)
    return std::nullopt;
  llvm::SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = getContext();
  std::string opName;
  if (succeeded(parser.parseOptionalString(&opName))) {
    // Starts as the empty dictionary, so the attributes may be left out after the name. printValue
    // relies on this when it omits an empty dictionary.
    DictionaryAttr attrs = DictionaryAttr::get(context);
    OptionalParseResult dict = parser.parseOptionalAttribute(attrs);
    if (dict.has_value() && failed(*dict))
      return failure();
    // The expression stands for one value, so the signature has to give exactly one result, and
    // the check after it asks that no inputs are left to bind.
    if (generator.getBody().getResults().size() != 1)
      return parser.emitError(
          loc, "operation parameter expression must return one result");
    if (!generator.isFullyBound())
      return parser.emitError(
          loc, "operation parameter expression must be a concrete signature");
    value = MLIROpAttr::get(context, StringAttr::get(context, opName), attrs,
                            generator);
    return success();
  }
  Attribute attr;
  // This type is passed as the one expected of the attribute. A missing value or a failure goes
  // back unchanged, which lets the caller tell that no attribute began here from one that began
  // and was malformed.
  OptionalParseResult read = parser.parseOptionalAttribute(attr, *this);
  if (!read.has_value() || failed(*read))
    return read;
  // A symbol reference carries no type, and the symbol is not looked up while parsing, so the
  // constant takes its type from this generator. The parameter values are read from the text right
  // after the name.
  if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    SmallVector<TypedAttr> values;
    if (Q::checkSymbolName(parser, loc, symbol) ||
        parseParameterValues(parser, values))
      return failure();
    value = SymbolConstantAttr::get(context, symbol, values, generator);
    return success();
  }
  // The closure is built anew with this generator as its type; its parent symbol, nested name,
  // method and parameter values are carried over.
  if (auto closure = dyn_cast<ClosureSymbolAttr>(attr)) {
    value = ClosureSymbolAttr::get(
        context, closure.getParentSymbol(), closure.getNestedFuncName(),
        closure.getMethod(), closure.getParamValues(), generator);
    return success();
  }
  // A value of another type would give the generator a value that does not
  // have its signature.
  auto typed = dyn_cast<TypedAttr>(attr);
  if (!typed || typed.getType() != Type(*this)) {
    InFlightDiagnostic diag = parser.emitError(loc)
                              << "expected a function value of type "
                              << printedText(*this);
    if (typed)
      diag << ", got a value of type " << printedText(typed.getType());
    return diag << "; give a symbol or a value of that type";
  }
  value = typed;
  return success();
}

LogicalResult GeneratorType::printValue(AsmPrinter &printer,
                                        TypedAttr value) const {
  // Failure is returned before anything is printed, here as well as at the end, so the caller can
  // still write the value in another form.
  if (!isa<FuncTypeGeneratorType>(Type(*this)))
    return failure();
  if (auto op = dyn_cast<MLIROpAttr>(value)) {
    // The name is a string attribute and prints in quotes, which is what parseOptionalString in
    // parseValue looks for to recognise an operation.
    printer.printAttribute(op.getName());
    if (!op.getAttrs().empty())
      printer.printAttribute(op.getAttrs());
    return success();
  }
  if (auto constant = dyn_cast<SymbolConstantAttr>(value)) {
    printer.printAttribute(constant.getSymbol());
    printParameterValues(printer, constant.getParamValues());
    return success();
  }
  return failure();
}

std::optional<uint64_t>
GeneratorType::getTypeSize(Q::TargetInfoAttr target) const {
  // A generator is measured as the function value in its body, and its inputs add nothing. For
  // another body, or for none, the size is unknown.
  if (auto function = dyn_cast_if_present<FuncType>(getBody()))
    return function.getTypeSize(target);
  return std::nullopt;
}

std::optional<uint64_t>
GeneratorType::getTypeAlign(Q::TargetInfoAttr target) const {
  if (auto function = dyn_cast_if_present<FuncType>(getBody()))
    return function.getTypeAlign(target);
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Function-type generators
//===----------------------------------------------------------------------===//

FuncTypeGeneratorType FuncTypeGeneratorType::get(ArrayRef<Type> inputs,
                                                 FuncType body,
                                                 Attribute paramListAttrs) {
  return FuncTypeGeneratorType(
      GeneratorType::get(body.getContext(), inputs, body, paramListAttrs));
}

FuncTypeGeneratorType
FuncTypeGeneratorType::get(ArrayRef<Type> inputs, FunctionType values,
                           ArrayRef<ArgConvention> conventions,
                           FnEffects effects, Attribute metadata,
                           Attribute paramListAttrs, Attribute argList) {
  return get(inputs,
             FuncType::get(values, conventions, effects, metadata, argList),
             paramListAttrs);
}

// Turns a signature that names its parameters into one that refers to them by position below a
// generator. Pieces that do not work out give a diagnostic and null when there is an emitter, and
// stop the process when there is none, so a caller without one must already know that its pieces
// are valid.
FuncTypeGeneratorType FuncTypeGeneratorType::remapToFuncTypeGenerator(
    ArrayRef<ParamDeclAttr> decls, FunctionType values,
    ArrayRef<ArgConvention> conventions, FnEffects effects, Attribute metadata,
    Attribute paramListAttrs, function_ref<InFlightDiagnostic()> emitError,
    Attribute argList) {
  MLIRContext *context = values.getContext();
  ParamDeclRemapper remapper(decls, /*indexShift=*/0);
  SmallVector<Type> inputs;
  inputs.reserve(decls.size());
  for (ParamDeclAttr decl : decls)
    inputs.push_back(remapper.replace(decl.getType()));
  auto newValues = remapper.replace(values);
  // An absent piece stays null and does not count against `rewritten`. Only a piece that was there
  // and came back null is a failed rewrite.
  Attribute newMetadata = metadata ? remapper.replace(metadata) : Attribute();
  Attribute newArgList = argList ? remapper.replace(argList) : Attribute();
  Attribute newParamList =
      paramListAttrs ? remapper.replace(paramListAttrs) : Attribute();
  bool rewritten = newValues && !llvm::is_contained(inputs, Type()) &&
                   (!metadata || newMetadata) && (!argList || newArgList) &&
                   (!paramListAttrs || newParamList);
  FuncType body;
  if (rewritten && emitError) {
    body = FuncType::getChecked(emitError, newValues, conventions, effects,
                                newMetadata, newArgList);
  } else if (rewritten) {
    // Normalised by hand so that isValid sees the very parts that `get` will store. Without an
    // emitter this is the way to learn of a broken rule before the type is built.
    FuncTypeParts parts = normalizeFuncType(newValues, conventions, effects,
                                            newMetadata, newArgList);
    if (FuncType::isValid(parts.values, parts.metadata, parts.argList))
      body =
          FuncType::get(context, parts.values, parts.metadata, parts.argList);
  } else if (emitError) {
    emitError() << "the declared parameters could not be substituted into "
                   "the signature";
  }
  if (!body) {
    if (!emitError)
      llvm::report_fatal_error("invalid func type generator");
    return {};
  }
  auto metadataList = dyn_cast_if_present<PogListAttr>(newParamList);
  // The check of the function type covers the arguments only. The generator's own list has to be
  // held against the inputs separately.
  if (failed(verifyGeneratorImpl(Reporter{emitError}, inputs, metadataList))) {
    if (!emitError)
      llvm::report_fatal_error("invalid func type generator");
    return {};
  }
  return FuncTypeGeneratorType(
      GeneratorType::get(context, inputs, body, metadataList));
}

//===----------------------------------------------------------------------===//
// Function-literal generators
//===----------------------------------------------------------------------===//

namespace {
/// Substitutes the inputs of the binder around the starting point by the
/// given values; references further out lose that binder.
class InputSubstituter : public IndexParameterReplacer<InputSubstituter> {
public:
  // `depth` counts the binders entered since the starting point. A reference below it is bound
  // inside and is left alone. One equal to it names an input and gives way to that input's value.
  // One above it points past the removed binder and moves in by one: at depth 0, a reference of
  // depth 2 becomes one of depth 1 with the same index.
  Attribute tryReplace(Attribute attr, uint64_t depth) {
    auto ref = dyn_cast<ParamIndexRefAttr>(attr);
    if (!ref || ref.getDepth() < depth)
      return nullptr;
    if (ref.getDepth() == depth)
      return ref.getIndex() < values.size() ? values[ref.getIndex()]
                                            : Attribute();
    // The type of the reference may itself name the inputs, so it is rewritten first and the new
    // reference is built with the result.
    Type type = replaceImpl(ref.getType(), depth);
    if (!type)
      return nullptr;
    return ParamIndexRefAttr::get(attr.getContext(), ref.getDepth() - 1,
                                  ref.getIndex(), type);
  }
  /// Adds the value of the next input; earlier results stay memoised, so
  /// values are added before anything that names them is rewritten.
  void append(TypedAttr value) {
    values.push_back(value);
    // A result cached while the list was shorter may have met a reference whose value is only now
    // known, so it must not be used again.
    memo.clear();
  }

private:
  SmallVector<TypedAttr> values;
};
} // namespace

// Gives the literal's symbol a generator type, with the inputs and metadata of this type around
// the function type of the literal. Where a parameter value of the literal names an input, the
// constant gets an UnboundAttr of that input's type, so no reference to the binder is left in its
// values.
SymbolConstantAttr FuncLiteralTypeGeneratorType::getSymbolConstantAttr() const {
  FuncSymbolAttr literal = getBody().getTargetLiteral();
  auto generator = FuncTypeGeneratorType(
      GeneratorType::get(getContext(), getInputParamTypes(), literal.getType(),
                         getParamListAttrs()));
  InputSubstituter substituter;
  // Goes in input order, because the type of input 1 may name input 0, whose unbound value has
  // been added by then. A type that named a later input would find no value yet, which is the case
  // the assert is for.
  for (Type input : getInputParamTypes()) {
    Type type = substituter.replace(input);
    assert(type && "an input type names an input after it");
    substituter.append(UnboundAttr::get(getContext(), type));
  }
  std::optional<SmallVector<TypedAttr>> values =
      substituter.replace(literal.getParamValues());
  assert(values && "the literal's values name no input of the generator");
  return SymbolConstantAttr::get(getContext(), literal.getSymbol(), *values,
                                 generator);
}

//===----------------------------------------------------------------------===//
// Function-type generator builder
//===----------------------------------------------------------------------===//

static LogicalResult verifyBuilderImpl(Reporter report, TypedAttr paramDecls,
                                       TypedAttr argTypes, TypedAttr resultType,
                                       TypedAttr metadata) {
  // Has to stay first, because the checks below call getType on the pieces. The result type only
  // needs to be present; its own type is not looked at.
  if (!paramDecls || !argTypes || !resultType || !metadata)
    return report.fail("brox.func_gen_type_builder",
                       " needs all four of its pieces");
  if (!isa<ParamListType>(argTypes.getType()))
    return report.fail("brox.func_gen_type_builder",
                       " expect to have !brox.param_list type");
  if (!isa<NonStructTypeType>(paramDecls.getType()))
    return report.fail("parameter declarations should have "
                       "!brox.non_struct_type type, not ",
                       printedText(paramDecls.getType()));
  if (!isa<NonStructTypeType>(metadata.getType()))
    return report.fail(
        "function metadata should have !brox.non_struct_type type, not ",
        printedText(metadata.getType()));
  return success();
}

LogicalResult FuncGeneratorTypeBuilderType::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr paramDecls,
    TypedAttr argTypes, TypedAttr resultType, TypedAttr metadata) {
  return verifyBuilderImpl(Reporter{emitError}, paramDecls, argTypes,
                           resultType, metadata);
}

namespace {
/// The name-to-position rewriter of the builder, whose memo is dropped when
/// a name is added: a value rewritten before the name existed keeps it by
/// name, which is wrong once it is mapped.
class BuilderDeclRemapper : public FnGenBuilderParamDeclRemapper {
public:
  BuilderDeclRemapper()
      : FnGenBuilderParamDeclRemapper(ArrayRef<FnGenBuilderParamDeclAttr>(),
                                      /*indexShift=*/0) {}
  void addDecl(FnGenBuilderParamDeclAttr decl) {
    // Declarations have to be added in their order, since a name is mapped to its position in the
    // list.
    appendParamDecl(decl);
    memo.clear();
  }
};
} // namespace

/// The function-type generator of concrete pieces, or null when a rewrite
/// fails or the metadata does not suit the arguments.
static Type buildFuncTypeGenerator(Reporter report,
                                   FnGenBuilderParamDeclArrayAttr decls,
                                   ParamListAttr args, TypedAttr result,
                                   FnMetadataAttr metadata) {
  MLIRContext *context = decls.getContext();
  // The generator becomes a binder around every piece: references that
  // point out of the pieces move one level further out.
  IndexDepthAdjuster adjuster(1, /*onlyParamIndexRefs=*/true);
  // Done before any name is mapped. The references that the remapper makes point at the new binder
  // itself, and moving those outward as well would make them miss it.
  decls = adjuster.replace(decls);
  args = adjuster.replace(args);
  metadata = adjuster.replace(metadata);
  result = adjuster.replace(result);
  if (!decls || !args || !metadata || !result) {
    (void)report.fail("the pieces of a function-type generator could not be "
                      "moved under its binder");
    return {};
  }
  BuilderDeclRemapper remapper;
  SmallVector<Type> inputs;
  inputs.reserve(decls.getValue().size());
  for (FnGenBuilderParamDeclAttr decl : decls.getValue()) {
    // A declaration is rewritten before its own name is added, so its type can refer to earlier
    // declarations but not to itself. With a first declaration T and a second one x of type T, the
    // type of x becomes a reference to position 0.
    auto rewritten = remapper.replace(decl);
    if (!rewritten) {
      (void)report.fail("the declaration '", decl.getName().getValue(),
                        "' could not be rewritten");
      return {};
    }
    remapper.addDecl(rewritten);
    inputs.push_back(rewritten.getType());
  }
  // Has to follow the loop, since arguments and result may name any of the declarations and the
  // remapper knows them all only now.
  args = remapper.replace(args);
  result = remapper.replace(result);
  if (!args || !result) {
    (void)report.fail("the argument or result types could not be rewritten");
    return {};
  }
  SmallVector<Type> argTypes;
  argTypes.reserve(args.getValues().size());
  for (TypedAttr value : args.getValues())
    argTypes.push_back(ParamType::get(value));
  Type resultType = ParamType::get(result);
  // A null here comes from a value that ParamType::get could not turn into a type. It has to be
  // caught before a signature is formed from the list.
  if (llvm::is_contained(argTypes, Type()) || !resultType) {
    (void)report.fail("an argument or result value names no type");
    return {};
  }
  FunctionType values = FunctionType::get(context, argTypes, resultType);
  // The metadata is taken apart and put together again so that its conventions fit the number of
  // arguments: {owned} for two arguments becomes {owned, read}. No argument names are known here,
  // so the argument list comes out empty.
  FuncTypeParts parts =
      normalizeFuncType(values, metadata.getArgConventions(),
                        metadata.getFnEffects(), metadata.getMetadata(), {});
  // Checked before `get`, so that conventions that do not suit the argument types end in a null
  // type, with a message if the Reporter has an emitter.
  if (failed(verifyFuncTypeImpl(report, parts.values, parts.metadata,
                                parts.argList)))
    return {};
  FuncType body =
      FuncType::get(context, parts.values, parts.metadata, parts.argList);
  return GeneratorType::get(context, inputs, body, PogListAttr());
}

/// The concrete forms of the pieces, when all three are concrete.
static bool areConcretePieces(TypedAttr paramDecls, TypedAttr argTypes,
                              TypedAttr metadata) {
  // The result type is not asked about, because ParamType::get takes it as a typed value, be it a
  // parameter or not. `isa` does not accept null, so null pieces have to be turned away before
  // this call.
  return isa<FnGenBuilderParamDeclArrayAttr>(paramDecls) &&
         isa<ParamListAttr>(argTypes) && isa<FnMetadataAttr>(metadata);
}

// Returns a plain Type because the answer is one of two kinds. With concrete pieces it is the
// finished generator; otherwise it is a uniqued builder that waits for a later substitution. A
// build that fails gives null without a message. The pieces must not be null.
Type FuncGeneratorTypeBuilderType::get(MLIRContext *context,
                                       TypedAttr paramDecls, TypedAttr argTypes,
                                       TypedAttr resultType,
                                       TypedAttr metadata) {
  if (areConcretePieces(paramDecls, argTypes, metadata))
    return buildFuncTypeGenerator(
        Reporter{}, cast<FnGenBuilderParamDeclArrayAttr>(paramDecls),
        cast<ParamListAttr>(argTypes), resultType,
        cast<FnMetadataAttr>(metadata));
  return getUniqued(context, paramDecls, argTypes, resultType, metadata);
}

Type FuncGeneratorTypeBuilderType::getChecked(
    function_ref<InFlightDiagnostic()> emitError, MLIRContext *context,
    TypedAttr paramDecls, TypedAttr argTypes, TypedAttr resultType,
    TypedAttr metadata) {
  // Comes before areConcretePieces, whose `isa` tests need non-null pieces. Problems found later,
  // while the generator is built, go to the same emitter.
  if (failed(verify(emitError, paramDecls, argTypes, resultType, metadata)))
    return {};
  if (areConcretePieces(paramDecls, argTypes, metadata))
    return buildFuncTypeGenerator(
        Reporter{emitError}, cast<FnGenBuilderParamDeclArrayAttr>(paramDecls),
        cast<ParamListAttr>(argTypes), resultType,
        cast<FnMetadataAttr>(metadata));
  return getUniqued(context, paramDecls, argTypes, resultType, metadata);
}

Type FuncGeneratorTypeBuilderType::rebuildFromSubElements(
    FuncGeneratorTypeBuilderType type, ArrayRef<Attribute> attrs) {
  // The pieces are picked by position: declarations, argument types, result type, metadata. A null
  // or untyped one becomes null in `piece` and is then refused by verifyBuilderImpl.
  if (attrs.size() != 4)
    return {};
  auto piece = [&](unsigned i) {
    return dyn_cast_if_present<TypedAttr>(attrs[i]);
  };
  TypedAttr decls = piece(0), args = piece(1), result = piece(2),
            metadata = piece(3);
  if (failed(verifyBuilderImpl(Reporter{}, decls, args, result, metadata)))
    return {};
  // Goes through `get` and not straight to getUniqued, so the substitution that makes the last
  // open piece concrete turns the builder into the generator it describes. A caller must not
  // expect a builder type back.
  return get(type.getContext(), decls, args, result, metadata);
}

Type FuncGeneratorTypeBuilderType::parse(AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  // Used in the error message only, but the order has to match that of `pieces` and of print, or
  // an error would name the wrong parameter.
  static constexpr llvm::StringLiteral kNames[] = {"paramDecls", "argTypes",
                                                   "resultType", "metadata"};
  TypedAttr pieces[4];
  if (parser.parseLess())
    return {};
  for (unsigned i = 0; i < 4; ++i) {
    if (i != 0 && parser.parseComma())
      return {};
    // The attribute parser has already reported what it found wrong. This second error adds which
    // of the four parameters was being read.
    if (parser.parseAttribute<TypedAttr>(pieces[i])) {
      parser.emitError(parser.getCurrentLocation(),
                       "failed to parse BROX_FuncGeneratorTypeBuilderType "
                       "parameter '")
          << kNames[i] << "' which is to be a `TypedAttr`";
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  // Text whose pieces are concrete comes back as a generator type, not as a builder, because
  // getChecked builds it at once.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    pieces[0], pieces[1], pieces[2], pieces[3]);
}

// All four pieces are written, with a comma between them, in the order in which parse fills its
// array; parse accepts no shorter form.
void FuncGeneratorTypeBuilderType::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getParamDecls());
  printer << ", ";
  printer.printAttribute(getArgTypes());
  printer << ", ";
  printer.printAttribute(getResultType());
  printer << ", ";
  printer.printAttribute(getMetadata());
  printer << '>';
}
