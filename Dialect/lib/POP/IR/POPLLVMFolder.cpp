//===- POPLLVMFolder.cpp - LLVM intrinsic calls at compile time -----------===//
//
// Compile-time code evaluates a call of an LLVM intrinsic by handing LLVM's
// own constant folder the operands as LLVM constants, in a scratch context
// that lives for one call, and reading the folded constant back as an
// attribute of the call's result type. The memory copy intrinsic is
// performed on interpreter memory instead, and the float functions of the
// C library are computed by the host's C library, as the compiled program
// computes them.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPInterpretSupport.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Analysis/ConstantFolding.h"
#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/raw_ostream.h"

#include <cerrno>
#include <cmath>

using namespace mlir;

namespace Q::BROX::POP {

namespace {

// Evaluates one intrinsic call by up to three routes, tried in a fixed order: a copy in
// interpreter memory, the host math table, then LLVM's folder. Both interpret hooks at the end
// meet in interpretIntrinsicCall, which picks the route and binds the result to the operation. The
// conversion helpers return null or an empty optional for what they cannot represent, and the
// driver words the error. An empty answer from the host math route is no error; the call moves on
// to LLVM. Types and constants on the LLVM route belong to a context local to the driver, so the
// result must become an attribute before the driver returns.
template <typename T> std::string stringize(const T &value) {
  std::string text;
  llvm::raw_string_ostream os(text);
  value.print(os);
  return text;
}

// The template cannot print through a pointer. For an argument of exactly this type both overloads
// match equally well, and the non-template one wins; a pointer to a subclass would select the
// template and fail to compile.
std::string stringize(llvm::Constant *constant) {
  std::string text;
  llvm::raw_string_ostream os(text);
  constant->print(os);
  return text;
}

/// The LLVM type of a SIMD element; index-like elements need the target's
/// index width.
llvm::Type *convertDTypeToLLVM(BROXDType dtype, llvm::LLVMContext &context,
                               std::optional<unsigned> indexWidth) {
  if (dtype.isBool())
    return llvm::Type::getInt1Ty(context);
  if (dtype.isInt())
    return llvm::Type::getIntNTy(context,
                                 static_cast<unsigned>(dtype.getWidthInBits()));
  // Without a target there is no width to choose, so index elements have no LLVM type then.
  if (dtype.isIndex() || dtype.isUIndex())
    return indexWidth ? llvm::Type::getIntNTy(context, *indexWidth) : nullptr;
  const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
  if (semantics == &llvm::APFloat::IEEEsingle())
    return llvm::Type::getFloatTy(context);
  if (semantics == &llvm::APFloat::IEEEdouble())
    return llvm::Type::getDoubleTy(context);
  // Half and BFloat also end here, though convertElementToLLVM builds constants of them. Through
  // LLVM's folder a call can therefore take 16-bit floats but not return them; the host math route
  // can return them.
  return nullptr;
}

/// Builtin integers LLVM has no type for (`i0`, and widths past LLVM's
/// limit) have no LLVM form.
bool hasLLVMWidth(IntegerType type) {
  return type.getWidth() >= llvm::IntegerType::MIN_INT_BITS &&
         type.getWidth() <= llvm::IntegerType::MAX_INT_BITS;
}

// Must agree with convertAttrToLLVM on the shape of each value, because the signature check
// compares the result type made here with the types of the operand constants.
llvm::Type *convertTypeToLLVM(Type type, llvm::LLVMContext &context,
                              std::optional<unsigned> indexWidth) {
  if (auto integer = dyn_cast<IntegerType>(type))
    return hasLLVMWidth(integer)
               ? llvm::Type::getIntNTy(context, integer.getWidth())
               : nullptr;
  if (isa<IndexType>(type))
    return indexWidth ? llvm::Type::getIntNTy(context, *indexWidth) : nullptr;
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return nullptr;
  std::optional<int64_t> count = simd.getResolvedSize();
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  // A size or element type that is still parametric has no resolved value and is refused. The
  // upper bound keeps the cast to unsigned below from dropping bits of the count.
  if (!count || !dtype || *count < 1 ||
      *count > std::numeric_limits<unsigned>::max())
    return nullptr;
  llvm::Type *element = convertDTypeToLLVM(*dtype, context, indexWidth);
  // A SIMD value of one element is a plain scalar on the LLVM side, not a one-element vector.
  // convertAttrToLLVM does the same, so a scalar call such as an i32 minimum has i32 operands and
  // an i32 result.
  if (!element || *count == 1)
    return element;
  return llvm::FixedVectorType::get(element, static_cast<unsigned>(*count));
}

llvm::Constant *convertElementToLLVM(const DTypeValue &value,
                                     llvm::LLVMContext &context,
                                     std::optional<unsigned> indexWidth) {
  BROXDType dtype = value.getDType();
  if (dtype.isBool())
    return llvm::ConstantInt::get(llvm::Type::getInt1Ty(context),
                                  value.getBoolVal() ? 1 : 0);
  if (dtype.isInt())
    return llvm::ConstantInt::get(context, value.getData());
  if (dtype.isIndex() || dtype.isUIndex()) {
    if (!indexWidth)
      return nullptr;
    // Narrowing keeps the low bits in both cases: 2^32 + 5 becomes 5 for a 32-bit target. The
    // choice between sign and zero extension counts only when the target's index is wider than the
    // stored data.
    return llvm::ConstantInt::get(
        context, dtype.isIndex() ? value.getData().sextOrTrunc(*indexWidth)
                                 : value.getData().zextOrTrunc(*indexWidth));
  }
  // LLVM has one semantics object per format, so comparing addresses identifies the format; a null
  // pointer matches none of them.
  const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
  if (semantics == &llvm::APFloat::IEEEhalf() ||
      semantics == &llvm::APFloat::BFloat() ||
      semantics == &llvm::APFloat::IEEEsingle() ||
      semantics == &llvm::APFloat::IEEEdouble())
    return llvm::ConstantFP::get(context, value.getFloatVal());
  // The narrow float formats and complex values have no LLVM constant.
  return nullptr;
}

// The value must not be null; the driver filters null operands first. A null result means that the
// value has no LLVM form, not that it is zero.
llvm::Constant *convertAttrToLLVM(TypedAttr value, llvm::LLVMContext &context,
                                  std::optional<unsigned> indexWidth) {
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    // An index attribute takes the target's width, as index elements of SIMD values do, so both
    // kinds of operand can meet in one call.
    if (isa<IndexType>(integer.getType()))
      return indexWidth
                 ? llvm::ConstantInt::get(
                       context, integer.getValue().sextOrTrunc(*indexWidth))
                 : nullptr;
    auto type = dyn_cast<IntegerType>(integer.getType());
    if (type && hasLLVMWidth(type))
      return llvm::ConstantInt::get(context, integer.getValue());
    return nullptr;
  }
  auto simd = dyn_cast<SIMDAttr>(value);
  // An empty list is refused because an LLVM vector constant needs at least one element to take
  // its type from.
  if (!simd || simd.getValues().empty())
    return nullptr;
  SmallVector<llvm::Constant *> elements;
  for (const DTypeValue &element : simd.getValues()) {
    llvm::Constant *converted =
        convertElementToLLVM(element, context, indexWidth);
    // One element without an LLVM form makes the whole value unusable; a partial vector would have
    // the wrong length.
    if (!converted)
      return nullptr;
    elements.push_back(converted);
  }
  if (elements.size() == 1)
    return elements.front();
  // LLVM picks the class of the constant from its contents, for instance a data vector for plain
  // numbers or an aggregate zero when every element is zero. That is why convertLLVMToAttr has to
  // accept several classes.
  return llvm::ConstantVector::get(elements);
}

// The constant may be null. Null, undef and poison match neither class below and give none, which
// makes the caller drop the whole result.
std::optional<DTypeValue> convertLLVMElement(llvm::Constant *constant,
                                             BROXDType dtype) {
  if (auto integer = dyn_cast_if_present<llvm::ConstantInt>(constant)) {
    if (dtype.isBool())
      return DTypeValue(!integer->isZero(), dtype);
    // The extension follows the signedness of the element type. A 32-bit result of 0xFFFFFFFF,
    // widened to 64 bits, reads as -1 for the signed index and as 4294967295 for the unsigned one.
    if (dtype.isIndex())
      return DTypeValue(
          integer->getValue().sextOrTrunc(DTypeValue::kIndexWidth), dtype);
    if (dtype.isUIndex())
      return DTypeValue(
          integer->getValue().zextOrTrunc(DTypeValue::kIndexWidth), dtype);
    // Fixed-width integers are never resized: a width that differs from the element type's means a
    // mismatch and gives none.
    if (dtype.isInt() &&
        integer->getBitWidth() == unsigned(dtype.getWidthInBits()))
      return DTypeValue(integer->getValue(), dtype);
    return std::nullopt;
  }
  if (auto floating = dyn_cast_if_present<llvm::ConstantFP>(constant)) {
    // Formats must be identical, as nothing is rounded here; a Float32 constant is not accepted
    // for a Float64 element.
    if (dtype.getFloatSemantics() != &floating->getValueAPF().getSemantics())
      return std::nullopt;
    return DTypeValue(floating->getValueAPF(), dtype);
  }
  return std::nullopt;
}

// Needs a type that is not null, which the driver ensures by first refusing calls without exactly
// one result. Null comes back when the constant has no attribute form.
TypedAttr convertLLVMToAttr(llvm::Constant *constant, Type resultType) {
  if (isa<IntegerType, IndexType>(resultType)) {
    auto integer = dyn_cast<llvm::ConstantInt>(constant);
    if (!integer)
      return {};
    // Index attributes hold 64 bits whatever the target's index width.
    unsigned width = isa<IndexType>(resultType)
                         ? 64
                         : cast<IntegerType>(resultType).getWidth();
    // Builtin integers normally keep their width here; an index from a narrower target is
    // sign-extended. On a 32-bit target 0x80000000 becomes -2147483648.
    return IntegerAttr::get(resultType, integer->getValue().sextOrTrunc(width));
  }
  auto simd = dyn_cast<SIMDType>(resultType);
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  if (!dtype)
    return {};
  // Shortcut for an all-zero vector. If no zero attribute can be made, control falls through to
  // the element loop, which accepts this class of constant too.
  if (isa<llvm::ConstantAggregateZero>(constant))
    if (SIMDAttr zero = SIMDAttr::getZeroValue(simd))
      return zero;
  SmallVector<DTypeValue> elements;
  // A scalar constant stands for a SIMD value of one element, the reverse of the unwrapping in
  // convertAttrToLLVM.
  if (isa<llvm::ConstantInt, llvm::ConstantFP>(constant)) {
    std::optional<DTypeValue> element = convertLLVMElement(constant, *dtype);
    if (!element)
      return {};
    elements.push_back(*element);
  } else if (auto *vectorType =
                 dyn_cast<llvm::FixedVectorType>(constant->getType())) {
    // Vectors that are undef or poison as a whole are turned away here, before the elements are
    // read.
    if (!isa<llvm::ConstantVector, llvm::ConstantDataVector,
             llvm::ConstantAggregateZero>(constant))
      return {};
    for (unsigned i = 0; i < vectorType->getNumElements(); ++i) {
      std::optional<DTypeValue> element =
          convertLLVMElement(constant->getAggregateElement(i), *dtype);
      if (!element)
        return {};
      elements.push_back(*element);
    }
  } else {
    // A scalar undef or poison arrives here, being neither a number nor a vector.
    return {};
  }
  return SIMDAttr::get(elements, simd);
}

/// A float intrinsic that compiled code turns into a call of the C library
/// (or an instruction giving the same result), in the two precisions it is
/// called in. LLVM's folder declines much of what these compute (infinite,
/// NaN and out-of-domain operands, overflows, whole functions such as `tan`)
/// and computes Float32 in Float64, where the C library's Float32 functions
/// differ in the last bit now and then.
struct HostMathFunction {
  llvm::StringLiteral intrinsic;
  // An entry fills either the two unary pointers or the two binary ones and leaves the others
  // null. computeHostMath tells the kinds apart by binaryDouble alone, so a new entry must set
  // both precisions of its kind.
  double (*unaryDouble)(double);
  float (*unaryFloat)(float);
  double (*binaryDouble)(double, double);
  float (*binaryFloat)(float, float);
};

constexpr HostMathFunction unaryMath(llvm::StringLiteral intrinsic,
                                     double (*d)(double), float (*f)(float)) {
  return {intrinsic, d, f, nullptr, nullptr};
}

constexpr HostMathFunction binaryMath(llvm::StringLiteral intrinsic,
                                      double (*d)(double, double),
                                      float (*f)(float, float)) {
  return {intrinsic, nullptr, nullptr, d, f};
}

// The lambdas fix the parameter type and so select the matching overload; the float versions
// compute in float throughout. Arguments are passed in the intrinsic's operand order, which for
// atan2 is y before x.
constexpr HostMathFunction kHostMathFunctions[] = {
    unaryMath(
        "llvm.sqrt", [](double x) { return std::sqrt(x); },
        [](float x) { return std::sqrt(x); }),
    unaryMath(
        "llvm.exp", [](double x) { return std::exp(x); },
        [](float x) { return std::exp(x); }),
    unaryMath(
        "llvm.log", [](double x) { return std::log(x); },
        [](float x) { return std::log(x); }),
    unaryMath(
        "llvm.log2", [](double x) { return std::log2(x); },
        [](float x) { return std::log2(x); }),
    unaryMath(
        "llvm.sin", [](double x) { return std::sin(x); },
        [](float x) { return std::sin(x); }),
    unaryMath(
        "llvm.cos", [](double x) { return std::cos(x); },
        [](float x) { return std::cos(x); }),
    unaryMath(
        "llvm.tan", [](double x) { return std::tan(x); },
        [](float x) { return std::tan(x); }),
    binaryMath(
        "llvm.atan2", [](double y, double x) { return std::atan2(y, x); },
        [](float y, float x) { return std::atan2(y, x); }),
    binaryMath(
        "llvm.pow", [](double x, double y) { return std::pow(x, y); },
        [](float x, float y) { return std::pow(x, y); }),
};

// Names must match exactly. One with a type suffix, such as llvm.sqrt.f32, finds no entry and is
// left to LLVM's folder.
const HostMathFunction *lookupHostMath(StringRef intrinsic) {
  for (const HostMathFunction &function : kHostMathFunctions)
    if (function.intrinsic == intrinsic)
      return &function;
  return nullptr;
}

/// One element of `function` of `arguments`, all of `dtype`. Compiled code
/// computes Float64 and Float32 in their own precision and the 16-bit floats
/// in Float32, rounding the result back; other formats get none.
std::optional<DTypeValue> computeHostMath(const HostMathFunction &function,
                                          ArrayRef<llvm::APFloat> arguments,
                                          BROXDType dtype) {
  const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
  bool isBinary = function.binaryDouble != nullptr;
  // The count test protects both the read of arguments[1] and the function pointers, which are
  // null for the other kind. llvm.pow with one operand gives none here, and the driver goes on to
  // the signature check.
  if (!semantics || arguments.size() != (isBinary ? 2u : 1u))
    return std::nullopt;
  // A domain or range error sets errno, which is the compiler's, not the
  // program's.
  int savedErrno = errno;
  std::optional<llvm::APFloat> result;
  if (semantics == &llvm::APFloat::IEEEdouble()) {
    double x = arguments[0].convertToDouble();
    result.emplace(
        isBinary ? function.binaryDouble(x, arguments[1].convertToDouble())
                 : function.unaryDouble(x));
  } else if (semantics == &llvm::APFloat::IEEEsingle() ||
             semantics == &llvm::APFloat::IEEEhalf() ||
             semantics == &llvm::APFloat::BFloat()) {
    // A unary function leaves the second slot unused.
    float widened[2] = {};
    for (auto [index, argument] : llvm::enumerate(arguments)) {
      llvm::APFloat wide = argument;
      bool losesInfo = false;
      // Exact: every 16-bit float is a Float32.
      wide.convert(llvm::APFloat::IEEEsingle(),
                   llvm::APFloat::rmNearestTiesToEven, &losesInfo);
      widened[index] = wide.convertToFloat();
    }
    result.emplace(isBinary ? function.binaryFloat(widened[0], widened[1])
                            : function.unaryFloat(widened[0]));
    bool losesInfo = false;
    // Losing digits is intended, so losesInfo is not read. For half precision, sqrt(2) is about
    // 1.4142135 in Float32 and rounds to 1.4140625, while exp(12), about 162755, exceeds the
    // largest finite half, 65504, and becomes infinity. For Float32 the conversion changes
    // nothing.
    result->convert(*semantics, llvm::APFloat::rmNearestTiesToEven, &losesInfo);
  }
  // Reached for unsupported formats as well, so errno is restored on every path after it was
  // saved.
  errno = savedErrno;
  if (!result)
    return std::nullopt;
  return DTypeValue(*result, dtype);
}

/// `function` of the operands element by element, when they are float
/// constants of the result's type; null otherwise.
TypedAttr foldWithHostMath(const HostMathFunction &function,
                           ArrayRef<Attribute> operands, Type resultType) {
  // The type is null when the operation does not have exactly one result. Returning null then lets
  // the driver continue to its own checks, which report the result count.
  auto simd = dyn_cast_if_present<SIMDType>(resultType);
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  std::optional<int64_t> count = simd ? simd.getResolvedSize() : std::nullopt;
  if (!dtype || !count || !dtype->getFloatSemantics())
    return {};
  SmallVector<SIMDAttr, 2> values;
  for (Attribute operand : expandPackOperands(operands)) {
    // Equal element counts make the index i below valid for every operand, and equal element types
    // let computeHostMath treat all arguments as one format. Null operands fail the cast and end
    // the attempt.
    auto constant = dyn_cast_if_present<SIMDAttr>(operand);
    if (!constant || int64_t(constant.getValues().size()) != *count ||
        constant.getType().getResolvedDType() != dtype)
      return {};
    values.push_back(constant);
  }
  SmallVector<DTypeValue> elements;
  SmallVector<llvm::APFloat, 2> arguments;
  // Works lane by lane: atan2 of [1, 0] and [1, 1] computes atan2(1, 1) and then atan2(0, 1). If
  // one lane cannot be computed, the whole fold is given up, so a result never mixes host values
  // with LLVM's.
  for (int64_t i = 0; i < *count; ++i) {
    arguments.clear();
    for (SIMDAttr value : values)
      arguments.push_back(value.getValues()[i].getFloatVal());
    std::optional<DTypeValue> element =
        computeHostMath(function, arguments, *dtype);
    if (!element)
      return {};
    elements.push_back(*element);
  }
  return SIMDAttr::get(elements, simd);
}

// The name and result type are parameters because the parametric hook passes rebound versions of
// them. The operation itself supplies only the location and the result count, and its own
// attributes must not be read here.
ErrorTreeOrSuccess interpretIntrinsicCall(CallLLVMIntrinsicOp op,
                                          Attribute intrinsic,
                                          ArrayRef<Attribute> operands,
                                          Type resultType,
                                          InterpreterState &state) {
  auto fail = [&](const Twine &message) {
    return ErrorTree(op.getLoc(), Error(message));
  };
  // A missing name and one that is not a string, such as an expression still unresolved, are both
  // refused.
  auto nameAttr = dyn_cast_if_present<StringAttr>(intrinsic);
  if (!nameAttr)
    return fail("unknown intrinsic opcode");
  StringRef name = nameAttr.getValue();

  // Performed, not folded: the pointers name interpreter memory.
  if (name == "llvm.memcpy") {
    // Only the first operand is opened, and it must be the pack itself. Three separate operands
    // would leave a list of one and fail the size test.
    SmallVector<Attribute> pack =
        operands.empty() ? SmallVector<Attribute>()
                         : expandPackOperands(operands.take_front());
    if (pack.size() != 3)
      return fail(
          "interpreting llvm.memcpy takes pack of 3: dst addr, src addr, "
          "count");
    // Returns before the checks for exactly one result, which a copy, having no value, could not
    // pass.
    return interpretMemcpy(pack[0], pack[1], pack[2], op.getLoc(), state);
  }

  llvm::Intrinsic::ID id = llvm::Intrinsic::lookupIntrinsicID(name);
  if (id == llvm::Intrinsic::not_intrinsic)
    return fail("could not find LLVM intrinsic: '" + name + "'");

  // A null answer means that this route does not apply, for example to unsupported formats or
  // operands of another type. The call then gets its second chance, and its error messages, from
  // the code below.
  if (const HostMathFunction *function = lookupHostMath(name))
    if (TypedAttr result = foldWithHostMath(*function, operands, resultType)) {
      state.mapResults(Attribute(result));
      return SuccessType();
    }

  // Declared before everything built in it and therefore destroyed last; a module must not outlive
  // its context.
  llvm::LLVMContext context;
  std::optional<unsigned> indexWidth;
  // Without target info the width stays empty. Calls on fixed-width values still fold, but those
  // with index operands or results fail in conversion.
  if (TargetInfoAttr target = state.getTargetInfo())
    indexWidth = target.resolveIndexBitWidth();

  SmallVector<llvm::Constant *> constants;
  for (Attribute operand : expandPackOperands(operands)) {
    auto typed = dyn_cast_if_present<TypedAttr>(operand);
    if (!typed)
      return fail("LLVM intrinsic call has unknown operand: " +
                  (operand ? stringize(operand) : std::string("<<null>>")));
    llvm::Constant *converted = convertAttrToLLVM(typed, context, indexWidth);
    if (!converted)
      return fail("LLVM intrinsic operand has unknown value: " +
                  stringize(operand));
    constants.push_back(converted);
  }

  // These two tests also ensure that resultType is not null, which the cast in convertTypeToLLVM
  // requires. They come after the operand loop, so a bad operand is reported first.
  if (op->getNumResults() == 0)
    return fail("cannot constant fold zero-result LLVM intrinsic: " + name);
  if (op->getNumResults() > 1)
    return fail("LLVM intrinsic operand has multiple results: " + name);
  llvm::Type *llvmResultType =
      convertTypeToLLVM(resultType, context, indexWidth);
  if (!llvmResultType)
    return fail("LLVM intrinsic has unknown result type: " +
                stringize(resultType));

  // LLVM's folders assume well-typed calls.
  SmallVector<llvm::Type *> argumentTypes;
  // The call's type is derived from the constants themselves, so the signature check covers the
  // values that are really handed to the folder.
  for (llvm::Constant *constant : constants)
    argumentTypes.push_back(constant->getType());
  auto *functionType =
      llvm::FunctionType::get(llvmResultType, argumentTypes, false);
  SmallVector<llvm::Type *> overloadTypes;
  // Besides checking, this fills in the types that an overloaded intrinsic is instantiated with.
  // For llvm.umin of two i32 values with an i32 result the list is just i32; an i32 with an i64 is
  // refused.
  if (!llvm::Intrinsic::getIntrinsicSignature(id, functionType, overloadTypes))
    return fail("LLVM intrinsic call does not match the signature of " + name);

  // Two operands are first tried without building a call. A null answer is no failure yet and
  // leads to the general route below. The last argument is an optional instruction to take
  // fast-math flags from, and there is none.
  llvm::Constant *folded = nullptr;
  if (constants.size() == 2)
    folded = llvm::ConstantFoldBinaryIntrinsic(id, constants[0], constants[1],
                                               llvmResultType, nullptr);
  if (!folded) {
    // Lives only in this block. The folded number belongs to the context, so it stays valid after
    // the module is gone.
    llvm::Module module("folding", context);
    // Overload types may be given only for an overloaded intrinsic; others need an empty list.
    llvm::Function *declaration = llvm::Intrinsic::getOrInsertDeclaration(
        &module, id,
        llvm::Intrinsic::isOverloaded(id)
            ? ArrayRef<llvm::Type *>(overloadTypes)
            : ArrayRef<llvm::Type *>());
    if (!declaration)
      return fail("could not find overloaded declaration of LLVM intrinsic: " +
                  name);
    // The block only gives the call a place.
    auto *block = llvm::BasicBlock::Create(context, "", declaration);
    SmallVector<llvm::Value *> arguments(constants.begin(), constants.end());
    // Inserting the call into the block also settles ownership: the module owns the function,
    // which owns the block and the call, so all of them are freed together.
    llvm::CallInst *call = llvm::CallInst::Create(
        declaration->getFunctionType(), declaration, arguments, "", block);
    // No library info is passed, as intrinsics are recognised by their ID. AllowNonDeterministic
    // lets LLVM also fold float operations whose result may not be the same bit for bit at run
    // time.
    folded = llvm::ConstantFoldCall(call, declaration, constants, nullptr,
                                    /*AllowNonDeterministic=*/true);
    if (!folded)
      return fail("LLVM could not constant fold intrinsic: " + name);
  }

  TypedAttr result = convertLLVMToAttr(folded, resultType);
  if (!result)
    return fail("could not convert result of intrinsic: " + stringize(folded));
  // Checked before the result is bound, so later operations can rely on a value having the type
  // its operation declares.
  if (result.getType() != resultType)
    return fail("result type mismatch: " + stringize(result.getType()) +
                " != " + stringize(resultType));
  state.mapResults(Attribute(result));
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess CallLLVMIntrinsicOp::interpret(ArrayRef<Attribute> operands,
                                                  InterpreterState &state) {
  // A null type stands for any result count other than one; getResult is called only when there is
  // exactly one.
  Type resultType = getNumResults() == 1 ? getResult().getType() : Type();
  return interpretIntrinsicCall(*this, getIntrinAttr(), operands, resultType,
                                state);
}

ErrorTreeOrSuccess
CallLLVMIntrinsicOp::parametric_interpret(ArrayRef<Attribute> operands,
                                          ParametricInterpreterState &state) {
  // Rebinding puts the current parameter values into the type. A SIMD size or element type that
  // stayed symbolic would be refused by the conversions.
  Type resultType = getNumResults() == 1
                        ? state.getReboundType(getResult().getType())
                        : Type();
  Attribute intrinsic = getIntrinAttr();
  // A null name is not rebound but passed on, so it ends in the driver's unknown opcode error, as
  // in the other hook.
  return interpretIntrinsicCall(
      *this, intrinsic ? state.getReboundAttribute(intrinsic) : intrinsic,
      operands, resultType, state);
}

} // namespace Q::BROX::POP
