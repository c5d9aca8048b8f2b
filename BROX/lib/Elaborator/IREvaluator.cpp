//===- IREvaluator.cpp - The evaluator of one elaboration frame -----------===//

#include "BROX/Elaborator/IREvaluator.h"

#include "BROX/Elaborator/CompileTimeCalls.h"
#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/EscapingReferences.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

IREvaluator::IREvaluator(Elaborator &elaborator, ImplNode *node)
    : IREvaluatorContext(elaborator.getEnv(),
                         elaborator.getTarget().getContext(), nullptr),
      BytecodeInterpreter(elaborator.getTarget(), elaborator),
      paramEvaluator(ArrayRef<ParamDeclAttr>(), ArrayRef<TypedAttr>()),
      elaborator(&elaborator), parentNode(node) {
  interpState = static_cast<InterpreterState *>(this);
  paramEvaluator.setContext(this);
  setErrorHandler(makeNodeErrorHandler(node));
}

IREvaluator::IREvaluator(const IREvaluator &other)
    : IREvaluatorContext(other.elaborator->getEnv(),
                         other.BytecodeInterpreter::getContext(), nullptr),
      BytecodeInterpreter(other.BytecodeInterpreter::getTargetInfo(),
                          *other.elaborator),
      paramEvaluator(other.paramEvaluator), elaborator(other.elaborator),
      parentNode(other.parentNode) {
  interpState = static_cast<InterpreterState *>(this);
  paramEvaluator.setContext(this);
  // The location travels; the handler never does: the copy's default one
  // reports into its own node.
  setErrorLoc(other.getErrorLoc());
  setErrorHandler(makeNodeErrorHandler(parentNode));
}

IREvaluator::~IREvaluator() = default;

//===----------------------------------------------------------------------===//
// The parameter folder's context
//===----------------------------------------------------------------------===//

std::optional<ResolvedStructHandle>
IREvaluator::resolveStructOp(TypedAttr typeValue, bool flag) {
  TypedAttr ref = getTypeRefForTypeValueIfResolved(typeValue);
  if (!ref)
    return std::nullopt;
  if (auto instance = dyn_cast<TypeInstanceRefAttr>(ref)) {
    ParamNode *node = elaborator->lookupParamNode(instance.getSymbol());
    auto generator =
        node ? dyn_cast<StructGeneratorOp>(node->generator.getOperation())
             : StructGeneratorOp();
    if (!generator) {
      report("unknown struct instance '" +
             instance.getSymbol().getRootReference().getValue() + "'");
      return std::nullopt;
    }
    Location loc = getRequiredErrorLoc("struct resolution");
    ErrorTreeOr<StructInstanceOp> resolved =
        elaborator->getConcreteStructTypeInstance(parentNode, loc, instance,
                                                  flag);
    if (!resolved) {
      report(takeError(resolved));
      return std::nullopt;
    }
    ResolvedStructHandle handle;
    if (!*resolved && flag) {
      pending = true;
      return handle;
    }
    handle.structDecl = cast<StructDeclInterface>(generator.getOperation());
    handle.paramValues = node->paramValues.getValue();
    handle.instanceOp = resolved->getOperation();
    return handle;
  }
  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(ref)) {
    auto generator =
        dyn_cast_or_null<StructGeneratorOp>(elaborator->getSymbolTable().lookup(
            generatorRef.getSymbol().getRootReference()));
    if (!generator)
      return std::nullopt;
    ResolvedStructHandle handle;
    handle.structDecl = cast<StructDeclInterface>(generator.getOperation());
    handle.paramValues = generatorRef.getParamValues();
    return handle;
  }
  return std::nullopt;
}

void IREvaluator::withEvaluator(ArrayRef<ParamDeclAttr> decls,
                                ArrayRef<TypedAttr> values,
                                function_ref<void(ParameterEvaluator &)> fn) {
  ParameterEvaluator evaluator(decls, values);
  evaluator.setContext(this);
  fn(evaluator);
}

