//===- IREvaluatorContext.cpp - Defines and strings in elaboration --------===//
//
// The error channel of the elaboration evaluators, the function constant of
// a function value, and the queries that read the module's defines and
// strings in interpreter memory.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/IREvaluatorContext.h"

#include "BROX/Elaborator/ElaborationGraph.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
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

IREvaluatorContext::IREvaluatorContext(EnvAttr env, MLIRContext *context,
                                       InterpreterState *interpState)
    : env(env), interpState(interpState), context(context) {}

IREvaluatorContext::~IREvaluatorContext() = default;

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

void IREvaluatorContext::report(ErrorTree error) {
  if (!errorHandler)
    llvm::report_fatal_error("evaluation error reported without a handler: " +
                             llvm::Twine(error.getMessage()));
  errorHandler(std::move(error));
}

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
    literal = dyn_cast<FuncSymbolAttr>(generator.getBody());
  } else {
    return dyn_cast<SymbolConstantAttr>(value);
  }
  if (!literal)
    return {};
  auto type0 = FuncTypeGeneratorType::get({}, literal.getType(), nullptr);
  return SymbolConstantAttr::get(literal.getSymbol(), type0,
                                 literal.getParamValues());
}

FailureOr<TypedAttr> IREvaluatorContext::evaluateGetEnv(ParamOperatorAttr op) {
  llvm::ArrayRef<TypedAttr> operands = op.getOperands();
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
  std::string text;
  // The length comes from the program: grow with what was read.
  text.reserve(static_cast<size_t>(std::min<int64_t>(length, 4096)));
  for (int64_t i = 0; i < length; ++i) {
    ErrorOr<TypedAttr> byte =
        state.readAttributeFromMemory(address + i, byteType);
    if (!byte)
      return std::nullopt;
    auto integer = dyn_cast<IntegerAttr>(*byte);
    if (!integer)
      return std::nullopt;
    text.push_back(static_cast<char>(integer.getValue().getZExtValue() & 0xff));
  }
  return text;
}

std::optional<StringAttr>
IREvaluatorContext::evaluateStringPart(TypedAttr part, bool resetState) {
  auto partType = dyn_cast<StructType>(part.getType());
  std::optional<size_t> numFields =
      partType ? partType.getNumElements() : std::nullopt;
  if (!numFields || *numFields != 2)
    llvm::report_fatal_error("a string part must be a struct of a data "
                             "pointer and a length");
  Type stringType = StringType::get(context);

  ErrorOr<int64_t> length =
      POP::getScalarIndexValue(StructExtractAttr::get(part, 1u));
  if (!length) {
    report(llvm::Twine("'data_to_str' length didn't resolve to a constant: ") +
           length.getError());
    return std::nullopt;
  }
  if (*length == 0)
    return StringAttr::get("", stringType);
  auto memref = dyn_cast<MemRefAttr>(StructExtractAttr::get(part, 0u));
  if (!memref) {
    report("'data_to_str' did not narrow to a constant");
    return std::nullopt;
  }
  if (*length < 0) {
    report("'data_to_str' failed to read data");
    return std::nullopt;
  }

  // The verifier of memory references keeps the index in range.
  llvm::ArrayRef<MemoryBlobAttr> blobs =
      memref.getModel().getMemory().getValue();
  MemoryBlobAttr blob = blobs[memref.getIndex()];
  AlignedBlob bytes = blob.getHandle().getMemory();
  if (blob.getPointerRegions().empty() && blob.getSymbolRegions().empty() &&
      bytes.size >= static_cast<uint64_t>(*length) && memref.getOffset() == 0)
    return StringAttr::get(
        llvm::StringRef(reinterpret_cast<const char *>(bytes.data),
                        static_cast<size_t>(*length)),
        stringType);

  llvm::scope_exit resetAfterRead([&] {
    if (resetState)
      interpState->resetAfterRun();
  });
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
    return WalkResult::interrupt();
  });
  return refused;
}

ErrorTreeOr<Attribute>
IREvaluatorContext::concretizeWith(ParameterEvaluator &evaluator, Location loc,
                                   Attribute attr) {
  assert(evaluator.getContext() == this &&
         "the evaluator's folding must report to this context");
  ErrorCollection errors(*this, loc);
  Attribute replaced = evaluator.replace(attr);
  if (std::optional<ErrorTree> error = errors.take())
    return std::move(*error);
  if (!replaced || ParameterAttr::isSimpleConstant(replaced))
    return replaced;
  if (std::optional<Error> refused = findRefusedValue(replaced))
    report(ErrorTree(loc, std::move(*refused)));
  if (std::optional<ErrorTree> error = errors.take())
    return std::move(*error);
  return replaced;
}

ErrorTreeOr<Type>
IREvaluatorContext::concretizeWith(ParameterEvaluator &evaluator, Location loc,
                                   Type type) {
  assert(evaluator.getContext() == this &&
         "the evaluator's folding must report to this context");
  ErrorCollection errors(*this, loc);
  Type replaced = evaluator.replace(type);
  if (std::optional<ErrorTree> error = errors.take())
    return std::move(*error);
  return replaced;
}

std::optional<TypedAttr> toContextAnswer(FailureOr<TypedAttr> result) {
  if (failed(result))
    return TypedAttr();
  if (!*result)
    return std::nullopt;
  return *result;
}

IREvaluatorContext::ErrorHandler makeNodeErrorHandler(ImplNodeBase *node) {
  return [node](ErrorTree error) {
    if (!node->hasError.load())
      node->setToError(std::move(error));
  };
}

ErrorCollection::ErrorCollection(IREvaluatorContext &evaluator, Location loc)
    : evaluator(evaluator), previousHandler(std::move(evaluator.errorHandler)),
      previousLoc(evaluator.errorLoc) {
  evaluator.errorLoc = loc;
  evaluator.errorHandler = [this](ErrorTree error) {
    if (!collected) {
      collected.emplace(std::move(error));
      return;
    }
    ErrorTree first = std::move(*collected);
    collected.emplace(std::move(first).addCause(std::move(error)));
  };
}

ErrorCollection::~ErrorCollection() {
  evaluator.errorHandler = std::move(previousHandler);
  evaluator.errorLoc = previousLoc;
}

std::optional<ErrorTree> ErrorCollection::take() {
  std::optional<ErrorTree> result = std::move(collected);
  collected.reset();
  return result;
}

} // namespace Q::BROX
