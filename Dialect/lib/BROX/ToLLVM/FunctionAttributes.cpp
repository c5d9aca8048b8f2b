//===- FunctionAttributes.cpp - LLVM function attributes from metadata ----===//
//
// The front end hands the LLVM back end requests as a dictionary of function
// metadata and one dictionary per argument. Entries of the `llvm` dialect
// become typed attributes, unit flags or passthrough entries; those of other
// dialects are copied; the names the compiler derives itself are refused.
// Every argument also gets the attributes its passing convention implies.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "IR/Support/DTypeMLIR.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/MathExtras.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

/// Derived from the export kind and the target.
const llvm::StringSet<> &disallowedAttrs() {
  // The names stand without their "llvm." prefix, which convertLLVMMetadata cuts off before the
  // lookup. mapToTypedLLVMFuncAttr tests this set first, so a name added here is refused even if
  // one of the tables below lists it too.
  static const llvm::StringSet<> set = {"dso_local", "target_cpu",
                                        "target_features", "tune_cpu"};
  return set;
}

// A hit ends the conversion with an error just as the set above does; the two are separate because
// the message differs. Without its entry here, a name such as dontcall_warn would reach the
// generic passthrough at the end of mapToTypedLLVMFuncAttr and be handed on as it is spelled.
const llvm::StringSet<> &unsupportedAttrs() {
  static const llvm::StringSet<> set = {"alloc_family",
                                        "alloc_variant_zeroed",
                                        "dontcall_error",
                                        "dontcall_warn",
                                        "indirect_tls_seg_refs",
                                        "no_jump_tables",
                                        "patchable_function",
                                        "patchable_function_entry",
                                        "patchable_function_entry_section",
                                        "patchable_function_prefix",
                                        "vector_function_abi_variant"};
  return set;
}

/// Keys written as passthrough pairs under LLVM's own attribute name.
const llvm::StringMap<llvm::StringRef> &allowedAttrsMap() {
  // The keys use underscores and the values hyphens. A name left out of this map would still pass
  // as a generic entry, but under the metadata spelling: "probe_stack" instead of "probe-stack".
  static const llvm::StringMap<llvm::StringRef> map = {
      {"denormal_fp_math", "denormal-fp-math"},
      {"denormal_fp_math_f32", "denormal-fp-math-f32"},
      {"fp_contract", "fp-contract"},
      {"unsafe_fp_math", "unsafe-fp-math"},
      {"no_infs_fp_math", "no-infs-fp-math"},
      {"no_nans_fp_math", "no-nans-fp-math"},
      {"approx_func_fp_math", "approx-func-fp-math"},
      {"no_signed_zeros_fp_math", "no-signed-zeros-fp-math"},
      {"no_inline_line_tables", "no-inline-line-tables"},
      {"probe_stack", "probe-stack"},
      {"stack_probe_size", "stack-probe-size"},
      {"no_stack_arg_probe", "no-stack-arg-probe"},
      {"warn_stack_size", "warn-stack-size"}};
  return map;
}

// The set only says that these keys take no value. Whether a flag ends up as an attribute of the
// function or as a passthrough entry is decided at the point of use, by asking the LLVM dialect
// for its own attribute names.
const llvm::StringSet<> &unitAttrs() {
  static const llvm::StringSet<> set = {"always_inline",
                                        "arm_in_za",
                                        "arm_inout_za",
                                        "arm_locally_streaming",
                                        "arm_new_za",
                                        "arm_out_za",
                                        "arm_preserves_za",
                                        "arm_streaming",
                                        "arm_streaming_compatible",
                                        "cold",
                                        "convergent",
                                        "hot",
                                        "inline_hint",
                                        "minsize",
                                        "no_caller_saved_registers",
                                        "no_inline",
                                        "no_unwind",
                                        "nocallback",
                                        "noduplicate",
                                        "noreturn",
                                        "optimize_none",
                                        "optsize",
                                        "returns_twice",
                                        "save_reg_params",
                                        "will_return"};
  return set;
}

// Quoted in both frame_pointer error messages. It has to be kept in step with the cases of the
// StringSwitch that parses the value, since nothing ties the two together.
constexpr llvm::StringLiteral kFramePointerKinds =
    "\"none\", \"non-leaf\", \"all\", or \"reserved\"";