void IREvaluator::emitMaterializationError(const llvm::Twine &message) {
  report(message);
}

TargetInfoAttr IREvaluator::getTargetInfo() const {
  return elaborator->getTarget();
}

//===----------------------------------------------------------------------===//
// What the evaluation context asks of the elaborator
//===----------------------------------------------------------------------===//

ParamNodeBase *IREvaluator::lookupParamNodeBase(SymbolRefAttr symbol) {
  return elaborator->lookupParamNode(symbol);
}

ParamNodeView IREvaluator::viewParamNode(const ParamNodeBase &node) {
  return {node.generator, node.paramValues.getValue()};
}

Operation *IREvaluator::getGenerator(SymbolRefAttr symbol) {
  return elaborator->getGenerator(symbol);
}

void IREvaluator::addDeferredFunction(OwningOpRef<FuncOp> function) {
  elaborator->addDeferredFunction(std::move(function));
}

ErrorOr<CrossDeviceFunction>
IREvaluator::compileAsm(MLIRContext *, GeneratorOp gen, SymbolConstantAttr sym,
                        StringAttr name, TargetInfoAttr target, EmitAs emitAs,
                        ArrayRef<StringRef> options) {
  return elaborator->compileCrossDevice(gen, sym, name, target, emitAs,
                                        options);
}

ImplNodeBase *IREvaluator::getParentNode() { return parentNode; }

ErrorOr<Region &> IREvaluator::lookupFunctionBody(SymbolRefAttr symbol) {
  return elaborator->lookupFunctionBody(symbol);
}

//===----------------------------------------------------------------------===//
// Evaluation
//===----------------------------------------------------------------------===//

ErrorTreeOr<Attribute> IREvaluator::concretizeParameterExpr(ImplNode *node,
                                                            Location loc,
                                                            Attribute expr) {
  parentNode = node;
  pending = false;
  ErrorTreeOr<Attribute> result = concretizeWith(paramEvaluator, loc, expr);
  if (result && pending)
    return Attribute();
  return result;
}

ErrorTreeOr<Type>
IREvaluator::concretizeParameterExpr(ImplNode *node, Location loc, Type type) {
  parentNode = node;
  pending = false;
  ErrorTreeOr<Type> result = concretizeWith(paramEvaluator, loc, type);
  if (result && pending)
    return Type();
  return result;
}

ErrorTreeOr<TypedAttr> IREvaluator::evaluateFunction(FuncOp func,
                                                     ArrayRef<TypedAttr> args) {
  return Q::BROX::evaluateFunction(
      *this, func, args, getRequiredErrorLoc("compile-time call failed"));
}

ErrorTreeOr<TypedAttr>
IREvaluator::evaluateFunctionWithResultSlot(FuncOp func,
                                            ArrayRef<TypedAttr> args) {
  return Q::BROX::evaluateFunctionWithResultSlot(
      *this, func, args, getRequiredErrorLoc("compile-time call failed"));
}

