//===- LITMagicMethods.cpp - The special methods of lit -------------------===//
//
// The facts of each special-function kind and the lookup of a kind by name.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITMagicMethods.h"

#include "llvm/ADT/ArrayRef.h"

#include <cassert>
#include <iterator>

using namespace Q::BROX::LIT;

namespace {

using K = SpecialFunctionKind;
using F = SpecialFunctionInfo;

// The table rows below combine these flag sets. kInitializer and kNoRaiseInit are built on
// kConstructor, so a flag added to kConstructor reaches `__new__`, `__init__` and the copy and
// move rows together.
constexpr uint32_t kMethod = F::mustBeMethod;
constexpr uint32_t kReversed = F::mustBeMethod | F::isReversed;
// Unlike kMethod and kReversed, this set leaves out mustBeMethod, so the in-place rows carry
// returnsNone alone.
constexpr uint32_t kInPlace = F::returnsNone;
constexpr uint32_t kConstructor = F::isStaticMethod | F::constructsSelf;
constexpr uint32_t kInitializer = kConstructor | F::isInit;
constexpr uint32_t kNoRaiseInit = kInitializer | F::cannotRaise;

// Entry i holds kind i. The in-place group runs and, xor, or where the
// forward and reflected groups run and, or, xor.
constexpr SpecialFunctionInfo infos[] = {
    {nullptr, K::kNormal, 0, -1, 0},
    {"__new__", K::kNew, 0, -1, kConstructor},
    {"__init__", K::kInit, 0, -1, kInitializer},
    {"__init__(*, copy)", K::kCopyInit, 1, 1, kNoRaiseInit},
    {"__init__(*, deinit move)", K::kMoveInit, 1, 1, kNoRaiseInit},
    {"__deinit__", K::kDeinit, 1, 1,
     F::mustBeMethod | F::returnsNone | F::cannotRaise},
    {"__bool__", K::kBool, 1, 1, kMethod},
    {"__mlir_i1__", K::kMlirI1, 1, 1, kMethod},
    {"__await__", K::kAwait, 1, 1, 0},
    {"__getitem__", K::kGetItem, 0, -1, 0},
    {"__setitem__", K::kSetItem, 0, -1, 0},
    {"__neg__", K::kNeg, 1, 1, kMethod},
    {"__pos__", K::kPos, 1, 1, kMethod},
    {"__invert__", K::kInvert, 1, 1, kMethod},
    {"__lt__", K::kLt, 2, 2, kMethod},
    {"__le__", K::kLe, 2, 2, kMethod},
    {"__eq__", K::kEq, 2, 2, kMethod},
    {"__ne__", K::kNe, 2, 2, kMethod},
    {"__gt__", K::kGt, 2, 2, kMethod},
    {"__ge__", K::kGe, 2, 2, kMethod},
    {"__is__", K::kIs, 2, 2, kMethod},
    {"__isnot__", K::kIsNot, 2, 2, kMethod},
    {"__contains__", K::kContains, 2, 2, kMethod},
    {"__add__", K::kAdd, 2, 2, kMethod},
    {"__sub__", K::kSub, 2, 2, kMethod},
    {"__mul__", K::kMul, 2, 2, kMethod},
    {"__matmul__", K::kMatMul, 2, 2, kMethod},
    {"__truediv__", K::kTrueDiv, 2, 2, kMethod},
    {"__floordiv__", K::kFloorDiv, 2, 2, kMethod},
    {"__mod__", K::kMod, 2, 2, kMethod},
    {"__pow__", K::kPow, 2, 3, kMethod},
    {"__lshift__", K::kLShift, 2, 2, kMethod},
    {"__rshift__", K::kRShift, 2, 2, kMethod},
    {"__and__", K::kAnd, 2, 2, kMethod},
    {"__or__", K::kOr, 2, 2, kMethod},
    {"__xor__", K::kXor, 2, 2, kMethod},
    {"__radd__", K::kRAdd, 2, 2, kReversed},
    {"__rsub__", K::kRSub, 2, 2, kReversed},
    {"__rmul__", K::kRMul, 2, 2, kReversed},
    {"__rmatmul__", K::kRMatMul, 2, 2, kReversed},
    {"__rtruediv__", K::kRTrueDiv, 2, 2, kReversed},
    {"__rfloordiv__", K::kRFloorDiv, 2, 2, kReversed},
    {"__rmod__", K::kRMod, 2, 2, kReversed},
    {"__rpow__", K::kRPow, 2, 2, kReversed},
    {"__rlshift__", K::kRLShift, 2, 2, kReversed},
    {"__rrshift__", K::kRRShift, 2, 2, kReversed},
    {"__rand__", K::kRAnd, 2, 2, kReversed},
    {"__ror__", K::kROr, 2, 2, kReversed},
    {"__rxor__", K::kRXor, 2, 2, kReversed},
    {"__iadd__", K::kIAdd, 2, 2, kInPlace},
    {"__isub__", K::kISub, 2, 2, kInPlace},
    {"__imul__", K::kIMul, 2, 2, kInPlace},
    {"__imatmul__", K::kIMatMul, 2, 2, kInPlace},
    {"__itruediv__", K::kITrueDiv, 2, 2, kInPlace},
    {"__ifloordiv__", K::kIFloorDiv, 2, 2, kInPlace},
    {"__imod__", K::kIMod, 2, 2, kInPlace},
    {"__ipow__", K::kIPow, 2, 3, kInPlace},
    {"__ilshift__", K::kILShift, 2, 2, kInPlace},
    {"__irshift__", K::kIRShift, 2, 2, kInPlace},
    {"__iand__", K::kIAnd, 2, 2, kInPlace},
    {"__ixor__", K::kIXor, 2, 2, kInPlace},
    {"__ior__", K::kIOr, 2, 2, kInPlace},
};

// Since get() indexes the table by kind without searching, an enumerator without a row has to fail
// here, at build time.
static_assert(std::size(infos) == kNumSpecialFunctionKinds);

// The size check alone would accept two swapped rows. This walk compares each row's kind with its
// index, so row 3 has to hold kCopyInit and row 4 kMoveInit.
constexpr bool rowsHoldTheirKinds() {
  for (unsigned i = 0; i < std::size(infos); ++i)
    if (static_cast<unsigned>(infos[i].kind) != i)
      return false;
  return true;
}
static_assert(rowsHoldTheirKinds(), "row i must hold kind i");

} // namespace

