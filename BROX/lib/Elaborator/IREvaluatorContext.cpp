//===- IREvaluatorContext.cpp - Defines and strings in elaboration --------===//
//
// The error channel of the elaboration evaluators, the function constant of
// a function value, and the queries that read the module's defines and
// strings in interpreter memory.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/IREvaluatorContext.h"

#include "BROX/Elaborator/ElaborationGraph.h"
#include "BROX/Elaborator/EscapingReferences.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <cassert>
#include <string>

using namespace mlir;

namespace Q::BROX {

// Turns context-dependent attributes into constants and carries the errors met on the way.
// concretizeWith is the entry: it gathers errors in an ErrorCollection, lets the given evaluator
// rewrite the value, and then checks the result for values that elaboration refuses. During the
// rewrite, evaluateCommonContextSpecific picks the evaluation for an attribute or operator, and
// part of that work is left to the derived evaluator. Its answers have three states: a value
// replaces the attribute, nullopt leaves it as it stands, and a null value stands for a failure
// already reported. The interpreter state may be null at construction, but must be set before
// anything reads memory.
IREvaluatorContext::IREvaluatorContext(EnvAttr env, MLIRContext *context,
                                       InterpreterState *interpState)
    : env(env), interpState(interpState), context(context) {}

IREvaluatorContext::~IREvaluatorContext() = default;

// The message serves only the abort text. A missing location is a broken precondition, since an
// error could not be placed in the program; an ErrorCollection supplies one while it is alive.
Location
IREvaluatorContext::getRequiredErrorLoc(const llvm::Twine &message) const {
  if (!errorLoc)
    llvm::report_fatal_error("evaluation error reported without a location: " +
                             message);
  return *errorLoc;
}

void IREvaluatorContext::report(const llvm::Twine &message) {
  report(ErrorTree(getRequiredErrorLoc(message), Error(message)));
}

// Hands the error to the handler in force and returns normally, so the caller still has to give up
// its own evaluation. Reporting counts as an effect, noted before the handler runs.
void IREvaluatorContext::report(ErrorTree error) {
  noteEffect();
  if (!errorHandler)
    llvm::report_fatal_error("evaluation error reported without a handler: " +
                             llvm::Twine(error.getMessage()));
  errorHandler(std::move(error));
}

std::optional<ResolvedStructHandle>
IREvaluatorContext::resolveStructGeneratorRef(SymbolTable &symbols,
                                              TypeGeneratorRefAttr ref) {
  // Anything but a struct generator under that name, or nothing at all, gives nullopt without an
  // error. The handle of a generator reference carries no instance operation.
  auto generator = dyn_cast_or_null<StructGeneratorOp>(
      symbols.lookup(ref.getSymbol().getRootReference()));
  if (!generator)
    return std::nullopt;
  ResolvedStructHandle handle;
  handle.structDecl = cast<StructDeclInterface>(generator.getOperation());
  handle.paramValues = ref.getParamValues();
  return handle;
}

ParamNodeView IREvaluatorContext::viewParamNode(const ParamNodeBase &node) {
  return {node.generator, node.paramValues.getValue()};
}

void IREvaluatorContext::withEvaluator(
    ArrayRef<ParamDeclAttr> decls, ArrayRef<TypedAttr> values,
    function_ref<void(ParameterEvaluator &)> fn) {
  // The evaluator lives on the stack for this one call, so the callback must not keep a reference
  // to it. Binding it to this context makes its folding report here.
  ParameterEvaluator evaluator(decls, values);
  evaluator.setContext(this);
  fn(evaluator);
}

// An unknown symbol gives a null function for the caller to handle, while a known symbol that is
// not a function aborts.
FuncInterface IREvaluatorContext::resolveFunctionDecl(SymbolRefAttr symbol) {
  Operation *op = getGenerator(symbol);
  if (!op)
    return {};
  auto function = dyn_cast<FuncInterface>(op);
  if (!function)
    llvm::report_fatal_error("the generator of '" +
                             symbol.getRootReference().getValue() +
                             "' is not a function declaration");
  return function;
}

// Finds the function constant that a value denotes, or null if it denotes none. The type is
// examined before the value, because a value of a function literal type carries its target in the
// type.
SymbolConstantAttr extractSymbolConstantAttr(TypedAttr value) {
  if (!value)
    return {};
  Type type = value.getType();
  if (auto generator = dyn_cast<FuncLiteralTypeGeneratorType>(type))
    return generator.getSymbolConstantAttr();

  FuncSymbolAttr literal;
  if (auto literalType = dyn_cast<FuncLiteralType>(type)) {
    literal = literalType.getTargetLiteral();
  } else if (auto generator = dyn_cast<GeneratorAttr>(value)) {
    // A generator value that still takes inputs, or whose body is no
    // function symbol, denotes no function; values come from the program,
    // so this is no broken invariant.
    if (!generator.getInputParamTypes().empty())
      return {};
    // A body of another kind leaves the literal null, which the test below turns into a null
    // answer.
    literal = dyn_cast<FuncSymbolAttr>(generator.getBody());
  } else {
    // What remains is a function only if it already is a symbol constant.
    return dyn_cast<SymbolConstantAttr>(value);
  }
  if (!literal)
    return {};
  // The plain function type is wrapped in a generator type without inputs, as the symbol constant
  // is already bound. A literal for f with parameter values (4) becomes the constant f with the
  // same values (4).
  auto type0 = FuncTypeGeneratorType::get({}, literal.getType(), nullptr);
  return SymbolConstantAttr::get(literal.getSymbol(), type0,
                                 literal.getParamValues());
}

FailureOr<TypedAttr> IREvaluatorContext::evaluateGetEnv(ParamOperatorAttr op) {
  llvm::ArrayRef<TypedAttr> operands = op.getOperands();
  // A missing operand and an operand that is no string constant are reported alike. The define is
  // then converted to the type of the operator, and a failure there is reported with its own
  // message.
  auto name =
      operands.empty() ? StringAttr() : dyn_cast<StringAttr>(operands[0]);
  if (!name) {
    report("'get_env' name did not narrow to a constant");
    return failure();
  }
  ErrorOr<TypedAttr> value = env.queryValue(name.getValue(), op.getType());
  if (!value) {
    report(value.getError());
    return failure();
  }
  return *value;
}

/// The string of the first `length` bytes at `address`, one byte read at a
/// time through the state, so that bytes behind pointer and symbol marks
/// read as the interpreter sees them.
static std::optional<std::string> readBytesThroughState(InterpreterState &state,
                                                        int64_t address,
                                                        int64_t length) {
  Type byteType = IntegerType::get(state.getContext(), 8);
  // A length of 10 reserves 10 bytes, and one of 1000000 reserves 4096. The length must not be
  // negative, because the conversion to size_t would make it huge.
  std::string text;
  // The length comes from the program: grow with what was read.
  text.reserve(static_cast<size_t>(std::min<int64_t>(length, 4096)));
  for (int64_t i = 0; i < length; ++i) {
    ErrorOr<TypedAttr> byte =
        state.readAttributeFromMemory(address + i, byteType);
    // One unreadable byte fails the whole string; no partial text is returned.
    if (!byte)
      return std::nullopt;
    auto integer = dyn_cast<IntegerAttr>(*byte);
    if (!integer)
      return std::nullopt;
    // The value is read without a sign, so a byte such as 0xE9 arrives as 233 and keeps its bits
    // when narrowed to a char.
    text.push_back(static_cast<char>(integer.getValue().getZExtValue() & 0xff));
  }
  return text;
}

std::optional<StringAttr>
IREvaluatorContext::evaluateStringPart(TypedAttr part, bool resetState) {
  // Reads one part, a struct whose field 0 is the data pointer and field 1 the length. nullopt
  // means that an error was reported. With resetState the interpreter memory used for the read is
  // dropped afterwards.
  auto partType = dyn_cast<StructType>(part.getType());
  std::optional<size_t> numFields =
      partType ? partType.getNumElements() : std::nullopt;
  if (!numFields || *numFields != 2)
    llvm::report_fatal_error("a string part must be a struct of a data "
                             "pointer and a length");
  Type stringType = StringType::get(context);

  // The length is taken before the pointer, since it decides whether the pointer is needed at all.
  ErrorOr<int64_t> length =
      POP::getScalarIndexValue(StructExtractAttr::get(part, 1u));
  if (!length) {
    report(llvm::Twine("'data_to_str' length didn't resolve to a constant: ") +
           length.getError());
    return std::nullopt;
  }
  // Must come before the pointer is examined: the pointer of an empty string need not be a memory
  // constant.
  if (*length == 0)
    return StringAttr::get("", stringType);
  auto memref = dyn_cast<MemRefAttr>(StructExtractAttr::get(part, 0u));
  if (!memref) {
    report("'data_to_str' did not narrow to a constant");
    return std::nullopt;
  }
  // Tested before the casts to unsigned types below, where -1 would turn into
  // 18446744073709551615.
  if (*length < 0) {
    report("'data_to_str' failed to read data");
    return std::nullopt;
  }

  // The verifier of memory references keeps the index in range.
  llvm::ArrayRef<MemoryBlobAttr> blobs =
      memref.getModel().getMemory().getValue();
  MemoryBlobAttr blob = blobs[memref.getIndex()];
  AlignedBlob bytes = blob.getHandle().getMemory();
  // Plain bytes are copied straight from the blob without touching the interpreter. This needs a
  // blob free of pointer and symbol marks, an offset of 0 and enough bytes: 5 bytes of an 8-byte
  // blob qualify, but not at offset 3, nor 9 bytes from the start.
  if (blob.getPointerRegions().empty() && blob.getSymbolRegions().empty() &&
      bytes.size >= static_cast<uint64_t>(*length) && memref.getOffset() == 0)
    return StringAttr::get(
        llvm::StringRef(reinterpret_cast<const char *>(bytes.data),
                        static_cast<size_t>(*length)),
        stringType);

  // Set up before the memory is mapped, so the failing exits below reset it too. A caller that
  // still needs the interpreter's memory passes false.
  llvm::scope_exit resetAfterRead([&] {
    if (resetState)
      interpState->resetAfterRun();
  });
  // The array is rewritten in place: the memory reference goes in and a pointer into the
  // interpreter's memory comes out.
  llvm::SmallVector<Attribute, 1> values = {memref};
  if (!interpState->internalizeMemory(values)) {
    report("'data_to_str' failed to read data");
    return std::nullopt;
  }
  auto pointer = dyn_cast<PointerAttr>(values.front());
  if (!pointer)
    llvm::report_fatal_error("an internalized memory reference must be a "
                             "pointer");
  std::optional<std::string> text =
      readBytesThroughState(*interpState, pointer.getAddr(), *length);
  if (!text) {
    report("'data_to_str' failed to read data");
    return std::nullopt;
  }
  return StringAttr::get(*text, stringType);
}

FailureOr<TypedAttr> IREvaluatorContext::evaluateDataToStr(ParamOperatorAttr op,
                                                           bool resetState) {
  llvm::ArrayRef<TypedAttr> operands = op.getOperands();
  // A part that is still an expression (a call of a function not compiled
  // yet) is read once it has been computed: until then the operator stays.
  auto isPending = [](TypedAttr part) {
    // Sugar is stripped, so an operator wrapped in it still counts as not computed.
    return isa<ParamOperatorAttr>(SugarAttr::strip(part));
  };
  // The null value is not a failure: toContextAnswer turns it into nullopt, and the operator is
  // kept for a later attempt.
  if (isPending(operands[0]))
    return TypedAttr();
  if (auto list = operands.size() > 1 ? dyn_cast<ParamListAttr>(operands[1])
                                      : ParamListAttr())
    if (llvm::any_of(list.getValues(), isPending))
      return TypedAttr();
  // No part is read until all have passed the pending tests, so a retry starts from the first part
  // again.
  std::optional<StringAttr> first = evaluateStringPart(operands[0], resetState);
  if (!first)
    return failure();
  auto list = operands.size() > 1 ? dyn_cast<ParamListAttr>(operands[1])
                                  : ParamListAttr();
  if (!list) {
    report("'data_to_str' did not narrow to a variadic constant");
    return failure();
  }
  if (list.getValues().empty())
    return TypedAttr(*first);
  // The first part leads and the list follows in order: "ab" with the list ("c", "de") gives
  // "abcde". One failing element fails the whole operator.
  std::string text = first->getValue().str();
  for (TypedAttr element : list.getValues()) {
    std::optional<StringAttr> next = evaluateStringPart(element, resetState);
    if (!next)
      return failure();
    text += next->getValue();
  }
  return TypedAttr(StringAttr::get(text, StringType::get(context)));
}

/// The first value the elaborator refuses among the attributes inside
/// `attr`, children first; only an attribute whose own parts are all
/// constant is checked.
static std::optional<Error> findRefusedValue(Attribute attr) {
  std::optional<Error> refused;
  attr.walk([&](Attribute nested) {
    auto param = dyn_cast<ParameterAttr>(nested);
    if (!param)
      return WalkResult::advance();
    // Stays true for an attribute without attribute parts, which is therefore checked. Types among
    // the parts are ignored.
    bool constantParts = true;
    nested.walkImmediateSubElements(
        [&](Attribute part) {
          constantParts &= ParameterAttr::isSimpleConstant(part);
        },
        [](Type) {});
    if (!constantParts)
      return WalkResult::advance();
    ErrorOrSuccess valid = param.validateForElaborator();
    if (valid)
      return WalkResult::advance();
    refused.emplace(valid.takeError());
    // Stops the walk, so the error kept is the first one met.
    return WalkResult::interrupt();
  });
  return refused;
}

// Prefers the table shared through the thread's answers and falls back to this object's own when
// there is none. The reference-free values below follow the same rule.
ConstancyMemo::Kept &IREvaluatorContext::getConstancyAnswers() {
  if (ThreadValueAnswers *shared = getThreadValueAnswers())
    return shared->constancy;
  return constancyAnswers;
}

ReferenceFreeValues &IREvaluatorContext::getReferenceFreeValues() {
  if (ThreadValueAnswers *shared = getThreadValueAnswers())
    return shared->referenceFree;
  return referenceFreeValues;
}

namespace {
/// Lets the evaluators of one request skip the values that no rewrite
/// changes, with the table of the thread the request runs on; the table in
/// force before comes back after.
class InvariantValuesScope {
public:
  // The table in force is remembered before it is replaced. Without shared answers nothing is
  // replaced, and the destructor merely sets the same table again.
  explicit InvariantValuesScope(IREvaluatorContext &context)
      : context(context), before(context.getInvariantValues()) {
    ThreadValueAnswers *shared = context.getThreadValueAnswers();
    if (!shared)
      return;
    // Built at the first request that needs it, then kept in the shared answers for later
    // requests.
    if (!shared->invariants)
      shared->invariants.emplace(context.getContext());
    context.setInvariantValues(&*shared->invariants);
  }
  ~InvariantValuesScope() { context.setInvariantValues(before); }
  InvariantValuesScope(const InvariantValuesScope &) = delete;
  InvariantValuesScope &operator=(const InvariantValuesScope &) = delete;

private:
  IREvaluatorContext &context;
  RewriteInvariantValues *before;
};
} // namespace

ErrorTreeOr<Attribute>
IREvaluatorContext::concretizeWith(ParameterEvaluator &evaluator, Location loc,
                                   Attribute attr) {
  // With another context, errors would go to that context's handler, and the collection below
  // would miss them.
  assert(evaluator.getContext() == this &&
         "the evaluator's folding must report to this context");
  // Must be in place before the rewrite: from here on, errors raised by folding are kept for the
  // return value and do not reach the previous handler.
  ErrorCollection errors(*this, loc);
  InvariantValuesScope invariants(*this);
  Attribute replaced = evaluator.replace(attr);
  // Errors are checked before the value, since a rewrite that reported one may still return
  // something.
  if (std::optional<ErrorTree> error = errors.take())
    return std::move(*error);
  // A null result without an error is passed on as it is; the tables below are keyed by real
  // values.
  if (!replaced)
    return replaced;
  // Both checks below ask about every level of a nested type, which spells
  // the levels below it.
  ConstancyMemo memo(getConstancyAnswers());
  // The entry is added as false and corrected when new, so each value is tested once per context.
  auto [known, inserted] = simpleConstants.try_emplace(replaced, false);
  if (inserted)
    known->second = ParameterAttr::isSimpleConstant(replaced);
  // A simple constant needs no validation. A value that still waits holds unfinished expressions,
  // and it is judged on a later request.
  if (known->second || isWaiting())
    return replaced;
  // Only accepted values are remembered. A refused one is searched and reported again each time it
  // turns up, so each request that meets it gets the error.
  if (!acceptedValues.contains(replaced)) {
    if (std::optional<Error> refused = findRefusedValue(replaced))
      report(ErrorTree(loc, std::move(*refused)));
    else
      acceptedValues.insert(replaced);
  }
  // The second check picks up the refusal reported just above; the first one had already emptied
  // the collection.
  if (std::optional<ErrorTree> error = errors.take())
    return std::move(*error);
  return replaced;
}

ErrorTreeOr<Type>
IREvaluatorContext::concretizeWith(ParameterEvaluator &evaluator, Location loc,
                                   Type type) {
  // A type gets the same rewrite and error collection as an attribute, but no search for refused
  // values follows.
  assert(evaluator.getContext() == this &&
         "the evaluator's folding must report to this context");
  ErrorCollection errors(*this, loc);
  InvariantValuesScope invariants(*this);
  Type replaced = evaluator.replace(type);
  if (std::optional<ErrorTree> error = errors.take())
    return std::move(*error);
  return replaced;
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateStringAddressIn(InterpreterState &state,
                                            ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    llvm::report_fatal_error("'string_address' without an operand");
  // Maps the text as constant global memory of the given state, then turns the resulting pointer
  // back into an attribute that holds the memory. The caller may therefore reset the state once
  // this returns.
  auto text = dyn_cast<StringAttr>(operands.front());
  if (!text) {
    report("argument is not a concrete string");
    return failure();
  }
  MemoryHandleAttr handle;
  if (text.getValue().empty()) {
    handle = MemoryHandleAttr::get(getContext(), 1, ArrayRef<uint8_t>());
  } else {
    // A local copy is needed to append the terminating zero: "abc" is stored as 4 bytes. The empty
    // string above is stored as no bytes at all.
    std::string bytes = text.getValue().str();
    bytes.push_back('\0');
    handle = MemoryHandleAttr::get(
        getContext(), 1,
        ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()),
                          bytes.size()));
  }
  ErrorOr<int64_t> address = state.mapConstGlobalMemory(handle);
  if (!address) {
    report(address.getError());
    return failure();
  }
  SmallVector<Attribute, 1> values = {PointerAttr::get(*address, op.getType())};
  // Replaces the pointer in the array by its external form, so the answer is read from the array
  // and not from the address.
  if (ErrorOrSuccess externalized =
          state.externalizeMemory(values, std::nullopt);
      !externalized) {
    report(externalized.getError());
    return failure();
  }
  return TypedAttr(dyn_cast_or_null<TypedAttr>(values.front()));
}

