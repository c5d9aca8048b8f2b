//===- OperatorMethodsTest.cpp - The special methods of operator kinds ----===//
//
// Every expression kind, asked for both directions, against the language's
// table of operator methods written out by name.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <map>
#include <string>

using namespace Q::BROX::LIT;
using K = ExprNode::Kind;
using SFI = SpecialFunctionInfo;

namespace {

// Checks getOpSpecialFunctions, which maps an expression kind and a direction to a
// special-function record, against a hand-written table of method names. A kind missing from the
// table, or a reflected name left null, means the lookup must give a record without a name. One
// test walks the whole range of kinds and compares name, kind, flags and argument counts; the
// other two cover the numbering of forward and reflected methods and the kinds that have none. The
// tests share nothing but the constant table.
struct Expected {
  const char *forward;
  const char *reflected = nullptr;
};

/// The operators that have methods; every other kind has none.
const std::map<K, Expected> &getExpected() {
  // Built on first use and returned by reference, so an iterator from find can be compared with
  // end() from a later call.
  static const std::map<K, Expected> table = {
      {ExprNode::kNeg, {"__neg__"}},
      {ExprNode::kPos, {"__pos__"}},
      {ExprNode::kInvert, {"__invert__"}},
      {ExprNode::kAwait, {"__await__"}},
      {ExprNode::kCmpLT, {"__lt__"}},
      {ExprNode::kCmpLE, {"__le__"}},
      {ExprNode::kCmpEQ, {"__eq__"}},
      {ExprNode::kCmpNE, {"__ne__"}},
      {ExprNode::kCmpGT, {"__gt__"}},
      {ExprNode::kCmpGE, {"__ge__"}},
      {ExprNode::kCmpIs, {"__is__"}},
      {ExprNode::kCmpIsNot, {"__isnot__"}},
      {ExprNode::kCmpIn, {"__contains__"}},
      {ExprNode::kAdd, {"__add__", "__radd__"}},
      {ExprNode::kSub, {"__sub__", "__rsub__"}},
      {ExprNode::kMul, {"__mul__", "__rmul__"}},
      {ExprNode::kMatMul, {"__matmul__", "__rmatmul__"}},
      {ExprNode::kTrueDiv, {"__truediv__", "__rtruediv__"}},
      {ExprNode::kFloorDiv, {"__floordiv__", "__rfloordiv__"}},
      {ExprNode::kMod, {"__mod__", "__rmod__"}},
      {ExprNode::kPow, {"__pow__", "__rpow__"}},
      {ExprNode::kLShift, {"__lshift__", "__rlshift__"}},
      {ExprNode::kRShift, {"__rshift__", "__rrshift__"}},
      {ExprNode::kAnd, {"__and__", "__rand__"}},
      {ExprNode::kOr, {"__or__", "__ror__"}},
      {ExprNode::kXor, {"__xor__", "__rxor__"}},
      {ExprNode::kIAdd, {"__iadd__"}},
      {ExprNode::kISub, {"__isub__"}},
      {ExprNode::kIMul, {"__imul__"}},
      {ExprNode::kIMatMul, {"__imatmul__"}},
      {ExprNode::kITrueDiv, {"__itruediv__"}},
      {ExprNode::kIFloorDiv, {"__ifloordiv__"}},
      {ExprNode::kIMod, {"__imod__"}},
      {ExprNode::kIPow, {"__ipow__"}},
      {ExprNode::kILShift, {"__ilshift__"}},
      {ExprNode::kIRShift, {"__irshift__"}},
      {ExprNode::kIAnd, {"__iand__"}},
      {ExprNode::kIXor, {"__ixor__"}},
      {ExprNode::kIOr, {"__ior__"}},
  };
  return table;
}

bool isUnary(K kind) {
  return kind == ExprNode::kNeg || kind == ExprNode::kPos ||
         kind == ExprNode::kInvert || kind == ExprNode::kAwait;
}

// A range test over the enumerators: it holds only while the in-place kinds stay contiguous in
// ExprNode::Kind, with kIAdd first and kIPow last. The row order in the table above does not
// matter.
bool isInPlace(K kind) {
  return kind >= ExprNode::kIAdd && kind <= ExprNode::kIPow;
}

std::string describe(K kind, bool reflected) {
  // The + builds a Twine that refers to temporaries, so it must become a string within the same
  // expression.
  return (stringifyExprKind(kind) + (reflected ? " reflected" : " forward"))
      .str();
}

TEST(OperatorMethodsTest, EveryKindInBothDirections) {
  unsigned withMethods = 0;
  // The bound is inclusive, so kInvalid is looked up too and, having no row, must give the unnamed
  // record. A new kind without a row is likewise expected to have no method.
  for (unsigned raw = 0; raw <= ExprNode::kInvalid; ++raw) {
    auto kind = static_cast<K>(raw);
    auto it = getExpected().find(kind);
    for (bool reflected : {false, true}) {
      SCOPED_TRACE(describe(kind, reflected));
      SFI info = getOpSpecialFunctions(kind, reflected);
      const char *name = nullptr;
      if (it != getExpected().end())
        name = reflected ? it->second.reflected : it->second.forward;
      if (!name) {
        // Reached by kWalrus in both directions through its missing row, and by kNeg reflected
        // through its null name.
        EXPECT_EQ(info.name, nullptr);
        EXPECT_EQ(info.kind, SpecialFunctionKind::kNormal);
        continue;
      }
      ++withMethods;
      // Fatal, so the comparisons below do not run on an unnamed record.
      ASSERT_NE(info.name, nullptr);
      EXPECT_EQ(llvm::StringRef(info.name), name);
      // The record is the special-function table's own row.
      EXPECT_EQ(info.kind, SFI::lookupKind(name));
      EXPECT_EQ(info.hasFlag(SFI::isReversed), reflected);
      // The in-place methods return nothing; no other operator method is
      // marked so.
      EXPECT_EQ(info.hasFlag(SFI::returnsNone), isInPlace(kind));
      // The counts include the operand the method belongs to: __neg__ takes 1 and __add__ takes 2.
      // __pow__ and __ipow__ accept 2 or 3, while __rpow__ stays at 2.
      bool ternary =
          !reflected && (kind == ExprNode::kPow || kind == ExprNode::kIPow);
      EXPECT_EQ(info.minArgs, isUnary(kind) ? 1u : 2u);
      EXPECT_EQ(info.maxArgs, isUnary(kind) ? 1 : ternary ? 3 : 2);
    }
  }
  // 39 forward methods and 13 reflected ones.
  EXPECT_EQ(withMethods, 52u);
}

TEST(OperatorMethodsTest, ForwardMethodsAreNumberedBelowTheirTwins) {
  for (const auto &[kind, expected] : getExpected()) {
    if (!expected.reflected)
      continue;
    SCOPED_TRACE(stringifyExprKind(kind).str());
    EXPECT_LT(getOpSpecialFunctions(kind, false).kind,
              getOpSpecialFunctions(kind, true).kind);
  }
}

TEST(OperatorMethodsTest, KindsEmittedByDedicatedCodeHaveNoMethod) {
  for (K kind : {ExprNode::kUnpack, ExprNode::kBoolNot, ExprNode::kTransfer,
                 ExprNode::kVarPat, ExprNode::kRefPat, ExprNode::kComptime,
                 ExprNode::kBoolOr, ExprNode::kBoolAnd, ExprNode::kCmpNotIn,
                 ExprNode::kWalrus, ExprNode::kTypePattern, ExprNode::kAssign,
                 ExprNode::kIfElse})
    for (bool reflected : {false, true}) {
      SCOPED_TRACE(describe(kind, reflected));
      EXPECT_EQ(getOpSpecialFunctions(kind, reflected).name, nullptr);
    }
  // The edge cases the operators rely on.
  EXPECT_EQ(llvm::StringRef(getOpSpecialFunctions(ExprNode::kAdd, true).name),
            "__radd__");
  // These three kinds have a forward method but no reflected one; the reflected lookup must not
  // fall back to the forward name.
  EXPECT_EQ(getOpSpecialFunctions(ExprNode::kNeg, true).name, nullptr);
  EXPECT_EQ(getOpSpecialFunctions(ExprNode::kCmpEQ, true).name, nullptr);
  EXPECT_EQ(getOpSpecialFunctions(ExprNode::kIAdd, true).name, nullptr);
  EXPECT_EQ(
      llvm::StringRef(getOpSpecialFunctions(ExprNode::kCmpIn, false).name),
      "__contains__");
}

} // namespace