FailureOr<TypedAttr> IREvaluator::evaluateApplyLike(ParamOperatorAttr op,
                                                    bool withResultSlot) {
  Location loc = getRequiredErrorLoc("apply");
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    llvm::report_fatal_error("an apply without a callee");
  SymbolConstantAttr callee = extractSymbolConstantAttr(operands.front());
  if (!callee) {
    report("'apply' callee is not a function value");
    return failure();
  }
  ErrorTreeOr<FuncOp> function =
      elaborator->getConcreteFunction(parentNode, loc, callee);
  if (!function) {
    report(takeError(function));
    return failure();
  }
  if (!*function) {
    pending = true;
    return TypedAttr();
  }
  auto arguments =
      ParameterExprArrayAttr::get(op.getContext(), operands.drop_front());
  if (TypedAttr cached =
          elaborator->lookupCachedInterpretation(*function, arguments))
    return cached;

  ErrorTreeOr<Attribute> concrete =
      elaborator->concretizeSymbolsWithin(arguments, parentNode, loc);
  if (!concrete) {
    report(takeError(concrete));
    return failure();
  }
  auto concreteArguments = dyn_cast_or_null<ParameterExprArrayAttr>(*concrete);
  if (!concreteArguments) {
    pending = true;
    return TypedAttr();
  }
  ErrorTreeOr<TypedAttr> value =
      withResultSlot
          ? evaluateFunctionWithResultSlot(*function,
                                           concreteArguments.getValue())
          : evaluateFunction(*function, concreteArguments.getValue());
  if (!value) {
    elaborator->mirrorInterpretation(*function, arguments, TypedAttr());
    report(takeError(value));
    return TypedAttr();
  }
  ErrorTreeOr<TypedAttr> recorded = elaborator->writeGlobalCachedInterpretation(
      *function, concreteArguments, *value, loc);
  if (!recorded) {
    report(takeError(recorded));
    return TypedAttr();
  }
  elaborator->mirrorInterpretation(*function, arguments, *recorded);
  return *recorded;
}

StringAttr IREvaluator::getGeneratorSymbolName(TypedAttr typeRef) {
  TypedAttr stripped = SugarAttr::strip(typeRef);
  auto rootName = [](SymbolRefAttr symbol) {
    if (!isa<FlatSymbolRefAttr>(symbol))
      llvm::report_fatal_error("a type reference to a nested symbol");
    return symbol.getRootReference();
  };
  if (auto instance = dyn_cast_or_null<TypeInstanceRefAttr>(stripped)) {
    if (ParamNodeBase *node = lookupParamNodeBase(instance.getSymbol()))
      if (Operation *generator = node->generator.getOperation()) {
        if (auto structGenerator = dyn_cast<StructGeneratorOp>(generator))
          return structGenerator.getSymNameAttr();
        if (auto symbol = dyn_cast<SymbolOpInterface>(generator))
          return symbol.getNameAttr();
      }
    return rootName(instance.getSymbol());
  }
  if (auto generator = dyn_cast_or_null<TypeGeneratorRefAttr>(stripped))
    return rootName(generator.getSymbol());
  return {};
}

FailureOr<TypedAttr>
IREvaluator::evaluateGetBaseTypeNameAttr(GetBaseTypeNameAttr attr) {
  StringAttr name;
  if (TypedAttr ref = getTypeRefForTypeValueIfResolved(attr.getTypeValue()))
    name = getGeneratorSymbolName(ref);
  StringRef text = "<unknown>";
  if (name) {
    text = name.getValue();
    size_t separator = text.rfind("::");
    if (separator != StringRef::npos)
      text = text.drop_front(separator + 2);
  }
  return TypedAttr(StringAttr::get(text, attr.getType()));
}

FailureOr<TypedAttr> IREvaluator::evaluateStringAddress(ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    llvm::report_fatal_error("'string_address' without an operand");
  auto text = dyn_cast<StringAttr>(operands.front());
  if (!text) {
    report("argument is not a concrete string");
    return failure();
  }
  MemoryHandleAttr handle;
  if (text.getValue().empty()) {
    handle = MemoryHandleAttr::get(getContext(), 1, ArrayRef<uint8_t>());
  } else {
    std::string bytes = text.getValue().str();
    bytes.push_back('\0');
    handle = MemoryHandleAttr::get(
        getContext(), 1,
        ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()),
                          bytes.size()));
  }
  // No interpreter memory outlives the call, whatever its outcome.
  llvm::scope_exit reset([&] { resetAfterRun(); });
  ErrorOr<int64_t> address = mapConstGlobalMemory(handle);
  if (!address) {
    report(address.getError());
    return failure();
  }
  SmallVector<Attribute, 1> values = {PointerAttr::get(*address, op.getType())};
  if (ErrorOrSuccess externalized = externalizeMemory(values, std::nullopt);
      !externalized) {
    report(externalized.getError());
    return failure();
  }
  return TypedAttr(dyn_cast_or_null<TypedAttr>(values.front()));
}