// Indexes straight into the constant table, so the reference stays valid for the whole program and
// needs no owner. The kind must be a real enumerator below the row count; the assert is the one
// check of that.
const SpecialFunctionInfo &SpecialFunctionInfo::get(SpecialFunctionKind kind) {
  assert(unsigned(kind) < sizeof(infos) / sizeof(infos[0]));
  return infos[static_cast<unsigned>(kind)];
}

// Maps a written name to its kind. A name that matches no row gives kNormal, the kind of row 0,
// which has a null name and is left out of the search.
SpecialFunctionKind SpecialFunctionInfo::lookupKind(llvm::StringRef name) {
  // The length test covers overlapping underscores: "__", "___" and "____" all start and end with
  // "__" but have nothing in between. The shortest name let through has five characters, such as
  // "__x__".
  if (name.size() < 5 || !name.starts_with("__") || !name.ends_with("__"))
    return SpecialFunctionKind::kNormal;
  // This has to come before the search because the table holds one spelling per kind: "__del__"
  // passes the test above, becomes "__deinit__" and is found in row 5.
  name = getCanonicalSpelling(name);
  // The display spellings of kinds 3 and 4 fail the test above, so only the
  // names a user writes are compared; the length test makes a miss cheap.
  for (const SpecialFunctionInfo &info : llvm::ArrayRef(infos).drop_front())
    if (name == info.name)
      return info.kind;
  return SpecialFunctionKind::kNormal;
}

// Rewrites the one alias and hands any other name back unchanged. In that case the result still
// points into the caller's characters and lives no longer than they do.
llvm::StringRef
SpecialFunctionInfo::getCanonicalSpelling(llvm::StringRef name) {
  return name == "__del__" ? llvm::StringRef("__deinit__") : name;
}