/// Everything one call collects before it touches the function.
struct MetadataState {
  mlir::LLVM::LLVMFuncOp func;
  mlir::OpBuilder builder;
  // A working copy of the function's whole attribute dictionary. The copy replaces the original in
  // one setAttrs call at the end, so an attribute dropped from this list is lost from the function
  // as well.
  mlir::NamedAttrList attributes;
  // Holds bare strings for flags and two-string arrays for name and value pairs, in the order they
  // were added. Nothing here removes duplicates.
  llvm::SmallVector<mlir::Attribute> passthrough;

  explicit MetadataState(mlir::LLVM::LLVMFuncOp func)
      : func(func), builder(func.getContext()),
        attributes(func->getAttrDictionary()) {
    // Entries the function already carries come first and the metadata's are appended after them,
    // so converting adds to the list and does not replace it.
    if (mlir::ArrayAttr existing = func.getPassthroughAttr())
      llvm::append_range(passthrough, existing);
    // The list now lives in `passthrough`. Taking it out of the copied dictionary leaves one place
    // that holds it until setPassthroughAttr writes the merged array back.
    attributes.erase(func.getPassthroughAttrName());
  }

  void appendPair(llvm::StringRef name, llvm::StringRef value) {
    passthrough.push_back(builder.getStrArrayAttr({name, value}));
  }
};

/// The integer an array element stands for: an integer attribute's value or
/// the first element of a SIMD constant.
std::optional<llvm::APInt> getElementInt(mlir::Attribute element) {
  // The number keeps the bit width of its source, so callers must widen or cut it themselves
  // before they read it as a fixed-size integer.
  if (auto integer = mlir::dyn_cast<mlir::IntegerAttr>(element))
    return integer.getValue();
  if (auto simd = mlir::dyn_cast<SIMDAttr>(element)) {
    // Reading the front of an empty constant would be out of bounds, so this case is reported like
    // an element that is no integer at all.
    if (simd.getValues().empty())
      return std::nullopt;
    return llvm::APInt(simd.getValues().front().getIntVal());
  }
  return std::nullopt;
}

/// Whether `value`, read as signed when `isSigned`, fits 32 bits either as a
/// signed or as an unsigned number.
bool fits32(const llvm::APInt &value, bool isSigned) {
  // The accepted range for signed input runs from -2147483648 to 4294967295. A 64-bit 4294967295
  // passes through the second half of the test and is later stored as the same 32 bits, which read
  // as -1; 4294967296 needs 33 bits and is refused.
  if (isSigned)
    return value.isSignedIntN(32) || (!value.isNegative() && value.isIntN(32));
  return value.isIntN(32);
}

// Signless integers and the index type count as signed here; only an explicitly unsigned type does
// not. Callers use the answer both for range checks and for printing the number in a message.
bool isSignedInteger(mlir::IntegerAttr attr) {
  auto type = mlir::dyn_cast<mlir::IntegerType>(attr.getType());
  return !type || !type.isUnsigned();
}

/// The elements of a POP array as integers truncated to `width` bits.
ErrorOr<llvm::SmallVector<int64_t>>
arrayToInts(POP::ArrayAttr array, unsigned width, bool refuseWide) {
  // The first element that fails stops the loop with an error, so a caller gets either the
  // complete list or none of it.
  llvm::SmallVector<int64_t> values;
  for (mlir::TypedAttr element : array.getValues()) {
    std::optional<llvm::APInt> value = getElementInt(element);
    if (!value)
      return Error("array elements must be integers");
    if (refuseWide && !fits32(*value, /*isSigned=*/true))
      return Error("value " + llvm::toString(*value, 10, true) +
                   " does not fit in 32 bits");
    // The value is widened or cut to 64 bits, reduced to `width` and sign-extended again, so the
    // result lies within the signed range of `width`. At width 8, 200 has the bits 0xC8 and comes
    // back as -56. The second step needs `width` to be at most 64, as APInt cannot truncate to a
    // larger size.
    values.push_back(value->sextOrTrunc(64).trunc(width).getSExtValue());
  }
  return values;
}

