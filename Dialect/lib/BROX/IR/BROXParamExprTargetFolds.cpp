//===- BROXParamExprTargetFolds.cpp - Folds of target and layout queries --===//
//
// Questions about the compilation target fold when their target operand is
// a concrete target value; otherwise they stay expressions until parameter
// evaluation knows the target. Each rule sets the result type of its opcode
// first, as the contract of BROXParamExpr.h allows.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetResolution.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/TargetParser/Triple.h"

#include <mutex>

using namespace mlir;

namespace Q::BROX {

/// Records that `name` was warned about; true the first time in the process.
/// Every context and thread shares the record, so a name is warned about
/// once however many of them build the query.
static bool markFeatureWarned(StringRef name) {
  // Both statics live for the whole process, and the lock covers each access to the set because
  // several threads may build queries at once.
  static std::mutex warnedMutex;
  static llvm::StringSet<> warned;
  std::lock_guard<std::mutex> lock(warnedMutex);
  // `insert` reports whether the name was new, so the test and the record are one step under the
  // lock. Two threads with the same name cannot both get true.
  return warned.insert(name).second;
}

// Shared by the feature, field and layout queries. A wrong count is fatal, so the callers can
// index operands 0 and 1 freely.
static void requireTwoOperands(POC opcode, ParamOperandList &operands) {
  if (operands.size() != 2)
    llvm::report_fatal_error(llvm::Twine(stringifyPOC(opcode)) +
                             " has 2 operands");
}

// Operand 0 is the target and operand 1 the feature name. The answer is a one-bit integer, and
// that type is set even when either operand is still symbolic.
static TypedAttr foldTargetHasFeature(MLIRContext *context,
                                      ParamOperandList &operands, Type &type) {
  requireTwoOperands(POC::target_has_feature, operands);
  type = IntegerType::get(context, 1);
  auto target = sugarDynCast<TargetParamAttr>(operands[0]);
  auto name = sugarDynCast<StringAttr>(operands[1]);
  if (!target || !name)
    return {};
  TargetInfoAttr info = target.getTarget();
  // Normalising puts the parts of the triple in their standard places, so "x86_64-linux-gnu" is
  // looked up as "x86_64-unknown-linux-gnu".
  std::string triple = llvm::Triple::normalize(info.getTriple().str());
  // Whether the name exists for this triple is asked before the target's own feature list, so an
  // unknown name is false whatever that list says.
  if (!isKnownTargetFeature(name.getValue(), triple)) {
    // The mutex is not held while the diagnostic runs its handlers.
    if (markFeatureWarned(name.getValue()))
      emitWarning(UnknownLoc::get(context))
          << "'" << name.getValue()
          << "' is not a recognized target feature name; this check always "
             "evaluates to false";
    // A hand-written feature string may still list the name; the answer
    // is what the warning says.
    return BoolAttr::get(context, false);
  }
  return BoolAttr::get(context, hasFeature(info.getFeatures(), name));
}

namespace {
// Splitting the name from the lookup lets the result type be chosen before the target is known. A
// new field needs a name in `getTargetField` and a case in `getTargetFieldValue`, and also one in
// `isStringField` if its value is text.
enum class TargetField {
  Triple,
  TripleArch,
  OS,
  Arch,
  Endianness,
  StdlibPlugin,
  SimdBitWidth,
  IndexBitWidth,
  Unknown,
};
} // namespace

// The match is exact and case-sensitive; any other name becomes `Unknown`, which is not an error
// here.
static TargetField getTargetField(StringRef name) {
  return llvm::StringSwitch<TargetField>(name)
      .Case("triple", TargetField::Triple)
      .Case("triple_arch", TargetField::TripleArch)
      .Case("os", TargetField::OS)
      .Case("arch", TargetField::Arch)
      .Case("endianness", TargetField::Endianness)
      .Case("stdlib_plugin", TargetField::StdlibPlugin)
      .Case("simd_bit_width", TargetField::SimdBitWidth)
      .Case("index_bit_width", TargetField::IndexBitWidth)
      .Default(TargetField::Unknown);
}

// Decides between a string and an index result. `Unknown` falls to the default, so a query with an
// unrecognised name gets the index type and stays unfolded.
static bool isStringField(TargetField field) {
  switch (field) {
  case TargetField::Triple:
  case TargetField::TripleArch:
  case TargetField::OS:
  case TargetField::Arch:
  case TargetField::Endianness:
  case TargetField::StdlibPlugin:
    return true;
  default:
    return false;
  }
}

// `type` is the result type already chosen for the field. Text values carry it, while numbers
// build their own index type from its context.
static TypedAttr getTargetFieldValue(TargetInfoAttr target, TargetField field,
                                     Type type) {
  MLIRContext *context = type.getContext();
  llvm::Triple triple = target.getTriple();
  auto string = [&](StringRef text) -> TypedAttr {
    return StringAttr::get(text, type);
  };
  // A number the target does not provide gives null, which keeps the query an expression.
  auto index = [&](std::optional<int64_t> value) -> TypedAttr {
    if (!value)
      return {};
    return IntegerAttr::get(IndexType::get(context), *value);
  };
  switch (field) {
  case TargetField::Triple:
    return string(triple.str());
  // This name is worked out from the triple, whereas `Arch` below returns what the target itself
  // records. For "aarch64-unknown-linux-gnu" this field is "aarch64", the OS is "linux" and the
  // endianness is "little".
  case TargetField::TripleArch:
    return string(llvm::Triple::getArchTypeName(triple.getArch()));
  case TargetField::OS:
    return string(llvm::Triple::getOSTypeName(triple.getOS()));
  case TargetField::Arch:
    return string(target.getArch());
  case TargetField::Endianness:
    return string(triple.isLittleEndian() ? "little" : "big");
  case TargetField::StdlibPlugin:
    return string(target.getStdlibPlugin());
  case TargetField::SimdBitWidth:
    return index(target.getSimdBitWidth());
  case TargetField::IndexBitWidth:
    return index(target.resolveIndexBitWidth());
  case TargetField::Unknown:
    return {};
  }
  // The switch has no default and every case returns, so this point is reached only by a value
  // outside the enumeration.
  llvm_unreachable("every target field is handled");
}

// The result type depends on which field is named, so with a symbolic name `type` is left as the
// caller passed it.
static TypedAttr foldTargetGetField(MLIRContext *context,
                                    ParamOperandList &operands, Type &type) {
  requireTwoOperands(POC::target_get_field, operands);
  auto name = sugarDynCast<StringAttr>(operands[1]);
  if (!name)
    return {};
  TargetField field = getTargetField(name.getValue());
  type = isStringField(field) ? Type(StringType::get(context))
                              : Type(IndexType::get(context));
  // The target is looked at only after the type is set, so a query on a symbolic target already
  // has its final type.
  auto target = sugarDynCast<TargetParamAttr>(operands[0]);
  if (!target)
    return {};
  return getTargetFieldValue(target.getTarget(), field, type);
}

// Answers the size or the alignment of a type on a target. Unlike in the other two queries, the
// target is operand 1 here and the type is operand 0.
static TypedAttr foldLayoutQuery(MLIRContext *context, POC opcode,
                                 ParamOperandList &operands, Type &type) {
  requireTwoOperands(opcode, operands);
  // A result type given by the caller is kept; index is only the default.
  if (!type)
    type = IndexType::get(context);
  auto typeValue = sugarDynCast<TypeParamAttr>(operands[0]);
  auto target = sugarDynCast<TargetParamAttr>(operands[1]);
  if (!typeValue || !target)
    return {};
  // The layout is asked of the representation type, not of the denoted one.
  Type queried = typeValue.getMlirType();
  std::optional<uint64_t> answer =
      opcode == POC::get_sizeof
          ? DataLayoutInterface::getTypeAllocSize(target.getTarget(), queried)
          : DataLayoutInterface::getTypeABIAlign(target.getTarget(), queried);
  // The layout gives an unsigned number but the attribute is built from a signed one. An answer of
  // 2^63 or more would turn negative, so it stays unfolded, as does a type without a known layout.
  if (!answer || *answer > uint64_t(std::numeric_limits<int64_t>::max()))
    return {};
  return IntegerAttr::get(IndexType::get(context), int64_t(*answer));
}

// The first three opcodes only get their result type here and never a value. The others fold once
// their operands are concrete.
TypedAttr foldTargetParamOperator(MLIRContext *context, POC opcode,
                                  ParamOperandList &operands, Type &type) {
  switch (opcode) {
  case POC::current_target:
    type = TargetType::get(context);
    return {};
  case POC::cross_compilation:
    type = IntegerType::get(context, 1);
    return {};
  case POC::accelerator_arch:
    type = StringType::get(context);
    return {};
  case POC::target_has_feature:
    return foldTargetHasFeature(context, operands, type);
  case POC::target_get_field:
    return foldTargetGetField(context, operands, type);
  case POC::get_sizeof:
  case POC::get_alignof:
    return foldLayoutQuery(context, opcode, operands, type);
  default:
    return {};
  }
}

} // namespace Q::BROX
