//===- BROXEnums.cpp - Enumerations of the brox dialect -------------------===//

#include "Dialect/BROX/IR/BROXEnums.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"

#include "Dialect/BROX/IR/BROXEnums.cpp.inc"

using namespace Q::BROX;

// Turns raw 64-bit integers into enumerators, giving nullopt for values that do not fit or are not
// recognised. The range test has to come before the narrowing cast: 65537 cast to 16 bits would be
// 1 and could pass for a valid effect set.
std::optional<FnEffects> Q::BROX::symbolizeFnEffectsBits(uint64_t bits) {
  if (bits > UINT16_MAX)
    return std::nullopt;
  return impl::symbolizeFnEffects(static_cast<uint16_t>(bits));
}

// Defines one specialization of symbolizeEnumValue per enum, with a 32-bit limit. EnumT is also
// pasted into the symbolize function's name, so it must be the plain, unqualified enum name.
#define BROX_ENUM_VALUE(EnumT)                                                 \
  template <>                                                                  \
  std::optional<EnumT> Q::BROX::symbolizeEnumValue<EnumT>(uint64_t value) {    \
    if (value > UINT32_MAX)                                                    \
      return std::nullopt;                                                     \
    return symbolize##EnumT(static_cast<uint32_t>(value));                     \
  }

BROX_ENUM_VALUE(EmitAs)
BROX_ENUM_VALUE(ArgConvention)
BROX_ENUM_VALUE(ClosureMethod)
BROX_ENUM_VALUE(CmpPredicate)
BROX_ENUM_VALUE(InlineLevel)
BROX_ENUM_VALUE(POC)
BROX_ENUM_VALUE(PassingKind)
BROX_ENUM_VALUE(TailKind)
BROX_ENUM_VALUE(VariadicKind)
BROX_ENUM_VALUE(ExportKind)
BROX_ENUM_VALUE(SugarKind)

#undef BROX_ENUM_VALUE