// Width 32 gives an i32 array and refuses elements that do not fit; other widths give an i64 array
// without that check.
ErrorOr<mlir::Attribute> arrayAttrToDenseArrayAttr(mlir::MLIRContext *context,
                                                   POP::ArrayAttr array,
                                                   unsigned width) {
  ErrorOr<llvm::SmallVector<int64_t>> values =
      arrayToInts(array, width, width == 32);
  if (!values)
    return values.takeError();
  mlir::Builder builder(context);
  if (width == 32) {
    // Nothing is lost in this narrowing, because arrayToInts has already brought each number into
    // the signed 32-bit range.
    llvm::SmallVector<int32_t> narrow(values->begin(), values->end());
    return mlir::Attribute(builder.getDenseI32ArrayAttr(narrow));
  }
  return mlir::Attribute(builder.getDenseI64ArrayAttr(*values));
}

// A SIMD element type is first resolved to its integer type, after which the function calls itself
// with that type. The recursion is one level deep, since an integer type skips the first branch.
// `name` is the full dotted name, unlike the shortened key that mapToTypedLLVMFuncAttr works with.
ErrorOrSuccess addArrayAttrToDict(mlir::OpBuilder &builder,
                                  mlir::NamedAttrList &attributes,
                                  mlir::StringAttr name, POP::ArrayAttr array,
                                  mlir::Type elementType) {
  if (auto simd = mlir::dyn_cast<SIMDType>(elementType)) {
    // An unresolved size is refused along with sizes other than 1: a dense array has one number
    // per element, so a vector element would have no place for its other lanes.
    std::optional<int64_t> size = simd.getResolvedSize();
    if (!size || *size != 1)
      return Error("ArrayAttr elements must be a scalar");
    std::optional<BROXDType> dtype = simd.getResolvedDType();
    if (!dtype)
      return Error("unable to resolve the dtype for the SIMD value");
    mlir::IntegerType integer =
        getEquivalentIntegerType(builder.getContext(), dtype->getDType());
    // A null type is taken to mean that the dtype has no integer form.
    if (!integer)
      return Error("ArrayAttr must be an integral dtype");
    return addArrayAttrToDict(builder, attributes, name, array, integer);
  }
  auto integer = mlir::dyn_cast<mlir::IntegerType>(elementType);
  // Zero stands for "not an integer type", so the single test below refuses floats and also widths
  // such as 1 or 128 for which there is no dense array.
  unsigned width = integer ? integer.getWidth() : 0;
  if (width != 8 && width != 16 && width != 32 && width != 64)
    return Error("non-integral dtypes are not supported");
  // Wide elements are cut to the element type here and not refused, in contrast to the 32-bit
  // arrays of the `llvm` entries.
  ErrorOr<llvm::SmallVector<int64_t>> values =
      arrayToInts(array, width, /*refuseWide=*/false);
  if (!values)
    return values.takeError();
  mlir::Attribute dense;
  // Each width needs its own C++ element type, because the dense array attributes differ in type
  // and not just in content. The default case is width 64, the one value the check above leaves
  // over.
  switch (width) {
  case 8: {
    llvm::SmallVector<int8_t> narrow(values->begin(), values->end());
    dense = builder.getDenseI8ArrayAttr(narrow);
    break;
  }
  case 16: {
    llvm::SmallVector<int16_t> narrow(values->begin(), values->end());
    dense = builder.getDenseI16ArrayAttr(narrow);
    break;
  }
  case 32: {
    llvm::SmallVector<int32_t> narrow(values->begin(), values->end());
    dense = builder.getDenseI32ArrayAttr(narrow);
    break;
  }
  default:
    dense = builder.getDenseI64ArrayAttr(*values);
    break;
  }
  // Setting a name that is already present replaces its value, so metadata wins over an attribute
  // the function had before.
  attributes.set(name, dense);
  return SuccessType();
}

/// Whether a POP array or SIMD element type holds 32-bit integers.
bool isI32ElementType(mlir::MLIRContext *context, mlir::Type type) {
  if (auto simd = mlir::dyn_cast<SIMDType>(type)) {
    std::optional<BROXDType> dtype = simd.getResolvedDType();
    // An unresolved dtype answers no, which makes the work-group keys report their usual type
    // error.
    if (!dtype)
      return false;
    type = getEquivalentIntegerType(context, dtype->getDType());
  }
  // The type may be null after the SIMD branch, so the cast has to accept null.
  auto integer = mlir::dyn_cast_if_present<mlir::IntegerType>(type);
  return integer && integer.getWidth() == 32;
}