//===----------------------------------------------------------------------===//
// Context-dependent attributes both evaluators answer alike
//===----------------------------------------------------------------------===//

namespace {
/// An operand of "str_concat" turned into a known text (null for a known
/// null) or left undecided.
struct ConcatOperand {
  // Separates "not known" from "known to be null": decided with a null text means that evaluation
  // ended without a value.
  bool decided = false;
  StringAttr text;
};
} // namespace

// Tries the attribute kinds first and the operators last. nullopt leaves the attribute
// unevaluated, and a null value follows a reported error, so a new case has to keep the two apart.
std::optional<TypedAttr> IREvaluatorContext::evaluateCommonContextSpecific(
    ContextuallyEvaluatedAttrInterface attr) {
  // Its value depends on bindings outside it, which this node does not
  // hold: left as it stands.
  if (hasEscapingReference(attr, &getReferenceFreeValues()))
    return cast<TypedAttr>(Attribute(attr));

  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(attr)) {
    ErrorTreeOr<TypeInstanceRefAttr> instance =
        resolveTypeGeneratorRef(generatorRef);
    if (!instance) {
      report(takeError(instance));
      return TypedAttr();
    }
    return TypedAttr(*instance);
  }
  // These evaluations return a failure, a null value or a result, and toContextAnswer maps them
  // onto the answers of this method.
  if (auto name = dyn_cast<GetLinkageNameAttr>(attr))
    return toContextAnswer(evaluateGetLinkageNameAttr(name));
  if (auto name = dyn_cast<GetSourceNameAttr>(attr))
    return toContextAnswer(evaluateGetSourceNameAttr(name));
  if (auto name = dyn_cast<GetTypeNameAttr>(attr))
    return toContextAnswer(evaluateGetTypeNameAttr(name));
  if (auto test = dyn_cast<IsStructTypeAttr>(attr))
    return toContextAnswer(evaluateIsStructTypeAttr(test));
  if (auto test = dyn_cast<FnTypeIsCABIAttr>(attr))
    return toContextAnswer(evaluateFnTypeIsCABIAttr(test));
  if (auto name = dyn_cast<GetBaseTypeNameAttr>(attr))
    return toContextAnswer(evaluateGetBaseTypeNameAttr(name));
  if (auto closure = dyn_cast<CompileOffloadClosureAttr>(attr))
    return toContextAnswer(evaluateCompileOffloadClosureAttr(closure));
  if (auto assembly = dyn_cast<CompileAssemblyAttr>(attr))
    return toContextAnswer(evaluateCompileAssemblyAttr(assembly));

  // The variable hides the cast function template within this block.
  if (auto cast = dyn_cast<POP::CastAttr>(attr)) {
    auto destType = dyn_cast<SIMDType>(cast.getType());
    TypedAttr argument = cast.getArg();
    auto srcType = dyn_cast<SIMDType>(argument.getType());
    if (!destType || !srcType)
      llvm::report_fatal_error("#pop.cast between non-SIMD types");
    // An operand still being computed (a compile-time call whose callee is
    // not compiled yet) is cast on the retry, once it is a value.
    if (isWaiting() && !ParameterAttr::isSimpleConstant(argument))
      return std::nullopt;
    // Left empty when the target gives no index width; the folder then has to manage without one.
    std::optional<int64_t> indexWidth;
    if (std::optional<unsigned> width = getTargetInfo().resolveIndexBitWidth())
      indexWidth = *width;
    OpFoldResult folded =
        POP::foldCast(argument, destType, srcType, destType, indexWidth);
    // The fold may yield nothing, or something that is not a typed attribute. As waiting operands
    // have already left, that is an error here and not a reason to retry.
    if (auto value =
            dyn_cast_or_null<TypedAttr>(dyn_cast_if_present<Attribute>(folded)))
      return value;
    report("Unable to evaluate #pop.cast attribute");
    return TypedAttr();
  }

  auto op = dyn_cast<ParamOperatorAttr>(attr);
  if (!op)
    return std::nullopt;
  ArrayRef<TypedAttr> operands = op.getOperands();
  // Operand counts are an invariant of the operators, not a matter of program input, hence the
  // abort.
  auto needOperands = [&](size_t count) {
    if (operands.size() < count)
      llvm::report_fatal_error("a compile-time operator lacks operands");
  };
  // Folds the first two operands with the target's properties at hand. A fold that fails reports
  // nothing here and leaves the operator as it stands.
  auto fold = [&](TargetAwareFoldFn fn) -> std::optional<TypedAttr> {
    needOperands(2);
    Attribute pair[] = {operands[0], operands[1]};
    FailureOr<TypedAttr> folded = foldAttrWithTarget(*this, pair, fn);
    if (failed(folded))
      return std::nullopt;
    return *folded;
  };
  auto compare = [&](CmpPredicate predicate) {
    return fold([predicate](FoldValues values, TargetInfoAttr target) {
      return foldSIMDCmp(predicate, values, target);
    });
  };
  switch (op.getOpcode()) {
  case POC::shl:
    return fold(POP::foldSIMDShl);
  case POC::shr:
    return fold(POP::foldSIMDShr);
  case POC::div:
  case POC::div_s:
  case POC::div_u:
    return fold(POP::foldSIMDDiv);
  case POC::floor_div_s:
    return fold(POP::foldSIMDFloorDiv);
  case POC::eq:
    // One operand is enough to look at the type, and fold checks for the second. Operands of other
    // than SIMD type are left undecided, while lt and le go straight to the comparison.
    needOperands(1);
    if (!isa<SIMDType>(operands[0].getType()))
      return std::nullopt;
    return compare(CmpPredicate::eq);
  case POC::lt:
    return compare(CmpPredicate::lt);
  case POC::le:
    return compare(CmpPredicate::le);
  case POC::current_target:
    return TypedAttr(TargetParamAttr::get(getContext(), getTargetInfo()));
  case POC::accelerator_arch:
    return TypedAttr(StringAttr::get(getCompilationOptions().targetAccelerator,
                                     StringType::get(getContext())));
  case POC::cross_compilation:
    return TypedAttr(BoolAttr::get(
        getContext(), getCompilationOptions().isCrossCompilation()));
  case POC::get_env:
    return toContextAnswer(evaluateGetEnv(op));
  case POC::apply:
    return toContextAnswer(evaluateApplyLike(op, false));
  case POC::apply_result_slot:
    return toContextAnswer(evaluateApplyLike(op, true));
  // No types are compared here: a rebind that gets this far is always reported as a mismatch, so
  // one with equal types has to be folded earlier.
  case POC::rebind: {
    needOperands(1);
    std::string message;
    llvm::raw_string_ostream os(message);
    os << "error: rebind input type '" << operands[0].getType()
       << "' does not match result type '" << op.getType() << "'";
    report(message);
    return TypedAttr();
  }
  case POC::load_from_mem: {
    needOperands(1);
    auto memref = dyn_cast<MemRefAttr>(operands[0]);
    // The operand may still be an expression, so the load is left undecided and not reported.
    if (!memref)
      return std::nullopt;
    ErrorOr<TypedAttr> value =
        interpState->loadAttributeFromMemRef(memref, op.getType());
    if (!value) {
      report(value.getError());
      return TypedAttr();
    }
    return *value;
  }
  case POC::attr_to_str: {
    needOperands(1);
    std::string text;
    // The temporary stream ends with the statement, so the text is complete on the next line. The
    // printed form includes the type where the attribute prints it, as in "4 : index".
    llvm::raw_string_ostream(text) << Attribute(operands[0]);
    return TypedAttr(StringAttr::get(text, StringType::get(getContext())));
  }
  case POC::data_to_str:
    return toContextAnswer(evaluateDataToStr(op, true));
  case POC::string_address:
    return toContextAnswer(evaluateStringAddress(op));
  case POC::str_concat: {
    needOperands(2);
    // Takes a string constant as it is and evaluates a nested context-dependent attribute on the
    // spot, so a concatenation of concatenations can resolve in one go.
    auto convert = [&](TypedAttr operand) {
      ConcatOperand result;
      TypedAttr stripped = SugarAttr::strip(operand);
      if (auto text = dyn_cast_or_null<StringAttr>(stripped)) {
        result.decided = true;
        result.text = text;
        return result;
      }
      auto evaluated =
          dyn_cast_or_null<ContextuallyEvaluatedAttrInterface>(stripped);
      if (!evaluated)
        return result;
      std::optional<TypedAttr> value = evaluateExpression(evaluated);
      if (!value)
        return result;
      if (!*value) {
        result.decided = true;
        return result;
      }
      // A result of another kind than a string leaves the operand undecided.
      if (auto text = dyn_cast<StringAttr>(*value)) {
        result.decided = true;
        result.text = text;
      }
      return result;
    };
    // Both operands are converted before either is tested, so errors in the second are reported
    // even when the first is undecided.
    ConcatOperand first = convert(operands[0]);
    ConcatOperand second = convert(operands[1]);
    if (!first.decided || !second.decided)
      return std::nullopt;
    // An operand not available yet leaves the concatenation for later.
    if (!first.text || !second.text)
      return std::nullopt;
    // "ab" and "cd" give "abcd". The joined text is only a temporary, which the attribute copies.
    return TypedAttr(
        StringAttr::get((first.text.getValue() + second.text.getValue()).str(),
                        StringType::get(getContext())));
  }
  default:
    return std::nullopt;
  }
}

