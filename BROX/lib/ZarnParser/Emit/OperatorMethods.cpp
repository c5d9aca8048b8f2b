//===- OperatorMethods.cpp - The special methods of operators -------------===//
//
// Each operator kind maps to at most two special methods, the forward one and
// its reflected twin; the mapping is a table, not arithmetic on the kinds,
// since the expression kinds and the special-function kinds are in different
// orders.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

using namespace Q::BROX::LIT;
using SFK = SpecialFunctionKind;

namespace {
struct OperatorMethods {
  ExprNode::Kind kind;
  SFK forward;
  SFK reflected;
};
} // namespace

static constexpr OperatorMethods kOperatorMethods[] = {
    {ExprNode::kNeg, SFK::kNeg, SFK::kNormal},
    {ExprNode::kPos, SFK::kPos, SFK::kNormal},
    {ExprNode::kInvert, SFK::kInvert, SFK::kNormal},
    {ExprNode::kAwait, SFK::kAwait, SFK::kNormal},
    {ExprNode::kCmpLT, SFK::kLt, SFK::kNormal},
    {ExprNode::kCmpLE, SFK::kLe, SFK::kNormal},
    {ExprNode::kCmpEQ, SFK::kEq, SFK::kNormal},
    {ExprNode::kCmpNE, SFK::kNe, SFK::kNormal},
    {ExprNode::kCmpGT, SFK::kGt, SFK::kNormal},
    {ExprNode::kCmpGE, SFK::kGe, SFK::kNormal},
    {ExprNode::kCmpIs, SFK::kIs, SFK::kNormal},
    {ExprNode::kCmpIsNot, SFK::kIsNot, SFK::kNormal},
    {ExprNode::kCmpIn, SFK::kContains, SFK::kNormal},
    {ExprNode::kAdd, SFK::kAdd, SFK::kRAdd},
    {ExprNode::kSub, SFK::kSub, SFK::kRSub},
    {ExprNode::kMul, SFK::kMul, SFK::kRMul},
    {ExprNode::kMatMul, SFK::kMatMul, SFK::kRMatMul},
    {ExprNode::kTrueDiv, SFK::kTrueDiv, SFK::kRTrueDiv},
    {ExprNode::kFloorDiv, SFK::kFloorDiv, SFK::kRFloorDiv},
    {ExprNode::kMod, SFK::kMod, SFK::kRMod},
    {ExprNode::kPow, SFK::kPow, SFK::kRPow},
    {ExprNode::kLShift, SFK::kLShift, SFK::kRLShift},
    {ExprNode::kRShift, SFK::kRShift, SFK::kRRShift},
    {ExprNode::kAnd, SFK::kAnd, SFK::kRAnd},
    {ExprNode::kOr, SFK::kOr, SFK::kROr},
    {ExprNode::kXor, SFK::kXor, SFK::kRXor},
    {ExprNode::kIAdd, SFK::kIAdd, SFK::kNormal},
    {ExprNode::kISub, SFK::kISub, SFK::kNormal},
    {ExprNode::kIMul, SFK::kIMul, SFK::kNormal},
    {ExprNode::kIMatMul, SFK::kIMatMul, SFK::kNormal},
    {ExprNode::kITrueDiv, SFK::kITrueDiv, SFK::kNormal},
    {ExprNode::kIFloorDiv, SFK::kIFloorDiv, SFK::kNormal},
    {ExprNode::kIMod, SFK::kIMod, SFK::kNormal},
    {ExprNode::kIPow, SFK::kIPow, SFK::kNormal},
    {ExprNode::kILShift, SFK::kILShift, SFK::kNormal},
    {ExprNode::kIRShift, SFK::kIRShift, SFK::kNormal},
    {ExprNode::kIAnd, SFK::kIAnd, SFK::kNormal},
    {ExprNode::kIXor, SFK::kIXor, SFK::kNormal},
    {ExprNode::kIOr, SFK::kIOr, SFK::kNormal},
};

SpecialFunctionInfo Q::BROX::LIT::getOpSpecialFunctions(ExprNode::Kind kind,
                                                        bool reflected) {
  for (const OperatorMethods &row : kOperatorMethods) {
    if (row.kind != kind)
      continue;
    // The candidates in ascending kind order; the first whose direction is
    // the one asked for wins.
    for (SFK candidate : {row.forward, row.reflected}) {
      if (candidate == SFK::kNormal)
        continue;
      const SpecialFunctionInfo &info = SpecialFunctionInfo::get(candidate);
      if (info.hasFlag(SpecialFunctionInfo::isReversed) == reflected)
        return info;
    }
    break;
  }
  return SpecialFunctionInfo::get(SFK::kNormal);
}