/// The LLVM text of a passthrough value: an i1 reads as a boolean, other
/// integers in decimal, signed unless their type is unsigned.
std::string integerText(mlir::IntegerAttr attr) {
  const llvm::APInt &value = attr.getValue();
  if (value.getBitWidth() == 1)
    return value.isZero() ? "false" : "true";
  auto type = mlir::dyn_cast<mlir::IntegerType>(attr.getType());
  bool isSigned = type && type.isSigned();
  return llvm::toString(value, 10, isSigned);
}

// Tries the tables in a fixed order: refused names, unsupported names, renamed passthrough pairs,
// unit flags, typed attributes, and last a generic passthrough for names it does not know. `key`
// comes without "llvm.". Results go into `state` and not to the function, so an error returned
// from here leaves the function's attributes as they were.
ErrorOrSuccess mapToTypedLLVMFuncAttr(MetadataState &state, llvm::StringRef key,
                                      mlir::Attribute value) {
  // Puts the prefix back so that messages show the name as the metadata spelled it.
  auto fullName = [&] { return "'llvm." + key.str() + "'"; };
  mlir::MLIRContext *context = state.func.getContext();
  mlir::OpBuilder &builder = state.builder;

  if (disallowedAttrs().contains(key))
    return Error(fullName() + " is not allowed to be set via @__llvm_metadata");
  if (unsupportedAttrs().contains(key))
    return Error(fullName() +
                 " is temporarily not supported via @__llvm_metadata");

  // An i1 true under no_nans_fp_math becomes the pair "no-nans-fp-math", "true"; a string value is
  // taken over without looking at its content.
  if (auto it = allowedAttrsMap().find(key); it != allowedAttrsMap().end()) {
    if (auto string = mlir::dyn_cast<mlir::StringAttr>(value))
      state.appendPair(it->second, string.getValue());
    else if (auto integer = mlir::dyn_cast<mlir::IntegerAttr>(value))
      state.appendPair(it->second, integerText(integer));
    else
      return Error(fullName() + " expects a string, integer, or boolean value");
    return SuccessType();
  }

  if (unitAttrs().contains(key)) {
    // A boolean true is refused as well: the presence of the flag is its value, and accepting
    // false would raise the question of what it should switch off.
    if (!mlir::isa<mlir::UnitAttr>(value))
      return Error(fullName() + " expects no value (unit flag)");
    // Flags the LLVM dialect has no attribute for travel as passthrough
    // entries, which the translation turns into LLVM's attribute of that
    // name; a discardable attribute would be dropped silently.
    if (llvm::is_contained(mlir::LLVM::LLVMFuncOp::getAttributeNames(), key))
      state.attributes.set(key, builder.getUnitAttr());
    else
      state.passthrough.push_back(builder.getStringAttr(key));
    return SuccessType();
  }

  // Groups the typed keys by the shape of value they accept, so keys with the same rules share one
  // case below.
  enum class Typed {
    None,
    String,
    Alignment,
    SubGroupSize,
    EntryCount,
    FramePointer,
    VScale,
    WorkGroup
  };
  Typed typed = llvm::StringSwitch<Typed>(key)
                    .Case("section", Typed::String)
                    .Case("garbageCollector", Typed::String)
                    .Case("alignment", Typed::Alignment)
                    .Case("intel_reqd_sub_group_size", Typed::SubGroupSize)
                    .Case("function_entry_count", Typed::EntryCount)
                    .Case("frame_pointer", Typed::FramePointer)
                    .Case("vscale_range", Typed::VScale)
                    .Case("reqd_work_group_size", Typed::WorkGroup)
                    .Case("work_group_size_hint", Typed::WorkGroup)
                    .Default(Typed::None);
  // Null when the value is no integer. The cases that need a number test it themselves, and the
  // generic fallback after the switch uses it again.
  auto integer = mlir::dyn_cast<mlir::IntegerAttr>(value);
  switch (typed) {
  case Typed::String:
    if (!mlir::isa<mlir::StringAttr>(value))
      return Error(fullName() + " expects a string value");
    // A string attribute can carry a type of its own. Rebuilding it from the text alone gives a
    // plain one, whatever type came in.
    state.attributes.set(
        key, builder.getStringAttr(mlir::cast<mlir::StringAttr>(value).str()));
    return SuccessType();
  case Typed::Alignment: {
    if (!integer)
      return Error(fullName() + " expects an integer value");
    const llvm::APInt &number = integer.getValue();
    // The sign is tested before the power of two because the lowest signed value has just its top
    // bit set and would pass as one. Zero fails isPowerOf2. The limit of 63 active bits keeps the
    // result positive as an i64, so 2 to the 62nd is the largest alignment accepted; 16 passes and
    // 24 does not.
    if ((isSignedInteger(integer) && number.isNegative()) ||
        !number.isPowerOf2() || number.getActiveBits() > 63)
      return Error(fullName() + " expects a power of two");
    state.attributes.set(key, builder.getI64IntegerAttr(number.getZExtValue()));
    return SuccessType();
  }
  case Typed::SubGroupSize: {
    if (!integer)
      return Error(fullName() + " expects an integer value");
    const llvm::APInt &number = integer.getValue();
    if (!fits32(number, isSignedInteger(integer)))
      return Error(fullName() + " value " +
                   llvm::toString(number, 10, isSignedInteger(integer)) +
                   " does not fit in 32 bits");
    // Numbers from 2147483648 to 4294967295 passed the range check as unsigned, so the cast keeps
    // their 32 bits and the attribute reads as negative.
    state.attributes.set(key, builder.getI32IntegerAttr(static_cast<int32_t>(
                                  number.sextOrTrunc(64).getSExtValue())));
    return SuccessType();
  }
  case Typed::EntryCount: {
    if (!integer)
      return Error(fullName() + " expects an integer value");
    const llvm::APInt &number = integer.getValue();
    // An i1 holding true has its only bit set, which APInt reports as negative. The width test
    // lets it through, and it is stored as a count of 1.
    if (isSignedInteger(integer) && number.getBitWidth() > 1 &&
        number.isNegative())
      return Error(fullName() + " expects a non-negative count, got " +
                   llvm::toString(number, 10, true));
    // This can only trigger for types wider than 64 bits, and it makes the zextOrTrunc below
    // lossless. An unsigned count with bit 63 set keeps its bits in the signed i64 attribute.
    if (number.getActiveBits() > 64)
      return Error(fullName() + " count does not fit in 64 bits");
    state.attributes.set(key, builder.getI64IntegerAttr(static_cast<int64_t>(
                                  number.zextOrTrunc(64).getZExtValue())));
    return SuccessType();
  }
  case Typed::FramePointer: {
    auto string = mlir::dyn_cast<mlir::StringAttr>(value);
    if (!string)
      return Error(fullName() +
                   " expects a string value: " + kFramePointerKinds.str());
    // Matching is exact and case-sensitive. The optional is needed because "none" is itself a
    // valid kind, so no enumerator is free to stand for an unknown word.
    std::optional<mlir::LLVM::framePointerKind::FramePointerKind> kind =
        llvm::StringSwitch<
            std::optional<mlir::LLVM::framePointerKind::FramePointerKind>>(
            string.getValue())
            .Case("none", mlir::LLVM::framePointerKind::FramePointerKind::None)
            .Case("non-leaf",
                  mlir::LLVM::framePointerKind::FramePointerKind::NonLeaf)
            .Case("all", mlir::LLVM::framePointerKind::FramePointerKind::All)
            .Case("reserved",
                  mlir::LLVM::framePointerKind::FramePointerKind::Reserved)
            .Default(std::nullopt);
    if (!kind)
      return Error("invalid 'llvm.frame_pointer' value '" +
                   string.getValue().str() + "'; expected " +
                   kFramePointerKinds.str());
    state.attributes.set(key,
                         mlir::LLVM::FramePointerKindAttr::get(context, *kind));
    return SuccessType();
  }
  case Typed::VScale: {
    // A lone integer sets only the minimum and leaves the maximum at zero, which LLVM reads as no
    // upper bound: the value 2 gives the range (2, 0), at least 2 and open above. A pair such as
    // (1, 16) sets both.
    llvm::APInt min, max(32, 0);
    if (auto array = mlir::dyn_cast<POP::ArrayAttr>(value)) {
      if (array.getValues().size() != 2)
        return Error(fullName() + " expects a 2-element array (min, max)");
      std::optional<llvm::APInt> first = getElementInt(array.getValues()[0]);
      std::optional<llvm::APInt> second = getElementInt(array.getValues()[1]);
      if (!first || !second)
        return Error(fullName() + " expects an Int or a 2-element array of "
                                  "Int32");
      min = *first;
      max = *second;
    } else if (integer) {
      min = integer.getValue();
    } else {
      return Error(fullName() +
                   " expects an Int or a 2-element array of Int32");
    }
    // Both bounds are checked before either is converted, since toI32 would cut a larger number
    // without a word. The default maximum passes as zero.
    for (const llvm::APInt *bound : {&min, &max})
      if (!fits32(*bound, /*isSigned=*/true))
        return Error(fullName() + " value " + llvm::toString(*bound, 10, true) +
                     " does not fit in 32 bits");
    auto toI32 = [&](const llvm::APInt &bound) {
      return builder.getI32IntegerAttr(
          static_cast<int32_t>(bound.sextOrTrunc(64).getSExtValue()));
    };
    state.attributes.set(
        key, mlir::LLVM::VScaleRangeAttr::get(context, toI32(min), toI32(max)));
    return SuccessType();
  }
  case Typed::WorkGroup: {
    auto message = [&] {
      return Error(
          fullName() +
          " expects a dense i32 array (e.g. StaticTuple[Int32, N](...))");
    };
    // A dense i32 array already has the form the attribute needs and is kept as it is.
    if (auto dense = mlir::dyn_cast<mlir::DenseI32ArrayAttr>(value)) {
      state.attributes.set(key, dense);
      return SuccessType();
    }
    auto array = mlir::dyn_cast<POP::ArrayAttr>(value);
    // The element type itself has to be 32 bits wide. An array of 64-bit integers is refused even
    // if its numbers are small.
    if (!array || !isI32ElementType(context, array.getType().getElementType()))
      return message();
    ErrorOr<mlir::Attribute> dense =
        arrayAttrToDenseArrayAttr(context, array, 32);
    // The inner message speaks of an element and does not know the key, so the key's name is put
    // in front of it.
    if (!dense)
      return Error(fullName() + " " + dense.getError());
    state.attributes.set(key, *dense);
    return SuccessType();
  }
  case Typed::None:
    break;
  }

  // From here on the key is unknown to the tables and is passed on under its metadata spelling,
  // without hyphens put in. A unit value becomes a bare name and other accepted values become a
  // pair.
  if (mlir::isa<mlir::UnitAttr>(value)) {
    state.passthrough.push_back(builder.getStringAttr(key));
    return SuccessType();
  }
  if (integer) {
    const llvm::APInt &number = integer.getValue();
    // A one-bit number is spelled out as a word because signed printing would turn true into "-1".
    state.appendPair(key, number.getBitWidth() == 1
                              ? (number.isZero() ? "false" : "true")
                              : llvm::toString(number, 10, /*Signed=*/true));
    return SuccessType();
  }
  if (auto string = mlir::dyn_cast<mlir::StringAttr>(value)) {
    state.appendPair(key, string.getValue());
    return SuccessType();
  }
  // Arrays, dictionaries and other kinds have no text form here, so they stop the conversion.
  return Error("unsupported LLVM passthrough attribute kind");
}