namespace {
/// An operand of "str_concat" turned into a known text (null for a known
/// null) or left undecided.
struct ConcatOperand {
  bool decided = false;
  StringAttr text;
};
} // namespace

std::optional<TypedAttr>
IREvaluator::evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) {
  if (auto conforms = dyn_cast<TypeConformsToTraitAttr>(attr))
    return conforms.evaluateWithContext(*this);
  // Its value depends on bindings outside it, which this node does not
  // hold: left as it stands.
  if (hasEscapingReference(attr))
    return cast<TypedAttr>(Attribute(attr));

  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(attr)) {
    Location loc = getRequiredErrorLoc("struct type reference");
    ErrorTreeOr<TypeInstanceRefAttr> instance =
        elaborator->getConcreteStructTypeReference(parentNode, loc,
                                                   generatorRef);
    if (!instance) {
      report(takeError(instance));
      return TypedAttr();
    }
    return TypedAttr(*instance);
  }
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

  if (auto cast = dyn_cast<POP::CastAttr>(attr)) {
    auto destType = dyn_cast<SIMDType>(cast.getType());
    TypedAttr argument = cast.getArg();
    auto srcType = dyn_cast<SIMDType>(argument.getType());
    if (!destType || !srcType)
      llvm::report_fatal_error("#pop.cast between non-SIMD types");
    std::optional<int64_t> indexWidth;
    if (std::optional<unsigned> width =
            elaborator->getTarget().resolveIndexBitWidth())
      indexWidth = *width;
    OpFoldResult folded =
        POP::foldCast(argument, destType, srcType, destType, indexWidth);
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
  auto needOperands = [&](size_t count) {
    if (operands.size() < count)
      llvm::report_fatal_error("a compile-time operator lacks operands");
  };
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
    return TypedAttr(StringAttr::get(elaborator->getOptions().targetAccelerator,
                                     StringType::get(getContext())));
  case POC::cross_compilation:
    return TypedAttr(BoolAttr::get(
        getContext(), elaborator->getOptions().isCrossCompilation()));
  case POC::get_env:
    return toContextAnswer(evaluateGetEnv(op));
  case POC::apply:
    return toContextAnswer(evaluateApplyLike(op, false));
  case POC::apply_result_slot:
    return toContextAnswer(evaluateApplyLike(op, true));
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
    if (!memref)
      return std::nullopt;
    ErrorOr<TypedAttr> value = loadAttributeFromMemRef(memref, op.getType());
    if (!value) {
      report(value.getError());
      return TypedAttr();
    }
    return *value;
  }
  case POC::attr_to_str: {
    needOperands(1);
    std::string text;
    llvm::raw_string_ostream(text) << Attribute(operands[0]);
    return TypedAttr(StringAttr::get(text, StringType::get(getContext())));
  }
  case POC::data_to_str:
    return toContextAnswer(evaluateDataToStr(op, true));
  case POC::string_address:
    return toContextAnswer(evaluateStringAddress(op));
  case POC::str_concat: {
    needOperands(2);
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
      if (auto text = dyn_cast<StringAttr>(*value)) {
        result.decided = true;
        result.text = text;
      }
      return result;
    };
    ConcatOperand first = convert(operands[0]);
    ConcatOperand second = convert(operands[1]);
    if (!first.decided || !second.decided)
      return std::nullopt;
    // An operand not available yet leaves the concatenation for later.
    if (!first.text || !second.text)
      return std::nullopt;
    return TypedAttr(
        StringAttr::get((first.text.getValue() + second.text.getValue()).str(),
                        StringType::get(getContext())));
  }
  default:
    return std::nullopt;
  }
}
