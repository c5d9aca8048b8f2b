//===- DebugInfoTypeConverter.h - IR types to debug types -------*- C++ -*-===//
//
// Debug information is recorded while types are still the front end's and
// the core dialect's; before debug metadata can be produced they must become
// debug types. The converter is a rule-based attribute and type replacer:
// integers, floats and vectors get debug types of their own, every other IR
// type becomes an unresolved placeholder that a later, better-informed
// converter (one with rules for more types) resolves.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_TRANSFORMS_DEBUGINFOTYPECONVERTER_H
#define SUPPORT_DEBUGINFODIALECT_TRANSFORMS_DEBUGINFOTYPECONVERTER_H

#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Transforms/DialectConversion.h"

#include <type_traits>

namespace Q::DebugInfo {

/// Converts IR types to debug types. The cycle-aware form (`isCyclic`) lets
/// a derived converter register cycle breakers for recursive types and
/// offers the operations that the lowering needs.
template <bool isCyclic>
class DebugInfoTypeConverterBase
    : public std::conditional_t<isCyclic, mlir::CyclicAttrTypeReplacer,
                                mlir::AttrTypeReplacer> {
public:
  DebugInfoTypeConverterBase();

  /// The debug type `type` converts to; null for a null type, a failed
  /// replacement or a result outside the `debuginfo` dialect.
  DIType convertDebugType(mlir::Type type);

  /// `attr` with every type inside it converted; null when that fails.
  mlir::Attribute convertDebugTypesIn(mlir::Attribute attr)
    requires isCyclic;

  /// Resolves non-debug types through `typeConverter` first; it must outlive
  /// this converter.
  void addUnresolvedConverter(const mlir::TypeConverter &typeConverter)
    requires isCyclic;

  /// Converts the debug types and expressions in the attributes of
  /// `debuginfo` operations and in the locations of every operation nested
  /// in `op`, and of `op` itself.
  void applyRecursively(mlir::Operation *op)
    requires isCyclic;
};

extern template class DebugInfoTypeConverterBase<true>;
extern template class DebugInfoTypeConverterBase<false>;

using DebugInfoTypeConverter = DebugInfoTypeConverterBase<true>;

/// Adds the patterns that keep `debuginfo.kill` and `debuginfo.value` valid
/// through a dialect conversion with `typeConverter`: their variables and
/// expressions get debug types, the bound value its converted value. Both
/// converters must outlive the patterns.
void populateTypeConversionPatterns(
    mlir::RewritePatternSet &patterns,
    DebugInfoTypeConverterBase<true> &debugTypeConverter,
    const mlir::TypeConverter &typeConverter);

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_TRANSFORMS_DEBUGINFOTYPECONVERTER_H