/// The dialect prefix of `name`, loaded, or null.
mlir::Dialect *getPrefixDialect(mlir::MLIRContext *context,
                                llvm::StringRef name) {
  // The name is split at its first dot, so "brox.offload.kernelid" yields "brox". A name without a
  // dot has no dialect and gives null, the same answer as for a dialect that is not loaded;
  // nothing gets loaded on demand.
  auto [prefix, rest] = name.split('.');
  if (rest.empty() && !name.contains('.'))
    return nullptr;
  return context->getLoadedDialect(prefix);
}

struct ConventionAttrs {
  // getConventionAttrs fills these by position with brace lists, so changing the order of the
  // fields silently changes the meaning of its rows.
  bool noalias, nonnull, noundef, byValWhenKernel;
};

// The rows differ in three points, as noundef is set in all of them. Arguments passed as values
// get nothing more. Those passed through memory add nonnull; noalias is left out for read_mem and
// ref. The switch has no default, so compilers can warn when a new convention lacks a row.
ConventionAttrs getConventionAttrs(ArgConvention convention) {
  switch (convention) {
  case ArgConvention::read:
  case ArgConvention::owned:
    return {false, false, true, false};
  case ArgConvention::read_mem:
    return {false, true, true, true};
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return {true, true, true, true};
  case ArgConvention::ref:
    return {false, true, true, false};
  case ArgConvention::mut:
  case ArgConvention::mutref:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return {true, true, true, false};
  }
  llvm_unreachable("unknown argument convention");
}

