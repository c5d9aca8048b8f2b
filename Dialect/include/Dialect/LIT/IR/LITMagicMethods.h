//===- LITMagicMethods.h - The special methods of lit -----------*- C++ -*-===//
//
// Methods whose double-underscore names mean something to the language
// (constructors, the destructor, conversions, operators): the kind a
// `lit.fn` carries, and one constant row of facts per kind that decides
// which signature rules the front end applies.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITMAGICMETHODS_H
#define DIALECT_LIT_IR_LITMAGICMETHODS_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace Q::BROX::LIT {

/// One value per kind, in the order of the facts in LITMagicMethods.cpp.
enum class SpecialFunctionKind : uint8_t {
  kNormal = 0,
  kNew,
  kInit,
  kCopyInit,
  kMoveInit,
  kDeinit,
  kBool,
  kMlirI1,
  kAwait,
  kGetItem,
  kSetItem,
  kNeg,
  kPos,
  kInvert,
  kLt,
  kLe,
  kEq,
  kNe,
  kGt,
  kGe,
  kIs,
  kIsNot,
  kContains,
  kAdd,
  kSub,
  kMul,
  kMatMul,
  kTrueDiv,
  kFloorDiv,
  kMod,
  kPow,
  kLShift,
  kRShift,
  kAnd,
  kOr,
  kXor,
  kRAdd,
  kRSub,
  kRMul,
  kRMatMul,
  kRTrueDiv,
  kRFloorDiv,
  kRMod,
  kRPow,
  kRLShift,
  kRRShift,
  kRAnd,
  kROr,
  kRXor,
  kIAdd,
  kISub,
  kIMul,
  kIMatMul,
  kITrueDiv,
  kIFloorDiv,
  kIMod,
  kIPow,
  kILShift,
  kIRShift,
  kIAnd,
  kIXor,
  kIOr,
};

/// The number of kinds; a stored kind at or above it is invalid.
inline constexpr unsigned kNumSpecialFunctionKinds = 62;

/// The facts of one kind.
struct SpecialFunctionInfo {
  enum Flags : uint32_t {
    isStaticMethod = 0x01,
    mustBeMethod = 0x02,
    isReversed = 0x04,
    returnsNone = 0x08,
    constructsSelf = 0x10,
    isInit = 0x20,
    cannotRaise = 0x40,
  };

  /// The spelling; null for `kNormal`.
  const char *name;
  SpecialFunctionKind kind;
  /// The fewest and the most operands, `self` included where it is an
  /// input; -1 for no upper limit.
  uint32_t minArgs;
  int32_t maxArgs;
  uint32_t flags;

  bool hasFlag(Flags flag) const { return (flags & flag) != 0; }

  /// The row of `kind`, which must be below kNumSpecialFunctionKinds.
  static const SpecialFunctionInfo &get(SpecialFunctionKind kind);
  /// The kind that a declared function name denotes; `kNormal` when none.
  static SpecialFunctionKind lookupKind(llvm::StringRef name);
  /// "__deinit__" for the old spelling "__del__", else `name`.
  static llvm::StringRef getCanonicalSpelling(llvm::StringRef name);
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITMAGICMETHODS_H
