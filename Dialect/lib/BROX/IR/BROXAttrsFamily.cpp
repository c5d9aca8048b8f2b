//===- BROXAttrsFamily.cpp - Generated attribute classes of one family ----===//
//
// Compiled once per family of the attribute definitions: the build's
// <family>Classes.cpp defines KELVO_ATTR_FAMILY_NAME and KELVO_ATTR_FAMILY_DEFS
// (see kelvo_attr_family_sources). The generated classes are the largest
// part of the dialect, so their families compile apart and in parallel; each
// exports its registration under its own name for BROXAttrs.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef KELVO_ATTR_FAMILY_NAME
#error "compile the build tree's <family>Classes.cpp files, not this file"
#endif

#include "BROXAttrFamilies.h"
#include "BROXAttrStorage.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

#include <type_traits>

using namespace Q::BROX;

#define GET_ATTRDEF_CLASSES
#include KELVO_ATTR_FAMILY_DEFS

/// Only SIMD constants own memory outside the context's allocator; every
/// other kind's storage needs no destruction when the context goes.
template <typename... AttrTs> static constexpr bool onlySIMDOwnsMemory() {
  return ((std::is_same_v<AttrTs, SIMDAttr> !=
           std::is_trivially_destructible_v<typename AttrTs::ImplType>) &&
          ...);
}
static_assert(onlySIMDOwnsMemory<
#define GET_ATTRDEF_LIST
#include KELVO_ATTR_FAMILY_DEFS
                  >(),
              "a brox attribute storage other than the SIMD constant's owns "
              "memory");

#define KELVO_CONCAT_NAMES(a, b) a##b
#define KELVO_FAMILY_HOOK(hook, family) KELVO_CONCAT_NAMES(hook, family)

void Q::BROX::detail::KELVO_FAMILY_HOOK(register, KELVO_ATTR_FAMILY_NAME)(
    BROXDialect &dialect) {
  AttributeFamilyRegistrar::add<
#define GET_ATTRDEF_LIST
#include KELVO_ATTR_FAMILY_DEFS
      >(dialect);
}

// BROXAttrs.cpp dispatches text over all kinds at once through the classes'
// own parse and print; the generated per-family dispatchers go unused.
[[maybe_unused]] static constexpr auto *kGeneratedParser =
    &generatedAttributeParser;
[[maybe_unused]] static constexpr auto *kGeneratedPrinter =
    &generatedAttributePrinter;