bool isNonNullPointer(mlir::Type type) {
  auto pointer = mlir::dyn_cast<PointerType>(type);
  return pointer && pointer.getIsNonNull();
}

} // namespace

mlir::LogicalResult Q::BROX::convertLLVMMetadata(
    mlir::LLVM::LLVMFuncOp func, FuncType funcType,
    mlir::DictionaryAttr metadata, mlir::ArrayAttr argMetadata,
    const AttributeIdentifiers &identifiers,
    const POPToLLVMTypeConverter &typeConverter, TargetInfoAttr target) {
  mlir::MLIRContext *context = func.getContext();
  // Everything below collects into this state. An error return before setAttrs therefore drops the
  // collected attributes and leaves the function's dictionary alone, apart from what a target hook
  // does to `func` directly.
  MetadataState state(func);
  // This may be null for a triple without a lowering of its own, so uses below are guarded, either
  // directly or through `exportedKernel`.
  const TargetLowering *lowering = lookupTargetLowering(target.getTriple());

  if (metadata) {
    // A dictionary attribute keeps its entries sorted by name, so new passthrough entries follow
    // that order and not the order of the source.
    for (mlir::NamedAttribute entry : metadata) {
      llvm::StringRef name = entry.getName().getValue();
      mlir::Attribute value = entry.getValue();
      mlir::Dialect *dialect = getPrefixDialect(context, name);
      if (!dialect)
        return func.emitError("'") << name << "' is not defined";
      // Entries of this dialect are finished here, by success or by error, and do not reach the
      // target hook.
      if (dialect->getNamespace() == "llvm") {
        ErrorOrSuccess mapped = mapToTypedLLVMFuncAttr(
            state, name.drop_front(llvm::StringRef("llvm.").size()), value);
        if (!mapped)
          return func.emitError(mapped.getError());
        continue;
      }
      // The target sees the entry before the generic rules do and may write to both collections.
      // Setting `handled` claims the entry and skips the copying below; otherwise the entry is
      // treated as on any other target.
      if (lowering) {
        bool handled = false;
        if (mlir::failed(lowering->mapFuncMetadata(
                func, entry, state.attributes, state.passthrough, handled)))
          return mlir::failure();
        if (handled)
          continue;
      }
      if (mlir::isa<mlir::UnitAttr, mlir::IntegerAttr>(value)) {
        // The kernel id is recorded twice: as an attribute on the operation like other integers,
        // and as a passthrough pair so that it also reaches the LLVM function as text.
        if (auto integer = mlir::dyn_cast<mlir::IntegerAttr>(value);
            integer && name == "brox.offload.kernelid")
          state.appendPair(name, llvm::toString(integer.getValue(), 10,
                                                /*Signed=*/true));
        state.attributes.set(entry.getName(), value);
      } else if (auto string = mlir::dyn_cast<mlir::StringAttr>(value)) {
        state.attributes.set(entry.getName(),
                             state.builder.getStringAttr(string.getValue()));
      } else if (auto array = mlir::dyn_cast<POP::ArrayAttr>(value)) {
        ErrorOrSuccess added =
            addArrayAttrToDict(state.builder, state.attributes, entry.getName(),
                               array, array.getType().getElementType());
        if (!added)
          return func.emitError("unsupported array type: ")
                 << array << " because " << added.getError();
      } else if (mlir::isa<mlir::DenseI32ArrayAttr>(value)) {
        // Of the dense arrays only the i32 kind is copied. Others fall through to the error.
        state.attributes.set(entry.getName(), value);
      } else {
        return func.emitError("unsupported LLVM metadata attribute kind: ")
               << value;
      }
    }
  }

  // The question is put while the collected attributes are still only in `state`, so the target
  // judges the function by what it carried so far. A true result also implies that `lowering` is
  // not null, which the by-value branch relies on.
  bool exportedKernel = func.getLinkage() == mlir::LLVM::Linkage::External &&
                        lowering && lowering->isExportedKernel(func);

  llvm::ArrayRef<mlir::Type> argTypes = funcType.getArguments();
  llvm::ArrayRef<ArgConvention> conventions = funcType.getArgConventions();
  // Read no further than the array reaches: a short one from damaged or
  // hand-written input is refused rather than trusted.
  if (argMetadata && !argMetadata.empty() &&
      argMetadata.size() != argTypes.size())
    return func.emitError("LLVMArgMetadataArray size does not equal number of "
                          "arguments, got ")
           << argMetadata.size();

  mlir::UnitAttr unit = state.builder.getUnitAttr();
  llvm::SmallVector<mlir::Attribute> argDicts;
  argDicts.reserve(argTypes.size());
  // One dictionary is pushed per argument, even when it stays empty, so that position i in the
  // array belongs to argument i.
  for (auto [index, type] : llvm::enumerate(argTypes)) {
    mlir::NamedAttrList argAttrs;
    // An empty array means no metadata, just like a null one, and skips the size check above.
    if (argMetadata && !argMetadata.empty()) {
      auto dict = mlir::dyn_cast<mlir::DictionaryAttr>(argMetadata[index]);
      if (!dict)
        return func.emitError("argument metadata ")
               << index << " is not a dictionary";
      for (mlir::NamedAttribute entry : dict) {
        // The dialect is checked even when there is no lowering to use the entry. In that case the
        // entry adds nothing to the argument.
        if (!getPrefixDialect(context, entry.getName().getValue()))
          return func.emitError(
                     "dialect not loaded for LLVM passthrough attribute: ")
                 << entry.getName().getValue() << "=" << entry.getValue();
        if (lowering)
          lowering->mapKernelArgMetadata(func, entry, argAttrs);
      }
    }
    // This comes from the type and holds whatever the convention says. The convention may set the
    // same names again, which replaces the unit with an equal one.
    if (isNonNullPointer(type)) {
      argAttrs.set(identifiers.noundef, unit);
      argAttrs.set(identifiers.nonnull, unit);
    }
    // An argument beyond the list of conventions is treated as `read`, the weakest row: it gets
    // noundef and no claim about memory.
    ArgConvention convention =
        index < conventions.size() ? conventions[index] : ArgConvention::read;
    ConventionAttrs implied = getConventionAttrs(convention);
    if (implied.noalias)
      argAttrs.set(identifiers.noalias, unit);
    if (implied.nonnull)
      argAttrs.set(identifiers.nonnull, unit);
    if (implied.noundef)
      argAttrs.set(identifiers.noundef, unit);
    if (implied.byValWhenKernel && exportedKernel) {
      // An empty name means that the target has no such attribute. LLVM pointers do not carry the
      // type they point to, so the attribute has to name the converted pointee.
      llvm::StringRef byVal = lowering->getKernelByValArgAttrName();
      auto pointer = mlir::dyn_cast<PointerType>(type);
      if (!byVal.empty() && pointer) {
        mlir::Type pointee =
            typeConverter.convertType(pointer.getElementType());
        if (!pointee)
          return func.emitError("failed to convert the pointee type ")
                 << pointer.getElementType() << " of argument " << index;
        argAttrs.set(byVal, mlir::TypeAttr::get(pointee));
      }
    }
    argDicts.push_back(argAttrs.getDictionary(context));
  }

  // This replaces the whole dictionary and has to come before the three setters below. Run after
  // them, it would put back the argument and result attributes copied at the start and drop the
  // passthrough list, which the copy no longer holds.
  func->setAttrs(state.attributes.getDictionary(context));
  func.setArgAttrsAttr(state.builder.getArrayAttr(argDicts));
  llvm::ArrayRef<mlir::Type> results = funcType.getResults();
  // With no result or several, the result attributes are left as the copied dictionary had them.
  if (results.size() == 1) {
    mlir::NamedAttrList resultAttrs;
    if (isNonNullPointer(results.front())) {
      resultAttrs.set(identifiers.noundef, unit);
      resultAttrs.set(identifiers.nonnull, unit);
    }
    func.setResAttrsAttr(
        state.builder.getArrayAttr({resultAttrs.getDictionary(context)}));
  }
  func.setPassthroughAttr(state.builder.getArrayAttr(state.passthrough));
  return mlir::success();
}