// Maps the results of the evaluate methods onto context answers: a failure becomes a present but
// null value, a null value becomes nullopt, and a result is passed on. Swapping the first two
// would make a reported failure look like an operator still waiting.
std::optional<TypedAttr> toContextAnswer(FailureOr<TypedAttr> result) {
  if (failed(result))
    return TypedAttr();
  if (!*result)
    return std::nullopt;
  return *result;
}

// Keeps the first error of a node and drops later ones. The handler holds a plain pointer, so the
// node must outlive it.
IREvaluatorContext::ErrorHandler makeNodeErrorHandler(ImplNodeBase *node) {
  return [node](ErrorTree error) {
    if (!node->hasError.load())
      node->setToError(std::move(error));
  };
}

ErrorCollection::ErrorCollection(IREvaluatorContext &evaluator, Location loc)
    : evaluator(evaluator), previousHandler(std::move(evaluator.errorHandler)),
      previousLoc(evaluator.errorLoc) {
  // The handler captures this object, which must therefore stay where it is until its destructor
  // puts the previous handler back.
  evaluator.errorLoc = loc;
  evaluator.errorHandler = [this](ErrorTree error) {
    if (!collected) {
      collected.emplace(std::move(error));
      return;
    }
    // The first error stays at the root and later ones are attached to it: errors A, B and C give
    // A with B and C as causes.
    ErrorTree first = std::move(*collected);
    collected.emplace(std::move(first).addCause(std::move(error)));
  };
}

// Collections on one evaluator have to end in the reverse order of their creation, or a handler of
// a destroyed collection would be put back. Errors not taken by then are dropped.
ErrorCollection::~ErrorCollection() {
  evaluator.errorHandler = std::move(previousHandler);
  evaluator.errorLoc = previousLoc;
}

std::optional<ErrorTree> ErrorCollection::take() {
  std::optional<ErrorTree> result = std::move(collected);
  // A moved-from optional still counts as holding a value. Without the reset, the next error would
  // be attached to an emptied tree, and a second take would return one where there was no error.
  collected.reset();
  return result;
}

} // namespace Q::BROX
