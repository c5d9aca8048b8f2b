//===- BROXAttrsFamily.cpp - Generated attribute classes of one family ----===//
//
// Compiled once per family of the attribute definitions: the build's
// <family>Classes.cpp defines KELVO_ATTR_FAMILY_NAME and KELVO_ATTR_FAMILY_DEFS
// (see kelvo_attr_family_sources). The generated classes are the largest
// part of the dialect, so their families compile apart and in parallel; each
// exports its registration and text hooks under its own name for
// BROXAttrs.cpp.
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

// The generated parser reads the mnemonic itself; BROXAttrs.cpp reads it
// once for all families and hands it to each.
[[maybe_unused]] static constexpr auto *kGeneratedParser =
    &generatedAttributeParser;

/// The body of the kind named `mnemonic`, tried in declaration order; none
/// when no kind of `AttrTs` has that mnemonic.
template <typename... AttrTs>
static mlir::OptionalParseResult
parseKind(llvm::StringRef mnemonic, mlir::AsmParser &parser, mlir::Type type,
          mlir::Attribute &value) {
  mlir::OptionalParseResult parsed = std::nullopt;
  auto tryKind = [&](llvm::StringRef kindMnemonic, auto parse) {
    if (parsed.has_value() || mnemonic != kindMnemonic)
      return;
    value = parse(parser, type);
    parsed = mlir::success(!!value);
  };
  (tryKind(AttrTs::getMnemonic(),
           [](mlir::AsmParser &parser, mlir::Type type) {
             return AttrTs::parse(parser, type);
           }),
   ...);
  return parsed;
}

mlir::OptionalParseResult Q::BROX::detail::KELVO_FAMILY_HOOK(
    parse, KELVO_ATTR_FAMILY_NAME)(llvm::StringRef mnemonic,
                                   mlir::AsmParser &parser, mlir::Type type,
                                   mlir::Attribute &value) {
  return parseKind<
#define GET_ATTRDEF_LIST
#include KELVO_ATTR_FAMILY_DEFS
      >(mnemonic, parser, type, value);
}

mlir::LogicalResult Q::BROX::detail::KELVO_FAMILY_HOOK(
    print, KELVO_ATTR_FAMILY_NAME)(mlir::Attribute attr,
                                   mlir::AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}
